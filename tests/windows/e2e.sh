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
#   contrast  the two contrast lines stand where the window puts them and say what the published
#             WCAG 2 and APCA formulas (worked out here in awk) give for A against B, at the start,
#             after picks and after a typed code; white on black gives the published extremes
#   mean      with dropper A lifted over the border of two palette swatches, the keys 3, 5 and 1
#             make A the exact mean of the 3 × 3 and 5 × 5 squares and the pixel again, the
#             magnifier frames the square and has the contrast's strip, and the release picks the
#             mean
#   copy      Shift+F10 in A's field opens its menu, whose last entries copy A's colour (the
#             &H form reaches the clipboard), and the right button on swatch A copies its code;
#             the field's own Select All, Copy and Paste work from that menu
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

# The two contrast lines for A against B, one a line, from the published formulas: the WCAG 2
# ratio to two decimals with the levels it passes, and APCA's Lc (0.0.98G-4g constants) of A as
# text on B, then of B as text on A, to one decimal; exact halves go away from zero.
contrast_of() { # '#RRGGBB' '#RRGGBB'
    # shellcheck disable=SC2046 # six numbers
    awk -f - $(channels "$1") $(channels "$2") <<'AWK'
function linear(v, c) { c = v / 255; return c <= 0.04045 ? c / 12.92 : ((c + 0.055) / 1.055) ^ 2.4 }
function luminance(r, g, b) { return 0.2126 * linear(r) + 0.7152 * linear(g) + 0.0722 * linear(b) }
function screen(r, g, b, y) {
    y = 0.2126729 * (r / 255) ^ 2.4 + 0.7151522 * (g / 255) ^ 2.4 + 0.0721750 * (b / 255) ^ 2.4
    return y > 0.022 ? y : y + (0.022 - y) ^ 1.414
}
function lc(text, background, sapc) {
    if (background - text < 0.0005 && text - background < 0.0005) return 0
    if (background > text) {
        sapc = (background ^ 0.56 - text ^ 0.57) * 1.14
        return sapc < 0.1 ? 0 : (sapc - 0.027) * 100
    }
    sapc = (background ^ 0.65 - text ^ 0.62) * 1.14
    return sapc > -0.1 ? 0 : (sapc + 0.027) * 100
}
function lcText(value, tenths) {
    tenths = int((value < 0 ? -value : value) * 10 + 0.5)
    return sprintf("Lc %s%d.%d", value < 0 && tenths > 0 ? "-" : "", int(tenths / 10), tenths % 10)
}
BEGIN {
    la = luminance(ARGV[1], ARGV[2], ARGV[3])
    lb = luminance(ARGV[4], ARGV[5], ARGV[6])
    ratio = la > lb ? (la + 0.05) / (lb + 0.05) : (lb + 0.05) / (la + 0.05)
    levels = ratio >= 7 ? "AAA" : ratio >= 4.5 ? "AA, large AAA" \
        : ratio >= 3 ? "large AA, 3:1" : "below 3:1"
    hundredths = int(ratio * 100 + 0.5)
    printf "%d.%02d:1 %s\n", int(hundredths / 100), hundredths % 100, levels
    ya = screen(ARGV[1], ARGV[2], ARGV[3])
    yb = screen(ARGV[4], ARGV[5], ARGV[6])
    printf "%s / %s\n", lcText(lc(ya, yb)), lcText(lc(yb, ya))
}
AWK
}

# The mean of a square whose columns have these colours, every channel rounded to the nearest,
# a half going up.
mean_of() { # '#RRGGBB'...
    local code='#' i sum colour
    for i in 0 2 4; do
        sum=0
        for colour in "$@"; do
            sum=$((sum + 16#${colour:i+1:2}))
        done
        code+=$(printf '%02X' $(((2 * sum + $#) / (2 * $#))))
    done
    echo "$code"
}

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
    check "the contrast's first line is at 156,3 and 178×17" \
        "$((ox + 156)) $((oy + 3)) 178 17" "$(probe place LblContrast0)"
    check "the contrast's second line is at 156,20 and 178×17" \
        "$((ox + 156)) $((oy + 20)) 178 17" "$(probe place LblContrast1)"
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

# Both contrast lines say what the formulas give for A against B.
contrast_says() { # what A B
    local lines
    mapfile -t lines < <(contrast_of "$2" "$3")
    check "contrast: $1: the ratio" "${lines[0]}" "$(says "${lines[0]}" LblContrast0)"
    check "contrast: $1: APCA both ways" "${lines[1]}" "$(says "${lines[1]}" LblContrast1)"
}

# Whether some pixel of the rectangle differs from the window's background: something is drawn.
drawn() { # left top width height
    local background pixels
    where background
    background=$("$getpixel" "$x" "$y")
    pixels=$("$getpixel" "$@")
    if grep -qv "^$background\$" <<<"$pixels"; then echo drawn; else echo blank; fi
}

scenario_contrast() {
    scenario contrast
    copy_program "$work/contrast"
    start || return 0
    local black='#000000' white='#FFFFFF' red='#FF0000'
    contrast_says "A and B black at the start" "$black" "$black"
    check "contrast: the first line is drawn" drawn "$(drawn "$((ox + 156))" "$((oy + 3))" 178 17)"
    check "contrast: the second line is drawn" drawn \
        "$(drawn "$((ox + 156))" "$((oy + 20))" 178 17)"
    drag_to dropperA 700 500
    says "$desktop" TxtBGR_WEB0 >/dev/null
    contrast_says "A picked from the desktop, B black" "$desktop" "$black"
    type_into "$white" fieldA
    says "$white" TxtBGR_WEB0 >/dev/null
    # The published extremes: 21:1, and APCA's white text on black and black text on white.
    check "contrast: white A on black B is 21:1" '21.00:1 AAA' "$(says '21.00:1 AAA' LblContrast0)"
    check "contrast: white on black is Lc -107.9, black on white Lc 106.0" \
        'Lc -107.9 / Lc 106.0' "$(says 'Lc -107.9 / Lc 106.0' LblContrast1)"
    contrast_says "A typed white, B black" "$white" "$black"
    where palette 16
    drag_to dropperB "$x" "$y"
    says "$red" TxtBGR_WEB1 >/dev/null
    contrast_says "A white, B picked red" "$white" "$red"
    close_window
    stopped
    check "contrast: the program ends normally" 0 "$status"
}

# The magnifier's window: sets mx, my, mw and mh, or returns 1 when it is not shown.
magnifier_place() {
    local window info
    window=$(xdotool search --onlyvisible --name '^magnifier$' 2>/dev/null | head -n 1) || true
    [[ -n $window ]] || return 1
    info=$(xwininfo -id "$window" 2>/dev/null) || return 1
    mx=$(sed -n 's/^ *Absolute upper-left X: *//p' <<<"$info")
    my=$(sed -n 's/^ *Absolute upper-left Y: *//p' <<<"$info")
    mw=$(sed -n 's/^ *Width: *//p' <<<"$info")
    mh=$(sed -n 's/^ *Height: *//p' <<<"$info")
}

# The colour code at a point of the magnifier once it shows the expected one, or what it shows
# after 5 s. The magnifier is found again on every try: it follows the pointer.
magnified() { # expected x y
    local shown=missing
    for _ in $(seq 50); do
        if magnifier_place; then
            shown=$("$getpixel" "$((mx + $2))" "$((my + $3))" 2>/dev/null) || shown=unreadable
            [[ $shown == "$1" ]] && break
        fi
        sleep 0.1
    done
    echo "$shown"
}

scenario_mean() {
    scenario mean
    copy_program "$work/mean"
    start || return 0
    local red='#FF0000' yellow='#FFFF00' black='#000000' mean3 mean5
    # Lifted onto the last column of the red palette swatch 16, beside the yellow 17: the 3 × 3
    # square round it has two red columns and a yellow one, the 5 × 5 square three and two.
    mean3=$(mean_of "$red" "$red" "$yellow")
    mean5=$(mean_of "$red" "$red" "$red" "$yellow" "$yellow")
    where palette 16
    local edge=$((ox + 17 + 10 * 2)) row=$y
    where dropperA
    xdotool mousemove "$x" "$y" mousedown 1
    sleep 0.2
    xdotool mousemove "$((edge - 2))" "$row"
    sleep 0.2
    xdotool mousemove "$edge" "$row"
    check "mean: the lifted dropper samples the pixel, red" "$red" "$(shows "$red" swatchA)"
    # The grid is 15 cells of 8 pixels with lines between; the sampled square's frame, light
    # round a dark centre, runs along a cell's edge: the centre's at 56, the 3 × 3 square's at
    # 48 and the 5 × 5 square's at 40. Below the grid, the code's strip and the contrast's.
    local grid=$(((2 * 7 + 1) * 8 + 1))
    check "mean: the pixel's frame is light round the red centre" '#FFFFFF' \
        "$(magnified '#FFFFFF' 56 60)"
    check "mean: the 3 × 3 square's edge is a grid line" '#C8C8C8' "$(magnified '#C8C8C8' 48 60)"
    magnifier_place || true
    check "mean: the magnifier has the code's and the contrast's strips" \
        "$grid $((grid + 2 * 16))" "${mw-} ${mh-}"
    "$xkeys" 3
    check "mean: 3 makes A the 3 × 3 mean" "$mean3" "$(shows "$mean3" swatchA)"
    check "mean: A's code is the 3 × 3 mean" "$mean3" "$(says "$mean3" TxtBGR_WEB0)"
    check "mean: the magnifier frames the 3 × 3 square" '#FFFFFF' "$(magnified '#FFFFFF' 48 60)"
    check "mean: the pixel's frame has gone" '#C8C8C8' "$(magnified '#C8C8C8' 56 60)"
    "$xkeys" 5
    check "mean: 5 makes A the 5 × 5 mean" "$mean5" "$(shows "$mean5" swatchA)"
    check "mean: the magnifier frames the 5 × 5 square" '#FFFFFF' "$(magnified '#FFFFFF' 40 60)"
    "$xkeys" 1
    check "mean: 1 makes A the pixel again" "$red" "$(shows "$red" swatchA)"
    "$xkeys" 3
    shows "$mean3" swatchA >/dev/null
    xdotool mouseup 1
    check "mean: the release picks the 3 × 3 mean" "$mean3" "$(says "$mean3" TxtBGR_WEB0)"
    check "mean: the release shows the mean in A's swatch" "$mean3" "$(shows "$mean3" swatchA)"
    contrast_says "A the picked mean, B black" "$mean3" "$black"
    close_window
    stopped
    check "mean: the program ends normally" 0 "$status"
}

# The code field's menu from the keyboard, and an entry chosen by its access key.
field_menu() { # key
    "$xkeys" '{shift+F10}'
    sleep 0.5
    "$xkeys" "$1"
}

scenario_copy() {
    scenario copy
    if ! command -v xclip >/dev/null; then
        skip "copy" "xclip is missing: run scripts/deps.sh"
        return 0
    fi
    copy_program "$work/copy"
    start || return 0
    local code='#3366CC'
    type_into "$code" fieldA
    says "$code" TxtBGR_WEB0 >/dev/null
    # The field's menu from the keyboard: the field's own entries, then the copies, the &H form
    # last but one. The pointer stays on the field, so the keys reach the program.
    mark_clipboard
    "$xkeys" '{shift+F10}'
    sleep 0.5
    "$xkeys" '{Up}' '{Up}' '{Return}'
    check "copy: Shift+F10 in A's field copies the &H form" '&H3366CC' "$(copied)"
    check "copy: the field keeps its text" "$code" "$(probe text TxtBGR_WEB0)"
    # Swatch A's menu has only the copies, the hexadecimal code first.
    mark_clipboard
    where swatchA
    xdotool mousemove "$x" "$y" click 3
    sleep 0.5
    "$xkeys" '{Down}' '{Return}'
    check "copy: the right button on swatch A copies its code" "$code" "$(copied)"
    # The field's own entries, by their access keys: Select All and Copy copy its text, Paste
    # puts a copied code in its place.
    click fieldA
    mark_clipboard
    field_menu a
    field_menu c
    check "copy: the field's own Select All and Copy copy its text" "$code" "$(copied)"
    local pasted='#123456'
    mark_clipboard "$pasted"
    field_menu a
    field_menu p
    check "copy: the field's own Paste puts the clipboard's code in" "$pasted" \
        "$(says "$pasted" TxtBGR_WEB0)"
    check "copy: the pasted code is A's colour" "$pasted" "$(shows "$pasted" swatchA)"
    kill "$holder" 2>/dev/null || true
    wait "$holder" 2>/dev/null || true
    close_window
    stopped
    check "copy: the program ends normally" 0 "$status"
}

(($# > 0)) || set -- place pick keyboard store chooser session contrast mean copy
for name in "$@"; do
    "scenario_${name//-/_}"
done

finish
