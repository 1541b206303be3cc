// The wall-clock time of a dropper sample against the floor, in alternating blocks in the same
// process (see the top of sampling.cpp).
#include "Sampling.h"
#include "SamplingScene.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QScreen>

#include <cstdio>
#include <optional>
#include <vector>

// Times dropper samples against floor samples for the given number of rounds, running the steady
// and changing cases only when cases asks for them; if the scene could not be set up, prints its
// error and returns nullopt.
std::optional<WallClock> runWallClock(int rounds, Cases cases)
{
    SamplingScene scene;
    if (!scene.error().empty()) {
        std::fprintf(stderr, "bench_sampling: %s\n", scene.error().c_str());
        return std::nullopt;
    }
    constexpr int kSteadyBlock = 300;
    constexpr int kChangingBlock = 100;
    WallClock w;
    // The colours the scene shows over its first and second areas, kept for the report's check
    // line.
    w.firstValue = scene.shown(true);
    w.secondValue = scene.shown(false);
    w.depth = QGuiApplication::primaryScreen()->depth();
    for (int round = 0; round < rounds; ++round) {
        // Each round starts with the magnifier hidden and the pointer over the first area, even
        // when the steady case is off, so the changing blocks begin from there.
        scene.showMagnifier(false);
        // Still pointer: whole blocks timed at once.
        SamplingScene::pointAt(true);
        if (cases.steady) {
            // Pending events are handled before the counter is read, so whatever they trigger
            // falls before the block and not into extraSamples.
            QCoreApplication::processEvents();
            const long before = scene.samples();
            double dropper = 0;
            double bare = 0;
            for (int half = 0; half < 2; ++half) {
                // The order flips each round: round 0 times the dropper block first, round 1 the
                // floor block first, and so on.
                const bool dropperFirst = (round + half) % 2 == 0;
                const auto start = Clock::now();
                for (int i = 0; i < kSteadyBlock; ++i) {
                    if (dropperFirst)
                        scene.sample();
                    else
                        scene.floorSample();
                }
                // Block time divided by the block size, e.g. 3000 us over 300 samples gives 10 us
                // a sample.
                const double perSample = microseconds(Clock::now() - start) / kSteadyBlock;
                (dropperFirst ? dropper : bare) = perSample;
            }
            w.picked = w.picked && scene.picked(true);
            // The counter is expected to grow by exactly the kSteadyBlock dropper samples; any
            // surplus or shortfall adds up in extraSamples, which the report prints.
            w.extraSamples += scene.samples() - before - kSteadyBlock;
            w.steadyDropper.push_back(dropper);
            w.steadyFloor.push_back(bare);
            // The ratio is taken round by round, not from the medians of the two lists.
            w.steadyRatio.push_back(dropper / bare);
        }
        if (!cases.changing)
            continue;

        // Changing colour: the pointer moves to the other area before each sample, untimed. The
        // block starts where the still pointer stood, over the first area, and ends there. Then
        // the same with the magnifier shown, against a floor that reads its block.
        for (const bool magnified : { false, true }) {
            scene.showMagnifier(magnified);
            // The floor reads a block of this radius only while the magnifier shows, and radius 0
            // otherwise.
            const int radius = magnified ? ui::Magnifier::kRadius : 0;
            const long before = scene.samples();
            double dropperSum = 0;
            double floorSum = 0;
            for (int i = 0; i < kChangingBlock; ++i) {
                // The pointer alternates from the second area at i = 0 to the first at i = 99, so
                // with an even block size the block ends over the first area.
                const bool onFirst = i % 2 == 1;
                for (int which = 0; which < 2; ++which) {
                    // Which sample goes first follows round + i: when it is even the dropper is
                    // timed first, so round 0 with i = 1 puts the floor first.
                    const bool dropperNow = (which == 0) == ((round + i) % 2 == 0);
                    // The pointer is moved before each of the two samples, outside the timed span,
                    // and both read the same area.
                    SamplingScene::pointAt(onFirst);
                    const auto start = Clock::now();
                    if (dropperNow)
                        scene.sample();
                    else
                        scene.floorSample(radius);
                    (dropperNow ? dropperSum : floorSum) += microseconds(Clock::now() - start);
                }
                w.picked = w.picked && scene.picked(onFirst);
            }
            // Both sums cover kChangingBlock samples, so dropperSum / floorSum below equals the
            // ratio of the two averages.
            w.extraSamples += scene.samples() - before - kChangingBlock;
            (magnified ? w.magnifiedDropper : w.changingDropper)
                .push_back(dropperSum / kChangingBlock);
            (magnified ? w.magnifiedFloor : w.changingFloor).push_back(floorSum / kChangingBlock);
            (magnified ? w.magnifiedRatio : w.changingRatio).push_back(dropperSum / floorSum);
        }
    }
    return w;
}

void reportWallClock(const WallClock& wall, Cases cases)
{
    const auto report = [](const char* title, int block, const std::vector<double>& dropper,
                            const std::vector<double>& bare, const std::vector<double>& ratio) {
        std::printf("Sampling, wall clock, %s (%d samples a block, alternating with the floor):\n",
            title, block);
        print("dropper sample", dropper, "us");
        print("floor (QueryPointer + GetImage)", bare, "us");
        print("ratio dropper / floor", ratio, "x");
    };
    // The block sizes passed here repeat kChangingBlock and kSteadyBlock from runWallClock and
    // must be changed with them.
    if (cases.changing) {
        report("colour changing every sample", 100, wall.changingDropper, wall.changingFloor,
            wall.changingRatio);
        // The floor's block side is 2 * kRadius + 1; for example, a radius of 5 would give 11x11.
        std::printf("  (with the magnifier shown, the floor reads its %dx%d block:)\n",
            2 * ui::Magnifier::kRadius + 1, 2 * ui::Magnifier::kRadius + 1);
        report("colour changing, magnifier shown", 100, wall.magnifiedDropper, wall.magnifiedFloor,
            wall.magnifiedRatio);
    }
    if (cases.steady)
        report("pointer still over one colour", 300, wall.steadyDropper, wall.steadyFloor,
            wall.steadyRatio);
    std::printf("  every sample picked the colour the screen shows under the pointer (%s and %s, "
                "read back from a %d-bit screen): %s\n",
        Module1::colourCode(wall.firstValue).c_str(), Module1::colourCode(wall.secondValue).c_str(),
        wall.depth, wall.picked ? "yes" : "NO");
    // Only a nonzero count is printed; it can be negative when fewer samples were counted than the
    // blocks sent.
    if (wall.extraSamples != 0)
        std::printf(
            "  NOT ONE SAMPLE A MOVE: %ld samples besides the moves sent\n", wall.extraSamples);
}
