# shellcheck shell=bash source-path=SCRIPTDIR
# Sourced by the scripts that drive the real program inside a session of with-sway.sh (pick.sh,
# bench/wayland.sh), once they have set quorvel (the program's path) and platform (the Qt platform
# it runs on: wayland, or xcb on XWayland). Shared by all of them:
#   - a copy of the program in a folder of its own, started, found in sway's tree and stopped;
#   - what the screen shows, read through the compositor (grim);
#   - where the window's controls are on screen, clicks and keys through the compositor;
#   - a code field's text, copied the way a user would and read from the clipboard;
#   - the mix of two colours (from colours.sh);
#   - the end of a run: nothing said of grabbing on standard error, SIGTERM ending it normally.
# Checks come from checks.sh, which the script sources first.

# Variables set here (pid, ox, oy, x, y, status) are read by the scripts that source this; a and
# b, the colours expect checks, are set by them.
# shellcheck disable=SC2034
: "${quorvel:?}" "${platform:?}"

pid= # the program, while it runs
status= # how it ended, set by stop_program (reap)

# where: the window's controls on screen.
# shellcheck source=../places.sh
source "$(dirname "${BASH_SOURCE[0]}")/../places.sh"
# shellcheck source=../colours.sh
source "$(dirname "${BASH_SOURCE[0]}")/../colours.sh"

# ---- the screen -------------------------------------------------------------------------------

# The region's pixels as #RRGGBB, one a line, row by row; nothing when it cannot be read.
pixels() { # x y width height
    grim -g "$1,$2 $3x$4" -t ppm - 2>/dev/null | tail -c $(($3 * $4 * 3)) | od -An -v -tx1 |
        tr -d ' \n' | fold -w 6 | sed 's/^/#/' | tr a-f A-F
    echo
}

# The colour at a point once it is the expected one, or what it is after the wait (5 s unless
# given; sooner when the program has ended).
pixel() { # expected x y [seconds]
    local shown deadline=$((SECONDS + ${4:-5}))
    while :; do
        shown=$(pixels "$2" "$3" 1 1)
        [[ -n $shown ]] || shown=unreadable
        [[ $shown == "$1" ]] && break
        if [[ -n $pid ]] && ! kill -0 "$pid" 2>/dev/null; then
            shown="$shown (the program has ended)"
            break
        fi
        ((SECONDS < deadline)) || break
        sleep 0.05
    done
    echo "$shown"
}

# Paints the whole output one colour and waits until it shows at x, y.
desktop() { # '#RRGGBB' x y
    swaymsg -q output '*' bg "$1" solid_color
    check "the desktop shows $1" "$1" "$(pixel "$1" "$2" "$3")"
}

# ---- the program ------------------------------------------------------------------------------

# Starts a fresh copy of the program in the folder (its favourites stay there) on $platform, and
# waits for its window (see locate). Standard error goes to FOLDER/stderr. Returns 1 after a
# failed check when no window comes.
start_program() { # folder
    mkdir -p "$1"
    cp "$quorvel" "$1/quorvel"
    # The window floats, so it keeps its own size and sway centres it on the output; tiled, it
    # would be stretched over the output.
    swaymsg -q 'for_window [title="^Quorvel$"] floating enable'
    local sanitizer=()
    if [[ $platform == wayland ]] && ldd "$quorvel" | grep libasan >/dev/null; then
        # Qt's Wayland plugin leaves Wayland proxies, the clipboard's contents and a block of a
        # library it has unloaded at exit, with or without the program; the leak check of the
        # sanitized build would fail every run on them. The program's own leaks are looked for
        # where it runs on X. Its other errors still end it.
        echo "NOTE: no leak check of the program on Wayland; its X runs have one"
        sanitizer=(env "ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0")
    fi
    XDG_DATA_HOME=$1/data QT_QPA_PLATFORM=$platform "${sanitizer[@]}" "$1/quorvel" \
        2>"$1/stderr" &
    pid=$!
    locate
}

# Finds the program's window in sway's tree and sets ox and oy, its client area's upper-left
# corner on screen, from which every control's place counts; then waits until the window is
# painted there, which the palette shows: its first swatch black and the first of its second row
# white, and until it takes clicks. Returns 1 after a failed check when one does not happen.
locate() {
    local place="" before="" black="" white="" deadline=$((SECONDS + 10))
    # Sway may show a new window somewhere before it places it; the place counts once the window
    # is painted there and sway still shows it there afterwards.
    while ((SECONDS < deadline)) && kill -0 "$pid" 2>/dev/null; do
        place=$(window_place)
        if [[ -n $place && $place == "$before" && $black == '#000000' && $white == '#FFFFFF' ]]
        then
            break
        fi
        before=$place black="" white=""
        if [[ -n $place ]]; then
            read -r ox oy _ <<<"$place"
            where palette 0
            black=$(pixel '#000000' "$x" "$y" 1)
            where palette 14
            white=$(pixel '#FFFFFF' "$x" "$y" 1)
        else
            sleep 0.05
        fi
    done
    if [[ -z $place ]]; then
        check "$platform: the window appears in sway's tree" shown missing
        return 1
    fi
    read -r ox oy size <<<"$place"
    check "$platform: the client area is 339×219" 339x219 "$size"
    if [[ $place != "$before" || $black != '#000000' || $white != '#FFFFFF' ]]; then
        check "$platform: the window is painted where sway shows it" '#000000 #FFFFFF' \
            "$black $white"
        return 1
    fi
    takes_clicks
}

# Where sway shows the program's window: "X Y WIDTHxHEIGHT" of its client area, or nothing.
window_place() {
    swaymsg -t get_tree | jq -r --argjson pid "$pid" '
        [.. | objects | select(.pid? == $pid and .name? == "Quorvel" and .visible? == true)]
        | first // empty
        | "\(.rect.x + .window_rect.x) \(.rect.y + .window_rect.y) \(.window_rect.width)x\(.window_rect.height)"'
}

# Waits until the window takes clicks: XWayland drops a press that comes right after a window
# shows (no ButtonPress reaches the X client), so B's code field is clicked, again every second
# if need be, until its frame shows it focused. Returns 1 after a failed check when it never does.
takes_clicks() {
    local frame unfocused try deadline
    where fieldB
    frame=$((oy + 144))
    unfocused=$(pixels "$x" "$frame" 1 1)
    for try in 1 2 3 4 5; do
        click fieldB
        deadline=$((SECONDS + 1))
        while ((SECONDS <= deadline)); do
            [[ $(pixels "$x" "$frame" 1 1) != "$unfocused" ]] && return 0
            sleep 0.05
        done
    done
    check "$platform: a click into B's code field focuses it" focused "not after $try clicks"
    return 1
}

# Asks the program to end with SIGTERM, waits up to 10 s and sets status to its exit status
# ("hung" when it had to be killed).
stop_program() {
    [[ -n $pid ]] || return 0
    kill -TERM "$pid" 2>/dev/null || true
    reap "$pid" 10
    pid=
}

# Nothing on standard error (in $run, the folder the sourcing script gave start_program) speaks
# of grabbing the pointer or the keyboard.
# shellcheck disable=SC2154 # run comes from the sourcing script
no_grab_warnings() {
    local lines
    lines=$(grep -i grab "$run/stderr" || true)
    check "$platform: standard error says nothing of grabbing" "" "$lines"
    if [[ -s $run/stderr ]]; then
        cut -c 1-300 "$run/stderr" | sort | uniq -c | sed 's/^/    stderr: /'
    fi
}

# SIGTERM ends the program with status 0.
ends_normally() {
    stop_program
    check "$platform: SIGTERM ends the program normally" 0 "$status"
    if [[ $status != 0 ]]; then
        tail -n 40 "$run/stderr" | cut -c 1-300 | sed 's/^/    stderr: /'
    fi
}

# ---- the window's controls --------------------------------------------------------------------


# A left click through the compositor, from a pointer device of its own.
click() { # control [index]
    where "$@"
    wlpointer move "$x" "$y"
    wlpointer click
}

# Keys through the compositor (wtype: a virtual keyboard with a keymap of its own). A Qt window
# on Wayland drops keys that come right behind a new keymap, and each wtype brings one; a Shift
# goes first to be such a key, and the others follow 50 ms later.
keys() { # wtype arguments
    wtype -k Shift_L -s 50 "$@"
}

# A dropper's picture as it is on screen, one pixel a line: all 32×32 of A's, and the upper
# 32×24 of B's, whose lowest rows lie under B's code field and show its frame.
picture() { # A|B
    where "picture$1"
    if [[ $1 == A ]]; then pixels "$x" "$y" 32 32; else pixels "$x" "$y" 32 24; fi
}

# What the window shows for A, B and C against the sourcing script's a and b (#RRGGBB) and
# their mix: each swatch, then each code field's text. Swatches are
# waited for, so a colour still on its way is not taken for a wrong one.
# shellcheck disable=SC2154 # a and b come from the sourcing script
expect() { # label: checks against a and b, and their mix
    local label=$1 c="no mix of '$a' and '$b'"
    [[ $a =~ ^#[0-9A-F]{6}$ && $b =~ ^#[0-9A-F]{6}$ ]] && c=$(mix "$a" "$b")
    check "$label: A's swatch" "$a" "$(where swatchA && pixel "$a" "$x" "$y")"
    check "$label: B's swatch" "$b" "$(where swatchB && pixel "$b" "$x" "$y")"
    check "$label: C's swatch, the mix" "$c" "$(where swatchC && pixel "$c" "$x" "$y")"
    check "$label: A's code" "$a" "$(field_text fieldA)"
    check "$label: B's code" "$b" "$(field_text fieldB)"
    check "$label: C's code" "$c" "$(field_text fieldC)"
}

# ---- the clipboard ----------------------------------------------------------------------------

# The clipboard's text: on Wayland the compositor's (wl-paste, which needs no focus), under xcb
# the X server's.
clipboard() {
    if [[ $platform == wayland ]]; then
        wl-paste -n 2>/dev/null || true
    else
        timeout 2 xclip -o -selection clipboard 2>/dev/null || true
    fi
}

# The text of a code field, as a user would get it: the field clicked, all of it selected and
# copied with the keyboard, and the clipboard read. A marker goes into the clipboard first, so an
# older copy is not taken for the field's text; "nothing copied" when nothing came within 5 s.
field_text() { # control
    local marker='nothing copied' text holder="" deadline
    if [[ $platform == wayland ]]; then
        # wl-copy serves the marker from a process of its own until another copy replaces it.
        wl-copy "$marker" >/dev/null 2>&1
    else
        xclip -quiet -selection clipboard -i <<<"$marker" >/dev/null 2>&1 &
        holder=$!
    fi
    deadline=$((SECONDS + 5))
    until [[ $(clipboard) == "$marker" ]] || ((SECONDS >= deadline)); do
        sleep 0.05
    done
    click "$1"
    keys -M ctrl a c -m ctrl
    deadline=$((SECONDS + 5))
    while :; do
        text=$(clipboard)
        [[ -n $text && $text != "$marker" ]] && break
        ((SECONDS < deadline)) || break
        sleep 0.05
    done
    if [[ -n $holder ]]; then
        kill "$holder" 2>/dev/null || true
        wait "$holder" 2>/dev/null || true
    fi
    echo "${text:-$marker}"
}
