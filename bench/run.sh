#!/usr/bin/env bash
# The benchmark command: builds in Release into build/bench and prints every figure and ratio.
# Each X benchmark runs on a private Xvfb of its own (tests/with-xvfb.sh), with no window manager;
# the sampling benchmark also runs itself under valgrind's callgrind to count instructions; the
# Wayland ones run in a private sway session (tests/wayland/with-sway.sh, bench/wayland.sh).
#
#   bench/run.sh [core|sampling|flood|startup|idle|paste|wayland]...   (all of them when none is named)
#
# Environment: BENCH_RUNS start-up runs per program (default 9), BENCH_ROUNDS sampling rounds
# (default 15), BENCH_MOVES moves per drag flood (default 10000), BENCH_IDLE_SECONDS (default 10).
# Nothing here asserts a time; a benchmark exits non-zero only when it could not measure or a
# result was wrong (a wrong colour picked, a window that never painted).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build/bench"
xvfb="$root/tests/with-xvfb.sh"
runs=${BENCH_RUNS:-9}
rounds=${BENCH_ROUNDS:-15}
moves=${BENCH_MOVES:-10000}
idle_seconds=${BENCH_IDLE_SECONDS:-10}

"$root/scripts/deps.sh"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUORVEL_BENCH=ON \
    -DQUORVEL_TESTS=OFF >/dev/null
# Two jobs at most: the machine is often shared.
cmake --build "$build" -j 2 --target quorvel bench_core bench_sampling bench_launch \
    bench_bare_window bench_qt_window bench_wayland wlpointer bench_paste >/dev/null

parts=("$@")
((${#parts[@]} > 0)) || parts=(core sampling flood startup idle paste wayland)
status=0

echo "quorvel benchmarks, $(date '+%Y-%m-%d %H:%M'), $(nproc) cores, $(uname -sr)"
echo "Every figure is a median over repeated runs with its spread; ratios are taken per run."

# The programs the start-up figures compare. Quorvel's window is painted once the first palette
# swatch (client 8,8 to 17,17) shows black; the bare window paints its background #123456; the
# Qt baseline's first swatch is black like quorvel's; a peer is painted once the centre of its
# window no longer shows the root's colour.
self_program="self|quorvel|12,12=000000|copy|$build/quorvel"
baselines=("baseline|bare xcb window|12,12=123456|path|$build/bench/bench_bare_window"
    "baseline|Qt window, the same 88 widgets|12,12=000000|path|$build/bench/bench_qt_window")

run_part() {
    case $1 in
    core)
        echo
        echo "== Core: nanoseconds per call (Google Benchmark, 9 repetitions) =="
        "$build/bench/bench_core" --benchmark_repetitions=9 --benchmark_report_aggregates_only=true \
            --benchmark_min_time=0.2 2>&1 | grep -E '^(Benchmark|-|ColFromText|colourCode|ColMix|contrast|copyText)' | grep -v _mean
        ;;
    paste)
        echo
        echo "== Paste: long texts into a code field (goal: linear in the length; 1 MiB answers) =="
        "$build/bench/bench_paste"
        ;;
    sampling)
        echo
        echo "== Sampling: instructions per dropper sample under callgrind (goals: changing <= 250,000,"
        echo "   steady <= 60,000), and its wall-clock time against the X server's floor =="
        "$xvfb" "$build/bench/bench_sampling" sampling "$rounds"
        ;;
    flood)
        echo
        echo "== Drag flood (target: settles on the final pixel, memory does not grow) =="
        "$xvfb" "$build/bench/bench_sampling" flood "$moves"
        ;;
    startup)
        echo
        echo "== Start-up to a painted window and peak memory, $runs runs each, taking turns =="
        local peers=() name
        for name in gpick gcolor3 kcolorchooser; do
            if command -v "$name" >/dev/null; then
                peers+=("peer|$name|changed|path|$(command -v "$name")")
            else
                echo "  $name is not installed: not measured (this benchmark installs no peer)"
            fi
        done
        echo "  targets: start-up <= 0.5 x the fastest peer's; peak RSS <= 0.75 x the leanest peer's"
        echo "  and <= 1.03 x the Qt window with the same widgets"
        "$xvfb" "$build/bench/bench_launch" startup "$runs" "$self_program" "${peers[@]}" \
            "${baselines[@]}"
        if ((${#peers[@]} == 0)); then
            echo "  No peer installed, so no peer ratio: install gpick, gcolor3 or kcolorchooser by"
            echo "  hand (apt-get install gcolor3) to compare with them."
        fi
        ;;
    idle)
        echo
        echo "== Idle: wake-ups while the painted window sits untouched, over $idle_seconds s (target: 0) =="
        "$xvfb" "$build/bench/bench_launch" idle "$idle_seconds" "$self_program" "${baselines[1]}"
        ;;
    wayland)
        echo
        echo "== Wayland: a press to the frozen frame against the bare screenshot; a pick through the"
        echo "   desktop's picker against its own round trip; start-up natively on Wayland against"
        echo "   X11 ($rounds presses, $rounds picks and $runs start-ups each)"
        WAYLAND_TEST_WLPOINTER="$build/bench/wayland-tools/wlpointer" \
            "$root/tests/wayland/with-sway.sh" "$root/bench/wayland.sh" "$build/quorvel" \
            "$build/bench/bench_wayland" "$rounds" "$runs" still
        WAYLAND_TEST_SCREENSHOT=refuse WAYLAND_TEST_WLPOINTER="$build/bench/wayland-tools/wlpointer" \
            "$root/tests/wayland/with-sway.sh" "$root/bench/wayland.sh" "$build/quorvel" \
            "$build/bench/bench_wayland" "$rounds" "$runs" picker
        ;;
    *)
        echo "unknown benchmark: $1 (core, sampling, flood, startup, idle, wayland)" >&2
        return 2
        ;;
    esac
}

for part in "${parts[@]}"; do
    run_part "$part" || status=$?
done
exit "$status"
