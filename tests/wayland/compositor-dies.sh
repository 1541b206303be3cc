#!/usr/bin/env bash
# compositor-dies.sh WITH_SWAY WLPOINTER QUORVEL PLATFORM
#
# The compositor dying takes the program with it, but not the favourites: the real program in a
# private sway session (with-sway.sh), natively (PLATFORM wayland) or as an X client of XWayland
# (xcb), has a code typed into A and stored into favourite row 0, and sway is killed while that
# row's write is still due (the program writes a second after the last change). The program ends,
# and Liked.Dat beside it holds the row.
#
# Run as "compositor-dies.sh inside QUORVEL PLATFORM" it is the part that runs in the session.
set -euo pipefail

# Sourced from beside this script; "shellcheck -x" follows them.
# shellcheck source-path=SCRIPTDIR source=../checks.sh disable=SC1091
source "$(dirname "$0")/../checks.sh"

case ${1:-} in
inside)
    quorvel=$2 platform=$3
    # shellcheck source-path=SCRIPTDIR source=lib.sh
    source "$(dirname "$0")/lib.sh"
    ;;
*)
    # shellcheck source-path=SCRIPTDIR source=outside.sh
    source "$(dirname "$0")/outside.sh"
    outside_arguments "$0" "$@"
    status=0
    WAYLAND_TEST_SWAY_MAY_END=1 "$with_sway" "$self" inside "$quorvel" "$platform" || status=$?
    check "$platform: the session" 0 "$status"
    finish_checks
    exit
    ;;
esac

# ---- in the session ---------------------------------------------------------------------------

set -E
trap 'echo "FAIL: ${BASH_SOURCE[0]##*/}:$LINENO: a step failed: $BASH_COMMAND"' ERR
trap 'stop_program' EXIT

# #A01E64 as the program stores a colour: its value, red in the low byte, in decimal.
code='#A01E64'
stored=$((0xA0 + 0x1E * 256 + 0x64 * 65536))
folder=$WAYLAND_TEST_DIR/program
liked=$folder/Liked.Dat

holds_row() { # whether Liked.Dat holds the stored colour
    if [[ -e $liked ]] && grep -qa "$stored" "$liked"; then echo yes; else echo no; fi
}

echo "== $platform: a row stored, then the compositor dies"
start_program "$folder"
click fieldA
keys -M ctrl a -m ctrl "$code"
check "A takes the typed code" "$code" "$(field_text fieldA)"
click storeA 0
where favourite 0
check "row 0 shows the stored colour" "$code" "$(pixel "$code" "$x" "$y")"
# The write is a second away; had it happened already, the test would prove nothing.
check "the row is not yet written when the compositor dies" no "$(holds_row)"
kill -KILL "$WAYLAND_TEST_SWAY_PID"
reap "$pid" 10
pid=
check "the program ends with the compositor" ended \
    "$([[ $status == hung ]] && echo "still running after 10 s" || echo ended)"
check "the row reaches Liked.Dat" yes "$(holds_row)"
grep -v '^$' "$folder/stderr" | sed 's/^/    program: /' || true
finish_checks
