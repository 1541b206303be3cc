#!/usr/bin/env bash
# e2e.sh QUORVEL_EXE PROBE_EXE GETPIXEL WMCLOSE XKEYS [SCENARIO...]: the real Windows program end to
# end under wine, on the X server in $DISPLAY with no window manager, driven with real X input
# (XTest). Wine draws every window of the program on that server, so the pixels are read there
# (GETPIXEL); the program's controls are also read by their design names through PROBE_EXE, run
# under wine beside it. WINEPREFIX names the private prefix, made and set to 96 DPI by the caller.
# Shares the Linux tests' table of where the controls are (tests/places.sh) and their scenario
# helpers and Liked.Dat layout (tests/e2e/lib.sh). Without names, every scenario runs:
#
#   place     the client area opens at 289,194 and is 339×219, and the controls of the shared
#             table are the ones of those names
#   pick      a drag of dropper A over the desktop and of dropper B over a palette swatch picks
#             their colours exactly: the swatches, the codes, C as their mix and the readout;
#             with a dropper lifted the arrow keys move it by one pixel and Escape gives it up
#   store     A, B and C stored into rows 0-2 with the rows' buttons and a code typed into row
#             3; the close box writes exactly the Liked.Dat the Linux program writes, and a
#             restart shows the rows again
#   chooser   a double-click on a palette swatch opens the chooser titled 色の選択; a colour set
#             there with the keyboard and accepted goes into the swatch
#   session   the session's end (wineboot --end-session) ends the program with the typed row saved
# shellcheck source-path=SCRIPTDIR
set -euo pipefail
exe=$1 probe_exe=$2
quorvel=$1 getpixel=$3 wmclose=$4 xkeys=$5
shift 5
: "${WINEPREFIX:?the private wine prefix}"
# shellcheck source=../e2e/lib.sh
source "$(dirname "$0")/../e2e/lib.sh"

# A fresh copy of the program in a folder of its own, started through wine: the favourites land
# beside quorvel.exe. The launcher execs wine, so its process is the program's.
copy_program() { # folder
    mkdir -p "$1"
    cp "$exe" "$1/quorvel.exe"
    printf '#!/bin/sh\nexec wine "%s/quorvel.exe"\n' "$1" >"$1/quorvel"
    chmod +x "$1/quorvel"
    program=$1/quorvel
    as=()
    liked=$1/Liked.Dat
}

# What the running program's control of that name says (text) or where it is (place).
probe() { # text|place name
    local out
    out=$(wine "$probe_exe" "$1" "$2" 2>/dev/null) || out=unreadable
    echo "${out//$'\r'/}"
}

# The control's text once it is the expected one, or what it is after 5 s.
says() { # expected name
    local text
    for _ in $(seq 50); do
        text=$(probe text "$2")
        [[ $text == "$1" ]] && break
        sleep 0.1
    done
    echo "$text"
}

# "inside" when the shared table's point for a control lies within the named control's window.
inside() { # name control [index]
    local name=$1 place left top width height
    shift
    where "$@"
    place=$(probe place "$name")
    read -r left top width height <<<"$place" || true
    if [[ -n ${height-} ]] && ((x >= left && x < left + width && y >= top && y < top + height)); then
        echo inside
    else
        echo "outside: $x,$y is not in $name at '$place'"
    fi
}

channels() { # '#RRGGBB': the readout's three numbers
    local hex=${1#\#}
    echo "$((16#${hex:0:2})) $((16#${hex:2:2})) $((16#${hex:4:2}))"
}

readout() {
    echo "$(says "${1%% *}" LblRGB0) $(probe text LblRGB1) $(probe text LblRGB2)"
}

desktop='#0A8040'
xsetroot -solid "$desktop"

scenario_place() {
    scenario place
    copy_program "$work/place"
    start || return 0
    check "the client area's upper-left corner is at 289,194" 289,194 "$ox,$oy"
    check "the client area is 339×219" 339x219 \
        "$(xwininfo -id "$win" | awk '/^ *Width:/ {w = $2} /^ *Height:/ {h = $2} END {print w "x" h}')"
    check "dropper A is Img0" inside "$(inside Img0 dropperA)"
    check "dropper B is Img1" inside "$(inside Img1 dropperB)"
    check "swatch A is Lblckcol0" inside "$(inside Lblckcol0 swatchA)"
    check "swatch B is Lblckcol1" inside "$(inside Lblckcol1 swatchB)"
    check "swatch C is Lblckcol2" inside "$(inside Lblckcol2 swatchC)"
    check "field A is TxtBGR_WEB0" inside "$(inside TxtBGR_WEB0 fieldA)"
    check "row 3's B button is CmdB3" inside "$(inside CmdB3 storeB 3)"
    check "row 6's field is TxtsavCol6" inside "$(inside TxtsavCol6 favouriteField 6)"
    check "palette swatch 20 is Lblcolor20" inside "$(inside Lblcolor20 palette 20)"
    check "the readout starts at LblRGB0" inside "$(inside LblRGB0 readout)"
    check "A's caption is its own" '選択色　Ａ' "$(probe text LblCK1)"
    check "the favourites' caption is its own" 'お気に入り' "$(probe text Label1)"
    close_window
    stopped
    check "place: the program ends normally" 0 "$status"
}

# A drag with real X input whose pointer ends on x, y exactly.
drag_to() { # dropper x y
    where "$1"
    xdotool mousemove "$x" "$y" mousedown 1
    sleep 0.2
    xdotool mousemove "$(($2 - 3))" "$(($3 - 2))"
    sleep 0.2
    xdotool mousemove "$2" "$3"
    sleep 0.2
    xdotool mouseup 1
}

scenario_pick() {
    scenario pick
    copy_program "$work/pick"
    start || return 0
    local a=$desktop b='#FF0000' c
    drag_to dropperA 700 500
    c=$(mix "$a" '#000000')
    check "pick: A's swatch shows the desktop" "$a" "$(shows "$a" swatchA)"
    check "pick: A's code is the desktop's" "$a" "$(says "$a" TxtBGR_WEB0)"
    check "pick: C is A mixed with black B" "$c" "$(shows "$c" swatchC)"
    check "pick: C's code is the mix" "$c" "$(says "$c" TxtBGR_WEB2)"
    check "pick: the readout shows C" "$(channels "$c")" "$(readout "$(channels "$c")")"

    # Palette swatch 16 is red; B picks it from the program's own window.
    where palette 16
    drag_to dropperB "$x" "$y"
    c=$(mix "$a" "$b")
    check "pick: B's swatch shows the red palette swatch" "$b" "$(shows "$b" swatchB)"
    check "pick: B's code is red" "$b" "$(says "$b" TxtBGR_WEB1)"
    check "pick: C is the mix of A and B" "$c" "$(shows "$c" swatchC)"
    check "pick: C's code is the mix of A and B" "$c" "$(says "$c" TxtBGR_WEB2)"
    check "pick: the readout shows the mix" "$(channels "$c")" "$(readout "$(channels "$c")")"

    # Lifted onto the last column of palette swatch 16: Right takes it one pixel on, into 17
    # (yellow); Escape puts everything back as it was before the press.
    where palette 16
    local edge=$((ox + 17 + 10 * 2)) row=$y yellow='#FFFF00'
    where dropperA
    xdotool mousemove "$x" "$y" mousedown 1
    sleep 0.2
    xdotool mousemove "$((edge - 2))" "$row"
    sleep 0.2
    xdotool mousemove "$edge" "$row"
    check "keys: the lifted dropper samples red at the swatch's edge" "$b" "$(shows "$b" swatchA)"
    "$xkeys" '{Right}'
    check "keys: A samples the next swatch" "$yellow" "$(shows "$yellow" swatchA)"
    check "keys: Right has moved the pointer one pixel" "$((edge + 1)),$row" \
        "$(xdotool getmouselocation | sed -n 's/^x:\([0-9]*\) y:\([0-9]*\) .*/\1,\2/p')"
    "$xkeys" '{Escape}'
    check "keys: Escape puts A's colour back" "$a" "$(shows "$a" swatchA)"
    check "keys: Escape puts A's code back" "$a" "$(says "$a" TxtBGR_WEB0)"
    xdotool mouseup 1
    check "keys: the release after Escape picks nothing" "$a" "$(shows "$a" swatchA)"
    close_window
    stopped
    check "pick: the program ends normally" 0 "$status"
}

scenario_keyboard() {
    scenario keyboard
    copy_program "$work/keyboard"
    start || return 0
    check "keyboard: dropper A is named for assistive technology" \
        'Pick colour A from the screen' "$(probe text Img0)"
    check "keyboard: palette swatch 5 is named with its number" 'Palette colour 6' \
        "$(probe text Lblcolor5)"
    local red='#FF0000' yellow='#FFFF00'
    # The focus in A's field, then Tab along the window's order: B, C, the favourites, row 0's
    # field and its three buttons, dropper A.
    click fieldA
    "$xkeys" '{Tab}' '{Tab}' '{Tab}' '{Tab}' '{Tab}' '{Tab}' '{Tab}' '{Tab}'
    # The pointer on the last column of the red palette swatch 16; with no window manager the
    # keys go to the window under it, which is the program's.
    where palette 16
    local edge=$((ox + 17 + 10 * 2)) row=$y
    xdotool mousemove "$edge" "$row"
    "$xkeys" '{space}'
    check "keyboard: Space lifts dropper A where the pointer is" "$red" "$(shows "$red" swatchA)"
    "$xkeys" '{Right}'
    check "keyboard: Right moves the pick one pixel" "$yellow" "$(shows "$yellow" swatchA)"
    "$xkeys" '{Return}'
    check "keyboard: Enter takes the pixel into A's code" "$yellow" \
        "$(says "$yellow" TxtBGR_WEB0)"
    xdotool mousemove "$((edge - 3))" "$row"
    sleep 0.3
    check "keyboard: after Enter the pointer picks nothing" "$yellow" \
        "$(shows "$yellow" swatchA)"
    "$xkeys" '{space}'
    check "keyboard: a second lift shows the pixel under the pointer" "$red" \
        "$(shows "$red" swatchA)"
    "$xkeys" '{Escape}'
    check "keyboard: Escape gives the pick up" "$yellow" "$(says "$yellow" TxtBGR_WEB0)"
    # On past dropper B to the palette's first swatch: Enter opens the chooser.
    "$xkeys" '{Tab}' '{Tab}' '{Return}'
    local dialog
    dialog=$(timeout 5 xdotool search --sync --onlyvisible --name '^色の選択$' | head -n 1) || true
    check "keyboard: Enter on a palette swatch opens the chooser" shown \
        "$([[ -n $dialog ]] && echo shown || echo missing)"
    kill -KILL "$pid"
    stopped
}

scenario_store() {
    scenario store
    copy_program "$work/store"
    start || return 0
    check "store: first start shows the default favourite" '#14FF80' "$(shows '#14FF80' favourite 0)"
    local a=$desktop b='#FF0000' c typed='#3366CC'
    drag_to dropperA 700 500
    shows "$a" swatchA >/dev/null
    where palette 16
    drag_to dropperB "$x" "$y"
    c=$(mix "$a" "$b")
    shows "$c" swatchC >/dev/null
    click storeA 0
    click storeB 1
    click storeC 2
    type_into "$typed" favouriteField 3
    check "store: row 0 shows A" "$a" "$(shows "$a" favourite 0)"
    check "store: row 1 shows B" "$b" "$(shows "$b" favourite 1)"
    check "store: row 2 shows C" "$c" "$(shows "$c" favourite 2)"
    check "store: row 3 shows the typed code" "$typed" "$(shows "$typed" favourite 3)"
    check "store: row 2's field holds C's code" "$c" "$(says "$c" TxtsavCol2)"
    check "store: row 3's field holds the typed code" "$typed" "$(says "$typed" TxtsavCol3)"
    close_window
    stopped
    check "store: the close box ends the program normally" 0 "$status"
    expected_file "$(value_of "$a")" "$(value_of "$b")" "$(value_of "$c")" \
        "$(value_of "$typed")" "${defaults[@]:4}"
    check "store: Liked.Dat holds the Linux program's bytes" same \
        "$(same_file "$work/expected.dat" "$liked")"

    start || return 0
    check "store: after a restart row 0 keeps A" "$a" "$(shows "$a" favourite 0)"
    check "store: after a restart row 2 keeps C" "$c" "$(shows "$c" favourite 2)"
    check "store: after a restart row 3 keeps the typed code" "$typed" \
        "$(says "$typed" TxtsavCol3)"
    check "store: after a restart row 4 keeps its default" "$(default_code 4)" \
        "$(shows "$(default_code 4)" favourite 4)"
    close_window
    stopped
    check "store: the second run ends normally" 0 "$status"
}

scenario_chooser() {
    scenario chooser
    copy_program "$work/chooser"
    start || return 0
    # Palette swatch 5 is RGB(0, 128, 128); the chooser sets its red to 200.
    local before='#008080' after='#C88080'
    check "chooser: palette swatch 5 starts teal" "$before" "$(shows "$before" palette 5)"
    where palette 5
    xdotool mousemove "$x" "$y" click --repeat 2 --delay 80 1
    local dialog
    dialog=$(timeout 5 xdotool search --sync --onlyvisible --name '^色の選択$' | head -n 1) || true
    check "chooser: a double-click opens it titled 色の選択" shown \
        "$([[ -n $dialog ]] && echo shown || echo missing)"
    if [[ -z $dialog ]]; then
        kill -KILL "$pid"
        stopped
        return 0
    fi
    # With no window manager the keyboard goes to the window under the pointer: the chooser's
    # top left corner, clear of its controls. Wine's chooser has its English resources there:
    # Alt+R reaches the red channel's field, Tab makes the typed value the colour, Return accepts.
    local info
    info=$(xwininfo -id "$dialog")
    xdotool mousemove "$(($(sed -n 's/^ *Absolute upper-left X: *//p' <<<"$info") + 4))" \
        "$(($(sed -n 's/^ *Absolute upper-left Y: *//p' <<<"$info") + 4))"
    "$xkeys" '{alt+r}' '{Home}' '{shift+End}' '200' '{Tab}'
    "$xkeys" '{Return}'
    check "chooser: the accepted colour goes into the swatch" "$after" "$(shows "$after" palette 5)"
    close_window
    stopped
    check "chooser: the program ends normally" 0 "$status"
}

scenario_session() {
    scenario session
    copy_program "$work/session"
    start || return 0
    local typed='#5A3C1E'
    type_into "$typed" favouriteField 2
    check "session: row 2 shows the typed code" "$typed" "$(shows "$typed" favourite 2)"
    wineboot --end-session
    stopped
    check "session: the program has ended" yes "$([[ $status != hung ]] && echo yes || echo no)"
    local entries=("${defaults[@]}")
    entries[2]=$(value_of "$typed")
    expected_file "${entries[@]}"
    check "session: Liked.Dat holds the typed row" same "$(same_file "$work/expected.dat" "$liked")"
}

(($# > 0)) || set -- place pick keyboard store chooser session
for name in "$@"; do
    "scenario_${name//-/_}"
done

finish
