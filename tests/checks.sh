# Sourced by the shell tests: named checks that count passes and failures, and the closing line.
failures=0
passes=0

check() { # name, expected, actual
    if [[ $2 == "$3" ]]; then
        passes=$((passes + 1))
    else
        echo "FAIL: $1: expected '$2', got '$3'"
        failures=$((failures + 1))
    fi
}

# Prints the tally and fails when any check did.
finish_checks() {
    echo "$passes passed, $failures failed"
    ((failures == 0))
}
