#!/usr/bin/env bash
# e2e.sh QUORVEL GETPIXEL WMCLOSE XKEYS [SCENARIO...]: the real program end to end on the X server
# in $DISPLAY, driven with real X input, with no window manager or under the one XVFB_WM names
# (tests/with-xvfb.sh starts it). Without names, every scenario runs; those marked (wm) need a
# window manager and run only under one.
#
#   place        the client area opens at 289,194 and is 339×219
#   ways         a drag picks a desktop colour into A, A is stored in favourite row 0, and the
#                program ends through the close box (close-box), SIGTERM, SIGINT or SIGHUP
#                (sigterm, sigint, sighup: each on its own must save and end), or as a copy
#                in a folder its user may not write (installed): it ends normally, Liked.Dat is
#                written where it belongs, and a restart shows the row again
#   during       SIGTERM while the colour chooser is open, and in the middle of a drag: the
#                program still saves and ends normally
#   typing       right after start-up, typed text replaces A's whole code; after a store button,
#                typed text replaces the row's whole code; the close saves the typed row
#   wm-close     (wm) the window manager's own close (openbox's Alt+F4) saves and ends normally
#   minimise     (wm) minimising the window in the middle of a drag ends the drag: restored, the
#                dropper shows its picture again and a store button works
#   quick-press  (wm) a press on a dropper right after a click elsewhere in the window starts a
#                drag, eight times over, each picking a new desktop colour
# shellcheck source-path=SCRIPTDIR
set -euo pipefail
quorvel=$1 getpixel=$2 wmclose=$3 xkeys=$4
shift 4
# shellcheck source=lib.sh
source "$(dirname "$0")/lib.sh"

# A desktop of a known colour, red below 16 so a short code would have read back wrongly.
desktop='#0A8040'
xsetroot -solid "$desktop"
picked=$desktop
pickedValue=$(value_of "$picked")

scenario_place() {
    scenario place
    copy_program "$work/place"
    start || return 0
    check "the client area's upper-left corner is at 289,194" 289,194 "$ox,$oy"
    check "the client area is 339×219" 339x219 \
        "$(xwininfo -id "$win" | awk '/^ *Width:/ {w = $2} /^ *Height:/ {h = $2} END {print w "x" h}')"
    close_window
    stopped
    check "place: the program ends normally" 0 "$status"
}

# Each way of running: the program's folder, who runs it, and where its favourites must land.
# "installed" is a copy in a folder its user may not write, as in /usr/bin: the favourites then
# live in the user's own data directory.
scenario_ways() {
    local way
    for way in close-box sigterm sigint sighup installed; do
        scenario "ways: $way"
        rm -rf "$work/run"
        copy_program "$work/run/bin"
        chmod 755 "$work/run" "$work/run/bin"
        if [[ $way == installed ]]; then
            as_nobody "$work/run/home"
            liked=$work/run/home/data/quorvel/Liked.Dat
        fi
        start || continue
        check "$way: first start shows the default favourite" '#14FF80' \
            "$(shows '#14FF80' favourite 0)"

        # Drag dropper A with real X input onto the desktop, outside the window.
        drag dropperA 700 500
        check "$way: A's swatch shows the picked pixel" "$picked" "$(shows "$picked" swatchA)"

        # Store A into favourite row 0.
        click storeA 0
        check "$way: row 0 shows A" "$picked" "$(shows "$picked" favourite 0)"

        case $way in
        close-box) close_window ;;
        installed) kill -TERM "$pid" ;;
        sig*) kill -s "${way#sig}" "$pid" ;;
        esac
        stopped
        check "$way: the program ends normally" 0 "$status"

        expected_file "$pickedValue" "${defaults[@]:1}"
        check "$way: Liked.Dat holds the expected record" same \
            "$(same_file "$work/expected.dat" "$liked")"

        if [[ $way == installed ]]; then
            check "installed: nothing is written beside the program" absent \
                "$([[ -e $work/run/bin/Liked.Dat ]] && echo present || echo absent)"
        fi

        # Started again, the stored colour is back in its row and the others are untouched.
        start || continue
        check "$way: after a restart row 0 keeps A" "$picked" "$(shows "$picked" favourite 0)"
        check "$way: after a restart row 1 keeps its default" '#16FF80' \
            "$(shows '#16FF80' favourite 1)"
        close_window
        stopped
        check "$way: the second run ends normally" 0 "$status"
    done
}

# SIGTERM while the colour chooser is open, and in the middle of a drag: the program still saves
# and ends normally.
scenario_during() {
    local during
    expected_file "${defaults[@]}"
    for during in chooser drag; do
        scenario "during: $during"
        rm -rf "$work/run"
        copy_program "$work/run/bin"
        start || continue
        if [[ $during == chooser ]]; then
            where palette 5
            xdotool mousemove "$x" "$y" click --repeat 2 --delay 80 1
            check "the chooser opens on a double-click" shown \
                "$(timeout 5 xdotool search --sync --onlyvisible --name '色の選択' >/dev/null \
                    && echo shown || echo missing)"
        else
            where dropperA
            xdotool mousemove "$x" "$y" mousedown 1
            sleep 0.2
            xdotool mousemove 700 500
            sleep 0.2
        fi
        kill -TERM "$pid"
        stopped
        [[ $during == drag ]] && xdotool mouseup 1
        check "SIGTERM during $during: the program ends normally" 0 "$status"
        check "SIGTERM during $during: the favourites are saved" same \
            "$(same_file "$work/expected.dat" "$liked")"
    done
}

scenario_typing() {
    scenario typing
    copy_program "$work/typing"
    start || return 0
    # With no window manager the server's focus follows the pointer, so the pointer rests on the
    # window's background, where a click would do nothing; a window manager focuses the new
    # window itself.
    where background
    xdotool mousemove "$x" "$y"
    local red='#FF0000' mixed
    mixed=$(mix "$red" '#000000')
    xdotool type "$red"
    check "typing at start-up: A's swatch shows the typed code" "$red" "$(shows "$red" swatchA)"
    check "typing at start-up: C shows A mixed with black B" "$mixed" "$(shows "$mixed" swatchC)"
    check "typing at start-up: A's field holds the typed code alone" "$red" "$(field_text fieldA)"

    # A store button leaves its row's code selected in the focused field. A is set red the long
    # way first, so this part stands whatever typing at start-up did.
    type_into "$red" fieldA
    shows "$red" swatchA >/dev/null
    click storeA 0
    check "typing: row 0 shows the stored A" "$red" "$(shows "$red" favourite 0)"
    local typed='#3366CC'
    xdotool type "$typed"
    check "typing after a store button: row 0 shows the typed code" "$typed" \
        "$(shows "$typed" favourite 0)"
    check "typing after a store button: A keeps its colour" "$red" "$(shows "$red" swatchA)"
    check "typing after a store button: row 0's field holds the typed code alone" "$typed" \
        "$(field_text favouriteField 0)"

    close_window
    stopped
    check "typing: the program ends normally" 0 "$status"
    expected_file "$(value_of "$typed")" "${defaults[@]:1}"
    check "typing: Liked.Dat holds the typed row" same "$(same_file "$work/expected.dat" "$liked")"
}

scenario_wm_close() {
    scenario wm-close
    copy_program "$work/wm-close"
    start || return 0
    local code='#5A3C1E'
    type_into "$code" favouriteField 2
    check "wm-close: row 2 shows the typed code" "$code" "$(shows "$code" favourite 2)"
    # Openbox's own binding closes the active window, which the click into the field made ours.
    xdotool key alt+F4
    stopped
    check "wm-close: the program ends normally" 0 "$status"
    local entries=("${defaults[@]}")
    entries[2]=$(value_of "$code")
    expected_file "${entries[@]}"
    check "wm-close: Liked.Dat holds the typed row" same "$(same_file "$work/expected.dat" "$liked")"
}

# How many pixels of dropper A's picture differ from the window's background: none while the
# dropper's picture is lifted for a drag. Waits up to 5 s for some to show.
dropper_pixels() {
    local background count=0
    where background
    background=$("$getpixel" "$x" "$y")
    for _ in $(seq 50); do
        count=$(region pictureA 32 32 | grep -cvx -- "$background" || true)
        ((count > 0)) && break
        sleep 0.1
    done
    echo "$count"
}

scenario_minimise() {
    scenario minimise
    copy_program "$work/minimise"
    start || return 0
    local before
    before=$(dropper_pixels)
    check "minimise: dropper A shows its picture at start" yes "$( ((before > 0)) && echo yes || echo no)"

    where dropperA
    xdotool mousemove "$x" "$y" mousedown 1
    sleep 0.2
    xdotool mousemove 700 500
    sleep 0.2
    xdotool windowminimize --sync "$win"
    xdotool mouseup 1
    xdotool windowactivate --sync "$win"
    # Restored under a loaded machine (the sanitized build beside the fault scenarios), openbox and
    # the program have taken more than five seconds to show the window again; it did show.
    if ! locate 20; then
        kill "$pid" 2>/dev/null
        stopped
        return 0
    fi
    local after
    after=$(dropper_pixels)
    check "minimise: restored, dropper A shows its picture again" yes \
        "$( ((after > 0)) && echo yes || echo "no: all $((32 * 32)) pixels are background")"
    check "minimise: the drag picked the desktop before the window went" "$picked" \
        "$(shows "$picked" swatchA)"
    click storeA 0
    check "minimise: the next click on a store button stores A" "$picked" \
        "$(shows "$picked" favourite 0)"
    close_window
    stopped
    check "minimise: the program ends normally" 0 "$status"
}

scenario_quick_press() {
    scenario quick-press
    copy_program "$work/quick-press"
    start || return 0
    # Where the click before each press lands: the background, a code field, a palette swatch, a
    # favourite's swatch, the window manager's title bar.
    local places=("background" "fieldB" "palette 3" "favourite 6" "title")
    local try place colour cx cy
    for ((try = 0; try < 8; ++try)); do
        place=${places[try % ${#places[@]}]}
        printf -v colour '#%02X%02X%02X' $((0x20 + 0x18 * try)) $((0xC0 - 0x10 * try)) \
            $((0x30 + 0x14 * try))
        xsetroot -solid "$colour"
        pixel "$colour" 700 500 >/dev/null
        # shellcheck disable=SC2086 # a place is a control and its index
        where $place
        cx=$x cy=$y
        where dropperA
        # One xdotool: the press follows the click within milliseconds.
        xdotool mousemove "$cx" "$cy" click 1 mousemove "$x" "$y" mousedown 1
        sleep 0.1
        xdotool mousemove 700 500
        sleep 0.1
        xdotool mousemove 702 501
        sleep 0.1
        xdotool mouseup 1
        check "quick press $((try + 1)), after a click on $place: A picks the desktop" "$colour" \
            "$(shows "$colour" swatchA)"
    done
    xsetroot -solid "$desktop"
    close_window
    stopped
    check "quick-press: the program ends normally" 0 "$status"
}

all=(place ways during typing)
wm_only=(wm-close minimise quick-press)
if [[ -n ${XVFB_WM-} ]]; then
    all+=("${wm_only[@]}")
fi
(($# > 0)) || set -- "${all[@]}"
for name in "$@"; do
    if [[ -z ${XVFB_WM-} && " ${wm_only[*]} " == *" $name "* ]]; then
        check "$name needs a window manager (XVFB_WM)" wm none
        continue
    fi
    "scenario_${name//-/_}"
done

finish
