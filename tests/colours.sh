# shellcheck shell=bash
# Sourced by the end-to-end tests: the colour arithmetic the window does, for the expected values.

# The mix of two colours: each channel the mean of the two, a tie going to the even value.
mix() { # '#RRGGBB' '#RRGGBB'
    local a=${1#\#} b=${2#\#} code='#' i sum half
    for i in 0 2 4; do
        sum=$((16#${a:i:2} + 16#${b:i:2}))
        half=$((sum >> 1))
        if ((sum & 1 && half & 1)); then
            half=$((half + 1))
        fi
        code+=$(printf '%02X' "$half")
    done
    echo "$code"
}
