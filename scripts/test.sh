#!/usr/bin/env bash
# Installs what is missing, then checks the format and the shell scripts, builds and runs every
# test twice (plain and under AddressSanitizer/UndefinedBehaviorSanitizer), runs the fuzz targets
# for a bounded time, runs the Windows program and the colour and favourites tests built for
# Windows under wine, and builds and checks the Debian package.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/deps.sh"

echo "== format check"
# The sources found on disk rather than asked of git, so a source tarball is checked the same way.
(cd "$root" && find . \( -path ./build -o -path './build-*' -o -path ./.git \) -prune \
    -o -type f \( -name '*.cpp' -o -name '*.h' \) -print0 | xargs -0 clang-format --dry-run --Werror)

echo "== shell scripts"
(cd "$root" && find . \( -path ./build -o -path './build-*' -o -path ./.git \) -prune \
    -o -type f \( -name '*.sh' -o -path ./.ci/run \) -print0 | xargs -0 shellcheck -x)

jobs=$(nproc)
build_and_test() {
    local dir=$1
    shift
    cmake -S "$root" -B "$dir" -G Ninja "$@"
    cmake --build "$dir" -j "$jobs"
    ctest --test-dir "$dir" --output-on-failure -j "$jobs"
}

echo "== plain build"
build_and_test "$root/build/test" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUORVEL_WERROR=ON

echo "== sanitized build"
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export LSAN_OPTIONS=suppressions=$root/tests/lsan.supp:print_suppressions=0
build_and_test "$root/build/asan" -DCMAKE_BUILD_TYPE=Debug -DQUORVEL_WERROR=ON -DQUORVEL_SANITIZE=ON
unset ASAN_OPTIONS UBSAN_OPTIONS LSAN_OPTIONS

echo "== fuzzing"
build_and_test "$root/build/fuzz" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUORVEL_FUZZ=ON \
    -DCMAKE_CXX_COMPILER=clang++

echo "== Windows: the program and its tests cross-built with mingw-w64, tested under wine"
"$root/scripts/windows-tests.sh"

echo "== package"
# A release build of the program alone, packaged, then installed into a throwaway root and
# started (tests/package/test-package.sh, as root: the package's files belong to root and the
# program runs as an ordinary user). wmclose comes from the plain build.
cmake -S "$root" -B "$root/build/package" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUORVEL_TESTS=OFF
cmake --build "$root/build/package" -j "$jobs"
rm -f "$root"/build/package/*.deb
(cd "$root/build/package" && cpack -G DEB)
sudo=()
[[ $(id -u) == 0 ]] || sudo=(sudo)
"${sudo[@]}" "$root/tests/package/test-package.sh" "$root"/build/package/quorvel_*.deb \
    "$root/build/test/tests/tools/wmclose"
