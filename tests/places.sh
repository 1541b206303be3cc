# shellcheck shell=bash
# Sourced by the end-to-end scripts, on X11 and on Wayland: where the window's controls are, in the
# client area's pixels as the design places them.
#
# where CONTROL [INDEX] sets x and y to a point of a control on screen, counted from ox and oy, the
# client area's upper-left corner, which the sourcing script finds:
#   dropperA dropperB         the droppers, on the arrow right of the tip
#   pictureA pictureB         the upper-left corner of each dropper's picture (32×32)
#   swatchA swatchB swatchC   the colour swatches; fieldA fieldB fieldC their code fields
#   storeA storeB storeC R    favourite row R's store buttons; favourite R and favouriteField R
#                             its swatch and code field
#   palette I                 palette swatch I (0-27, fourteen to a row)
#   mark                      the pixel that turns red while a save has failed
#   readout                   the upper-left corner of the R, G and B readout (110×16)
#   background                a pixel of the window's own background
#   title                     a point of a window manager's title bar above the client area
where() { # control [index]
    local cx cy
    case $1 in
    dropperA) cx=140 cy=84 ;;
    dropperB) cx=140 cy=140 ;;
    pictureA) cx=120 cy=64 ;;
    pictureB) cx=120 cy=120 ;;
    swatchA) cx=20 cy=104 ;;
    swatchB) cx=20 cy=152 ;;
    swatchC) cx=20 cy=200 ;;
    fieldA) cx=96 cy=105 ;;
    fieldB) cx=92 cy=153 ;;
    fieldC) cx=92 cy=201 ;;
    storeA) cx=168 cy=$((64 + 17 * $2)) ;;
    storeB) cx=185 cy=$((64 + 17 * $2)) ;;
    storeC) cx=202 cy=$((64 + 17 * $2)) ;;
    favourite) cx=219 cy=$((64 + 17 * $2)) ;;
    favouriteField) cx=268 cy=$((65 + 17 * $2)) ;;
    palette) cx=$((13 + 10 * ($2 % 14))) cy=$((13 + 10 * ($2 / 14))) ;;
    mark) cx=284 cy=49 ;;
    readout) cx=168 cy=192 ;;
    background) cx=2 cy=2 ;;
    title) cx=100 cy=-10 ;;
    *)
        echo "where: no control $1" >&2
        return 1
        ;;
    esac
    # shellcheck disable=SC2034,SC2154 # ox and oy come from the sourcing script, x and y go back
    x=$((ox + cx)) y=$((oy + cy))
}
