#!/usr/bin/env bash
# Runs a command in a private Wayland session and exits with the command's status.
#
#   WAYLAND_TEST_WLPOINTER=build/test/tests/wayland/wlpointer \
#       tests/wayland/with-sway.sh command [argument...]
#
# The session, all of it started here and stopped on every way out, signals included:
#   - sway on its headless backend: one output, WAYLAND_TEST_SIZE (default 1280x1024), painted
#     WAYLAND_TEST_BACKGROUND (#RRGGBB, default #336699); no bar, borders or gaps, so a window
#     tiles over the whole output; XWayland running, so X clients work too;
#   - a pointer plugged into the seat for the whole session (wlpointer hold, from
#     WAYLAND_TEST_WLPOINTER or PATH); tests move it and press its buttons with
#     "wlpointer move X Y | press | release | click" or with "swaymsg seat seat0 cursor ...";
#   - a D-Bus session bus of its own that starts nothing by activation;
#   - xdg-desktop-portal with xdg-desktop-portal-wlr behind it, for
#     org.freedesktop.portal.Screenshot; with WAYLAND_TEST_PORTAL=0 the bus has no portal at all,
#     and a call to one fails at once with org.freedesktop.DBus.Error.ServiceUnknown; with
#     WAYLAND_TEST_SCREENSHOT=refuse it refuses screenshots of the whole screen (tests/wayland/
#     grim-refusing stands in for grim, and logs each refusal to $WAYLAND_TEST_DIR/grim.log),
#     while PickColor still works.
# PickColor runs slurp -p for the user to click a point; tests/wayland/slurp stands in for it and
# answers with the point the test writes into $WAYLAND_TEST_DIR/slurp-point ("X,Y", or "cancel").
#
# The command sees WAYLAND_DISPLAY, DISPLAY (XWayland's), DBUS_SESSION_BUS_ADDRESS,
# XDG_RUNTIME_DIR, SWAYSOCK, XDG_CURRENT_DESKTOP=sway, XDG_SESSION_TYPE=wayland,
# QT_QPA_PLATFORM=wayland, PATH with wlpointer and the slurp stand-in first, and WAYLAND_TEST_DIR,
# a folder of its own that goes away with the session, and WAYLAND_TEST_SWAY_PID, sway's process.
# The background is on screen before the command starts. When the command succeeds but a part of
# the session died under it, the run fails all the same, unless WAYLAND_TEST_SWAY_MAY_END=1 says
# the command ends sway itself (and with it what needs it).
#
# sway refuses to run as root, so under root it runs as nobody (and lets the caller's user into
# XWayland); the bus, which admits its own user only, the portal and the command keep the caller's
# user.
#
# The functions below run from traps and through wait_for, where shellcheck cannot see them called.
# shellcheck disable=SC2317
set -euo pipefail

if (($# == 0)); then
    echo "usage: $0 command [argument...]" >&2
    exit 2
fi

here=$(cd "$(dirname "$0")" && pwd)
background=${WAYLAND_TEST_BACKGROUND:-#336699}
size=${WAYLAND_TEST_SIZE:-1280x1024}
portal=${WAYLAND_TEST_PORTAL:-1}
screenshot=${WAYLAND_TEST_SCREENSHOT:-take}
wlpointer=${WAYLAND_TEST_WLPOINTER:-$(command -v wlpointer || true)}
if [[ ! $background =~ ^#[0-9A-Fa-f]{6}$ ]]; then
    echo "$0: WAYLAND_TEST_BACKGROUND must be #RRGGBB, not '$background'" >&2
    exit 2
fi
if [[ ! $size =~ ^[1-9][0-9]*x[1-9][0-9]*$ ]]; then
    echo "$0: WAYLAND_TEST_SIZE must be WIDTHxHEIGHT, not '$size'" >&2
    exit 2
fi
if [[ $portal != 0 && $portal != 1 ]]; then
    echo "$0: WAYLAND_TEST_PORTAL must be 0 or 1, not '$portal'" >&2
    exit 2
fi
if [[ $screenshot != take && $screenshot != refuse ]]; then
    echo "$0: WAYLAND_TEST_SCREENSHOT must be take or refuse, not '$screenshot'" >&2
    exit 2
fi
if [[ ! -x $wlpointer ]]; then
    echo "$0: set WAYLAND_TEST_WLPOINTER to the built tests/wayland/wlpointer" >&2
    exit 2
fi
wlpointer=$(cd "$(dirname "$wlpointer")" && pwd)/${wlpointer##*/}

work=$(mktemp -d "${TMPDIR:-/tmp}/with-sway.XXXXXX")
command_pid=
# The session's processes, name=pid, in the order they start; they stop in the reverse order.
session=()

stop() { # pid: TERM, then KILL if it has not gone within two seconds
    local pid=$1 i
    kill "$pid" 2>/dev/null || return 0
    for ((i = 0; i < 100; i++)); do
        kill -0 "$pid" 2>/dev/null || break
        sleep 0.02
    done
    kill -KILL "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
}

# sway starts swaybg and XWayland through a double fork, so they are not children of this script.
# They end when sway does; any still there are found by the sway socket path in their environment,
# which no process outside this session has.
sway_orphans() {
    grep -lsxzF "SWAYSOCK=$work/sway/ipc.sock" /proc/[0-9]*/environ |
        sed 's|^/proc/||; s|/environ$||'
}

cleanup() {
    local i pid
    trap '' HUP INT TERM
    [[ -z $command_pid ]] || stop "$command_pid"
    for ((i = ${#session[@]} - 1; i >= 0; i--)); do
        stop "${session[i]#*=}"
    done
    if [[ -d $work/sway ]]; then
        for pid in $(sway_orphans); do
            stop "$pid"
        done
    fi
    rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 129' HUP
trap 'exit 130' INT
trap 'exit 143' TERM

show_logs() {
    local log
    for log in "$work"/*.log; do
        [[ -s $log ]] || continue
        echo "--- ${log##*/}" >&2
        tail -n 40 "$log" >&2
    done
}

fail() { # message
    echo "$0: $1" >&2
    show_logs
    exit 1
}

started() { # name pid
    session+=("$1=$2")
}

# wait_for what pid seconds test...: runs the test every 20 ms until it passes; fails when the
# process with that id has ended first, or the time is up.
wait_for() {
    local what=$1 pid=$2 limit=$3
    shift 3
    local deadline=$((SECONDS + limit))
    until "$@"; do
        kill -0 "$pid" 2>/dev/null || fail "$what: the process ended"
        ((SECONDS < deadline)) || fail "$what: not within $limit s"
        sleep 0.02
    done
}

mkdir "$work/sway" "$work/runtime" "$work/test" "$work/home" "$work/bin" "$work/portals"
chmod 0700 "$work/sway" "$work/runtime" "$work/test" "$work/home"
ln -s "$here/slurp" "$work/bin/slurp"
ln -s "$wlpointer" "$work/bin/wlpointer"
if [[ $screenshot == refuse ]]; then
    WAYLAND_TEST_GRIM=$(command -v grim) || {
        echo "$0: grim is not installed" >&2
        exit 2
    }
    export WAYLAND_TEST_GRIM
    ln -s "$here/grim-refusing" "$work/bin/grim"
fi

as_sway_user=()
if (($(id -u) == 0)); then
    # sway needs a way into $work/sway and nothing more.
    chmod 0711 "$work"
    chown nobody:nogroup "$work/sway"
    as_sway_user=(setpriv --reuid=nobody --regid=nogroup --clear-groups)
fi

# The pointer's image is drawn into the output's picture on this backend, so a screenshot or a
# picked colour under it would show it. The cursor theme the session and its clients use has
# nothing but a transparent pixel under every usual cursor name.
cursor_names=(left_ptr default top_left_arrow left_arrow arrow pointer hand1 hand2 pointing_hand
    xterm text ibeam crosshair cross tcross grab openhand grabbing closedhand dnd-move fleur
    size_all all-scroll move wait watch progress left_ptr_watch not-allowed forbidden
    sb_h_double_arrow sb_v_double_arrow col-resize row-resize ew-resize ns-resize nesw-resize
    nwse-resize size_hor size_ver size_bdiag size_fdiag whats_this help question_arrow)
le32() { # value: four bytes, least significant first
    printf '%b' "$(printf '\\x%02x\\x%02x\\x%02x\\x%02x' $(($1 & 255)) $(($1 >> 8 & 255)) \
        $(($1 >> 16 & 255)) $(($1 >> 24 & 255)))"
}
xcursor_image=$((0xfffd0002))
mkdir -p "$work/cursors/invisible/cursors"
{
    # An Xcursor file: header (magic, its size, version, one table entry), the entry (an image of
    # nominal size 24 at byte 28), then the image: its header, 1x1, hotspot 0,0, one ARGB pixel.
    printf 'Xcur'
    for word in 16 $((0x10000)) 1 "$xcursor_image" 24 28 36 "$xcursor_image" 24 1 1 1 0 0 0 0; do
        le32 "$word"
    done
} >"$work/cursors/invisible/cursors/left_ptr"
for name in "${cursor_names[@]:1}"; do
    ln -s left_ptr "$work/cursors/invisible/cursors/$name"
done
chmod -R a+rX "$work/cursors"

# sway's exec runs a command in sway's own environment once the configuration is read, where
# DISPLAY names the display XWayland listens on.
cat >"$work/sway.conf" <<EOF
output * mode ${size} position 0 0 bg ${background} solid_color
default_border none
default_floating_border none
gaps inner 0
gaps outer 0
focus_follows_mouse no
seat seat0 xcursor_theme invisible 24
xwayland force
exec printenv DISPLAY >'$work/sway/display'
EOF

# Only what sway needs: no display, bus or configuration of the caller leaks into the session.
env -i PATH="$PATH" HOME="$work/sway" XDG_RUNTIME_DIR="$work/sway" \
    XDG_CONFIG_HOME="$work/sway/config" SWAYSOCK="$work/sway/ipc.sock" \
    XCURSOR_PATH="$work/cursors" XCURSOR_THEME=invisible XCURSOR_SIZE=24 \
    WLR_BACKENDS=headless WLR_LIBINPUT_NO_DEVICES=1 WLR_RENDERER=pixman WLR_HEADLESS_OUTPUTS=1 \
    "${as_sway_user[@]}" sway -c "$work/sway.conf" </dev/null >"$work/sway.log" 2>&1 &
sway_pid=$!
started sway "$sway_pid"

# The compositor's socket: wayland-N, beside wayland-N.lock.
socket=
sway_socket() {
    local path
    for path in "$work"/sway/wayland-*; do
        [[ -S $path ]] || continue
        socket=$path
        return 0
    done
    return 1
}
sway_ipc() { SWAYSOCK="$work/sway/ipc.sock" swaymsg -t get_version >/dev/null 2>&1; }
display_known() { [[ -s $work/sway/display ]]; }
wait_for "sway did not start" "$sway_pid" 10 sway_socket
wait_for "sway did not answer on its socket" "$sway_pid" 10 sway_ipc
wait_for "sway did not start XWayland" "$sway_pid" 10 display_known
display=$(<"$work/sway/display")
[[ $display =~ ^:[0-9]+$ ]] || fail "XWayland's display is '$display'"

# XWayland lets in clients of its own user only; under root the command's user is let in too.
# This is also the first X client, so XWayland is known to answer before the command starts.
if ! DISPLAY="$display" "${as_sway_user[@]}" xhost "+si:localuser:$(id -un)" \
    >"$work/xhost.log" 2>&1; then
    fail "XWayland did not answer on $display"
fi

# The command's runtime folder is its own; the compositor's socket is linked into it.
wayland_display=${socket##*/}
ln -s "$socket" "$work/runtime/$wayland_display"
export XDG_RUNTIME_DIR="$work/runtime"
export WAYLAND_DISPLAY="$wayland_display"
export DISPLAY="$display"
export SWAYSOCK="$work/sway/ipc.sock"
export WAYLAND_TEST_DIR="$work/test"
export WAYLAND_TEST_SWAY_PID="$sway_pid"
export XDG_CURRENT_DESKTOP=sway
export XDG_SESSION_TYPE=wayland
export PATH="$work/bin:$PATH"
export XCURSOR_PATH="$work/cursors" XCURSOR_THEME=invisible XCURSOR_SIZE=24
unset WAYLAND_SOCKET DBUS_SESSION_BUS_PID

# swaybg paints the background a little after the output appears.
expected=$(printf 'P6\n1 1\n255\n' | od -An -tx1 | tr -d ' \n')${background:1}
expected=${expected,,}
background_shown() {
    [[ $(grim -g "0,0 1x1" -t ppm - 2>/dev/null | od -An -tx1 | tr -d ' \n') == "$expected" ]]
}
wait_for "the background did not appear" "$sway_pid" 10 background_shown

# The seat has no pointer of its own, and advertises none to clients until one is plugged in. A
# pointer plugged in and out for each command would take the clients' wl_pointer away in between,
# and sway 1.7 has crashed when the only pointer was unplugged with a window open; so one stays.
mkfifo "$work/pointer-ready"
wlpointer hold >"$work/pointer-ready" 2>"$work/pointer.log" </dev/null &
started pointer $!
pointer_ready=
read -r pointer_ready <"$work/pointer-ready" || true
[[ $pointer_ready == ready ]] || fail "no pointer could be plugged in"

# The bus: private, and it activates nothing, so a name is there only when started here.
cat >"$work/bus.conf" <<EOF
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:path=$work/runtime/bus</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
EOF
mkfifo "$work/bus-address"
dbus-daemon --config-file="$work/bus.conf" --nofork --print-address=3 \
    3>"$work/bus-address" </dev/null >"$work/bus.log" 2>&1 &
started bus $!
address=
read -r address <"$work/bus-address" || true
[[ -n $address ]] || fail "dbus-daemon did not start"
export DBUS_SESSION_BUS_ADDRESS="$address"

has_owner() { # bus name
    [[ $(dbus-send --session --print-reply=literal --dest=org.freedesktop.DBus \
        /org/freedesktop/DBus org.freedesktop.DBus.NameHasOwner "string:$1" 2>/dev/null) \
        == *true ]]
}

if [[ $portal == 1 ]]; then
    # The services keep what they write under a home of their own, and see only the backend
    # descriptions written here.
    portal_env=(env HOME="$work/home" XDG_CONFIG_HOME="$work/home/config"
        XDG_DATA_HOME="$work/home/data" XDG_CACHE_HOME="$work/home/cache"
        XDG_DESKTOP_PORTAL_DIR="$work/portals")
    cat >"$work/portals/wlr.portal" <<EOF
[portal]
DBusName=org.freedesktop.impl.portal.desktop.wlr
Interfaces=org.freedesktop.impl.portal.Screenshot;
UseIn=sway;
EOF
    # xdg-desktop-portal 1.16 offers Screenshot only when some backend offers Access as well, for
    # the dialog it shows before a screenshot taken without one of its own. PickColor never asks
    # for it, so a name that nobody owns stands in.
    cat >"$work/portals/access.portal" <<EOF
[portal]
DBusName=org.freedesktop.impl.portal.desktop.absent
Interfaces=org.freedesktop.impl.portal.Access;
UseIn=sway;
EOF
    # xdg-desktop-portal-wlr will not start without a PipeWire daemon to connect to, though it
    # uses one only for screencasts; this one has nothing but its socket.
    cat >"$work/pipewire.conf" <<EOF
context.properties = {
    core.daemon = true
    core.name = pipewire-0
    support.dbus = false
}
context.spa-libs = {
    support.* = support/libspa-support
}
context.modules = [
    { name = libpipewire-module-protocol-native }
]
EOF
    "${portal_env[@]}" pipewire -c "$work/pipewire.conf" </dev/null >"$work/pipewire.log" 2>&1 &
    started pipewire $!
    pipewire_socket() { [[ -S $XDG_RUNTIME_DIR/pipewire-0 ]]; }
    wait_for "pipewire did not start" "$!" 10 pipewire_socket

    "${portal_env[@]}" /usr/libexec/xdg-desktop-portal-wlr --replace \
        </dev/null >"$work/portal-wlr.log" 2>&1 &
    started portal-wlr $!
    wait_for "xdg-desktop-portal-wlr did not start" "$!" 10 \
        has_owner org.freedesktop.impl.portal.desktop.wlr

    # Its camera portal would wait ten seconds for PipeWire devices that never come; finding no
    # PipeWire at all, it goes on at once.
    "${portal_env[@]}" PIPEWIRE_RUNTIME_DIR="$work/home" \
        /usr/libexec/xdg-desktop-portal --replace --verbose \
        </dev/null >"$work/portal.log" 2>&1 &
    started portal $!
    wait_for "xdg-desktop-portal did not start" "$!" 10 has_owner org.freedesktop.portal.Desktop
fi

export QT_QPA_PLATFORM=wayland

# In the background, so that a signal reaches the traps above while the command runs; its
# standard input is kept, which a background command would otherwise lose.
"$@" <&0 &
command_pid=$!
status=0
wait "$command_pid" || status=$?
command_pid=

# A session that fell apart under the command makes its result worthless.
[[ ${WAYLAND_TEST_SWAY_MAY_END:-0} == 1 ]] && exit "$status"
for entry in "${session[@]}"; do
    if ! kill -0 "${entry#*=}" 2>/dev/null; then
        echo "$0: ${entry%%=*} ended while the command ran" >&2
        show_logs
        ((status != 0)) || status=1
    fi
done
exit "$status"
