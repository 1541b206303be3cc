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
#include "ColourValue.h"
#include "CountingScreen.h"
#include "Module1.h"
#include "QtControls.h"
#include "QtWindow.h"
#include "Screen.h"
#include "Stats.h"
#include "XInput.h"

#include <QApplication>
#include <QDir>
#include <QMouseEvent>
#include <QProcess>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <valgrind/callgrind.h>
#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

using Clock = std::chrono::steady_clock;
using Module1::Colour;

namespace {

double microseconds(Clock::duration d)
{
    return std::chrono::duration<double, std::micro>(d).count();
}

void print(const char* name, const std::vector<double>& values, const char* unit)
{
    const Stats s = stats(values);
    std::printf("  %-34s median %9.2f %s   (min %.2f, max %.2f, %zu rounds)\n", name, s.median,
        unit, s.low, s.high, values.size());
}

// One line of /proc/self/status, in kB.
long statusKb(const char* field)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    const std::size_t length = std::strlen(field);
    while (std::getline(status, line)) {
        if (line.compare(0, length, field) == 0 && line.size() > length && line[length] == ':')
            return std::atol(line.c_str() + length + 1);
    }
    return -1;
}

struct Disconnect {
    void operator()(xcb_connection_t* c) const { xcb_disconnect(c); }
};
using Connection = std::unique_ptr<xcb_connection_t, Disconnect>;

Connection connect(xcb_window_t& root)
{
    Connection c { xcb_connect(nullptr, nullptr) };
    if (xcb_connection_has_error(c.get())) {
        std::fprintf(stderr, "bench_sampling: no X display\n");
        std::exit(1);
    }
    root = xcb_setup_roots_iterator(xcb_get_setup(c.get())).data->root;
    return c;
}

void sync(xcb_connection_t* c)
{
    std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
}

// The floor: the two round trips a sample cannot do without, on a connection of its own.
class Floor {
public:
    Floor() { m_c = connect(m_root); }

    // One sample's round trips: the pointer, and the pixels within radius of it (the one pixel,
    // or the magnifier's block).
    std::uint32_t sample(int radius = 0)
    {
        xcb_connection_t* c = m_c.get();
        auto* pointer = xcb_query_pointer_reply(c, xcb_query_pointer(c, m_root), nullptr);
        std::uint32_t pixel = 0;
        if (pointer) {
            const auto side = static_cast<std::uint16_t>(2 * radius + 1);
            auto* image = xcb_get_image_reply(c,
                xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, m_root,
                    static_cast<std::int16_t>(pointer->root_x - radius),
                    static_cast<std::int16_t>(pointer->root_y - radius), side, side, ~0u),
                nullptr);
            if (image && xcb_get_image_data_length(image) >= 4)
                std::memcpy(&pixel, xcb_get_image_data(image), 4);
            std::free(image);
        }
        std::free(pointer);
        return pixel;
    }

private:
    Connection m_c;
    xcb_window_t m_root = 0;
};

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

// The colour a probe of the screen reads at a point, decoded as the droppers decode it; on a
// screen of fewer than 24 bits that may differ by one step from the colour an area asked for.
Colour shownAt(QPoint point)
{
    const auto probe = makeSystemScreen();
    const ScreenDC dc(*probe);
    return probe->GetPixel(dc.get(), point.x(), point.y());
}

// Whether two colours differ by at most one in every channel.
bool nearly(Colour a, Colour b)
{
    for (const int shift : { 0, 8, 16 }) {
        if (std::abs((a >> shift & 0xFF) - (b >> shift & 0xFF)) > 1)
            return false;
    }
    return true;
}

// What both sampling measurements share: the window on the system screen with dropper A pressed,
// two areas of known colours away from it, and the floor's own connection.
class SamplingScene {
public:
    SamplingScene()
        : m_window(m_dir.path().toStdString(), countingScreen())
        , m_first(QRect(700, 600, 50, 50), QColor(10, 128, 64))
        , m_second(QRect(760, 600, 50, 50), QColor(200, 30, 90))
    {
        m_window.widget()->show();
        if (!QTest::qWaitForWindowExposed(m_window.widget())) {
            m_error = "the window did not show";
            return;
        }
        if (!m_first.isShown() || !m_second.isShown()) {
            m_error = "the colour areas did not show";
            return;
        }
        // The colours the screen really shows there, read back from it.
        m_firstValue = shownAt(kFirstSpot);
        m_secondValue = shownAt(kSecondSpot);
        if (!nearly(m_firstValue, valueFromQColor(m_first.shownColour()))
            || !nearly(m_secondValue, valueFromQColor(m_second.shownColour()))) {
            m_error = "the screen does not show the areas' colours";
            return;
        }
        pointAt(true);
        QtImage* img = qtOf(m_window.logic().Img[0]);
        sendMouse(img, QEvent::MouseButtonPress, Qt::LeftButton, Qt::LeftButton);
        // The benchmark sends the moves itself (see the top of this file).
        img->releaseMouse();

        // Warm both paths up, over both colours.
        for (int i = 0; i < 200; ++i) {
            pointAt(i % 4 < 2);
            sample();
            m_floor.sample();
        }
        pointAt(true);
        sample();
        if (!picked(true))
            m_error = "dropper A did not pick the area's colour";
    }

    ~SamplingScene()
    {
        sendMouse(qtOf(m_window.logic().Img[0]), QEvent::MouseButtonRelease, Qt::LeftButton,
            Qt::NoButton);
    }

    // Empty when the scene is ready, or what went wrong.
    const std::string& error() const { return m_error; }

    // One sample as the event loop runs it: the move, then whatever it left pending (its
    // repaint).
    void sample()
    {
        sendMouse(qtOf(m_window.logic().Img[0]), QEvent::MouseMove, Qt::NoButton, Qt::LeftButton);
        QCoreApplication::processEvents();
    }
    std::uint32_t floorSample(int radius = 0) { return m_floor.sample(radius); }

    // Puts the real pointer over the first or the second area.
    static void pointAt(bool first)
    {
        const QPoint spot = first ? kFirstSpot : kSecondSpot;
        fakeMotion(spot.x(), spot.y());
    }

    // Whether A's swatch holds the colour the screen shows in the first or the second area.
    bool picked(bool first) const
    {
        return m_window.logic().Lblckcol[0]->BackColor() == (first ? m_firstValue : m_secondValue);
    }

    // The colour the screen shows in the first or the second area.
    Colour shown(bool first) const { return first ? m_firstValue : m_secondValue; }

    long samples() const { return m_screen->gets; }

    void showMagnifier(bool shown) { m_window.logic().setMagnifierShown(shown); }

private:
    static constexpr QPoint kFirstSpot { 725, 625 };
    static constexpr QPoint kSecondSpot { 785, 625 };

    static void sendMouse(
        QWidget* target, QEvent::Type type, Qt::MouseButton button, Qt::MouseButtons held)
    {
        const QPointF local(22, 22);
        QMouseEvent event(type, local, target->mapToGlobal(local), button, held, Qt::NoModifier);
        QCoreApplication::sendEvent(target, &event);
    }

    std::unique_ptr<Screen> countingScreen()
    {
        auto screen = std::make_unique<CountingScreen>(makeSystemScreen());
        m_screen = screen.get();
        return screen;
    }

    QTemporaryDir m_dir;
    CountingScreen* m_screen = nullptr;
    QtWindow m_window;
    SolidWindow m_first;
    SolidWindow m_second;
    Floor m_floor;
    Colour m_firstValue = 0;
    Colour m_secondValue = 0;
    std::string m_error;
};

// The cases measured: the pointer still over one colour, and the colour changing every sample.
struct Cases {
    bool steady = true;
    bool changing = true;
};

// ---- Instructions per sample, under callgrind -------------------------------------------------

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

// Counts the instructions of each case, SAMPLES at a time, with collection switched on around
// each one alone, and dumps them case by case: "baseline" (empty iterations), "floor",
// "steady", "changing", each suffixed with its pass. Runs only under callgrind.
int runInstructions(int samples, int passes, Cases cases)
{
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
        const bool magnified = step % 2 == 0;
        scene.showMagnifier(magnified);
        // In appends: g++ 12 takes " " + std::to_string() for an overlapping copy.
        std::string suffix(magnified ? "" : "-plain");
        suffix += ' ';
        suffix += std::to_string(pass);
        count("baseline" + suffix, nothing, [] {});
        SamplingScene::pointAt(true);
        count("floor" + suffix, nothing, [&] { scene.floorSample(); });
        if (cases.steady) {
            const long before = scene.samples();
            count("steady" + suffix, nothing, [&] { scene.sample(); });
            picked = picked && scene.picked(true);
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
                    onFirst = i % 2 == 1;
                    SamplingScene::pointAt(onFirst);
                },
                [&] { scene.sample(); });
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

// The case name and instruction total of one callgrind dump; an empty name when it is not one.
std::pair<std::string, double> readDump(const QString& path)
{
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
    return { total < 0 ? std::string() : name, total };
}

// Runs this program's instructions mode under callgrind and reads its dumps back, one
// PassCounts a pass; empty when it could not be measured.
std::vector<PassCounts> countInstructions(int samples, int passes, Cases cases)
{
    QTemporaryDir dir;
    QStringList arguments { QStringLiteral("--tool=callgrind"),
        QStringLiteral("--collect-atstart=no"),
        QStringLiteral("--callgrind-out-file=") + dir.filePath(QStringLiteral("callgrind.out")),
        QCoreApplication::applicationFilePath(), QStringLiteral("instructions"),
        QString::number(samples), QString::number(passes) };
    if (!cases.steady || !cases.changing)
        arguments << QString::fromLatin1(cases.steady ? "steady" : "changing");
    QProcess valgrind;
    valgrind.setProcessChannelMode(QProcess::MergedChannels);
    valgrind.start(QStringLiteral("valgrind"), arguments);
    if (!valgrind.waitForStarted()) {
        std::fprintf(stderr, "bench_sampling: valgrind did not start (is it installed?)\n");
        return {};
    }
    valgrind.waitForFinished(-1);
    const QByteArray output = valgrind.readAll();
    if (valgrind.exitStatus() != QProcess::NormalExit || valgrind.exitCode() != 0) {
        std::fprintf(
            stderr, "bench_sampling: the count under callgrind failed:\n%s\n", output.constData());
        return {};
    }
    std::vector<PassCounts> counts(static_cast<std::size_t>(passes));
    const QStringList dumps
        = QDir(dir.path()).entryList({ QStringLiteral("callgrind.out.*") }, QDir::Files);
    for (const QString& file : dumps) {
        const auto [name, total] = readDump(dir.filePath(file));
        const std::size_t space = name.rfind(' ');
        if (space == std::string::npos)
            continue;
        const int pass = std::atoi(name.c_str() + space + 1);
        if (pass < 1 || pass > passes)
            continue;
        PassCounts& c = counts[std::size_t(pass - 1)];
        const std::string kind = name.substr(0, space);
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
    for (const PassCounts& c : counts) {
        if (c.baseline < 0 || c.floor < 0 || (cases.steady && (c.steady < 0 || c.steadyPlain < 0))
            || (cases.changing && (c.changing < 0 || c.changingPlain < 0))) {
            std::fprintf(stderr, "bench_sampling: callgrind left fewer dumps than cases\n");
            return {};
        }
    }
    return counts;
}

// ---- Wall-clock time against the floor ---------------------------------------------------------

struct WallClock {
    std::vector<double> steadyDropper, steadyFloor, steadyRatio;
    std::vector<double> changingDropper, changingFloor, changingRatio;
    // The colour changing with the magnifier shown, against the pointer and the block's read.
    std::vector<double> magnifiedDropper, magnifiedFloor, magnifiedRatio;
    bool picked = true;
    long extraSamples = 0;
    // The areas' colours as the screen shows them, and the screen's depth.
    Colour firstValue = 0;
    Colour secondValue = 0;
    int depth = 0;
};

// Times dropper samples and floor samples in alternating blocks, ROUNDS times.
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
    w.firstValue = scene.shown(true);
    w.secondValue = scene.shown(false);
    w.depth = QGuiApplication::primaryScreen()->depth();
    for (int round = 0; round < rounds; ++round) {
        scene.showMagnifier(false);
        // Still pointer: whole blocks timed at once.
        SamplingScene::pointAt(true);
        if (cases.steady) {
            QCoreApplication::processEvents();
            const long before = scene.samples();
            double dropper = 0;
            double bare = 0;
            for (int half = 0; half < 2; ++half) {
                const bool dropperFirst = (round + half) % 2 == 0;
                const auto start = Clock::now();
                for (int i = 0; i < kSteadyBlock; ++i) {
                    if (dropperFirst)
                        scene.sample();
                    else
                        scene.floorSample();
                }
                const double perSample = microseconds(Clock::now() - start) / kSteadyBlock;
                (dropperFirst ? dropper : bare) = perSample;
            }
            w.picked = w.picked && scene.picked(true);
            w.extraSamples += scene.samples() - before - kSteadyBlock;
            w.steadyDropper.push_back(dropper);
            w.steadyFloor.push_back(bare);
            w.steadyRatio.push_back(dropper / bare);
        }
        if (!cases.changing)
            continue;

        // Changing colour: the pointer moves to the other area before each sample, untimed. The
        // block starts where the still pointer stood, over the first area, and ends there. Then
        // the same with the magnifier shown, against a floor that reads its block.
        for (const bool magnified : { false, true }) {
            scene.showMagnifier(magnified);
            const int radius = magnified ? ui::Magnifier::kRadius : 0;
            const long before = scene.samples();
            double dropperSum = 0;
            double floorSum = 0;
            for (int i = 0; i < kChangingBlock; ++i) {
                const bool onFirst = i % 2 == 1;
                for (int which = 0; which < 2; ++which) {
                    const bool dropperNow = (which == 0) == ((round + i) % 2 == 0);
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
            w.extraSamples += scene.samples() - before - kChangingBlock;
            (magnified ? w.magnifiedDropper : w.changingDropper)
                .push_back(dropperSum / kChangingBlock);
            (magnified ? w.magnifiedFloor : w.changingFloor).push_back(floorSum / kChangingBlock);
            (magnified ? w.magnifiedRatio : w.changingRatio).push_back(dropperSum / floorSum);
        }
    }
    return w;
}

// A whole number with commas between thousands.
std::string withThousands(double value)
{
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

int runSampling(int rounds, Cases cases)
{
    // The count first, while no window of this process is on the screen.
    constexpr int kCounted = 200;
    constexpr int kPasses = 2;
    const std::vector<PassCounts> counts = countInstructions(kCounted, kPasses, cases);
    const std::optional<WallClock> wall = runWallClock(rounds, cases);
    if (!wall)
        return 1;

    std::printf("Sampling, instructions per sample on the window thread (callgrind; %d samples "
                "less %d empty iterations, over %d; %d passes):\n",
        kCounted, kCounted, kCounted, kPasses);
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

    const auto report = [](const char* title, int block, const std::vector<double>& dropper,
                            const std::vector<double>& bare, const std::vector<double>& ratio) {
        std::printf("Sampling, wall clock, %s (%d samples a block, alternating with the floor):\n",
            title, block);
        print("dropper sample", dropper, "us");
        print("floor (QueryPointer + GetImage)", bare, "us");
        print("ratio dropper / floor", ratio, "x");
    };
    if (cases.changing) {
        report("colour changing every sample", 100, wall->changingDropper, wall->changingFloor,
            wall->changingRatio);
        std::printf("  (with the magnifier shown, the floor reads its %dx%d block:)\n",
            2 * ui::Magnifier::kRadius + 1, 2 * ui::Magnifier::kRadius + 1);
        report("colour changing, magnifier shown", 100, wall->magnifiedDropper,
            wall->magnifiedFloor, wall->magnifiedRatio);
    }
    if (cases.steady)
        report("pointer still over one colour", 300, wall->steadyDropper, wall->steadyFloor,
            wall->steadyRatio);
    std::printf("  every sample picked the colour the screen shows under the pointer (%s and %s, "
                "read back from a %d-bit screen): %s\n",
        Module1::colourCode(wall->firstValue).c_str(),
        Module1::colourCode(wall->secondValue).c_str(), wall->depth, wall->picked ? "yes" : "NO");
    if (wall->extraSamples != 0)
        std::printf(
            "  NOT ONE SAMPLE A MOVE: %ld samples besides the moves sent\n", wall->extraSamples);
    return wall->picked && wall->extraSamples == 0 && !counts.empty() ? 0 : 1;
}

// An override-redirect window whose background is a pixmap of varied colours.
class VariedArea {
public:
    static constexpr int kWidth = 400;
    static constexpr int kHeight = 300;

    VariedArea(int x, int y)
    {
        m_c = connect(m_root);
        xcb_connection_t* c = m_c.get();
        const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
        const xcb_pixmap_t pixmap = xcb_generate_id(c);
        xcb_create_pixmap(c, screen->root_depth, pixmap, m_root, kWidth, kHeight);
        const xcb_gcontext_t gc = xcb_generate_id(c);
        xcb_create_gc(c, gc, pixmap, 0, nullptr);
        constexpr int kRows = 50;
        std::vector<std::uint32_t> pixels(std::size_t(kWidth) * kRows);
        for (int top = 0; top < kHeight; top += kRows) {
            for (int row = 0; row < kRows; ++row) {
                for (int col = 0; col < kWidth; ++col) {
                    const int py = top + row;
                    const std::uint32_t r = std::uint32_t(col * 255 / (kWidth - 1));
                    const std::uint32_t g = std::uint32_t(py * 255 / (kHeight - 1));
                    const std::uint32_t b = std::uint32_t((col * 7 + py * 13) & 0xFF);
                    pixels[std::size_t(row * kWidth + col)] = r << 16 | g << 8 | b;
                }
            }
            xcb_put_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, pixmap, gc, kWidth, kRows, 0,
                std::int16_t(top), 0, screen->root_depth, std::uint32_t(pixels.size() * 4),
                reinterpret_cast<const std::uint8_t*>(pixels.data()));
        }
        m_window = xcb_generate_id(c);
        const std::uint32_t values[] = { pixmap, 1 };
        xcb_create_window(c, XCB_COPY_FROM_PARENT, m_window, m_root, std::int16_t(x),
            std::int16_t(y), kWidth, kHeight, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
            XCB_COPY_FROM_PARENT, XCB_CW_BACK_PIXMAP | XCB_CW_OVERRIDE_REDIRECT, values);
        xcb_map_window(c, m_window);
        xcb_free_pixmap(c, pixmap);
        xcb_free_gc(c, gc);
        sync(c);
    }
    ~VariedArea()
    {
        xcb_destroy_window(m_c.get(), m_window);
        sync(m_c.get());
    }

private:
    Connection m_c;
    xcb_window_t m_root = 0;
    xcb_window_t m_window = 0;
};

struct FloodResult {
    double sendMs = 0;
    double settleMs = -1; // from the first move to the right swatch, code and mix
    double afterSentMs = -1; // from the server having taken the last move
    double shownMs = -1; // until the swatch on screen shows the colour too
    long samples = 0;
    int nesting = 0; // samples at most inside another
    std::uintptr_t stackBytes = 0;
    long rssBefore = 0;
    long rssAfter = 0;
    long hwmAfter = 0;
    bool settled = false;
};

FloodResult flood(
    QtWindow& window, CountingScreen& screen, Screen& probe, int moves, int variant, QPoint origin)
{
    FloodResult result;
    result.rssBefore = statusKb("VmRSS");
    screen.mostRunning = 0;
    screen.deepestStack = 0;
    const long samplesBefore = screen.gets;

    // The path: back and forth across the area, ending on a spot of its own.
    auto position = [&](int i) {
        const int span = VariedArea::kWidth - 20;
        const int step = (i * (3 + variant)) % (2 * span);
        const int x = step < span ? step : 2 * span - step;
        const int y = (i / 7 + 37 * variant) % (VariedArea::kHeight - 20);
        return QPoint(origin.x() + 10 + x, origin.y() + 10 + y);
    };
    const QPoint last = position(moves - 1);

    std::atomic<bool> done { false };
    Clock::time_point sentAt;
    const auto start = Clock::now();
    std::thread sender([&] {
        xcb_window_t root = 0;
        Connection c = connect(root);
        for (int i = 0; i < moves; ++i) {
            const QPoint p = position(i);
            xcb_test_fake_input(c.get(), XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, root,
                std::int16_t(p.x()), std::int16_t(p.y()), XCB_NONE);
        }
        sync(c.get());
        sentAt = Clock::now();
        done = true;
        // Wakes the window thread if it waits for events.
        QMetaObject::invokeMethod(
            qApp, [] {}, Qt::QueuedConnection);
    });
    while (!done)
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    sender.join();
    result.sendMs = std::chrono::duration<double, std::milli>(sentAt - start).count();

    const HDC dc = probe.GetDC();
    const Colour expected = probe.GetPixel(dc, last.x(), last.y());
    const Frmmain& logic = window.logic();
    const Colour other = logic.Lblckcol[1]->BackColor();
    const QString code = QString::fromStdString(Module1::colourCode(expected));
    // A's swatch is windowless: its centre on the screen is its container's point.
    const QtItem* swatchA = itemOf(logic.Lblckcol[0]);
    const QPoint swatch = swatchA->widget().mapToGlobal(swatchA->rect().center());
    auto right = [&] {
        return logic.Lblckcol[0]->BackColor() == expected
            && qtOf(logic.TxtBGR_WEB[0])->text() == code
            && logic.Lblckcol[2]->BackColor() == Module1::ColMix(expected, other);
    };
    result.settled = waitFor(right, 60000);
    if (result.settled) {
        const auto at = Clock::now();
        result.settleMs = std::chrono::duration<double, std::milli>(at - start).count();
        result.afterSentMs = std::chrono::duration<double, std::milli>(at - sentAt).count();
        if (waitFor([&] { return probe.GetPixel(dc, swatch.x(), swatch.y()) == expected; }, 10000))
            result.shownMs
                = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    }
    // Whatever is still queued runs now; it must leave the window where it is.
    long seen = -1;
    while (seen != screen.gets) {
        seen = screen.gets;
        waitFor([] { return false; }, 200);
    }
    result.settled = result.settled && right();
    probe.ReleaseDC(dc);
    result.samples = screen.gets - samplesBefore;
    result.nesting = screen.deepestNesting();
    result.stackBytes = screen.deepestStack;
    result.rssAfter = statusKb("VmRSS");
    result.hwmAfter = statusKb("VmHWM");
    return result;
}

int runFlood(int moves)
{
    QTemporaryDir dir;
    auto counting = std::make_unique<CountingScreen>(makeSystemScreen());
    CountingScreen& screen = *counting;
    QtWindow window(dir.path().toStdString(), std::move(counting));
    window.widget()->show();
    if (!QTest::qWaitForWindowExposed(window.widget())) {
        std::fprintf(stderr, "bench_sampling: the window did not show\n");
        return 1;
    }
    const QPoint origin(700, 450);
    VariedArea area(origin.x(), origin.y());
    const auto probe = makeSystemScreen();

    // A real drag: the button goes down on dropper A's arrow.
    QtImage* img = qtOf(window.logic().Img[0]);
    const QPoint spot = img->mapToGlobal(QPoint(22, 22));
    fakeMotion(spot.x(), spot.y());
    fakeButton(1, true);
    if (!waitFor([img] { return img->Picture().isNull(); })) {
        std::fprintf(stderr, "bench_sampling: the press on dropper A did not start a drag\n");
        return 1;
    }

    std::printf(
        "Drag flood: %d XTest moves a flood, sent from another thread as fast as the server "
        "takes them\n",
        moves);
    bool ok = true;
    for (int variant = 0; variant < 3; ++variant) {
        const FloodResult r = flood(window, screen, *probe, moves, variant, origin);
        std::printf("  flood %d: sent in %.0f ms; settled %s: %.0f ms from the first move, %.0f ms "
                    "after the server took the last; swatch on screen %.0f ms; %ld samples; "
                    "deepest nesting %d (samples inside another's, %zu bytes of stack); RSS %ld -> "
                    "%ld kB (%+ld kB), peak "
                    "%ld kB\n",
            variant + 1, r.sendMs, r.settled ? "yes" : "NO", r.settleMs, r.afterSentMs, r.shownMs,
            r.samples, r.nesting, std::size_t(r.stackBytes), r.rssBefore, r.rssAfter,
            r.rssAfter - r.rssBefore, r.hwmAfter);
        ok = ok && r.settled;
    }
    fakeButton(1, false);
    waitFor([img] { return !img->Picture().isNull(); });
    return ok ? 0 : 1;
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
