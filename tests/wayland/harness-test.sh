#!/usr/bin/env bash
# harness-test.sh WITH_SWAY WLPOINTER CLICKWIN PORTALPROBE XROOTIMAGE
#
# Proves the Wayland session of with-sway.sh does what the portal tests rely on:
#   - PickColor through the real portal answers the colour under the point the slurp stand-in
#     gives, exactly, with the pointer right there, and Response 2 when it cancels; the round trip
#     is printed, not judged;
#   - a pick stays open while the test has not written its point yet;
#   - pointer input from wlpointer and from sway's seat commands clicks buttons in a Qt window
#     on Wayland and in one on XWayland;
#   - with WAYLAND_TEST_PORTAL=0 a portal call fails at once with ServiceUnknown;
#   - the command's exit status comes back, and a session stopped by a signal leaves no process
#     and no folder behind.
# What a GetImage of XWayland's root window gives is printed too.
#
# Run as "harness-test.sh inside-portal|inside-no-portal CLICKWIN PORTALPROBE XROOTIMAGE", it is
# the part that runs in a session, which has wlpointer on PATH.
set -euo pipefail

# Sourced from beside this script; "shellcheck -x" follows it.
# shellcheck source-path=SCRIPTDIR source=../checks.sh disable=SC1091
source "$(dirname "$0")/../checks.sh"

background='#2E8B57'

# wait_line file pattern seconds: polls until a line of the file matches the extended pattern.
wait_line() {
    local deadline=$((SECONDS + $3))
    until grep -qE "$2" "$1" 2>/dev/null; do
        ((SECONDS < deadline)) || return 1
        sleep 0.02
    done
}

count() { # file line: how many lines of the file are that line
    local n
    n=$(grep -scxF "$2" "$1") || true
    echo "${n:-0}"
}

wait_count() { # file line count seconds: polls until the line is in the file that many times
    local deadline=$((SECONDS + $4))
    until (($(count "$1" "$2") >= $3)); do
        ((SECONDS < deadline)) || return 1
        sleep 0.02
    done
}

value() { # key, from key=value lines on standard input
    sed -n "s/^$1=//p"
}

pick() { # point (X,Y or cancel): runs one PickColor, leaves its output in $probe_out
    echo "$1" >"$WAYLAND_TEST_DIR/slurp-point"
    probe_status=0
    probe_out=$("$portalprobe" 10) || probe_status=$?
}

# Clicks through the compositor on a clickwin running on the given Qt platform. Each press waits
# for the button to report the pointer over it, which also proves the window is where the
# compositor shows it.
clicks() { # platform
    local platform=$1 out=$WAYLAND_TEST_DIR/clickwin-$1.out pid
    QT_QPA_PLATFORM=$platform "$clickwin" >"$out" 2>"$WAYLAND_TEST_DIR/clickwin-$1.err" &
    pid=$!
    if ! wait_line "$out" '^ready ' 15; then
        check "$platform: clickwin ready" "ready" \
            "$(cat "$out" "$WAYLAND_TEST_DIR/clickwin-$1.err")"
        kill "$pid" 2>/dev/null || true
        wait "$pid" 2>/dev/null || true
        return
    fi
    check "$platform: clickwin fills the output" "ready $platform 1280x1024" "$(head -n 1 "$out")"

    wlpointer move 320 512
    wait_count "$out" "enter left" 1 5 || true
    wlpointer click
    wait_count "$out" "clicked left" 1 5 || true
    check "$platform: wlpointer click on the left half" 1 "$(count "$out" "clicked left")"

    # Press and release from separate commands, as a drag does.
    wlpointer move 960 512
    wait_count "$out" "enter right" 1 5 || true
    wlpointer press
    wlpointer release
    wait_count "$out" "clicked right" 1 5 || true
    check "$platform: wlpointer press, release on the right half" 1 \
        "$(count "$out" "clicked right")"

    swaymsg -q seat seat0 cursor set 320 512
    wait_count "$out" "enter left" 2 5 || true
    swaymsg -q seat seat0 cursor press button1
    swaymsg -q seat seat0 cursor release button1
    wait_count "$out" "clicked left" 2 5 || true
    check "$platform: sway's seat cursor click on the left half" 2 \
        "$(count "$out" "clicked left")"
    check "$platform: no click elsewhere" 1 "$(count "$out" "clicked right")"

    kill "$pid"
    wait "$pid" 2>/dev/null || true
}

inside_portal() {
    local ms=()
    # The pointer's image is drawn into the picture on this backend; the session's cursor theme
    # leaves nothing of it to see, even right under the point picked.
    wlpointer move 640 512
    for point in 640,512 0,0 1279,1023; do
        pick "$point"
        check "pick at $point: exit status" 0 "$probe_status"
        check "pick at $point: response" 0 "$(value response <<<"$probe_out")"
        check "pick at $point: colour" "$background" "$(value code <<<"$probe_out")"
        check "pick at $point: the doubles are n/255 exactly" yes "$(value exact <<<"$probe_out")"
        ms+=("$(value ms <<<"$probe_out")")
    done
    for _ in 1 2 3; do
        pick 100,100
        ms+=("$(value ms <<<"$probe_out")")
    done
    echo "PickColor round trips, ms: ${ms[*]}"
    echo "PickColor answer: $(value color <<<"$probe_out" | tr '\n' ' ')for $background"

    pick cancel
    check "cancelled pick: exit status" 0 "$probe_status"
    check "cancelled pick: response" 2 "$(value response <<<"$probe_out")"
    check "cancelled pick: no colour" "" "$(value color <<<"$probe_out")"
    echo "cancelled PickColor: $(value ms <<<"$probe_out") ms"

    # No point written yet: the stand-in waits, and the pick with it.
    rm -f "$WAYLAND_TEST_DIR/slurp-point"
    "$portalprobe" 10 >"$WAYLAND_TEST_DIR/held.out" &
    local held=$!
    wait_line "$WAYLAND_TEST_DIR/slurp.log" '^waiting' 10 || true
    check "held pick: still open while no point is written" yes \
        "$(kill -0 "$held" 2>/dev/null && echo yes || echo no)"
    echo 10,10 >"$WAYLAND_TEST_DIR/slurp-point"
    local held_status=0
    wait "$held" || held_status=$?
    check "held pick: exit status" 0 "$held_status"
    check "held pick: colour" "$background" "$(value code <"$WAYLAND_TEST_DIR/held.out")"

    local image_status=0 image
    image=$("$xrootimage" 640 512) || image_status=$?
    echo "GetImage of XWayland's root window at 640,512: $image (exit $image_status)"

    clicks wayland
    clicks xcb
    finish_checks
}

inside_no_portal() {
    probe_status=0
    probe_out=$("$portalprobe" 10) || probe_status=$?
    check "no portal: the call fails" 3 "$probe_status"
    check "no portal: with" org.freedesktop.DBus.Error.ServiceUnknown \
        "$(value error <<<"$probe_out")"
    finish_checks
}

case ${1:-} in
inside-portal | inside-no-portal)
    where=$1 clickwin=$2 portalprobe=$3 xrootimage=$4
    if [[ $where == inside-portal ]]; then inside_portal; else inside_no_portal; fi
    exit
    ;;
esac

if (($# != 5)); then
    echo "usage: $0 WITH_SWAY WLPOINTER CLICKWIN PORTALPROBE XROOTIMAGE" >&2
    exit 2
fi
with_sway=$1
export WAYLAND_TEST_WLPOINTER=$2
tools=("$3" "$4" "$5")
self=$(cd "$(dirname "$0")" && pwd)/${0##*/}

work=$(mktemp -d)
session_pid=
# shellcheck disable=SC2317 # called by the trap
cleanup() {
    if [[ -n $session_pid ]]; then
        kill "$session_pid" 2>/dev/null || true
        wait "$session_pid" 2>/dev/null || true
    fi
    rm -rf "$work"
}
trap cleanup EXIT

status=0
WAYLAND_TEST_BACKGROUND=$background "$with_sway" "$self" inside-portal "${tools[@]}" || status=$?
check "session with the portal" 0 "$status"

status=0
WAYLAND_TEST_PORTAL=0 "$with_sway" "$self" inside-no-portal "${tools[@]}" || status=$?
check "session without the portal" 0 "$status"

status=0
"$with_sway" sh -c 'exit 7' || status=$?
check "the command's exit status comes back" 7 "$status"

# A session stopped by SIGTERM while its command runs: the command's whole environment carries
# the session's sway socket path, and no process may keep it afterwards.
# shellcheck disable=SC2016 # expanded by the session's shell
"$with_sway" sh -c 'echo "$SWAYSOCK" >"$1.tmp" && mv "$1.tmp" "$1" && exec sleep 60' sh \
    "$work/socket" &
session_pid=$!
wait_line "$work/socket" . 20 || true
swaysock=$(cat "$work/socket" 2>/dev/null || true)
check "stopped session: started" yes "$([[ -n $swaysock ]] && echo yes || echo no)"
kill -TERM "$session_pid"
status=0
wait "$session_pid" || status=$?
session_pid=
check "stopped session: exit status" 143 "$status"
left=()
if [[ -n $swaysock ]]; then
    mapfile -t left < <(grep -lsxzF "SWAYSOCK=$swaysock" /proc/[0-9]*/environ || true)
fi
check "stopped session: no process left" "" "${left[*]}"
check "stopped session: no folder left" no \
    "$([[ -e ${swaysock%/sway/ipc.sock} ]] && echo yes || echo no)"

finish_checks
