# shellcheck shell=bash
# Sourced by the shell tests: named checks that count passes, failures and skips, the closing
# line, and the end of the program under test.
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

# Waits up to the given seconds for a child process to end, killing it then, and sets status to
# its exit status ("hung" when it had to be killed).
# shellcheck disable=SC2034 # status is read by the scripts that source this
reap() { # pid, seconds
    local deadline=$((SECONDS + $2))
    while kill -0 "$1" 2>/dev/null && ((SECONDS < deadline)); do
        sleep 0.05
    done
    status=0
    if kill -0 "$1" 2>/dev/null; then
        kill -KILL "$1"
        wait "$1" 2>/dev/null || true
        status=hung
    else
        wait "$1" || status=$?
    fi
}
