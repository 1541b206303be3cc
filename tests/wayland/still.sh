#!/usr/bin/env bash
# still.sh WITH_SWAY WLPOINTER QUORVEL PLATFORM
#
# Picking over a still picture of the screen where the screen cannot be read live: the real
# program in a private sway session (with-sway.sh) whose portal takes screenshots with grim,
# natively (PLATFORM wayland) or as an X client of XWayland (xcb), driven with pointer and
# keyboard input through the compositor and read back from the screen (grim) and from its code
# fields.
#
# On one output at scale 1:
#   - a press on a dropper covers every output with the screen as it was (the desktop changed
#     beneath does not show); the magnifier shows the still pixels around the pointer, the colour
#     being picked and C's mix beside their codes; a click takes the pixel exactly, and the
#     cover goes;
#   - the arrow keys (Shift: ten) move the picked point by device pixels across the window's edge,
#     and a click where the pointer stood takes the nudged pixel;
#   - Escape gives the pick up: A, B and C and their codes are as before the press.
# On two outputs, the second right of the first at scale 2: picks on each output are each
# output's colour, and with the window on the scale-2 output the arrows step across its edge one
# device pixel at a time (natively two steps a logical pixel, one under XWayland, which draws X
# clients at scale 1); then at scale 1.5, picks on the desktop and in the window are their
# colours.
# In both, nothing on standard error mentions grabbing, and SIGTERM ends the program normally.
#
# Run as "still.sh inside-one|inside-two QUORVEL PLATFORM" it is the part that runs in a session.
set -euo pipefail

# shellcheck source-path=SCRIPTDIR source=../checks.sh disable=SC1091
source "$(dirname "$0")/../checks.sh"

case ${1:-} in
inside-one | inside-two)
    where_run=$1 quorvel=$2 platform=$3
    # shellcheck source-path=SCRIPTDIR source=lib.sh
    source "$(dirname "$0")/lib.sh"
    ;;
*)
    # shellcheck source-path=SCRIPTDIR source=outside.sh
    source "$(dirname "$0")/outside.sh"
    outside_arguments "$0" "$@"
    for session in one two; do
        status=0
        "$with_sway" "$self" "inside-$session" "$quorvel" "$platform" || status=$?
        check "$platform: the session with $session output(s)" 0 "$status"
    done
    finish_checks
    exit
    ;;
esac

# ---- in a session -----------------------------------------------------------------------------

set -E
trap 'echo "FAIL: ${BASH_SOURCE[0]##*/}:$LINENO: a step failed: $BASH_COMMAND"' ERR
trap 'stop_program' EXIT

run=$WAYLAND_TEST_DIR/run

scenario() { # name: a heading for the output, with the seconds the session has run
    echo "== $platform: $1 (at ${SECONDS}s)"
}

# How many windows the cover has, once it is that many (up to 5 s): natively the program's
# full-screen windows, on XWayland its windows that stand without the window manager.
cover_windows() {
    if [[ $platform == wayland ]]; then
        swaymsg -t get_tree | jq --argjson pid "$pid" \
            '[.. | objects | select(.pid? == $pid and .fullscreen_mode? == 1)] | length'
        return
    fi
    local id n=0
    for id in $(xdotool search --onlyvisible --pid "$pid" --name '^Quorvel$' 2>/dev/null); do
        xwininfo -id "$id" | grep -q 'Override Redirect State: yes' && n=$((n + 1))
    done
    echo "$n"
}
covers() { # expected
    local shown deadline=$((SECONDS + 5))
    while :; do
        shown=$(cover_windows)
        [[ $shown == "$1" ]] && break
        ((SECONDS < deadline)) || break
        sleep 0.05
    done
    echo "$shown"
}

# The magnifier beside a pointer at x, y on an output at scale 1: it stands 32 pixels right of
# and below the pointer, its grid 121 pixels square (15 cells of 8 and their lines), under it a
# line for the code and one for the contrast, then C's; each line of a colour starts with a
# square of it.
magnifier_cell() { # x y dx dy: the middle of the cell of the pixel dx, dy from the pointer
    x=$(($1 + 32 + (7 + $3) * 8 + 4)) y=$(($2 + 32 + (7 + $4) * 8 + 4))
}
sample_square() { # x y
    x=$(($1 + 32 + 8)) y=$(($2 + 32 + 121 + 8))
}
mix_square() { # x y
    x=$(($1 + 32 + 8)) y=$(($2 + 32 + 121 + 2 * 16 + 8))
}

# The pointer to a point of the whole layout, and a click of its left button, through the seat's
# own cursor: wlpointer's device is bound to the first output.
point_to() { # x y
    # A pointer set across outputs may stay with the window it was over until it moves; a move
    # there and back makes the window under it its own.
    swaymsg -q seat seat0 cursor set $(($1 - 1)) "$2"
    swaymsg -q seat seat0 cursor move 1 0
}
left_click() {
    swaymsg -q seat seat0 cursor press button1
    swaymsg -q seat seat0 cursor release button1
}

# A press on a dropper and the cover over every output.
lift() { # A|B outputs label
    where "dropper$1"
    point_to "$x" "$y"
    left_click
    check "$3: the cover is on every output" "$2" "$(covers "$2")"
}

# The pointer to a point over the cover, once the magnifier shows beside it: the cover on that
# output has then taken the pointer. Beside a pointer at x, y on an output at scale s the
# magnifier's grid starts 32 device pixels right and below (24 + 7 + 1, each scaled but the one),
# and is 121 device pixels square; the strip below it is dark grey.
over_cover() { # label x y scale
    local s=$4 left top
    point_to "$2" "$3"
    left=$(($2 + (32 + 24 * (s - 1)) / s + 1)) top=$(($3 + (32 + 24 * (s - 1) + 121 + s - 1) / s + 1))
    check "$1: the magnifier shows beside the pointer" '#202020' "$(pixel '#202020' "$left" "$top")"
}

# A click with the pointer where it stands, and the cover gone.
take() { # label
    left_click
    check "$1: the cover has gone" 0 "$(covers 0)"
}

# The magnifier's squares of the colour being picked and of its mix with the other colour, once
# they show them; the picked point is px, py on an output at scale 1, or as far right as given.
shows_sample() { # label colour other [dx]
    local c at=$((px + ${4:-0}))
    sample_square "$at" "$py"
    check "$1: the magnifier shows the colour picked" "$2" "$(pixel "$2" "$x" "$y")"
    c=$(mix "$2" "$3")
    mix_square "$at" "$py"
    check "$1: the magnifier shows C" "$c" "$(pixel "$c" "$x" "$y")"
}

# ---- one output -------------------------------------------------------------------------------

frozen_case() {
    local label="pick A over the still screen" old='#0E8041' new='#A0522D'
    scenario "$label"
    px=$((ox / 2)) py=$((oy / 2))
    desktop "$old" "$px" "$py"
    lift A 1 "$label"
    # The desktop changes under the cover: the screen still shows it as it was at the press.
    swaymsg -q output '*' bg "$new" solid_color
    sleep 0.3
    check "$label: the cover shows the screen as it was" "$old" "$(pixels "$px" "$py" 1 1)"
    over_cover "$label" "$px" "$py" 1
    shows_sample "$label" "$old" "$b"
    magnifier_cell "$px" "$py" -7 -7
    check "$label: the magnifier shows the still pixels" "$old" "$(pixel "$old" "$x" "$y")"
    take "$label"
    a=$old
    expect "$label"
    check "$label: the desktop shows its new colour again" "$new" "$(pixel "$new" "$px" "$py")"
}

nudge_case() {
    local label="arrow keys across the window's edge"
    scenario "$label"
    local y0=$((oy + 40)) outside inside farther
    outside=$(pixels $((ox - 1)) "$y0" 1 1)
    inside=$(pixels "$ox" "$y0" 1 1)
    farther=$(pixels $((ox + 9)) "$y0" 1 1)
    check "$label: the window's edge parts two colours" yes \
        "$([[ $outside != "$inside" ]] && echo yes || echo no)"
    lift B 1 "$label"
    px=$((ox - 1)) py=$y0
    over_cover "$label" "$px" "$py" 1
    shows_sample "$label: on the desktop" "$outside" "$a"
    keys -k Right
    shows_sample "$label: Right" "$inside" "$a" 1
    keys -k Left
    shows_sample "$label: Left" "$outside" "$a"
    keys -M shift -k Right -m shift
    shows_sample "$label: Shift+Right" "$farther" "$a" 10
    keys -M shift -k Left -m shift -k Right
    shows_sample "$label: Shift+Left, Right" "$inside" "$a" 1
    take "$label"
    b=$inside
    expect "$label: the click took the nudged pixel"
}

escape_case() {
    local label="Escape gives the pick up" colour='#3C5AF0'
    scenario "$label"
    px=$((ox / 2)) py=$((oy / 2))
    desktop "$colour" "$px" "$py"
    lift A 1 "$label"
    over_cover "$label" "$px" "$py" 1
    shows_sample "$label" "$colour" "$b"
    keys -k Escape
    check "$label: the cover has gone" 0 "$(covers 0)"
    # XWayland may drop the first press that comes right after a window of the program goes: one
    # on the window's background, where a press does nothing, goes first.
    click background
    expect "$label: A, B and C as before the press"
}

inside_one() {
    scenario "start"
    start_program "$run" || return 0
    a=$(field_text fieldA)
    b=$(field_text fieldB)
    expect "at start"
    frozen_case
    nudge_case
    escape_case
    no_grab_warnings
    ends_normally
}

# ---- two outputs ------------------------------------------------------------------------------

# The scale the program draws at, at a point of the layout: the second output's natively, 1 under
# XWayland.
scale_at() { # x
    if [[ $platform == wayland ]] && (($1 >= 1280)); then echo 2; else echo 1; fi
}

# The window's place again, once sway has moved it onto the second output.
relocate() {
    local place deadline=$((SECONDS + 5))
    while ((SECONDS < deadline)); do
        place=$(window_place)
        read -r ox oy _ <<<"$place"
        ((ox >= 1280)) && break
        sleep 0.05
    done
    # Painted there: the first palette swatch is black.
    where palette 0
    check "the window shows on the second output" '#000000' "$(pixel '#000000' "$x" "$y")"
}

inside_two() {
    local first='#336699' second='#AA5500'
    swaymsg -q create_output
    swaymsg -q output HEADLESS-2 position 1280 0 scale 2 bg "$second" solid_color
    check "the second output shows its colour" "$second" "$(pixel "$second" 1400 100)"
    scenario "start"
    start_program "$run" || return 0
    a=$(field_text fieldA)
    b=$(field_text fieldB)

    local point label
    for point in "1600 300 $second" "100 100 $first"; do
        read -r px py colour <<<"$point"
        label="pick A at $px,$py"
        scenario "$label"
        lift A 2 "$label"
        over_cover "$label" "$px" "$py" "$(scale_at "$px")"
        take "$label"
        a=$colour
        expect "$label"
    done

    label="arrow keys across the window's edge at scale 2"
    scenario "$label"
    swaymsg -q "[pid=$pid] move to output HEADLESS-2"
    relocate
    local y0=$((oy + 40)) inside steps
    inside=$(pixels $((ox + 5)) "$y0" 1 1)
    # Device pixels in a logical one: the window is drawn at the output's scale natively, at
    # scale 1 under XWayland.
    steps=2
    [[ $platform == xcb ]] && steps=1
    # A pick for each count of steps right from the last logical pixel of the desktop.
    local step i rights shown=() expected=()
    for ((step = 1; step <= steps; step++)); do
        lift B 2 "$label, $step step(s)"
        over_cover "$label" $((ox - 1)) "$y0" "$(scale_at "$ox")"
        rights=()
        for ((i = 0; i < step; i++)); do
            rights+=(-k Right)
        done
        keys "${rights[@]}"
        take "$label, $step step(s)"
        if ((step < steps)); then expected+=("$second"); else expected+=("$inside"); fi
        # B's swatch, read through the compositor once it shows the colour expected or the wait
        # is over: wlpointer, which copying a code needs, does not reach this output.
        where swatchB
        shown+=("$(pixel "${expected[-1]}" "$x" "$y")")
    done
    check "$label: each step right takes the next device pixel" "${expected[*]}" "${shown[*]}"

    # At a fractional scale the compositor scales the program's pictures to the output's pixels:
    # a pick inside a field of one colour is that colour, on the desktop and, natively, in the
    # window. (Under XWayland, once the output's scale has changed under it, the window stays
    # above the cover where they overlap; that is not checked here.)
    swaymsg -q output HEADLESS-2 scale 1.5
    local inside15 points=("$((1280 + 20)) 20 $second A")
    inside15=$(pixels $((ox + 5)) $((oy + 40)) 1 1)
    [[ $platform == wayland ]] && points+=("$((ox + 5)) $((oy + 40)) $inside15 B")
    for point in "${points[@]}"; do
        read -r px py colour dropper <<<"$point"
        label="pick $dropper at $px,$py at scale 1.5"
        scenario "$label"
        lift "$dropper" 2 "$label"
        over_cover "$label" "$px" "$py" "$(scale_at "$px")"
        take "$label"
        where "swatch$dropper"
        check "$label: $dropper's swatch" "$colour" "$(pixel "$colour" "$x" "$y")"
    done
    no_grab_warnings
    ends_normally
}

if [[ $where_run == inside-one ]]; then inside_one; else inside_two; fi
trap - ERR
finish_checks
