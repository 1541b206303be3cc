# shellcheck shell=bash
# Sourced by the Wayland tests that start their own sessions (pick.sh, still.sh,
# compositor-dies.sh), on the side outside any session.
#
# outside_arguments SCRIPT WITH_SWAY WLPOINTER QUORVEL PLATFORM checks the script's four arguments
# and sets with_sway, quorvel, platform and self (the script's absolute path, to run it again
# inside a session), and exports WAYLAND_TEST_WLPOINTER; a usage error ends the script with 2.

# Set here, read by the scripts that source this.
# shellcheck disable=SC2034
outside_arguments() { # script with_sway wlpointer quorvel platform
    local script=$1
    shift
    if (($# != 4)); then
        echo "usage: $script WITH_SWAY WLPOINTER QUORVEL PLATFORM" >&2
        exit 2
    fi
    with_sway=$1 quorvel=$3 platform=$4
    export WAYLAND_TEST_WLPOINTER=$2
    if [[ $platform != wayland && $platform != xcb ]]; then
        echo "$script: PLATFORM is wayland or xcb, not '$platform'" >&2
        exit 2
    fi
    self=$(cd "$(dirname "$script")" && pwd)/${script##*/}
}
