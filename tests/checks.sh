# shellcheck shell=bash
# Sourced by the shell tests: named checks that count passes, failures and skips, and the closing
# line.
failures=0
passes=0
skips=0

check() { # name, expected, actual
    if [[ $2 == "$3" ]]; then
        passes=$((passes + 1))
    else
        echo "FAIL: $1: expected '$2', got '$3'"
        failures=$((failures + 1))
    fi
}

# A check that cannot run on this machine, with the reason; it shows in the closing line.
skip() { # name, reason
    echo "SKIP: $1: $2"
    skips=$((skips + 1))
}

# Prints the tally and fails when any check did.
finish_checks() {
    if ((skips > 0)); then
        echo "$passes passed, $failures failed, $skips skipped"
    else
        echo "$passes passed, $failures failed"
    fi
    ((failures == 0))
}
