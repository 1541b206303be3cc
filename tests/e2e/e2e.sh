#!/usr/bin/env bash
# e2e.sh QUORVEL GETPIXEL WMCLOSE, on the X server in $DISPLAY with no window manager, so the
# window's client area opens exactly at 289,194.
set -euo pipefail
quorvel=$1 getpixel=$2 wmclose=$3

work=$(mktemp -d)
trap 'pkill -P $$ 2>/dev/null || true; rm -rf "$work"' EXIT
# shellcheck source=../checks.sh
source "$(dirname "$0")/../checks.sh"

# Window geometry on screen: client origin, and the controls the test touches (centres).
ox=289 oy=194
dropperA=($((ox + 120 + 20)) $((oy + 64 + 20)))   # on the arrow, right of the tip
swatchA=($((ox + 8 + 12)) $((oy + 96 + 8)))
storeA0=($((ox + 160 + 8)) $((oy + 40 + 16 + 8)))
savSwatch0=($((ox + 160 + 51 + 8)) $((oy + 40 + 16 + 8)))
savSwatch1=($((ox + 160 + 51 + 8)) $((oy + 40 + 16 + 17 + 8)))
# A desktop of a known colour, red below 16 so a short code would have read back wrongly.

xsetroot -solid '#0A8040'
picked='#0A8040'
pickedValue=$((0x40 * 65536 + 0x80 * 256 + 0x0A))

# Each way of running: the program's folder, who runs it, and where its favourites must land.
# "installed" is a copy in a folder its user may not write, as in /usr/bin: the favourites then
# live in the user's own data directory.
setup() { # way
    rm -rf "$work/run"
    mkdir -p "$work/run/bin"
    cp "$quorvel" "$work/run/bin/quorvel"
    as=()
    liked=$work/run/bin/Liked.Dat
    if [[ $1 == installed ]]; then
        chmod 755 "$work" "$work/run" "$work/run/bin"
        mkdir -p "$work/run/home" "$work/run/xdg"
        chown nobody "$work/run/home" "$work/run/xdg"
        chmod 700 "$work/run/xdg"
        as=(setpriv --reuid=nobody --regid=nogroup --clear-groups
            env "XDG_DATA_HOME=$work/run/home" "XDG_RUNTIME_DIR=$work/run/xdg")
        liked=$work/run/home/quorvel/Liked.Dat
    fi
}

# The colour code at a screen point once it shows the expected one, or what it shows after 5 s.
pixel() { # expected x y
    local shown
    for _ in $(seq 50); do
        shown=$("$getpixel" "$2" "$3")
        [[ $shown == "$1" ]] && break
        sleep 0.1
    done
    echo "$shown"
}

start() {
    "${as[@]}" "$work/run/bin/quorvel" &
    pid=$!
    timeout 10 xdotool search --sync --onlyvisible --name '^Quorvel$' >/dev/null
    sleep 0.3
}

stopped() { # waits for the program to end; its exit status lands in $status
    status=0
    wait "$pid" || status=$?
}

# The file the program must write: version, seven entries, lngMax 6, empty reserved.
expected_file() { # entries...
    {
        printf '\x03\x00' && printf '1.0'
        printf '\x01\x00\x07\x00\x00\x00\x00\x00\x00\x00'
        for entry in "$@"; do
            printf "\\x$(printf %02x ${#entry})\\x00" && printf '%s' "$entry"
        done
        printf '\x06\x00\x00\x00\x00\x00'
    } > "$work/expected.dat"
}
defaults=()
for k in 0 1 2 3 4 5 6; do defaults+=($((20 + 2 * k + 255 * 256 + 128 * 65536))); done

for way in close-box sigterm installed; do
    setup "$way"
    start
    check "$way: first start shows the default favourite" '#14FF80' "$(pixel '#14FF80' "${savSwatch0[@]}")"

    # Drag dropper A with real X input onto the desktop, outside the window.
    xdotool mousemove "${dropperA[@]}" mousedown 1
    sleep 0.2
    xdotool mousemove 700 500
    sleep 0.2
    xdotool mousemove 702 501
    sleep 0.2
    xdotool mouseup 1
    sleep 0.2
    check "$way: A's swatch shows the picked pixel" "$picked" "$(pixel "$picked" "${swatchA[@]}")"

    # Store A into favourite row 0.
    xdotool mousemove "${storeA0[@]}" click 1
    sleep 0.3
    check "$way: row 0 shows A" "$picked" "$(pixel "$picked" "${savSwatch0[@]}")"

    if [[ $way == close-box ]]; then
        "$wmclose" Quorvel
    else
        kill -TERM "$pid"
    fi
    stopped
    check "$way: the program ends normally" 0 "$status"

    expected_file "$pickedValue" "${defaults[@]:1}"
    if cmp -s "$work/expected.dat" "$liked"; then
        passes=$((passes + 1))
    else
        echo "FAIL: $way: Liked.Dat differs from the expected record"
        od -An -tx1 "$liked" || true
        failures=$((failures + 1))
    fi

    if [[ $way == installed ]]; then
        check "installed: nothing is written beside the program" absent \
            "$([[ -e $work/run/bin/Liked.Dat ]] && echo present || echo absent)"
    fi

    # Started again, the stored colour is back in its row and the others are untouched.
    start
    check "$way: after a restart row 0 keeps A" "$picked" "$(pixel "$picked" "${savSwatch0[@]}")"
    check "$way: after a restart row 1 keeps its default" '#16FF80' "$(pixel '#16FF80' "${savSwatch1[@]}")"
    "$wmclose" Quorvel
    stopped
    check "$way: the second run ends normally" 0 "$status"
done

# SIGTERM while the colour chooser is open, and in the middle of a drag: the program still saves
# and ends normally.
swatch5=($((ox + 8 + 50 + 5)) $((oy + 8 + 5)))
expected_file "${defaults[@]}"
for during in chooser drag; do
    setup "$during"
    start
    if [[ $during == chooser ]]; then
        xdotool mousemove "${swatch5[@]}" click --repeat 2 --delay 80 1
        check "the chooser opens on a double-click" shown \
            "$(timeout 5 xdotool search --sync --onlyvisible --name '色の選択' >/dev/null \
                && echo shown || echo missing)"
    else
        xdotool mousemove "${dropperA[@]}" mousedown 1
        sleep 0.2
        xdotool mousemove 700 500
        sleep 0.2
    fi
    kill -TERM "$pid"
    stopped
    [[ $during == drag ]] && xdotool mouseup 1
    check "SIGTERM during $during: the program ends normally" 0 "$status"
    check "SIGTERM during $during: the favourites are saved" same \
        "$(cmp -s "$work/expected.dat" "$liked" && echo same || echo different)"
done

finish_checks
