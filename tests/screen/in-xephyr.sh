#!/usr/bin/env bash
# Runs a command on a private Xephyr inside the X display in DISPLAY (tests/with-xvfb.sh gives
# one) and exits with the command's status.
#
#   tests/with-xvfb.sh tests/screen/in-xephyr.sh command [argument...]
#
# Unlike Xvfb, Xephyr changes its screen's size through RandR ("xrandr -s WIDTHxHEIGHT", up to
# 1600x1200), so tests can grow and shrink the screen under a running program. Its screen starts
# at XEPHYR_SCREEN (default 800x600x24) with a black root window. Xephyr and its temporary files
# go away on every way out, signals included.
set -euo pipefail

if (($# == 0)); then
    echo "usage: $0 command [argument...]" >&2
    exit 2
fi
if [[ -z ${DISPLAY-} ]]; then
    echo "$0: DISPLAY names no X display to run Xephyr in" >&2
    exit 2
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/in-xephyr.XXXXXX")
xephyr_pid=
command_pid=

# shellcheck disable=SC2317 # called by the traps
cleanup() {
    if [[ -n $command_pid ]]; then
        kill "$command_pid" 2>/dev/null || true
        wait "$command_pid" 2>/dev/null || true
    fi
    if [[ -n $xephyr_pid ]]; then
        kill "$xephyr_pid" 2>/dev/null || true
        wait "$xephyr_pid" 2>/dev/null || true
    fi
    rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 129' HUP
trap 'exit 130' INT
trap 'exit 143' TERM

# Xephyr, like Xvfb, writes its display number to the pipe once it accepts connections.
mkfifo "$work/display"
Xephyr -displayfd 3 -screen "${XEPHYR_SCREEN:-800x600x24}" -resizeable -br -noreset \
    -nolisten tcp 3>"$work/display" </dev/null >"$work/xephyr.log" 2>&1 &
xephyr_pid=$!
display=
read -r display <"$work/display" || true
if [[ ! $display =~ ^[0-9]+$ ]]; then
    echo "$0: Xephyr did not start:" >&2
    cat "$work/xephyr.log" >&2
    exit 1
fi
export DISPLAY=":$display"

"$@" <&0 &
command_pid=$!
status=0
wait "$command_pid" || status=$?
command_pid=
exit "$status"
