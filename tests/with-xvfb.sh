#!/usr/bin/env bash
# Runs a command on a private Xvfb and exits with the command's status.
#
#   tests/with-xvfb.sh command [argument...]
#
# Xvfb picks a free display number itself and reports it (-displayfd), so tests running in
# parallel each get their own server. XVFB_SCREEN sets screen 0 as WIDTHxHEIGHTxDEPTH (default
# 1280x1024x24). The command sees DISPLAY, QT_QPA_PLATFORM=xcb, a fresh XDG_RUNTIME_DIR and no
# session bus. XVFB_WM=openbox also starts openbox on the server, with its default configuration,
# and runs the command once it manages windows; without XVFB_WM no window manager runs. Xvfb, the
# window manager and the temporary files go away on every way out, signals included.
set -euo pipefail

if (($# == 0)); then
    echo "usage: $0 command [argument...]" >&2
    exit 2
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/with-xvfb.XXXXXX")
xvfb_pid=
wm_pid=
command_pid=

# shellcheck disable=SC2317 # called by the traps
cleanup() {
    if [[ -n $command_pid ]]; then
        kill "$command_pid" 2>/dev/null || true
        wait "$command_pid" 2>/dev/null || true
    fi
    if [[ -n $wm_pid ]]; then
        kill "$wm_pid" 2>/dev/null || true
        wait "$wm_pid" 2>/dev/null || true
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

# A window manager announces that it runs by naming its check window in the root window's
# _NET_SUPPORTING_WM_CHECK, after it has taken over the screen's windows; the check window names
# itself the same way.
wm_check() { # -root, or -id WINDOW
    xprop "$@" -notype _NET_SUPPORTING_WM_CHECK 2>/dev/null |
        sed -n 's/^_NET_SUPPORTING_WM_CHECK: window id # \(0x[0-9a-f]*\)$/\1/p'
}
case ${XVFB_WM-} in
'') ;;
openbox)
    # A configuration folder of its own, so openbox reads only its packaged defaults.
    mkdir "$work/config"
    XDG_CONFIG_HOME="$work/config" openbox --sm-disable </dev/null >"$work/wm.log" 2>&1 &
    wm_pid=$!
    managing=no
    for _ in $(seq 100); do
        if ! kill -0 "$wm_pid" 2>/dev/null; then
            break
        fi
        check=$(wm_check -root)
        if [[ -n $check && $(wm_check -id "$check") == "$check" ]]; then
            managing=yes
            break
        fi
        sleep 0.1
    done
    if [[ $managing != yes ]]; then
        echo "$0: openbox did not take over the screen within 10 s:" >&2
        cat "$work/wm.log" >&2
        exit 1
    fi
    ;;
*)
    echo "$0: XVFB_WM=$XVFB_WM: the window manager may be openbox, or unset for none" >&2
    exit 2
    ;;
esac

# In the background, so that a signal reaches the traps above while the command runs; its
# standard input is kept, which a background command would otherwise lose.
"$@" <&0 &
command_pid=$!
status=0
wait "$command_pid" || status=$?
command_pid=
exit "$status"
