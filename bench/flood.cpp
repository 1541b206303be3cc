// The drag flood (see the top of sampling.cpp): real pointer moves sent with XTest from another
// thread as fast as the server takes them, over an area of varied colours.
#include "CountingScreen.h"
#include "Module1.h"
#include "QtControls.h"
#include "QtWindow.h"
#include "Sampling.h"
#include "Screen.h"
#include "XInput.h"

#include <QApplication>
#include <QTemporaryDir>
#include <QTest>

#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using Module1::Colour;

namespace {

// One line of /proc/self/status, in kB.
long statusKb(const char* field)
{
    // Reads this process's status file. A field matches only when its name is followed straight by
    // a colon, so a longer name that starts the same way is passed over.
    std::ifstream status("/proc/self/status");
    std::string line;
    const std::size_t length = std::strlen(field);
    while (std::getline(status, line)) {
        // atol skips the spaces after the colon and stops at the unit, so "VmRSS:    12345 kB"
        // gives 12345; -1 when the field is absent or the file cannot be read.
        if (line.compare(0, length, field) == 0 && line.size() > length && line[length] == ':')
            return std::atol(line.c_str() + length + 1);
    }
    return -1;
}

// An override-redirect window whose background is a pixmap of varied colours.
class VariedArea {
public:
    // The area's size in pixels; flood's path keeps 10 pixels inside each edge of it.
    static constexpr int kWidth = 400;
    static constexpr int kHeight = 300;

    // Builds the colours into a pixmap on the server, makes it the window's background and maps
    // the window, then waits until the server has handled all of it before returning.
    VariedArea(int x, int y)
    {
        m_c = connectToDisplay(m_root);
        xcb_connection_t* c = m_c.get();
        const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
        const xcb_pixmap_t pixmap = xcb_generate_id(c);
        xcb_create_pixmap(c, screen->root_depth, pixmap, m_root, kWidth, kHeight);
        const xcb_gcontext_t gc = xcb_generate_id(c);
        xcb_create_gc(c, gc, pixmap, 0, nullptr);
        // The image goes up in strips of 50 rows, 80,000 bytes each, and one buffer is reused for
        // the six strips of the 300 rows.
        constexpr int kRows = 50;
        std::vector<std::uint32_t> pixels(std::size_t(kWidth) * kRows);
        for (int top = 0; top < kHeight; top += kRows) {
            for (int row = 0; row < kRows; ++row) {
                for (int col = 0; col < kWidth; ++col) {
                    const int py = top + row;
                    // Red grows across, green grows down and blue cycles with both: at column 10
                    // of row 20, blue is (70 + 260) & 0xFF = 74, and the last column and row reach
                    // 255 red and green.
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
        // The values follow the mask's bit order: the background pixmap, then override-redirect
        // on, so no window manager frames or moves the area.
        const std::uint32_t values[] = { pixmap, 1 };
        xcb_create_window(c, XCB_COPY_FROM_PARENT, m_window, m_root, std::int16_t(x),
            std::int16_t(y), kWidth, kHeight, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
            XCB_COPY_FROM_PARENT, XCB_CW_BACK_PIXMAP | XCB_CW_OVERRIDE_REDIRECT, values);
        xcb_map_window(c, m_window);
        // The window holds on to its background, so the pixmap can be freed right after; the gc
        // served only the uploads.
        xcb_free_pixmap(c, pixmap);
        xcb_free_gc(c, gc);
        roundTrip(c);
    }
    // Waits for the destroy so the area is gone before the connection closes.
    ~VariedArea()
    {
        xcb_destroy_window(m_c.get(), m_window);
        roundTrip(m_c.get());
    }

private:
    Connection m_c;
    xcb_window_t m_root = 0;
    xcb_window_t m_window = 0;
};

// One flood's figures, times in milliseconds; the times stay -1 when their moment never came.
struct FloodResult {
    double sendMs = 0;
    double settleMs = -1; // from the first move to the right swatch, code and mix
    double afterSentMs = -1; // from the server having taken the last move
    double shownMs = -1; // until the swatch on screen shows the colour too
    long samples = 0;
    int nesting = 0; // samples at most inside another
    std::uintptr_t stackBytes = 0;
    // Resident size in kB before and after the flood, and afterwards the process's peak resident
    // size so far.
    long rssBefore = 0;
    long rssAfter = 0;
    long hwmAfter = 0;
    bool settled = false;
};

// Sends MOVES pointer moves from a second thread while this thread runs the event loop. Then it
// waits until A's swatch, A's code field and C's swatch all match the pixel under the last move,
// and until the screen shows that colour at A's swatch.
FloodResult flood(
    QtWindow& window, CountingScreen& screen, Screen& probe, int moves, int variant, QPoint origin)
{
    FloodResult result;
    result.rssBefore = statusKb("VmRSS");
    // Clears the counting screen's peaks so the nesting and stack depth are this flood's alone;
    // gets are measured as a difference instead.
    screen.mostRunning = 0;
    screen.deepestStack = 0;
    const long samplesBefore = screen.gets;

    // The path: back and forth across the area, ending on a spot of its own.
    auto position = [&](int i) {
        // x bounces between 0 and span: variant 0 with i = 400 gives step 1200 % 760 = 440, past
        // the span, so x = 760 - 440 = 320. y moves down one pixel every seven moves, offset by 37
        // a variant; here it is 57.
        const int span = VariedArea::kWidth - 20;
        const int step = (i * (3 + variant)) % (2 * span);
        const int x = step < span ? step : 2 * span - step;
        const int y = (i / 7 + 37 * variant) % (VariedArea::kHeight - 20);
        return QPoint(origin.x() + 10 + x, origin.y() + 10 + y);
    };
    // The pointer rests at the last move's point, so its colour is what every control must settle
    // on.
    const QPoint last = position(moves - 1);

    std::atomic<bool> done { false };
    Clock::time_point sentAt;
    const auto start = Clock::now();
    // The sender has its own connection, so its moves never wait on the window thread; its round
    // trip marks the moment the server has taken all of them.
    std::thread sender([&] {
        xcb_window_t root = 0;
        Connection c = connectToDisplay(root);
        for (int i = 0; i < moves; ++i) {
            const QPoint p = position(i);
            xcb_test_fake_input(c.get(), XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, root,
                std::int16_t(p.x()), std::int16_t(p.y()), XCB_NONE);
        }
        roundTrip(c.get());
        sentAt = Clock::now();
        done = true;
        // Wakes the window thread if it waits for events.
        QMetaObject::invokeMethod(
            qApp, [] {}, Qt::QueuedConnection);
    });
    // The window thread keeps sampling while the moves arrive. WaitForMoreEvents blocks when the
    // thread is idle, which is why the sender posts an empty call after setting done.
    while (!done)
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    sender.join();
    result.sendMs = std::chrono::duration<double, std::milli>(sentAt - start).count();

    // The expected colour comes from a separate system screen, not the counting one, so this read
    // is not counted as a sample.
    const HDC dc = probe.GetDC();
    const Colour expected = probe.GetPixel(dc, last.x(), last.y());
    const QtSwatch* swatchA = window.toolkit().find<QtSwatch>("Lblckcol0");
    const QtSwatch* swatchC = window.toolkit().find<QtSwatch>("Lblckcol2");
    const QtTextField* fieldA = window.toolkit().find<QtTextField>("TxtBGR_WEB0");
    const Colour other = window.toolkit().find<QtSwatch>("Lblckcol1")->BackColor();
    const QString code = QString::fromStdString(Module1::colourCode(expected));
    // A's swatch is windowless: its centre on the screen is its container's point.
    const QPoint swatch = swatchA->widget().mapToGlobal(swatchA->rect().center());
    // Settled means A's swatch holds the expected colour, A's code field holds its code, and C's
    // swatch holds the mix of that colour with the one Lblckcol1 showed before the wait.
    auto right = [&] {
        return swatchA->BackColor() == expected && fieldA->text() == code
            && swatchC->BackColor() == Module1::ColMix(expected, other);
    };
    // Allows up to a minute to settle; only then does it wait, up to ten seconds, for the screen
    // pixel at the swatch's centre.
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
    // Runs the loop in 200 ms slices until a whole slice passes with no new read of the screen,
    // then checks that the window still holds the settled state.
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

} // namespace

int runFlood(int moves)
{
    QTemporaryDir dir;
    // The window reads the screen through a counting wrapper; a reference is kept here for the
    // counts after ownership moves into the window.
    auto counting = std::make_unique<CountingScreen>(makeSystemScreen());
    CountingScreen& screen = *counting;
    QtWindow window(dir.path().toStdString(), std::move(counting));
    window.widget()->show();
    if (!QTest::qWaitForWindowExposed(window.widget())) {
        std::fprintf(stderr, "bench_sampling: the window did not show\n");
        return 1;
    }
    // The area covers 700..1099 by 450..749 of the root, so the flood's path stays within x
    // 710..1090 and y 460..739.
    const QPoint origin(700, 450);
    VariedArea area(origin.x(), origin.y());
    const auto probe = makeSystemScreen();

    // A real drag: the button goes down on dropper A's arrow.
    QtImage* img = window.toolkit().find<QtImage>("Img0");
    // The press is real: XTest warps the pointer to 22, 22 inside dropper A and presses button 1
    // there.
    const QPoint spot = img->mapToGlobal(QPoint(22, 22));
    fakeMotion(spot.x(), spot.y());
    fakeButton(1, true);
    // Dropper A's picture going empty is the sign that the drag began; waitFor gives it five
    // seconds by default.
    if (!waitFor([img] { return img->Picture().isNull(); })) {
        std::fprintf(stderr, "bench_sampling: the press on dropper A did not start a drag\n");
        return 1;
    }

    std::printf(
        "Drag flood: %d XTest moves a flood, sent from another thread as fast as the server "
        "takes them\n",
        moves);
    bool ok = true;
    // Three floods on different paths within the same drag; the mode fails if any one of them does
    // not settle.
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
    // Releases the button to end the drag, then waits for A's picture to come back.
    fakeButton(1, false);
    waitFor([img] { return !img->Picture().isNull(); });
    return ok ? 0 : 1;
}
