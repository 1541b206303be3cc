#!/usr/bin/env bash
# wayland.sh QUORVEL BENCH_WAYLAND ROUNDS RUNS PART: the Wayland figures, run by bench/run.sh
# inside a session of tests/wayland/with-sway.sh (sway, XWayland, the portal and the slurp
# stand-in). PART is "still", or "picker" in a session that refuses screenshots
# (WAYLAND_TEST_SCREENSHOT=refuse), where presses fall back to the desktop's picker.
#
#   still     for the program natively and as an X client of XWayland: ROUNDS presses on dropper
#             A, each timed to the frozen frame on screen, beside a bare Screenshot
#             (bench_wayland still)
#   pick      for the program natively and as an X client of XWayland: ROUNDS picks on dropper
#             A through the portal, alternating between a point of the desktop and the window's
#             white palette swatch, each beside a bare PickColor of the same point
#             (bench_wayland pick)
#   startup   RUNS starts natively on Wayland and RUNS on an Xvfb of its own, taking turns
#             (bench_wayland startup)
# both with the output at 60 Hz, as usual, and at 1000 Hz.
#
# Nothing here judges a time; the script fails only when something could not be measured.
# shellcheck source-path=SCRIPTDIR
set -euo pipefail
quorvel=$1 bench=$2 rounds=$3 runs=$4 part=$5
here=$(cd "$(dirname "$0")" && pwd)
platform=wayland
# shellcheck source=../tests/checks.sh
source "$here/../tests/checks.sh"
# shellcheck source=../tests/wayland/lib.sh
source "$here/../tests/wayland/lib.sh"

xvfb_pid=
# shellcheck disable=SC2317 # called by the trap
cleanup() {
    stop_program
    if [[ -n $xvfb_pid ]]; then
        kill "$xvfb_pid" 2>/dev/null || true
        wait "$xvfb_pid" 2>/dev/null || true
    fi
}
trap cleanup EXIT

# Ends the program with SIGTERM; says so when it did not end normally.
ended() {
    stop_program
    if [[ $status != 0 ]]; then
        echo "  the program on $platform did not end normally after SIGTERM: $status"
        result=1
    fi
}

# The pick of each platform's program.
picks() {
    for platform in wayland xcb; do
        echo "  the program on $platform: $rounds picks, each beside a bare one"
        start_program "$WAYLAND_TEST_DIR/pick-$platform" || {
            result=1
            continue
        }
        where dropperA
        local press=$x,$y
        where swatchA
        local swatch=$x,$y
        where palette 14
        "$bench" pick "$rounds" "$WAYLAND_TEST_DIR/slurp-point" "$press" "$swatch" \
            "$((ox / 2)),$((oy / 2))" "$x,$y" || result=1
        ended
    done
}

# The press to the frozen frame of each platform's program. The window is moved so that dropper
# A lies at the middle of the output, where the cover's magnifier first stands natively (no
# pointer position is known there) and under XWayland (the pointer's).
stills() {
    local middle_x middle_y
    read -r middle_x middle_y < <(swaymsg -t get_outputs |
        jq -r '.[0].rect | "\(.width / 2 | floor) \(.height / 2 | floor)"')
    for platform in wayland xcb; do
        echo "  the program on $platform: $rounds presses, each beside a bare screenshot"
        start_program "$WAYLAND_TEST_DIR/still-$platform" || {
            result=1
            continue
        }
        swaymsg -q "[pid=$pid] move position $((middle_x - 140)) $((middle_y - 84))"
        local deadline=$((SECONDS + 5))
        until [[ $(window_place) == "$((middle_x - 140)) $((middle_y - 84)) "* ]] ||
            ((SECONDS >= deadline)); do
            sleep 0.05
        done
        read -r ox oy _ <<<"$(window_place)"
        where palette 0
        if [[ $(pixel '#000000' "$x" "$y") != '#000000' ]]; then
            echo "  the window did not show at the middle of the output"
            result=1
            ended
            continue
        fi
        where dropperA
        # The magnifier's dark strip: 32 pixels right of and below the pointer, under its grid.
        "$bench" still "$rounds" "$x,$y" "$((x + 33)),$((y + 32 + 121 + 1))" || result=1
        ended
    done
}

# Start-up natively against start-up on the Xvfb. Where the first palette swatch shows natively
# comes from one run; the start-up runs' windows open in the same place.
startups() {
    platform=wayland
    echo "  start-up: $runs runs on each, taking turns; painted = the first palette swatch black"
    start_program "$WAYLAND_TEST_DIR/place" || {
        result=1
        return
    }
    local probe=$((ox + 12)),$((oy + 12))
    ended
    "$bench" startup "$runs" "$quorvel" "$probe" ":$xvfb_display" || result=1
}

mkfifo "$WAYLAND_TEST_DIR/xvfb-display"
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$WAYLAND_TEST_DIR/xvfb-display" \
    </dev/null >"$WAYLAND_TEST_DIR/xvfb.log" 2>&1 &
xvfb_pid=$!
xvfb_display=
read -r xvfb_display <"$WAYLAND_TEST_DIR/xvfb-display" || true
if [[ ! $xvfb_display =~ ^[0-9]+$ ]]; then
    echo "Xvfb did not start: $(cat "$WAYLAND_TEST_DIR/xvfb.log")" >&2
    exit 1
fi

# What shows on a screen waits for the compositor's next frame: up to 16.7 ms at the usual 60 Hz.
# At 1000 Hz that wait is at most 1 ms, and what remains is the programs' own.
# (Not "size": lib.sh's locate sets that to the window's.)
output_size=$(swaymsg -t get_outputs | jq -r '.[0].current_mode | "\(.width)x\(.height)"')
result=0
for refresh in 60 1000; do
    swaymsg -q -- output '*' mode --custom "${output_size}@${refresh}Hz"
    echo " the output at ${refresh} Hz"
    if [[ $part == still ]]; then
        stills
    else
        picks
        startups
    fi
done

((failures == 0)) || result=1
exit "$result"
