// The droppers on a real X server (run it under tests/with-xvfb.sh).
//
//   bench_sampling sampling [ROUNDS [steady|changing]]
//                                      a dropper's sample: instructions per sample counted by
//                                      callgrind, and its wall-clock time against the floor
//                                      (one case alone is handy under a profiler)
//   bench_sampling instructions SAMPLES PASSES [steady|changing]
//                                      the instruction counts alone; runs under callgrind, which
//                                      the sampling mode starts for it
//   bench_sampling flood [MOVES]       a drag flooded with real pointer moves
//
// sampling: the main window with the system screen; dropper A pressed, then mouse moves with the
// left button held sent straight to it, so each one runs the whole sample (pointer position,
// pixel read, swatch, code, the change chain and the mix with its processing of pending events).
// The benchmark moves the real pointer itself, with XTest, so it lets go of the pointer grab the
// press took: the server's motion events for those moves would reach the dropper as well, and
// every sample would pay for a second move event that a real drag does not have. Two cases: the
// pointer still over one colour (nothing on screen changes), and the pointer put over another
// colour before each sample (outside what is counted or timed), so every sample repaints.
//
// The headline is instructions per sample: the sampling mode runs this program again under
// valgrind --tool=callgrind --collect-atstart=no, where collection is switched on around each
// sample alone and the counts are dumped case by case. The figure is the instructions of N
// samples less those of N empty iterations, over N. Only the window thread is counted, which does
// all of a sample's work; the X server and waiting for it cost no instructions here. Unlike
// times, the counts hardly move with the machine's load.
//
// Beside them, the wall-clock time of a sample against the floor, what any picker must pay: one
// QueryPointer and one 1x1 GetImage round trip on a private connection. Both run in alternating
// blocks in the same process, and each round gives a ratio. How fast a core wakes for the X
// server swings these from run to run and machine to machine.
//
// flood: the window shown, the left button pressed on dropper A with XTest, then MOVES XTest
// pointer moves sent from another thread as fast as the server takes them over an area of varied
// colours. Reports how long the window takes to settle on the pixel under the final position,
// how many samples it took, how many samples at most ran inside another one's processing of
// pending events, and the resident memory before and after.
//
// This file reads the mode and prints the sampling mode's report; each benchmark has a file of its
// own (instructions.cpp, wallclock.cpp, flood.cpp), and the scene the first two share is
// SamplingScene.h.
#include "Sampling.h"

#include <QApplication>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

namespace {

int runSampling(int rounds, Cases cases)
{
    // The count first, while no window of this process is on the screen.
    const std::vector<PassCounts> counts = countInstructions(cases);
    const std::optional<WallClock> wall = runWallClock(rounds, cases);
    if (!wall)
        return 1;
    reportInstructions(counts, cases);
    reportWallClock(*wall, cases);
    return wall->picked && wall->extraSamples == 0 && !counts.empty() ? 0 : 1;
}

} // namespace

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    // As the program runs: no blinking text cursor, whose timer would fire inside samples.
    QApplication::setCursorFlashTime(0);
    const std::string mode = argc > 1 ? argv[1] : "sampling";
    const auto cases = [&](int at) {
        const std::string only = argc > at ? argv[at] : "both";
        return Cases { only != "changing", only != "steady" };
    };
    if (mode == "sampling")
        return runSampling(argc > 2 ? std::atoi(argv[2]) : 15, cases(3));
    if (mode == "instructions" && argc > 3)
        return runInstructions(std::atoi(argv[2]), std::atoi(argv[3]), cases(4));
    if (mode == "flood")
        return runFlood(argc > 2 ? std::atoi(argv[2]) : 10000);
    std::fprintf(stderr,
        "usage: bench_sampling sampling [ROUNDS [steady|changing]] | instructions SAMPLES PASSES "
        "[steady|changing] | flood [MOVES]\n");
    return 2;
}
