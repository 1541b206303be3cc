// What the sampling benchmarks of bench_sampling share (sampling.cpp runs them by mode): the cases
// they measure, how they print a series, letting the event loop run, and their own connections to
// the X server. Times are microseconds unless a name says otherwise.
#pragma once

#include "Module1.h"
#include "Stats.h"
#include "XcbHandles.h"

#include <QCoreApplication>
#include <QThread>

#include <xcb/xcb.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <vector>

using Clock = std::chrono::steady_clock;

inline double microseconds(Clock::duration d)
{
    return std::chrono::duration<double, std::micro>(d).count();
}

// One line of figures: the median of the values and their spread.
inline void print(const char* name, const std::vector<double>& values, const char* unit)
{
    const Stats s = stats(values);
    std::printf("  %-34s median %9.2f %s   (min %.2f, max %.2f, %zu rounds)\n", name, s.median,
        unit, s.low, s.high, values.size());
}

// A connection of its own to $DISPLAY and its root window; the program fails without a display.
inline Connection connectToDisplay(xcb_window_t& root)
{
    Connection c { xcb_connect(nullptr, nullptr) };
    if (xcb_connection_has_error(c.get())) {
        std::fprintf(stderr, "bench_sampling: no X display\n");
        std::exit(1);
    }
    root = xcb_setup_roots_iterator(xcb_get_setup(c.get())).data->root;
    return c;
}

// Returns once the server has handled every request sent on the connection.
inline void roundTrip(xcb_connection_t* c)
{
    std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
}

// Lets the event loop run until the condition holds or the time is up.
template <typename Condition> bool waitFor(Condition condition, int milliseconds = 5000)
{
    const auto end = Clock::now() + std::chrono::milliseconds(milliseconds);
    while (!condition()) {
        if (Clock::now() > end)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        QThread::usleep(100);
    }
    return true;
}

// The cases measured: the pointer still over one colour, and the colour changing every sample.
struct Cases {
    bool steady = true;
    bool changing = true;
};

// ---- Instructions per sample, under callgrind (instructions.cpp) -------------------------------

// The instructions one pass takes over each case, from callgrind's dumps.
struct PassCounts {
    double baseline = -1;
    double floor = -1;
    double steady = -1;
    double changing = -1;
    // The same without the magnifier.
    double steadyPlain = -1;
    double changingPlain = -1;
};

// The instructions mode: counts the instructions of each case, SAMPLES at a time, with collection
// switched on around each one alone, and dumps them case by case: "baseline" (empty iterations),
// "floor", "steady", "changing", each suffixed with its pass. Runs only under callgrind.
int runInstructions(int samples, int passes, Cases cases);

// Runs this program's instructions mode under callgrind and reads its dumps back, one PassCounts
// a pass; empty when it could not be measured.
std::vector<PassCounts> countInstructions(Cases cases);

// Prints the counts per sample, each against its goal.
void reportInstructions(const std::vector<PassCounts>& counts, Cases cases);

// ---- Wall-clock time against the floor (wallclock.cpp) -----------------------------------------

struct WallClock {
    std::vector<double> steadyDropper, steadyFloor, steadyRatio;
    std::vector<double> changingDropper, changingFloor, changingRatio;
    // The colour changing with the magnifier shown, against the pointer and the block's read.
    std::vector<double> magnifiedDropper, magnifiedFloor, magnifiedRatio;
    bool picked = true;
    long extraSamples = 0;
    // The areas' colours as the screen shows them, and the screen's depth.
    Module1::Colour firstValue = 0;
    Module1::Colour secondValue = 0;
    int depth = 0;
};

// Times dropper samples and floor samples in alternating blocks, ROUNDS times; nothing when the
// scene could not be set up.
std::optional<WallClock> runWallClock(int rounds, Cases cases);

// Prints the times and ratios, and whether every sample picked the right colour.
void reportWallClock(const WallClock& wall, Cases cases);

// ---- The drag flood (flood.cpp) ----------------------------------------------------------------

// The flood mode: MOVES XTest moves a flood, three floods.
int runFlood(int moves);
