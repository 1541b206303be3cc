// Instructions per dropper sample, counted by valgrind's callgrind (the sampling mode's headline;
// see the top of sampling.cpp): the sampling mode runs this program again in its instructions
// mode under callgrind and reads the counts back from its dumps.
#include "Sampling.h"
#include "SamplingScene.h"

#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QTemporaryDir>

#include <valgrind/callgrind.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

namespace {

// Samples counted a pass, and passes: the count of the sampling mode.
constexpr int kCounted = 200;
// Each case is counted over kCounted samples a pass; both numbers are passed to the instructions
// mode, and the report divides by kCounted again.
constexpr int kPasses = 2;

// The case name and instruction total of one callgrind dump; an empty name when it is not one.
std::pair<std::string, double> readDump(const QString& path)
{
    // Scans a dump: the trigger line carries the name given to the dump request, and a totals line
    // carries the instruction count. A summary line is used only while no count has been read, and
    // a later totals line overrides it.
    std::ifstream in(path.toStdString());
    std::string line;
    std::string name;
    double total = -1;
    const std::string trigger = "desc: Trigger: Client Request: ";
    while (std::getline(in, line)) {
        if (line.rfind(trigger, 0) == 0)
            name = line.substr(trigger.size());
        else if (line.rfind("totals:", 0) == 0 || (total < 0 && line.rfind("summary:", 0) == 0))
            total = std::atof(line.c_str() + line.find(':') + 1);
    }
    // A dump with no count gets an empty name, which the caller skips because it has no space.
    return { total < 0 ? std::string() : name, total };
}

// A whole number with commas between thousands.
std::string withThousands(double value)
{
    // Rounds the value, then puts a comma before each digit that has a multiple of three digits
    // after it: 1234567 becomes 1,234,567, and -1234 becomes -1,234.
    const long long whole = std::llround(value);
    const std::string digits = std::to_string(whole < 0 ? -whole : whole);
    std::string text = whole < 0 ? "-" : "";
    for (std::size_t i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0)
            text += ',';
        text += digits[i];
    }
    return text;
}

} // namespace

int runInstructions(int samples, int passes, Cases cases)
{
    // Exit code 2 marks a run outside valgrind; 1 marks a scene that failed or a wrong result.
    if (!RUNNING_ON_VALGRIND) {
        std::fprintf(stderr,
            "bench_sampling: the instructions mode runs under callgrind; the sampling mode "
            "starts it so\n");
        return 2;
    }
    SamplingScene scene;
    if (!scene.error().empty()) {
        std::fprintf(stderr, "bench_sampling: %s\n", scene.error().c_str());
        return 1;
    }
    bool picked = true;
    long extraSamples = 0;
    // Runs SAMPLES iterations of body with collection on around it alone, then dumps them.
    const auto count = [&](const std::string& name, auto before, auto body) {
        // Stats are zeroed for each case and collection is on only around the body, so the pointer
        // moves and checks in before are not counted; each case ends in its own dump named after
        // it.
        CALLGRIND_ZERO_STATS;
        for (int i = 0; i < samples; ++i) {
            before(i);
            CALLGRIND_TOGGLE_COLLECT;
            body();
            CALLGRIND_TOGGLE_COLLECT;
        }
        CALLGRIND_DUMP_STATS_AT(name.c_str());
    };
    const auto nothing = [](int) {};
    for (int step = 0; step < 2 * passes; ++step) {
        // Each pass once with the magnifier and once without it.
        const int pass = step / 2 + 1;
        // Even steps show the magnifier and odd steps hide it, giving dump names such as "steady
        // 1" and "steady-plain 1".
        const bool magnified = step % 2 == 0;
        scene.showMagnifier(magnified);
        // In appends: g++ 12 takes " " + std::to_string() for an overlapping copy.
        std::string suffix(magnified ? "" : "-plain");
        suffix += ' ';
        suffix += std::to_string(pass);
        // The empty body measures what the loop and the toggles cost by themselves, which the
        // report takes off every other case.
        count("baseline" + suffix, nothing, [] {});
        // The floor and the steady case read with the pointer resting over the first area.
        SamplingScene::pointAt(true);
        count("floor" + suffix, nothing, [&] { scene.floorSample(); });
        if (cases.steady) {
            const long before = scene.samples();
            count("steady" + suffix, nothing, [&] { scene.sample(); });
            picked = picked && scene.picked(true);
            // Each sent move should cause exactly one read of the counting screen; any extra
            // reads, such as repeated samples, add up here.
            extraSamples += scene.samples() - before - samples;
        }
        if (cases.changing) {
            const long before = scene.samples();
            bool onFirst = true;
            count(
                "changing" + suffix,
                [&](int i) {
                    // The previous sample's colour checked, and the pointer moved on.
                    if (i > 0)
                        picked = picked && scene.picked(onFirst);
                    // Alternates the areas: iteration 0 goes to the second, 1 to the first and 2
                    // to the second again, so every sample meets a new colour.
                    onFirst = i % 2 == 1;
                    SamplingScene::pointAt(onFirst);
                },
                [&] { scene.sample(); });
            // The last sample's colour, which no later iteration checks.
            picked = picked && scene.picked(onFirst);
            extraSamples += scene.samples() - before - samples;
        }
    }
    if (!picked)
        std::fprintf(stderr, "bench_sampling: a sample under callgrind picked a wrong colour\n");
    if (extraSamples != 0)
        std::fprintf(stderr, "bench_sampling: %ld samples besides the ones sent\n", extraSamples);
    return picked && extraSamples == 0 ? 0 : 1;
}

std::vector<PassCounts> countInstructions(Cases cases)
{
    const int samples = kCounted;
    const int passes = kPasses;
    QTemporaryDir dir;
    // Collection starts off, so only the toggled bodies count. The child writes its numbered dumps
    // into the temporary directory and is run as "instructions SAMPLES PASSES", with a case name
    // added when only one case is wanted.
    QStringList arguments { QStringLiteral("--tool=callgrind"),
        QStringLiteral("--collect-atstart=no"),
        QStringLiteral("--callgrind-out-file=") + dir.filePath(QStringLiteral("callgrind.out")),
        QCoreApplication::applicationFilePath(), QStringLiteral("instructions"),
        QString::number(samples), QString::number(passes) };
    if (!cases.steady || !cases.changing)
        arguments << QString::fromLatin1(cases.steady ? "steady" : "changing");
    QProcess valgrind;
    // Merged channels keep valgrind's messages and the child's together, so the failure report
    // shows both.
    valgrind.setProcessChannelMode(QProcess::MergedChannels);
    valgrind.start(QStringLiteral("valgrind"), arguments);
    if (!valgrind.waitForStarted()) {
        std::fprintf(stderr, "bench_sampling: valgrind did not start (is it installed?)\n");
        return {};
    }
    // No timeout: a run under callgrind can be far slower than a native one.
    valgrind.waitForFinished(-1);
    const QByteArray output = valgrind.readAll();
    if (valgrind.exitStatus() != QProcess::NormalExit || valgrind.exitCode() != 0) {
        std::fprintf(
            stderr, "bench_sampling: the count under callgrind failed:\n%s\n", output.constData());
        return {};
    }
    // One PassCounts for each pass, every field -1 until its dump is read.
    std::vector<PassCounts> counts(static_cast<std::size_t>(passes));
    const QStringList dumps
        = QDir(dir.path()).entryList({ QStringLiteral("callgrind.out.*") }, QDir::Files);
    for (const QString& file : dumps) {
        const auto [name, total] = readDump(dir.filePath(file));
        // A dump's name holds the case and then the pass after its last space: "steady-plain 2"
        // gives the kind "steady-plain" and pass 2. Names of other shapes and passes out of range
        // are skipped.
        const std::size_t space = name.rfind(' ');
        if (space == std::string::npos)
            continue;
        const int pass = std::atoi(name.c_str() + space + 1);
        if (pass < 1 || pass > passes)
            continue;
        PassCounts& c = counts[std::size_t(pass - 1)];
        const std::string kind = name.substr(0, space);
        // The -plain baseline and floor go into the same slots as the magnified ones, so each pass
        // keeps one baseline and one floor, from whichever dump is read later.
        double* slot = kind == "baseline" ? &c.baseline
            : kind == "floor"             ? &c.floor
            : kind == "steady"            ? &c.steady
            : kind == "changing"          ? &c.changing
            : kind == "steady-plain"      ? &c.steadyPlain
            : kind == "changing-plain"    ? &c.changingPlain
            : kind == "baseline-plain"    ? &c.baseline
            : kind == "floor-plain"       ? &c.floor
                                          : nullptr;
        if (slot)
            *slot = total;
    }
    // A pass missing any case that was asked for makes the whole count unusable.
    for (const PassCounts& c : counts) {
        if (c.baseline < 0 || c.floor < 0 || (cases.steady && (c.steady < 0 || c.steadyPlain < 0))
            || (cases.changing && (c.changing < 0 || c.changingPlain < 0))) {
            std::fprintf(stderr, "bench_sampling: callgrind left fewer dumps than cases\n");
            return {};
        }
    }
    return counts;
}

void reportInstructions(const std::vector<PassCounts>& counts, Cases cases)
{
    std::printf("Sampling, instructions per sample on the window thread (callgrind; %d samples "
                "less %d empty iterations, over %d; %d passes):\n",
        kCounted, kCounted, kCounted, kPasses);
    // Counts per sample, less the empty iterations: a case total of 52,000,000 over a baseline of
    // 2,000,000 gives 50,000,000 / 200 = 250,000, which just meets the changing case's goal.
    const auto perSample
        = [](double total, double baseline) { return (total - baseline) / kCounted; };
    // The higher pass is the figure; the passes show how well the count repeats.
    const auto countLine = [&](const char* name, double PassCounts::*field, double goal) {
        std::string passes;
        double low = 0;
        double high = 0;
        for (std::size_t i = 0; i < counts.size(); ++i) {
            const double value = perSample(counts[i].*field, counts[i].baseline);
            low = i == 0 ? value : std::min(low, value);
            high = i == 0 ? value : std::max(high, value);
            passes += (i == 0 ? "" : ", ") + withThousands(value);
        }
        // A goal of 0 prints no verdict. The spread is the highest pass minus the lowest, as a
        // percentage of the lowest.
        std::string verdict;
        if (goal > 0)
            verdict = "  goal <= " + withThousands(goal) + (high <= goal ? ": met" : ": MISSED");
        std::printf("  %-34s %9s instructions%s   (passes %s; %.2f%% apart)\n", name,
            withThousands(high).c_str(), verdict.c_str(), passes.c_str(),
            100.0 * (high - low) / low);
    };
    if (counts.empty()) {
        std::printf("  NOT MEASURED: the count under callgrind failed (see above)\n");
    } else {
        if (cases.changing) {
            countLine("colour changing every sample", &PassCounts::changingPlain, 250000);
            countLine("  the same, magnifier shown", &PassCounts::changing, 0);
        }
        if (cases.steady) {
            countLine("pointer still over one colour", &PassCounts::steadyPlain, 60000);
            countLine("  the same, magnifier shown", &PassCounts::steady, 0);
        }
        countLine("floor (QueryPointer + GetImage)", &PassCounts::floor, 0);
        // What the magnifier adds: its block read and its own repaint, at most half again.
        const auto magnifierLine
            = [&](const char* name, double PassCounts::*with, double PassCounts::*without) {
                  // Takes the worst ratio over the passes of the magnified per-sample count to the
                  // plain one; it must be at most 1.5.
                  double worst = 0;
                  for (const PassCounts& c : counts)
                      worst = std::max(worst,
                          perSample(c.*with, c.baseline) / perSample(c.*without, c.baseline));
                  std::printf("  magnifier shown / not, %-17s %8.2fx  goal <= 1.50x: %s\n", name,
                      worst, worst <= 1.5 ? "met" : "MISSED");
              };
        if (cases.changing)
            magnifierLine("colour changing", &PassCounts::changing, &PassCounts::changingPlain);
        if (cases.steady)
            magnifierLine("pointer still", &PassCounts::steady, &PassCounts::steadyPlain);
    }
}
