# shellcheck shell=bash source-path=SCRIPTDIR
# Sourced by the end-to-end scripts (e2e.sh, faults.sh) once they have set quorvel, getpixel,
# wmclose and xkeys to the programs' paths. Shared by every scenario:
#   - a work folder, and the cleanup of everything the script starts, on every way out;
#   - copies of the program in folders of their own, started and stopped, run as root or as
#     nobody;
#   - where the window's controls are on screen, read from the window itself;
#   - waits for a pixel, a code field's text or the favourites file to become what is expected;
#   - colour codes and values, the mix of two colours (from colours.sh), and the bytes of
#     Liked.Dat.

# Variables set here (program, liked, status, x, y, ...) are read by the scripts that source it.
# shellcheck disable=SC2034
: "${quorvel:?}" "${getpixel:?}" "${wmclose:?}" "${xkeys:?}"

# shellcheck source=../checks.sh
source "$(dirname "${BASH_SOURCE[0]}")/../checks.sh"
# shellcheck source=../places.sh
source "$(dirname "${BASH_SOURCE[0]}")/../places.sh"
# shellcheck source=../colours.sh
source "$(dirname "${BASH_SOURCE[0]}")/../colours.sh"

# Any step that fails outside a check names itself before the script ends.
set -E
trap 'echo "FAIL: ${BASH_SOURCE[0]##*/}:$LINENO: a step failed: $BASH_COMMAND"' ERR

work=$(mktemp -d)
# The "installed" and read-only runs start the program as nobody, who must reach their folders.
chmod 755 "$work"
# A copy that keeps its favourites in the user's data directory writes here, never in the home
# of whoever runs the tests.
export XDG_DATA_HOME=$work/data-home

pid=        # the program, while it runs
status=     # how it ended, set by stopped (reap)
helpers=()  # other processes started here: a second X server, a clipboard holder
mounts=()   # file systems mounted here

# shellcheck disable=SC2317 # called by the trap
cleanup() {
    local helper mount
    if [[ -n $pid ]]; then
        kill -KILL "$pid" 2>/dev/null || true
        wait "$pid" 2>/dev/null || true
    fi
    for helper in "${helpers[@]}"; do
        kill "$helper" 2>/dev/null || true
        wait "$helper" 2>/dev/null || true
    done
    for mount in "${mounts[@]}"; do
        umount -l "$mount" 2>/dev/null || true
    done
    rm -rf "$work"
}
trap cleanup EXIT

scenario() { # name: a heading for the output, with the seconds the script has run
    echo "== $1 (at ${SECONDS}s)"
}

# The closing line; the script's exit status is the tally's.
finish() {
    trap - ERR
    finish_checks
}

# ---- copies of the program ----------------------------------------------------------------------

# A fresh copy of the program in a folder of its own, run as root: sets program, as (the command
# that runs it, empty for root) and liked (where its favourites must land).
copy_program() { # folder
    mkdir -p "$1"
    cp "$quorvel" "$1/quorvel"
    program=$1/quorvel
    as=()
    liked=$1/Liked.Dat
}

# The same copy run by nobody, with a data and a runtime directory of its own below home.
as_nobody() { # home
    mkdir -p "$1/data" "$1/runtime"
    chown -R nobody:nogroup "$1"
    chmod 700 "$1/runtime"
    as=(setpriv --reuid=nobody --regid=nogroup --clear-groups
        env "XDG_DATA_HOME=$1/data" "XDG_RUNTIME_DIR=$1/runtime")
}

# Starts the copy and waits until its window is painted (see locate). Its standard error goes to
# $work/stderr. Returns 1 after a failed check when no window comes.
start() {
    "${as[@]}" "$program" 2>"$work/stderr" &
    pid=$!
    locate 5
}

# Finds the program's window and where its client area is; waits until it is painted, which the
# palette shows: its first swatch black and the first of its second row white, within the given
# seconds (5 unless said). The place is read again on every try: a window manager may still be
# moving a window it has just mapped. Sets win, and ox and oy, the client area's upper-left corner
# on screen, which every control's place counts from.
locate() { # [seconds]
    win=$(timeout 10 xdotool search --sync --onlyvisible --name '^Quorvel$' 2>/dev/null |
        head -n 1) || true
    if [[ -z $win ]]; then
        check "the window appears" shown missing
        return 1
    fi
    local info try first
    for ((try = 0; try < ${1:-5} * 10; ++try)); do
        info=$(xwininfo -id "$win" 2>/dev/null) || info=
        ox=$(sed -n 's/^ *Absolute upper-left X: *//p' <<<"$info")
        oy=$(sed -n 's/^ *Absolute upper-left Y: *//p' <<<"$info")
        if [[ -n $ox && -n $oy ]]; then
            where palette 0
            first=$x,$y
            where palette 14
            if [[ $("$getpixel" "${first%,*}" "${first#*,}" 2>/dev/null) == '#000000' &&
                $("$getpixel" "$x" "$y" 2>/dev/null) == '#FFFFFF' ]]; then
                return 0
            fi
        fi
        sleep 0.1
    done
    echo "the window at ${ox:-?},${oy:-?}: $(xwininfo -id "$win" 2>&1 | grep -E 'Absolute|Map State' |
        tr -s ' \n' ' ')" >&2
    check "the window is painted" painted unpainted
    return 1
}

# Waits up to 10 s for the program to end and puts its exit status in $status ("hung" when it
# had to be killed). What it wrote on standard error is shown.
stopped() {
    reap "$pid" 10
    pid=
    if [[ -s $work/stderr ]]; then
        cut -c 1-300 "$work/stderr" | sed 's/^/    stderr: /'
    fi
}

# Closes the window the way a window manager's close box does. A program already gone has failed
# a check before; a running one whose window takes no close fails one here.
close_window() {
    "$wmclose" Quorvel >/dev/null 2>&1 && return 0
    if [[ $(running) == yes ]]; then
        check "the window takes the close box's message" asked "no window to ask"
    fi
    return 0
}

running() { # yes while the program runs
    if [[ -n $pid ]] && kill -0 "$pid" 2>/dev/null; then echo yes; else echo no; fi
}

# ---- the window's controls ------------------------------------------------------------------------


click() { # control [index]
    where "$@"
    xdotool mousemove "$x" "$y" click 1
}

# A drag with real X input: a press on the dropper, moves over the screen to x, y, and the
# release there.
drag() { # dropper x y
    where "$1"
    xdotool mousemove "$x" "$y" mousedown 1
    sleep 0.2
    xdotool mousemove "$2" "$3"
    sleep 0.2
    xdotool mousemove $(($2 + 2)) $(($3 + 1))
    sleep 0.2
    xdotool mouseup 1
}

# Types a code into a field the way a user replaces its text: a click into it, select all, the
# code. The keys are queued at once.
type_into() { # code control [index]
    local code=$1
    shift
    click "$@"
    "$xkeys" '{ctrl+a}' "$code"
}

# ---- waits ------------------------------------------------------------------------------------------

# The colour code at a screen point once it shows the expected one, or what it shows after the
# wait (5 s unless given; sooner when the program has ended).
pixel() { # expected x y [seconds]
    local shown try tries=$((${4:-5} * 10))
    for ((try = 0; try < tries; ++try)); do
        shown=$("$getpixel" "$2" "$3" 2>/dev/null) || shown=unreadable
        [[ $shown == "$1" ]] && break
        if [[ -n $pid ]] && ! kill -0 "$pid" 2>/dev/null; then
            shown="$shown (the program has ended)"
            break
        fi
        sleep 0.1
    done
    echo "$shown"
}

shows() { # expected control [index]: the control's colour once it shows the expected one
    local expected=$1
    shift
    where "$@"
    pixel "$expected" "$x" "$y"
}

region() { # control width height: the codes of the rectangle's pixels, one a line
    where "$1"
    "$getpixel" "$x" "$y" "$2" "$3"
}

# Text on the clipboard, held by xclip until something else is copied: the marker (unless told),
# so that an older copy is not taken for the next one. Returns once the clipboard holds it.
clipboard_marker='nothing copied'
# shellcheck disable=SC2120 # the Windows scenarios pass texts of their own
mark_clipboard() { # [text]
    local text
    xclip -quiet -selection clipboard -i <<<"${1:-$clipboard_marker}" >/dev/null 2>&1 &
    holder=$!
    helpers+=("$holder")
    for _ in $(seq 50); do
        text=$(timeout 2 xclip -o -selection clipboard 2>/dev/null) || text=
        [[ $text == "${1:-$clipboard_marker}" ]] && break
        sleep 0.1
    done
}

# What is on the clipboard once it is no longer the marker, or the marker after 5 s; the marker's
# holder goes.
copied() {
    local text=
    for _ in $(seq 50); do
        text=$(timeout 2 xclip -o -selection clipboard 2>/dev/null) || text=
        [[ -n $text && $text != "$clipboard_marker" ]] && break
        sleep 0.1
    done
    kill "$holder" 2>/dev/null || true
    wait "$holder" 2>/dev/null || true
    echo "${text:-$clipboard_marker}"
}

# The text of a code field, as a user would get it: the field clicked, all of it selected and
# copied with the keyboard, and the clipboard read; "nothing copied" when nothing came within 5 s.
field_text() { # control [index]
    local holder
    mark_clipboard "$clipboard_marker"
    click "$@"
    "$xkeys" '{ctrl+a}' '{ctrl+c}'
    copied
}

# "same" once the file holds exactly the expected bytes, or how it differs after the wait (5 s
# unless given).
file_becomes() { # expected-file file [seconds]
    local try tries=$((${3:-5} * 10))
    for ((try = 0; try < tries; ++try)); do
        cmp -s "$1" "$2" && break
        sleep 0.1
    done
    same_file "$1" "$2"
}

same_file() { # expected-file file: "same", "missing" or "different" with the file's bytes
    if [[ ! -e $2 ]]; then
        echo missing
    elif cmp -s "$1" "$2"; then
        echo same
    else
        echo "different: $(od -An -tx1 "$2" | tr -s ' \n' ' ')"
    fi
}

# ---- colours and the favourites file ----------------------------------------------------------------

# The colour value the program stores for a code: red in the low byte.
value_of() { # '#RRGGBB'
    local hex=${1#\#}
    echo $((16#${hex:4:2} * 65536 + 16#${hex:2:2} * 256 + 16#${hex:0:2}))
}

code_of() { # value
    printf '#%02X%02X%02X\n' $(($1 & 255)) $(($1 >> 8 & 255)) $(($1 >> 16 & 255))
}


# Favourite row K's colour when no file is loaded.
default_code() { # row
    printf '#%02XFF80\n' $((20 + 2 * $1))
}
defaults=()
for k in 0 1 2 3 4 5 6; do defaults+=("$(value_of "$(default_code "$k")")"); done

# The file the program writes for favourites: version, seven entries, lngMax 6, empty reserved.
record() { # file entries...
    local file=$1 entry
    shift
    {
        printf '\x03\x00' && printf '1.0'
        printf '\x01\x00\x07\x00\x00\x00\x00\x00\x00\x00'
        for entry in "$@"; do
            printf '%b%b%s' "\\x$(printf %02x "${#entry}")" '\x00' "$entry"
        done
        printf '\x06\x00\x00\x00\x00\x00'
    } >"$file"
}

expected_file() { # entries...: $work/expected.dat
    record "$work/expected.dat" "$@"
}

# ---- a second X server ------------------------------------------------------------------------------

# A private Xvfb besides the one the test runs on, for a run that loses its display; sets display2
# (":N") and xvfb2_pid. Returns 1 after a failed check when it does not start.
second_xvfb() {
    rm -f "$work/display2"
    mkfifo "$work/display2"
    Xvfb -displayfd 3 -screen 0 1280x1024x24 -noreset -nolisten tcp \
        3>"$work/display2" </dev/null >"$work/xvfb2.log" 2>&1 &
    xvfb2_pid=$!
    helpers+=("$xvfb2_pid")
    local number=
    read -r number <"$work/display2" || true
    if [[ ! $number =~ ^[0-9]+$ ]]; then
        check "a second Xvfb starts" started "$(cat "$work/xvfb2.log")"
        return 1
    fi
    display2=:$number
}
