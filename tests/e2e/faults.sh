#!/usr/bin/env bash
# faults.sh QUORVEL GETPIXEL WMCLOSE XKEYS [SCENARIO...]: the real program under faults, on the X
# server in $DISPLAY with real X input. Without names, every scenario runs.
#
#   flood          more than 20,000 keys queued at once into A's code field: the program lives
#                  on with the final code's colour in A and its mix in C, the codes and the
#                  readout as after typing that code alone, and its stack under 1 MiB
#   saved          every change to a favourite row (store buttons A, B and C, a code typed into
#                  the row) reaches Liked.Dat without a close: a SIGKILL after it loses nothing
#   display-lost   the same when the program's X server (a second private Xvfb) is killed
#   folders        copies in folders named with '*', '?', a space and a byte that is not UTF-8
#                  write Liked.Dat there and show it again after a restart
#   long-folder    a folder so deep that the temp file's path passes PATH_MAX still keeps them
#   gone-folder    the folder removed while the program runs: the failed save is marked, the
#                  folder is not made again, the close says so on stderr and exits 0
#   links          a Liked.Dat that links to a file elsewhere stays a link and its target is
#                  rewritten; a dangling link: the failed save is marked and reported, nothing is
#                  created
#   seeded         a copy in a root-owned folder with a Liked.Dat beside it, run by nobody whose
#                  home's name is not UTF-8: the rows come from that file, saves go to the user's
#                  data directory, the file beside is untouched
#   full-disk      the program's folder on a full tmpfs: the red mark (and a tooltip over it)
#                  while saves fail, gone once a save works again; a failed save at the close is
#                  reported on stderr and the last good file kept (skipped when mounting is
#                  refused)
#   signals        SIGTERM, SIGINT and SIGHUP in turn, as fast as they go, until the program has
#                  ended: exit status 0 and the favourites saved
#   unreadable     a damaged Liked.Dat: the mark from the start, the file kept as
#                  Liked.Dat.unreadable before the first save over it, the close saying so
#   two-copies     two copies running from one folder, each storing another row, the second
#                  started before the first stores: both rows are in Liked.Dat whichever ends last
# shellcheck source-path=SCRIPTDIR
set -euo pipefail
quorvel=$1 getpixel=$2 wmclose=$3 xkeys=$4
shift 4
# shellcheck source=lib.sh
source "$(dirname "$0")/lib.sh"

xsetroot -solid '#0A8040'
entries=() # the record a scenario's Liked.Dat must come to hold, one colour value a row

# The line the program prints on standard error for a save that failed at the close.
failed_save='^quorvel: favourites not saved: '
failure_lines() { grep -c -- "$failed_save" "$work/stderr" || true; }

# What the mark's pixel shows while no save has failed (the rule under the favourites' caption
# runs there), read at start-up, when no save has been tried; "#CC0000" would be the mark itself.
unmarked_colour() {
    where mark
    "$getpixel" "$x" "$y"
}

# Types a code into favourite row R, checks the row shows it and notes it in `entries`, the
# record the file must come to hold.
change_row() { # name code row
    type_into "$2" favouriteField "$3"
    check "$1: row $3 shows the typed code" "$2" "$(shows "$2" favourite "$3")"
    entries[$3]=$(value_of "$2")
}

# A restart shows every row of `entries`.
rows_kept() { # name
    local k
    start || return 0
    for k in 0 1 2 3 4 5 6; do
        local code
        code=$(code_of "${entries[k]}")
        check "$1: after a restart row $k shows $code" "$code" "$(shows "$code" favourite "$k")"
    done
    close_window
    stopped
    check "$1: the run after the restart ends normally" 0 "$status"
}

scenario_flood() {
    scenario flood
    local final='#3C6E91' mixed reference
    mixed=$(mix "$final" '#000000')
    copy_program "$work/flood"

    # What the readout shows after the final code typed alone.
    start || return 0
    type_into "$final" fieldA
    shows "$final" swatchA >/dev/null
    shows "$mixed" swatchC >/dev/null
    reference=$(steady_region readout 110 16)
    close_window
    stopped

    start || return 0
    click fieldA
    # Select all and clear, then rounds of a seven-character code and seven BackSpaces, each key
    # a new colour for A and C, then the final code.
    local keys=('{ctrl+a}' '{BackSpace}') round code
    for ((round = 0; round < 1430; ++round)); do
        printf -v code '#%06X' $((round * 2654435761 % 16777216))
        keys+=("$code" '{BackSpace}' '{BackSpace}' '{BackSpace}' '{BackSpace}' '{BackSpace}'
            '{BackSpace}' '{BackSpace}')
    done
    keys+=("$final")
    local count=$((2 + 1430 * 14 + ${#final}))
    "$xkeys" "${keys[@]}"
    echo "    $count keys queued"
    where swatchA
    check "flood: A's swatch shows the final code" "$final" "$(pixel "$final" "$x" "$y" 90)"
    check "flood: the program still runs" yes "$(running)"
    check "flood: C shows the final code mixed with black B" "$mixed" "$(shows "$mixed" swatchC)"
    local stack
    stack=$(awk '/^VmStk:/ {print $2}' "/proc/$pid/status" 2>/dev/null || true)
    echo "    stack after the flood: ${stack:-unknown} kB"
    check "flood: the stack stays under 1 MiB" "under 1024 kB" \
        "$( ((${stack:-1024} < 1024)) && echo "under 1024 kB" || echo "${stack:-no} kB")"
    check "flood: the readout shows the final code's channels" same \
        "$([[ $(steady_region readout 110 16) == "$reference" ]] && echo same || echo different)"
    check "flood: A's field holds the final code" "$final" "$(field_text fieldA)"
    check "flood: C's field holds the mix's code" "$mixed" "$(field_text fieldC)"
    close_window
    stopped
    check "flood: the program ends normally" 0 "$status"
}

# A rectangle's pixels once two reads a tenth of a second apart agree (at most 5 s).
steady_region() { # control width height
    local last now
    last=$(region "$@")
    for _ in $(seq 50); do
        sleep 0.1
        now=$(region "$@")
        [[ $now == "$last" ]] && break
        last=$now
    done
    echo "$now"
}

scenario_saved() {
    scenario saved
    copy_program "$work/saved"
    start || return 0
    local a='#0A80F0' b='#F0200A' c
    c=$(mix "$a" "$b")
    type_into "$a" fieldA
    type_into "$b" fieldB
    shows "$c" swatchC >/dev/null
    entries=("${defaults[@]}")
    # Each change, and the file must hold it before the next: how, the row, the colour.
    local changes=("storeA 0 $a" "storeB 2 $b" "storeC 4 $c" "type 5 #123456") change how row code
    for change in "${changes[@]}"; do
        read -r how row code <<<"$change"
        if [[ $how == type ]]; then
            change_row "saved" "$code" "$row"
        else
            click "$how" "$row"
            check "saved: $how shows in row $row" "$code" "$(shows "$code" favourite "$row")"
            entries[row]=$(value_of "$code")
        fi
        expected_file "${entries[@]}"
        check "saved: $how into row $row reaches Liked.Dat without a close" same \
            "$(file_becomes "$work/expected.dat" "$liked")"
    done
    kill -KILL "$pid"
    stopped
    rows_kept "saved, then SIGKILL"
}

scenario_display_lost() {
    scenario display-lost
    second_xvfb || return 0
    local main_display=$DISPLAY
    copy_program "$work/display-lost"
    export DISPLAY=$display2
    if ! start; then
        export DISPLAY=$main_display
        return 0
    fi
    entries=("${defaults[@]}")
    change_row display-lost '#A01E64' 3
    expected_file "${entries[@]}"
    check "display-lost: the change reaches Liked.Dat" same \
        "$(file_becomes "$work/expected.dat" "$liked")"
    kill -KILL "$xvfb2_pid"
    wait "$xvfb2_pid" 2>/dev/null || true
    stopped
    export DISPLAY=$main_display
    check "display-lost: the program ends with its X server" ended \
        "$([[ $status == hung ]] && echo "still running after 10 s" || echo ended)"
    check "display-lost: Liked.Dat is intact" same "$(same_file "$work/expected.dat" "$liked")"
    rows_kept display-lost
}

scenario_folders() {
    local names=('star*' 'question?' 'with space' $'byte\xff') name shown row=1 code
    for name in "${names[@]}"; do
        shown=$(printf '%q' "$name")
        scenario "folders: $shown"
        copy_program "$work/folders/$name"
        start || continue
        entries=("${defaults[@]}")
        printf -v code '#%02X40%02X' $((0x30 * row)) $((0xF0 - 0x30 * row))
        change_row "folder $shown" "$code" "$row"
        close_window
        stopped
        check "folder $shown: the program ends normally" 0 "$status"
        expected_file "${entries[@]}"
        check "folder $shown: Liked.Dat is written in the folder" same \
            "$(same_file "$work/expected.dat" "$liked")"
        rows_kept "folder $shown"
        row=$((row + 1))
    done
}

scenario_long_folder() {
    scenario long-folder
    # A folder path of 4082 bytes in components of at most 200: the program's own path and
    # Liked.Dat's fit in PATH_MAX (4096 with the closing NUL), Liked.Dat.XXXXXX's does not.
    local folder=$work/long component left n
    while ((${#folder} < 4082)); do
        left=$((4082 - ${#folder} - 1))
        n=$((left > 200 ? 200 : left))
        # Never leave a single byte, which would be a separator alone.
        ((left - n == 1)) && n=$((n - 1))
        printf -v component '%*s' "$n" ''
        folder+=/${component// /d}
    done
    check "long-folder: the folder's path has 4082 bytes" 4082 "${#folder}"
    copy_program "$folder"
    start || return 0
    entries=("${defaults[@]}")
    change_row long-folder '#1E5AA0' 2
    close_window
    stopped
    check "long-folder: the program ends normally" 0 "$status"
    expected_file "${entries[@]}"
    check "long-folder: Liked.Dat is written in the folder" same \
        "$(same_file "$work/expected.dat" "$liked")"
    rows_kept long-folder
}

scenario_gone_folder() {
    scenario gone-folder
    copy_program "$work/gone/bin"
    start || return 0
    check "gone-folder: no mark at start-up" no \
        "$([[ $(unmarked_colour) == '#CC0000' ]] && echo shown || echo no)"
    rm -rf "$work/gone/bin"
    entries=("${defaults[@]}")
    change_row gone-folder '#7F3FBF' 1
    check "gone-folder: the failed save is marked" '#CC0000' "$(shows '#CC0000' mark)"
    close_window
    stopped
    check "gone-folder: the program ends normally" 0 "$status"
    check "gone-folder: the folder is not made again" absent \
        "$([[ -e $work/gone/bin ]] && echo present || echo absent)"
    check "gone-folder: the close reports the failed save in one line" 1 "$(failure_lines)"
}

scenario_links() {
    scenario "links: to a file elsewhere"
    local target=$work/links/elsewhere/target.dat
    copy_program "$work/links/bin"
    mkdir -p "$work/links/elsewhere"
    entries=("${defaults[@]}")
    entries[6]=$(value_of '#224466')
    record "$target" "${entries[@]}"
    ln -s "$target" "$liked"
    start || return 0
    check "links: the rows show the linked file's colours" '#224466' \
        "$(shows '#224466' favourite 6)"
    change_row links '#C08040' 2
    close_window
    stopped
    check "links: the program ends normally" 0 "$status"
    check "links: Liked.Dat is still a link to the same file" "$target" \
        "$([[ -L $liked ]] && readlink "$liked" || echo "not a link")"
    expected_file "${entries[@]}"
    check "links: the linked file holds the new favourites" same \
        "$(same_file "$work/expected.dat" "$target")"
    check "links: no other file is left beside either" "Liked.Dat quorvel target.dat" \
        "$(find "$work/links" -mindepth 2 -printf '%f\n' | LC_ALL=C sort | paste -sd ' ')"

    scenario "links: dangling"
    local missing=$work/dangling/elsewhere/missing.dat
    copy_program "$work/dangling/bin"
    mkdir -p "$work/dangling/elsewhere"
    ln -s "$missing" "$liked"
    start || return 0
    entries=("${defaults[@]}")
    change_row dangling '#40C080' 2
    check "dangling: the failed save is marked" '#CC0000' "$(shows '#CC0000' mark)"
    close_window
    stopped
    check "dangling: the program ends normally" 0 "$status"
    check "dangling: the close reports the failed save in one line" 1 "$(failure_lines)"
    check "dangling: the link is left as it was" "$missing" \
        "$([[ -L $liked ]] && readlink "$liked" || echo "not a link")"
    check "dangling: nothing is created" "Liked.Dat quorvel" \
        "$(find "$work/dangling" -mindepth 2 -printf '%f\n' | LC_ALL=C sort | paste -sd ' ')"
}

scenario_seeded() {
    scenario seeded
    local bin=$work/seeded/bin k
    copy_program "$bin"
    chmod 755 "$work/seeded" "$bin"
    entries=()
    for k in 0 1 2 3 4 5 6; do
        entries+=("$(value_of "$(printf '#%02X%02X%02X' $((0x11 * (k + 1))) $((0xF0 - 0x15 * k)) \
            $((0x60 + 0x10 * k)))")")
    done
    record "$bin/Liked.Dat" "${entries[@]}"
    cp "$bin/Liked.Dat" "$work/seeded.dat"
    # A home whose name is not UTF-8: the data directory is the environment's bytes as they are.
    local home=$work/seeded/h$'\xff'ome
    as_nobody "$home"
    liked=$home/data/quorvel/Liked.Dat
    start || return 0
    for k in 0 1 2 3 4 5 6; do
        local code
        code=$(code_of "${entries[k]}")
        check "seeded: row $k shows the file beside the program" "$code" \
            "$(shows "$code" favourite "$k")"
    done
    change_row seeded '#0F5A96' 3
    close_window
    stopped
    check "seeded: the program ends normally" 0 "$status"
    expected_file "${entries[@]}"
    check "seeded: the favourites are saved in the user's data directory" same \
        "$(same_file "$work/expected.dat" "$liked")"
    check "seeded: the file beside the program is untouched" same \
        "$(same_file "$work/seeded.dat" "$bin/Liked.Dat")"
    rows_kept seeded
}

# Fills the file system with one file until it can take no more.
fill() { # folder
    dd if=/dev/zero of="$1/filler" bs=64k status=none 2>/dev/null || true
}

# Whether a tooltip window of the program shows within 5 s.
tooltip() {
    local window
    for _ in $(seq 50); do
        for window in $(xdotool search --onlyvisible --class quorvel 2>/dev/null || true); do
            if xprop -id "$window" _NET_WM_WINDOW_TYPE 2>/dev/null | grep TOOLTIP >/dev/null; then
                echo shown
                return
            fi
        done
        sleep 0.1
    done
    echo missing
}

scenario_full_disk() {
    scenario full-disk
    local disk=$work/disk size
    mkdir -p "$disk"
    # Room for the program and a little more.
    size=$(($(stat -c %s "$quorvel") / 1024 + 1024))k
    if ! mount -t tmpfs -o "size=$size" tmpfs "$disk" 2>"$work/mount.log"; then
        skip full-disk "mounting a tmpfs was refused: $(cat "$work/mount.log")"
        return 0
    fi
    mounts+=("$disk")
    copy_program "$disk"
    start || return 0
    local unmarked
    unmarked=$(unmarked_colour)
    check "full-disk: no mark at start-up" no "$([[ $unmarked == '#CC0000' ]] && echo shown || echo no)"

    fill "$disk"
    entries=("${defaults[@]}")
    change_row full-disk '#E0A020' 1
    check "full-disk: the failed save is marked" '#CC0000' "$(shows '#CC0000' mark)"
    where mark
    xdotool mousemove "$x" "$y"
    check "full-disk: the mark has a tooltip" shown "$(tooltip)"
    check "full-disk: no file and no temp file is left" "filler quorvel" \
        "$(find "$disk" -mindepth 1 -printf '%f\n' | LC_ALL=C sort | paste -sd ' ')"

    # Room again: the next change is saved, with the one that failed, and the mark goes.
    rm "$disk/filler"
    change_row full-disk '#20A0E0' 2
    expected_file "${entries[@]}"
    check "full-disk: with room again the file holds every change" same \
        "$(file_becomes "$work/expected.dat" "$liked")"
    check "full-disk: a save that works takes the mark away" "$unmarked" \
        "$(shows "$unmarked" mark)"
    cp "$work/expected.dat" "$work/good.dat"

    # Full again through the close.
    fill "$disk"
    change_row full-disk '#602040' 3
    check "full-disk: full again, the failed save is marked" '#CC0000' "$(shows '#CC0000' mark)"
    close_window
    stopped
    check "full-disk: the program ends normally" 0 "$status"
    check "full-disk: the close reports the failed save in one line" 1 "$(failure_lines)"
    check "full-disk: the last good file is kept" same "$(same_file "$work/good.dat" "$liked")"
    umount "$disk"
    mounts=()
}

scenario_signals() {
    scenario signals
    copy_program "$work/signals"
    start || return 0
    entries=("${defaults[@]}")
    change_row signals '#5F9F3F' 4
    # The storm: the signals that ask the program to end, in turn, from before the close starts
    # until the program is gone (at most 100,000).
    local sent signals=(TERM INT HUP)
    for ((sent = 0; sent < 100000; ++sent)); do
        kill -s "${signals[sent % 3]}" "$pid" 2>/dev/null || break
    done
    echo "    $sent signals sent"
    stopped
    check "signals: the program ends normally" 0 "$status"
    expected_file "${entries[@]}"
    check "signals: the favourites are saved" same "$(same_file "$work/expected.dat" "$liked")"
}

scenario_unreadable() {
    scenario unreadable
    copy_program "$work/unreadable"
    printf 'not a favourites file' >"$work/damaged.dat"
    cp "$work/damaged.dat" "$liked"
    local unmarked
    start || return 0
    check "unreadable: the rows show the default colours" "$(default_code 3)" \
        "$(shows "$(default_code 3)" favourite 3)"
    check "unreadable: the mark shows from the start" '#CC0000' "$(shows '#CC0000' mark)"
    entries=("${defaults[@]}")
    change_row unreadable '#7799BB' 3
    expected_file "${entries[@]}"
    check "unreadable: the save writes the new favourites" same \
        "$(file_becomes "$work/expected.dat" "$liked")"
    check "unreadable: the damaged file is kept beside it" same \
        "$(same_file "$work/damaged.dat" "$liked.unreadable")"
    close_window
    stopped
    check "unreadable: the program ends normally" 0 "$status"
    check "unreadable: standard error names the kept file" 1 \
        "$(grep -c -F -- "it was kept as $liked.unreadable" "$work/stderr" || true)"
    check "unreadable: nothing else is kept" "Liked.Dat Liked.Dat.unreadable quorvel" \
        "$(find "$work/unreadable" -mindepth 1 -printf '%f\n' | LC_ALL=C sort | paste -sd ' ')"

    # The next run reads the new file and shows no mark.
    start || return 0
    check "unreadable: after a restart row 3 shows the stored code" '#7799BB' \
        "$(shows '#7799BB' favourite 3)"
    unmarked=$(unmarked_colour)
    check "unreadable: after a restart there is no mark" yes \
        "$([[ $unmarked != '#CC0000' ]] && echo yes || echo "no: $unmarked")"
    close_window
    stopped
}

# Makes the copy of that process and window the one the helpers drive, the other copy's window
# unmapped so that the window search, the clicks and the close box reach this one alone.
drive_copy() { # pid window other-window
    xdotool windowunmap --sync "$3"
    xdotool windowmap --sync "$2"
    pid=$1
    locate 5
}

scenario_two_copies() {
    local order first first_win second second_win
    for order in first-ends-first first-ends-last; do
        scenario "two-copies: $order"
        copy_program "$work/two-copies/$order"
        entries=("${defaults[@]}")
        start || continue
        first=$pid first_win=$win
        helpers+=("$first")
        xdotool windowunmap --sync "$first_win"
        start || continue
        second=$pid second_win=$win
        helpers+=("$second")

        # Both started on the default rows; each stores its own row and saves it.
        drive_copy "$first" "$first_win" "$second_win" || continue
        change_row "$order" '#3366CC' 1
        expected_file "${entries[@]}"
        check "$order: the first copy's row reaches Liked.Dat" same \
            "$(file_becomes "$work/expected.dat" "$liked")"
        drive_copy "$second" "$second_win" "$first_win" || continue
        change_row "$order" '#CC6633' 4
        expected_file "${entries[@]}"
        check "$order: the second copy's save keeps the first copy's row" same \
            "$(file_becomes "$work/expected.dat" "$liked")"

        if [[ $order == first-ends-first ]]; then
            drive_copy "$first" "$first_win" "$second_win" || continue
            close_window
            stopped
            check "$order: the first copy ends normally" 0 "$status"
            xdotool windowmap --sync "$second_win"
            pid=$second
            locate 5 || continue
        else
            close_window
            stopped
            check "$order: the second copy ends normally" 0 "$status"
            xdotool windowmap --sync "$first_win"
            pid=$first
            locate 5 || continue
        fi
        close_window
        stopped
        check "$order: the other copy ends normally" 0 "$status"
        check "$order: Liked.Dat holds both copies' rows" same \
            "$(same_file "$work/expected.dat" "$liked")"
    done
}

all=(flood saved display-lost folders long-folder gone-folder links seeded full-disk signals
    unreadable two-copies)
(($# > 0)) || set -- "${all[@]}"
for name in "$@"; do
    "scenario_${name//-/_}"
done

finish
