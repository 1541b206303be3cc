#!/usr/bin/env bash
# monitors.sh SCALES command [argument...]: runs the command with the X screen in $DISPLAY split
# into side-by-side monitors of equal width (RandR 1.5 monitors, as a desk with two screens
# shows them), one for each comma-separated Qt scale factor in SCALES: "1,2" makes two monitors,
# M0 on the left at factor 1 and M1 on the right at factor 2; "1" leaves one monitor.
#
# The command sees QT_SCREEN_SCALE_FACTORS giving each monitor its factor by name, and
# QUORVEL_MONITOR_SCALES=SCALES. Any QT_SCALE_FACTOR applies on top, as Qt does.
set -euo pipefail
if (($# < 2)); then
    echo "usage: $0 SCALES command [argument...]" >&2
    exit 2
fi
export QUORVEL_MONITOR_SCALES=$1
IFS=, read -r -a scales <<<"$1"
shift

size=$(xrandr --current | sed -n 's/.*current \([0-9]*\) x \([0-9]*\),.*/\1 \2/p')
read -r width height <<<"$size"
count=${#scales[@]}
each=$((width / count))

factors=()
if ((count > 1)); then
    # The first monitor takes over the screen's output, and with it the place of the monitor
    # that covered the whole screen; the others have none, as RandR allows.
    output=$(xrandr --listmonitors | awk 'NR == 2 {print $NF}')
    for ((i = 0; i < count; ++i)); do
        # Physical sizes in millimetres at 96 dots per inch, so Qt computes no scale of its own.
        xrandr --setmonitor "M$i" \
            "$each/$((each * 254 / 960))x$height/$((height * 254 / 960))+$((i * each))+0" "$output" >/dev/null
        output=none
        factors+=("M$i=${scales[i]}")
    done
    QT_SCREEN_SCALE_FACTORS=$(IFS=';' && echo "${factors[*]}")
    export QT_SCREEN_SCALE_FACTORS
fi
exec "$@"
