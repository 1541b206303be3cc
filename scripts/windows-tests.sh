#!/usr/bin/env bash
# Cross-builds the program and the tests for 64-bit Windows with mingw-w64 into build/windows,
# checks that quorvel.exe and each test program need only Windows' own DLLs, runs the colour
# model's tests (tst_colour.exe, tst_contrast.exe, tst_copyforms.exe, tst_blockmean.exe) and
# tst_store.exe under wine on a private Xvfb with a private WINEPREFIX
# (build/windows/wineprefix, set to 96 DPI), then the real quorvel.exe end to end under wine on
# that Xvfb with real X input (tests/windows/e2e.sh, with small X tools built here for the build
# machine). Leaves quorvel.exe and quorvel-windows.zip (the program, its README and the captions'
# font licence) in build/windows. Installs nothing: scripts/deps.sh does, from
# scripts/packages.txt. Exits non-zero when the build, the DLL check or any test fails.
#
#   scripts/windows-tests.sh
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build="$root/build/windows"
tests=(tests/colour/tst_colour.exe tests/colour/tst_contrast.exe tests/colour/tst_copyforms.exe
    tests/colour/tst_blockmean.exe tests/store/tst_store.exe)
programs=(quorvel.exe tests/windows/probe.exe "${tests[@]}")
tools="$build/x11-tools"

# The DLLs every Windows has; anything else (libstdc++-6.dll, libwinpthread-1.dll, ...) would
# have to ship beside the program.
system_dll='^(kernel32|msvcrt|ucrtbase|user32|gdi32|comctl32|comdlg32|advapi32|shell32|ole32|ws2_32|bcrypt|ntdll|api-ms-win-[a-z0-9-]+)\.dll$'

# Runs inside the private Xvfb that tests/with-xvfb.sh started.
run_under_xvfb() {
    export WINEPREFIX="$build/wineprefix" WINEDEBUG=-all WINEARCH=win64 WINEDLLOVERRIDES='mscoree,mshtml='
    mkdir -p "$WINEPREFIX"
    wineboot --init >/dev/null 2>&1
    # The design's pixels are the screen's, whatever the machine's X server says of its size.
    wine reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d 96 /f >/dev/null 2>&1
    wineserver --wait
    local status=0 test log code
    for test in "${tests[@]}"; do
        log="$build/$(basename "$test" .exe).log"
        echo "== $test (under wine)"
        code=0
        (cd "$build/$(dirname "$test")" && wine "$build/$test") >"$log" 2>&1 || code=$?
        # Now and then wine loses its server before the program has run at all ("wine client
        # error"); that says nothing of the test, which then runs once more.
        if ((code != 0)) && grep -q '^wine client error' "$log" &&
            ! grep -qE '^\[=+\] Running' "$log"; then
            echo "   (wine lost its server before the test ran; running it again)"
            wineserver --kill 2>/dev/null || true
            wineserver --wait 2>/dev/null || true
            code=0
            (cd "$build/$(dirname "$test")" && wine "$build/$test") >"$log" 2>&1 || code=$?
        fi
        ((code == 0)) || status=1
        # The programs' own summary, and the name of every case that failed or was skipped.
        grep -E '^\[ *(=+|PASSED|FAILED|SKIPPED) *\]' "$log" || true
        grep -qE '^\[  PASSED  \] [0-9]+ test' "$log" || status=1
        if grep -q '^\[  FAILED  \]' "$log"; then
            status=1
        fi
    done
    echo "== quorvel.exe end to end (under wine)"
    "$root/tests/windows/e2e.sh" "$build/quorvel.exe" "$build/tests/windows/probe.exe" \
        "$tools/getpixel" "$tools/wmclose" "$tools/xkeys" || status=1
    wineserver --kill || true
    return "$status"
}

if [[ ${1:-} == --under-xvfb ]]; then
    run_under_xvfb
    exit
fi

for tool in x86_64-w64-mingw32-g++-posix x86_64-w64-mingw32-objdump x86_64-w64-mingw32-strip \
    wine wineboot wineserver Xvfb g++ xdotool xwininfo xsetroot zip; do
    if ! command -v "$tool" >/dev/null; then
        echo "$tool is missing: run scripts/deps.sh" >&2
        exit 1
    fi
done

started=$SECONDS
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64.cmake" -DQUORVEL_WINDOWS_CORE=ON -DQUORVEL_WERROR=ON >/dev/null
cmake --build "$build" --parallel 2 --target tst_colour tst_contrast tst_copyforms tst_blockmean \
    tst_store print_executable_directory quorvel probe

# The X side of the end-to-end test, for this machine: the pixel reader over the Linux program's
# own screen layer, and the XTest key and close tools.
mkdir -p "$tools"
g++ -std=c++20 -O1 -I"$root/platform" -I"$root/colour" -o "$tools/getpixel" \
    "$root/tests/e2e/getpixel.cpp" "$root/platform/Screen_x11.cpp" "$root/colour/Module1.cpp" -lxcb
g++ -std=c++20 -O1 -o "$tools/xkeys" "$root/tests/tools/xkeys.cpp" -lxcb -lxcb-xtest
g++ -std=c++20 -O1 -o "$tools/wmclose" "$root/tests/tools/wmclose.cpp" -lxcb

failed=0
for program in "${programs[@]}"; do
    while read -r dll; do
        if [[ ! ${dll,,} =~ $system_dll ]]; then
            echo "$program needs $dll, which Windows does not ship" >&2
            failed=1
        fi
    done < <(x86_64-w64-mingw32-objdump -p "$build/$program" | sed -n 's/^\tDLL Name: //p')
done
if ((failed)); then
    exit 1
fi
echo "== quorvel.exe and the test programs import only Windows' own DLLs"

# The release: the program without its symbols, its README and the licence of the font it
# carries.
release="$build/release"
rm -rf "$release" "$build/quorvel-windows.zip"
mkdir -p "$release"
x86_64-w64-mingw32-strip -o "$release/quorvel.exe" "$build/quorvel.exe"
cp "$root/win32/README-windows.txt" "$release/README.txt"
cp "$root/data/fonts/quorvel-captions-LICENSE.txt" "$release/"
(cd "$release" && zip -q -X "$build/quorvel-windows.zip" quorvel.exe README.txt \
    quorvel-captions-LICENSE.txt)
echo "== $build/quorvel.exe and $build/quorvel-windows.zip"

status=0
"$root/tests/with-xvfb.sh" "${BASH_SOURCE[0]}" --under-xvfb || status=$?
echo "== Windows tests took $((SECONDS - started)) s"
exit "$status"
