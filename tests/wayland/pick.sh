#!/usr/bin/env bash
# pick.sh WITH_SWAY WLPOINTER QUORVEL PLATFORM
#
# Picking with the desktop's own picker where the screen cannot be read and the desktop refuses
# screenshots of it: the real program in a private sway session (with-sway.sh), natively (PLATFORM
# wayland) or as an X client of XWayland (xcb), driven with pointer and keyboard input through the
# compositor and read back from the screen (grim) and from its code fields (copied to the
# clipboard). Picking over a screenshot, where the desktop gives one, is still.sh's.
#
# With the desktop portal refusing screenshots (WAYLAND_TEST_SCREENSHOT=refuse), a table of picks
# on dropper A or B, each asking for a screenshot first and then, refused, for the desktop's
# picker, answered by the slurp stand-in:
#   - a point over a known desktop colour: that dropper's swatch and code take it exactly, C's
#     swatch and code become its mix with the other colour, and the other colour stays;
#   - cancelled, or refused (the portal answers with an error): nothing changes;
# after each the dropper shows its picture again and the stand-in ran once. Then a pick held open
# (no point written yet): the dropper's picture is lifted, a press on the other dropper does
# nothing, the window still answers, and once the point comes only the first dropper's colour
# changes and the stand-in ran once.
# Without the portal: both droppers are drawn otherwise than enabled, the pointer resting on one
# shows its tooltip, and presses on them change nothing.
# In both, nothing on standard error mentions grabbing, and SIGTERM ends the program normally.
#
# Run as "pick.sh inside-portal|inside-no-portal QUORVEL PLATFORM REFERENCE_FOLDER" it is the part
# that runs in a session; the enabled droppers' pictures pass from the first to the second through
# the folder.
set -euo pipefail

# Sourced from beside this script; "shellcheck -x" follows them.
# shellcheck source-path=SCRIPTDIR source=../checks.sh disable=SC1091
source "$(dirname "$0")/../checks.sh"

case ${1:-} in
inside-portal | inside-no-portal)
    where_run=$1 quorvel=$2 platform=$3 references=$4
    # shellcheck source-path=SCRIPTDIR source=lib.sh
    source "$(dirname "$0")/lib.sh"
    ;;
*)
    # shellcheck source-path=SCRIPTDIR source=outside.sh
    source "$(dirname "$0")/outside.sh"
    outside_arguments "$0" "$@"
    references=$(mktemp -d)
    trap 'rm -rf "$references"' EXIT
    status=0
    WAYLAND_TEST_SCREENSHOT=refuse "$with_sway" "$self" inside-portal "$quorvel" "$platform" \
        "$references" || status=$?
    check "$platform: the session with the portal" 0 "$status"
    status=0
    WAYLAND_TEST_PORTAL=0 "$with_sway" "$self" inside-no-portal "$quorvel" "$platform" \
        "$references" || status=$?
    check "$platform: the session without the portal" 0 "$status"
    finish_checks
    exit
    ;;
esac

# ---- in a session -----------------------------------------------------------------------------

# Any step that fails outside a check names itself before the script ends.
set -E
trap 'echo "FAIL: ${BASH_SOURCE[0]##*/}:$LINENO: a step failed: $BASH_COMMAND"' ERR
trap 'stop_program' EXIT

log=$WAYLAND_TEST_DIR/slurp.log
refusals_log=$WAYLAND_TEST_DIR/grim.log
point_file=$WAYLAND_TEST_DIR/slurp-point
run=$WAYLAND_TEST_DIR/run

scenario() { # name: a heading for the output, with the seconds the session has run
    echo "== $platform: $1 (at ${SECONDS}s)"
}

runs() { # how many lines the slurp stand-in has logged
    local n=0
    [[ -e $log ]] && n=$(wc -l <"$log")
    echo "$n"
}

# Waits up to 10 s for the stand-in's log to reach that many lines.
wait_runs() { # lines
    local deadline=$((SECONDS + 10))
    until (($(runs) >= $1)) || ((SECONDS >= deadline)); do
        sleep 0.05
    done
}

refusals() { # how many screenshots the grim stand-in has refused
    local n=0
    [[ -e $refusals_log ]] && n=$(wc -l <"$refusals_log")
    echo "$n"
}

logged_since() { # line: the stand-in's log lines after that many, joined by "; "
    tail -n +$(($1 + 1)) "$log" 2>/dev/null | paste -sd ';' | sed 's/;/; /g'
}

# Waits up to 5 s for a dropper's picture to be the given one; says "same" or how many pixels
# differ.
picture_becomes() { # A|B expected
    local shown deadline=$((SECONDS + 5))
    while :; do
        shown=$(picture "$1")
        [[ $shown == "$2" ]] && break
        ((SECONDS < deadline)) || break
        sleep 0.05
    done
    if [[ $shown == "$2" ]]; then
        echo same
    else
        echo "$(diff <(echo "$2") <(echo "$shown") | grep -c '^>' || true) pixels differ"
    fi
}

# Waits up to 5 s for a dropper's picture to be lifted: every pixel the window's background.
lifted() { # A|B
    local background shown others deadline=$((SECONDS + 5))
    where background
    background=$(pixels "$x" "$y" 1 1)
    while :; do
        shown=$(picture "$1")
        others=$(grep -cvx -- "$background" <<<"$shown" || true)
        ((others == 0)) && break
        ((SECONDS < deadline)) || break
        sleep 0.05
    done
    if ((others == 0)); then echo lifted; else echo "$others pixels are not the background"; fi
}

# Whether a picture has pixels other than the window's background.
drawn() { # picture
    local background
    where background
    background=$(pixels "$x" "$y" 1 1)
    if grep -qvx -- "$background" <<<"$1"; then echo yes; else echo no; fi
}

# Waits up to 5 s for something other than the desktop to show in a band right of the window,
# level with the pointer resting on dropper A.
tooltip_shown() {
    local desktop band deadline=$((SECONDS + 5))
    where dropperA
    desktop=$(pixels $((ox + 345)) "$y" 1 1)
    while :; do
        band=$(pixels $((ox + 345)) "$y" 200 60)
        grep -qvx -- "$desktop" <<<"$band" && break
        ((SECONDS < deadline)) || break
        sleep 0.05
    done
    if grep -qvx -- "$desktop" <<<"$band"; then echo shown; else echo "not shown"; fi
}

# A point of the desktop beside the window, where the picks are made.
pick_point() {
    px=$((ox / 2)) py=$((oy / 2))
}

# ---- the cases --------------------------------------------------------------------------------

# One pick on a dropper, answered at once: the dropper (A or B), what the stand-in is given, and,
# for a point, the desktop's colour there. The portal's backend reads the picked pixel with a
# parser that skips white space, so no colour here starts with a red of 9-13 or 32.
pick_cases=(
    "A point #0E8041"
    "B point #F1C3A4"
    "A cancel -"
    "B refused -"
)

pick_case() { # dropper answer colour
    local dropper=$1 answer=$2 colour=$3 label before refused
    pick_point
    case $answer in
    point)
        label="pick $dropper over $colour"
        desktop "$colour" "$px" "$py"
        echo "$px,$py" >"$point_file"
        ;;
    cancel)
        label="$dropper cancelled"
        echo cancel >"$point_file"
        ;;
    refused)
        # The stand-in fails on what is not a point, and the portal answers with an error.
        label="$dropper refused"
        echo nowhere >"$point_file"
        ;;
    esac
    scenario "$label"
    before=$(runs)
    refused=$(refusals)
    click "dropper$dropper"
    wait_runs $((before + 1))
    # The answer restores the dropper's picture and, for a colour, takes the sample, in one go.
    check "$label: the dropper shows its picture again" same \
        "$(picture_becomes "$dropper" "${enabled[$dropper]}")"
    [[ $answer == point && $dropper == A ]] && a=$colour
    [[ $answer == point && $dropper == B ]] && b=$colour
    expect "$label"
    check "$label: the picker ran once" 1 $(($(runs) - before))
    check "$label: a screenshot was asked for first, and refused" 1 $(($(refusals) - refused))
}

# A pick on A held open while the stand-in waits for its point; a press on B meanwhile.
held_case() {
    local colour='#3C5AF0' before
    scenario "held pick on A, a press on B"
    pick_point
    desktop "$colour" "$px" "$py"
    rm -f "$point_file"
    before=$(runs)
    click dropperA
    # The stand-in logs "waiting" when it starts and finds no point.
    wait_runs $((before + 1))
    check "held: the picker waits" waiting "$(logged_since "$before")"
    check "held: A's picture is lifted" lifted "$(lifted A)"
    click dropperB
    # The window answers meanwhile; reading a code also lets it handle the press on B first.
    check "held: the window still answers (B's code)" "$b" "$(field_text fieldB)"
    check "held: B keeps its picture" same "$(picture_becomes B "${enabled[B]}")"
    check "held: A's picture is still lifted" lifted "$(lifted A)"

    echo "$px,$py" >"$point_file"
    check "held: A shows its picture again" same "$(picture_becomes A "${enabled[A]}")"
    a=$colour
    expect "held: answered"
    # A cancelled pick after it: the portal's backend runs one picker at a time, so any pick the
    # press on B had asked for would be logged before this one.
    echo cancel >"$point_file"
    click dropperA
    wait_runs $((before + 3))
    check "held: the picker ran once for both presses, then once more" \
        "waiting; point $px,$py; cancel" "$(logged_since "$before")"
    check "held: then A shows its picture again" same "$(picture_becomes A "${enabled[A]}")"
    expect "held: after the cancelled pick"
}

declare -A enabled

inside_portal() {
    scenario "start with the portal"
    start_program "$run" || return 0
    local d
    for d in A B; do
        enabled[$d]=$(picture "$d")
        echo "${enabled[$d]}" >"$references/enabled-$d"
    done
    # What the window shows at start is read from it, and must hang together.
    a=$(field_text fieldA)
    b=$(field_text fieldB)
    expect "at start"
    local case
    for case in "${pick_cases[@]}"; do
        # shellcheck disable=SC2086 # a case is its fields
        pick_case $case
    done
    held_case
    no_grab_warnings
    ends_normally
}

inside_no_portal() {
    scenario "start without the portal"
    start_program "$run" || return 0
    local d
    declare -A disabled
    for d in A B; do
        enabled[$d]=$(cat "$references/enabled-$d" 2>/dev/null || true)
        if [[ -z ${enabled[$d]} ]]; then
            check "no portal: the enabled picture of $d was read in the portal's session" read none
            continue
        fi
        # Whether the portal is there is learnt a moment after the window shows.
        local deadline=$((SECONDS + 10))
        disabled[$d]=$(picture "$d")
        while [[ ${disabled[$d]} == "${enabled[$d]}" ]] && ((SECONDS < deadline)); do
            sleep 0.05
            disabled[$d]=$(picture "$d")
        done
        check "no portal: dropper $d is drawn otherwise than enabled" yes \
            "$([[ ${disabled[$d]} != "${enabled[$d]}" ]] && echo yes || echo no)"
        check "no portal: dropper $d is drawn at all" yes "$(drawn "${disabled[$d]}")"
    done
    # The pointer resting on a disabled dropper brings up its tooltip, lines too long for the
    # window: they show on the desktop right of it. Coming to rest is a move over the dropper
    # after the one that entered the window.
    where dropperA
    wlpointer move "$x" "$y"
    wlpointer move $((x + 1)) "$y"
    check "no portal: dropper A's tooltip shows beside the window" shown "$(tooltip_shown)"
    a=$(field_text fieldA)
    b=$(field_text fieldB)
    expect "no portal: at start"
    for d in A B; do
        click "dropper$d"
    done
    # Reading the codes lets the window handle both presses first.
    expect "no portal: after presses on both droppers"
    for d in A B; do
        check "no portal: dropper $d keeps its disabled picture" same \
            "$(picture_becomes "$d" "${disabled[$d]}")"
    done
    check "no portal: no picker ran" 0 "$(runs)"
    no_grab_warnings
    ends_normally
}

if [[ $where_run == inside-portal ]]; then inside_portal; else inside_no_portal; fi
trap - ERR
finish_checks
