#!/usr/bin/env bash
# Runs a command on a private Xvfb and exits with the command's status.
#
#   tests/with-xvfb.sh command [argument...]
#
# Xvfb picks a free display number itself and reports it (-displayfd), so tests running in
# parallel each get their own server. XVFB_SCREEN sets screen 0 as WIDTHxHEIGHTxDEPTH (default
# 1280x1024x24). The command sees DISPLAY, QT_QPA_PLATFORM=xcb, a fresh XDG_RUNTIME_DIR and no
# session bus. Xvfb and the temporary files go away on every way out, signals included.
set -euo pipefail

if (($# == 0)); then
    echo "usage: $0 command [argument...]" >&2
    exit 2
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/with-xvfb.XXXXXX")
xvfb_pid=
command_pid=

# shellcheck disable=SC2317 # called by the traps
cleanup() {
    if [[ -n $command_pid ]]; then
        kill "$command_pid" 2>/dev/null || true
        wait "$command_pid" 2>/dev/null || true
    fi
    if [[ -n $xvfb_pid ]]; then
        kill "$xvfb_pid" 2>/dev/null || true
        wait "$xvfb_pid" 2>/dev/null || true
    fi
    rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 129' HUP
trap 'exit 130' INT
trap 'exit 143' TERM

# Xvfb writes the display number and a newline to the pipe once it accepts connections; reading
# it blocks until then, or returns empty if Xvfb exits first.
mkfifo "$work/display"
Xvfb -displayfd 3 -screen 0 "${XVFB_SCREEN:-1280x1024x24}" -noreset -nolisten tcp \
    3>"$work/display" </dev/null >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
display=
read -r display <"$work/display" || true
if [[ ! $display =~ ^[0-9]+$ ]]; then
    echo "$0: Xvfb did not start:" >&2
    cat "$work/xvfb.log" >&2
    exit 1
fi

mkdir -m 0700 "$work/runtime"
export DISPLAY=":$display"
export QT_QPA_PLATFORM=xcb
export XDG_RUNTIME_DIR="$work/runtime"
export DBUS_SESSION_BUS_ADDRESS=disabled:

# In the background, so that a signal reaches the traps above while the command runs; its
# standard input is kept, which a background command would otherwise lose.
"$@" <&0 &
command_pid=$!
status=0
wait "$command_pid" || status=$?
command_pid=
exit "$status"
