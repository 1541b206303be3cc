#!/usr/bin/env bash
# Cross-builds colour/, store/ and their tests for 64-bit Windows with mingw-w64 into
# build/windows, checks that each test program needs only Windows' own DLLs, and runs
# tst_colour.exe and tst_store.exe under wine on a private Xvfb with a private WINEPREFIX
# (build/windows/wineprefix). Installs nothing: scripts/deps.sh does, from scripts/packages.txt.
# Exits non-zero when the build, the DLL check or any test fails.
#
#   scripts/windows-tests.sh
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build="$root/build/windows"
tests=(tests/colour/tst_colour.exe tests/store/tst_store.exe)

# The DLLs every Windows has; anything else (libstdc++-6.dll, libwinpthread-1.dll, ...) would
# have to ship beside the program.
system_dll='^(kernel32|msvcrt|ucrtbase|user32|advapi32|shell32|ole32|ws2_32|bcrypt|ntdll|api-ms-win-[a-z0-9-]+)\.dll$'

# Runs inside the private Xvfb that tests/with-xvfb.sh started.
run_under_xvfb() {
    export WINEPREFIX="$build/wineprefix" WINEDEBUG=-all WINEARCH=win64 WINEDLLOVERRIDES='mscoree,mshtml='
    mkdir -p "$WINEPREFIX"
    wineboot --init >/dev/null 2>&1
    wineserver --wait
    local status=0 test log
    for test in "${tests[@]}"; do
        log="$build/$(basename "$test" .exe).log"
        echo "== $test (under wine)"
        if ! (cd "$build/$(dirname "$test")" && wine "$build/$test") >"$log" 2>&1; then
            status=1
        fi
        # The programs' own summary, and the name of every case that failed or was skipped.
        grep -E '^\[ *(=+|PASSED|FAILED|SKIPPED) *\]' "$log" || true
        grep -qE '^\[  PASSED  \] [0-9]+ test' "$log" || status=1
        if grep -q '^\[  FAILED  \]' "$log"; then
            status=1
        fi
    done
    wineserver --kill || true
    return "$status"
}

if [[ ${1:-} == --under-xvfb ]]; then
    run_under_xvfb
    exit
fi

for tool in x86_64-w64-mingw32-g++-posix x86_64-w64-mingw32-objdump wine wineboot wineserver Xvfb; do
    if ! command -v "$tool" >/dev/null; then
        echo "$tool is missing: run scripts/deps.sh" >&2
        exit 1
    fi
done

started=$SECONDS
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64.cmake" -DQUORVEL_WINDOWS_CORE=ON -DQUORVEL_WERROR=ON >/dev/null
cmake --build "$build" --parallel 2 --target tst_colour tst_store print_executable_directory

failed=0
for test in "${tests[@]}"; do
    while read -r dll; do
        if [[ ! ${dll,,} =~ $system_dll ]]; then
            echo "$test needs $dll, which Windows does not ship" >&2
            failed=1
        fi
    done < <(x86_64-w64-mingw32-objdump -p "$build/$test" | sed -n 's/^\tDLL Name: //p')
done
if ((failed)); then
    exit 1
fi
echo "== the test programs import only Windows' own DLLs"

status=0
"$root/tests/with-xvfb.sh" "${BASH_SOURCE[0]}" --under-xvfb || status=$?
echo "== Windows tests took $((SECONDS - started)) s"
exit "$status"
