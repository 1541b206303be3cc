#!/usr/bin/env bash
# Runs a command with a private session bus and the accessibility bus on it, as a desktop with a
# screen reader has them, and exits with the command's status. Run it on a display
# (tests/with-xvfb.sh tests/a11y/with-a11y.sh command...).
#
#   tests/a11y/with-a11y.sh command [argument...]
#
# The command sees DBUS_SESSION_BUS_ADDRESS and QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1, so a Qt
# program offers its accessibility at once, as it does when a screen reader is running. The
# buses go away on every way out.
set -euo pipefail

if (($# == 0)); then
    echo "usage: $0 command [argument...]" >&2
    exit 2
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/with-a11y.XXXXXX")
bus_pid=
launcher_pid=

# shellcheck disable=SC2317 # called by the traps
cleanup() {
    if [[ -n $launcher_pid ]]; then
        kill "$launcher_pid" 2>/dev/null || true
        wait "$launcher_pid" 2>/dev/null || true
    fi
    if [[ -n $bus_pid ]]; then
        kill "$bus_pid" 2>/dev/null || true
    fi
    rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 129' HUP
trap 'exit 130' INT
trap 'exit 143' TERM

if [[ -z ${XDG_RUNTIME_DIR:-} ]]; then
    XDG_RUNTIME_DIR=$work/runtime
    mkdir -m 0700 "$XDG_RUNTIME_DIR"
fi
export XDG_RUNTIME_DIR
dbus-daemon --session --fork --nopidfile --print-address=3 --print-pid=4 \
    3>"$work/address" 4>"$work/pid" 2>/dev/null
read -r DBUS_SESSION_BUS_ADDRESS <"$work/address"
read -r bus_pid <"$work/pid"
export DBUS_SESSION_BUS_ADDRESS

# The accessibility bus, where programs and screen readers meet; its registry starts on demand.
/usr/libexec/at-spi-bus-launcher --launch-immediately >/dev/null 2>&1 &
launcher_pid=$!
for _ in $(seq 100); do
    if dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus \
        org.a11y.Bus.GetAddress >/dev/null 2>&1; then
        break
    fi
    sleep 0.05
done

export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
export NO_AT_BRIDGE=0
"$@"
