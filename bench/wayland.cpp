// The Wayland figures, measured inside a session of tests/wayland/with-sway.sh (bench/wayland.sh
// runs it):
//
//   bench_wayland pick ROUNDS POINT_FILE PRESS SWATCH POINT POINT
//       A pick through the portal, seen from the session bus and from the screen: each round, a
//       bare PickColor of this tool's own, timed from its call to its Response, and then the
//       program's pick of the same point, started by a click on its dropper at PRESS (wlpointer)
//       and timed from the Response the portal sends it to its swatch at SWATCH showing the
//       colour on screen. The two take turns, the bare one first in even rounds and last in odd
//       ones, and the rounds alternate between the two POINTs (X,Y each, of different colours),
//       so that the swatch changes every time. POINT_FILE is where the slurp stand-in reads the
//       point from.
//   bench_wayland still ROUNDS PRESS STRIP
//       A pick over a still picture of the screen: each round, a bare Screenshot (no dialog) of
//       this tool's own, timed from its call to its Response, and the program's press on its
//       dropper at PRESS (wlpointer), timed from the press handled by the compositor to the first
//       frame that shows the cover, which the magnifier's dark strip at STRIP tells (the dropper
//       lies at the middle of the output, where the magnifier first stands); Escape then puts the
//       cover away. The two take turns, the bare one first in even rounds.
//   bench_wayland startup RUNS QUORVEL WAYLAND_PROBE XDISPLAY
//       Start-up natively on Wayland against start-up on X11 (the X server XDISPLAY, an Xvfb with
//       no window manager), taking turns: from the fork to the window painted, which its first
//       palette swatch shows black. WAYLAND_PROBE (X,Y) is where that swatch shows on the
//       output; on X it is found from the window mapped.
//
// Times come from one clock (CLOCK_MONOTONIC) in this process: a D-Bus message is timed when it
// arrives at a monitor connection of the bus (the portal's Response reaches the monitor and the
// program from the same send), and a screen change when the compositor hands over the copy of the
// first frame that shows it (zwlr_screencopy_frame_v1.copy_with_damage: a copy waits for a frame
// that changes the output, so the time includes the compositor's wait for its next frame). What
// comes in one wake-up of the tool's poll() is timed alike, at the wake-up, so that the order in
// which it is read cannot turn the order of arrival round. A
// figure is a median with its minimum and maximum; ratios are taken round by round.
//
// Exit status: 0 when everything was measured, 1 when something could not be (no portal, a pick
// that never showed, a window that never painted) or the program did not end within 5 s of
// SIGTERM, 2 on a usage error.
#include "BusMonitor.h"
#include "PortalPicker.h"
#include "ScreencopyClient.h"
#include "Stats.h"
#include "XRoot.h"

#include <xcb/xcb.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

extern char** environ;

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

[[noreturn]] void die(const std::string& why)
{
    std::fprintf(stderr, "bench_wayland: %s\n", why.c_str());
    std::exit(1);
}

double ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

struct Point {
    int x = 0;
    int y = 0;
};

std::optional<Point> parsePoint(const char* text)
{
    Point p;
    char end = 0;
    if (std::sscanf(text, "%d,%d%c", &p.x, &p.y, &end) != 2)
        return std::nullopt;
    return p;
}

// ---- figures -----------------------------------------------------------------------------------

void line(const char* what, const std::vector<double>& v, const char* unit)
{
    const Stats s = stats(v);
    std::printf("    %-46s median %8.2f %-2s (min %.2f, max %.2f, %zu runs)\n", what, s.median,
        unit, s.low, s.high, v.size());
}

// Runs a program and does not wait for it; the children are reaped as they end.
pid_t spawn(const std::vector<std::string>& command)
{
    std::vector<char*> argv;
    std::vector<std::string> copy = command;
    for (std::string& a : copy)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0)
        die("cannot run " + command[0]);
    return pid;
}

int waitFor(pid_t pid)
{
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// Moves the pointer through the compositor (wlpointer), once it has handled the move.
void pointTo(Point at)
{
    if (waitFor(spawn({ "wlpointer", "move", std::to_string(at.x), std::to_string(at.y) })) != 0)
        die("wlpointer could not move the pointer");
}

// The bare round and the program's taking turns: the bare one first in even rounds, last in odd
// ones.
void inTurn(int round, const std::function<void()>& bare, const std::function<void()>& program)
{
    if (round % 2 == 0) {
        bare();
        program();
    } else {
        program();
        bare();
    }
}

// ---- pick --------------------------------------------------------------------------------------

int pick(int rounds, const std::string& pointFile, Point press, Point swatch,
    const std::vector<Point>& points)
{
    ScreencopyClient screen;
    BusMonitor monitor;
    PortalPicker picker;
    std::vector<std::uint32_t> colours;
    for (const Point& p : points)
        colours.push_back(screen.read(p.x, p.y));
    if (colours[0] == colours[1])
        die("the two points show the same colour");
    // The first round picks the colour the swatch does not show yet.
    const std::size_t first = screen.read(swatch.x, swatch.y) == colours[0] ? 1 : 0;

    std::vector<BusMonitor::Seen> seen;
    // Handles what comes from the bus and the compositor until done() holds; after 10 s, fails
    // with what happened.
    auto until = [&](const std::function<std::string()>& what, const std::function<bool()>& done) {
        const auto deadline = Clock::now() + std::chrono::seconds(10);
        while (!done()) {
            if (Clock::now() > deadline)
                die(what());
            screen.prepare();
            pollfd fds[] = { { screen.fd(), POLLIN, 0 }, { monitor.fd(), POLLIN, 0 },
                { picker.fd(), POLLIN, 0 } };
            poll(fds, 3, 100);
            // Whatever came in this wake-up is timed alike: when the poll returned.
            const Clock::time_point woke = Clock::now();
            screen.afterPoll(fds[0].revents, woke);
            monitor.pump(seen, woke);
            picker.pump(woke);
        }
    };
    auto monitored = [&](bool call, const std::function<bool(const BusMonitor::Seen&)>& which) {
        for (const BusMonitor::Seen& s : seen)
            if (s.call == call && which(s))
                return &s;
        return static_cast<const BusMonitor::Seen*>(nullptr);
    };

    std::vector<double> bareProbe, bareBus, programBus, answerShown, callShown, ratioAnswer,
        ratioWhole;
    int inverted = 0;
    for (int round = 0; round < rounds; ++round) {
        const Point point = points[(first + round) % 2];
        const std::uint32_t colour = colours[(first + round) % 2];
        {
            std::ofstream out(pointFile);
            out << point.x << ',' << point.y << '\n';
        }
        double bare = 0;
        auto bareRound = [&] {
            seen.clear();
            picker.call(round);
            until([] { return "no Response to the bare pick within 10 s"; },
                [&] { return picker.responded(); });
            if (picker.response() != 0)
                die("the bare pick was answered with " + std::to_string(picker.response()));
            const BusMonitor::Seen* call = nullptr;
            const BusMonitor::Seen* response = nullptr;
            until([] { return "the bus showed no call and Response of the bare pick"; },
                [&] {
                    call
                        = monitored(true, [&](const auto& s) { return s.sender == picker.name(); });
                    response = monitored(
                        false, [&](const auto& s) { return s.destination == picker.name(); });
                    return call != nullptr && response != nullptr;
                });
            bare = ms(response->at - call->at);
            bareProbe.push_back(picker.roundTripMs());
            bareBus.push_back(bare);
        };
        auto programRound = [&] {
            seen.clear();
            pointTo(press);
            screen.capture(swatch.x, swatch.y, true);
            std::optional<Clock::time_point> shown;
            const pid_t click = spawn({ "wlpointer", "click" });
            const BusMonitor::Seen* call = nullptr;
            const BusMonitor::Seen* response = nullptr;
            std::optional<std::uint32_t> last;
            const auto what = [&] {
                char text[200];
                std::snprintf(text, sizeof text,
                    "in 10 s the swatch did not show #%06X: the program's call %s, the "
                    "Response %s, the swatch last #%06X",
                    colour, call ? "seen" : "not seen",
                    response ? std::to_string(response->response).c_str() : "not seen",
                    last.value_or(0xFFFFFFFF));
                return std::string(text);
            };
            until(what, [&] {
                if (auto copy = screen.take()) {
                    last = copy->first;
                    if (copy->first == colour)
                        shown = copy->second;
                    else
                        screen.capture(swatch.x, swatch.y, true);
                }
                call = monitored(true, [&](const auto& s) { return s.sender != picker.name(); });
                // The Response to the program's PickColor: after the call on the bus, as the
                // one to the screenshot it asked for first came before it.
                if (call != nullptr)
                    response = monitored(false,
                        [&](const auto& s) { return s.destination == call->sender && &s > call; });
                return shown && response != nullptr;
            });
            if (waitFor(click) != 0)
                die("wlpointer could not click");
            if (response->response != 0)
                die("the program's pick was answered with " + std::to_string(response->response));
            // The bus writes the Response to the program and to the monitor one after the
            // other; a busy machine may run the program, and the compositor, in between, and the
            // swatch then shows before the monitor has the Response. Such a round counts as it
            // was measured, below zero, and is reported.
            if (*shown < response->at)
                ++inverted;
            programBus.push_back(ms(response->at - call->at));
            answerShown.push_back(ms(*shown - response->at));
            callShown.push_back(ms(*shown - call->at));
        };
        inTurn(round, bareRound, programRound);
        ratioAnswer.push_back(answerShown.back() / bare);
        ratioWhole.push_back(callShown.back() / bare);
        // The program puts its dropper's picture back and settles before the next round.
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
    }

    line("bare PickColor, call to Response (its own)", bareProbe, "ms");
    line("bare PickColor, call to Response (on the bus)", bareBus, "ms");
    line("program's PickColor, call to Response (bus)", programBus, "ms");
    line("program: Response to the swatch shown", answerShown, "ms");
    line("program: call to the swatch shown", callShown, "ms");
    line("ratio: Response to shown / bare round trip", ratioAnswer, "x");
    line("ratio: call to shown / bare round trip", ratioWhole, "x");
    if (inverted > 0)
        std::printf("    in %d of %d rounds the swatch showed before the bus monitor had the "
                    "Response\n",
            inverted, rounds);
    return 0;
}

// ---- still -------------------------------------------------------------------------------------

int still(int rounds, Point press, Point strip)
{
    // The magnifier's strip below its grid.
    constexpr std::uint32_t kStrip = 0x202020;
    ScreencopyClient screen;
    PortalPicker picker;
    if (screen.read(strip.x, strip.y) == kStrip)
        die("the screen shows the magnifier's colour where the cover's magnifier is looked for");
    auto until = [&](const char* what, const std::function<bool()>& done) {
        const auto deadline = Clock::now() + std::chrono::seconds(10);
        while (!done()) {
            if (Clock::now() > deadline)
                die(what);
            screen.prepare();
            pollfd fds[] = { { screen.fd(), POLLIN, 0 }, { picker.fd(), POLLIN, 0 } };
            poll(fds, 2, 100);
            const Clock::time_point woke = Clock::now();
            screen.afterPoll(fds[0].revents, woke);
            picker.pump(woke);
        }
    };

    std::vector<double> bare, shown, ratio;
    for (int round = 0; round < rounds; ++round) {
        double bareMs = 0;
        double shownMs = 0;
        auto bareRound = [&] {
            picker.call(round, PortalPicker::Ask::Screenshot);
            until("no Response to the bare screenshot within 10 s",
                [&] { return picker.responded(); });
            if (picker.response() != 0)
                die("the bare screenshot was answered with " + std::to_string(picker.response()));
            bareMs = picker.roundTripMs();
        };
        auto programRound = [&] {
            pointTo(press);
            screen.capture(strip.x, strip.y, true);
            // The press counts from when the compositor has handled it.
            if (waitFor(spawn({ "wlpointer", "press" })) != 0)
                die("wlpointer could not press");
            const Clock::time_point pressed = Clock::now();
            const pid_t release = spawn({ "wlpointer", "release" });
            std::optional<Clock::time_point> at;
            until("the cover did not show within 10 s", [&] {
                if (auto copy = screen.take()) {
                    if (copy->first == kStrip)
                        at = copy->second;
                    else
                        screen.capture(strip.x, strip.y, true);
                }
                return at.has_value();
            });
            if (waitFor(release) != 0)
                die("wlpointer could not release");
            shownMs = ms(*at - pressed);
            // Escape gives the pick up and the cover goes before the next round.
            if (waitFor(spawn({ "wtype", "-k", "Shift_L", "-s", "50", "-k", "Escape" })) != 0)
                die("wtype could not press Escape");
            const auto gone = Clock::now() + std::chrono::seconds(10);
            while (screen.read(strip.x, strip.y) == kStrip)
                if (Clock::now() > gone)
                    die("the cover stayed after Escape");
        };
        inTurn(round, bareRound, programRound);
        bare.push_back(bareMs);
        shown.push_back(shownMs);
        ratio.push_back(shownMs / bareMs);
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
    }
    line("bare Screenshot, call to Response", bare, "ms");
    line("program: press to the frozen frame on screen", shown, "ms");
    line("ratio: press to frame / bare Screenshot", ratio, "x");
    return 0;
}

// ---- start-up ----------------------------------------------------------------------------------

using XDisplay = XRoot;

XDisplay openX(const char* name)
{
    const XDisplay d = openXRoot(name);
    if (xcb_connection_has_error(d.c))
        die(std::string("no X display ") + name);
    return d;
}

// A fresh copy of the program in a folder of its own, which is also its HOME, started with the
// environment given; returns its pid, the folder and when it was forked.
struct Started {
    pid_t pid = -1;
    fs::path folder;
    Clock::time_point at;
};

Started launch(const std::string& quorvel, const std::vector<std::string>& environment)
{
    Started s;
    char pattern[] = "/tmp/quorvel-bench-wayland.XXXXXX";
    s.folder = mkdtemp(pattern);
    const fs::path copy = s.folder / "quorvel";
    fs::copy_file(quorvel, copy);
    const std::string program = copy.string();
    const std::string home = s.folder.string();
    s.at = Clock::now();
    s.pid = fork();
    if (s.pid == 0) {
        if (chdir(home.c_str()) != 0)
            _exit(127);
        setenv("HOME", home.c_str(), 1);
        for (const std::string& e : environment) {
            const auto equals = e.find('=');
            if (equals == std::string::npos)
                unsetenv(e.c_str());
            else
                setenv(e.substr(0, equals).c_str(), e.substr(equals + 1).c_str(), 1);
        }
        if (const int quiet = open("/dev/null", O_WRONLY); quiet >= 0) {
            dup2(quiet, STDOUT_FILENO);
            dup2(quiet, STDERR_FILENO);
        }
        execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    return s;
}

// Asks the program to end with SIGTERM; one still there after 5 s is killed. Returns whether it
// ended by itself.
bool end(Started& s)
{
    bool ended = true;
    if (s.pid > 0) {
        kill(s.pid, SIGTERM);
        const auto deadline = Clock::now() + std::chrono::seconds(5);
        while (waitpid(s.pid, nullptr, WNOHANG) == 0) {
            if (Clock::now() > deadline) {
                ended = false;
                kill(s.pid, SIGKILL);
                waitpid(s.pid, nullptr, 0);
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }
    std::error_code ignored;
    fs::remove_all(s.folder, ignored);
    return ended;
}

int startup(int runs, const std::string& quorvel, Point probe, const char* xdisplay)
{
    ScreencopyClient screen;
    const XDisplay x = openX(xdisplay);
    const std::uint32_t desktop = screen.read(probe.x, probe.y);
    if (desktop == 0)
        die("the desktop is black where the window's black swatch is looked for");
    // Runs whose program did not end within 5 s of SIGTERM, on Wayland and on X.
    int hungOnWayland = 0;
    int hungOnX = 0;

    // Natively on Wayland: painted once the swatch shows black on the output.
    auto wayland = [&]() -> double {
        // The window of the run before has gone from the screen.
        const auto gone = Clock::now() + std::chrono::seconds(10);
        while (screen.read(probe.x, probe.y) != desktop)
            if (Clock::now() > gone)
                die("the window of the run before stays on screen");
        screen.capture(probe.x, probe.y, true);
        Started s = launch(quorvel, { "QT_QPA_PLATFORM=wayland", "DISPLAY" });
        const auto deadline = s.at + std::chrono::seconds(20);
        std::optional<Clock::time_point> painted;
        while (!painted && Clock::now() < deadline) {
            screen.prepare();
            pollfd fd { screen.fd(), POLLIN, 0 };
            poll(&fd, 1, 100);
            screen.afterPoll(fd.revents, Clock::now());
            if (auto copy = screen.take()) {
                if (copy->first == 0)
                    painted = copy->second;
                else
                    screen.capture(probe.x, probe.y, true);
            }
        }
        const double t = painted ? ms(*painted - s.at) : -1;
        hungOnWayland += end(s) ? 0 : 1;
        if (!painted)
            die("the window on Wayland was not painted within 20 s");
        return t;
    };

    // On X: painted once the swatch, found from the window mapped, shows black.
    auto xorg = [&]() -> double {
        std::free(xcb_get_input_focus_reply(x.c, xcb_get_input_focus(x.c), nullptr));
        while (xcb_generic_event_t* event = xcb_poll_for_event(x.c))
            std::free(event);
        Started s = launch(quorvel,
            { "QT_QPA_PLATFORM=xcb", std::string("DISPLAY=") + xdisplay, "WAYLAND_DISPLAY" });
        const auto deadline = s.at + std::chrono::seconds(20);
        xcb_window_t window = 0;
        pollfd fd { xcb_get_file_descriptor(x.c), POLLIN, 0 };
        while (window == 0 && Clock::now() < deadline) {
            while (xcb_generic_event_t* event = xcb_poll_for_event(x.c)) {
                if ((event->response_type & 0x7F) == XCB_MAP_NOTIFY && window == 0) {
                    const auto* map = reinterpret_cast<xcb_map_notify_event_t*>(event);
                    if (!map->override_redirect)
                        window = map->window;
                }
                std::free(event);
            }
            if (window == 0)
                poll(&fd, 1, 100);
        }
        std::optional<Clock::time_point> painted;
        if (window != 0) {
            auto* where = xcb_translate_coordinates_reply(
                x.c, xcb_translate_coordinates(x.c, window, x.root, 12, 12), nullptr);
            const int px = where ? where->dst_x : 0;
            const int py = where ? where->dst_y : 0;
            std::free(where);
            while (!painted && Clock::now() < deadline) {
                if (rootPixel(x, px, py) == 0)
                    painted = Clock::now();
                else
                    std::this_thread::sleep_for(std::chrono::microseconds(250));
            }
        }
        const double t = painted ? ms(*painted - s.at) : -1;
        hungOnX += end(s) ? 0 : 1;
        if (!painted)
            die("the window on X was not painted within 20 s");
        return t;
    };

    std::vector<double> onWayland, onX, ratio;
    for (int run = 0; run < runs; ++run) {
        double w = 0;
        double o = 0;
        if (run % 2 == 0) {
            w = wayland();
            o = xorg();
        } else {
            o = xorg();
            w = wayland();
        }
        onWayland.push_back(w);
        onX.push_back(o);
        ratio.push_back(w / o);
    }
    line("start-up to painted, Wayland (native)", onWayland, "ms");
    line("start-up to painted, X11 (Xvfb)", onX, "ms");
    line("ratio: Wayland / X11", ratio, "x");
    if (hungOnWayland + hungOnX > 0) {
        std::printf("    the program did not end within 5 s of SIGTERM and was killed: %d of %d "
                    "runs on Wayland, %d of %d on X\n",
            hungOnWayland, runs, hungOnX, runs);
        return 1;
    }
    return 0;
}

int usage()
{
    std::fprintf(stderr,
        "usage: bench_wayland pick ROUNDS POINT_FILE PRESS SWATCH POINT POINT\n"
        "       bench_wayland still ROUNDS PRESS STRIP\n"
        "       bench_wayland startup RUNS QUORVEL WAYLAND_PROBE XDISPLAY\n");
    return 2;
}

} // namespace

int main(int argc, char* argv[])
{
    signal(SIGPIPE, SIG_IGN);
    if (argc < 2)
        return usage();
    const std::string_view mode = argv[1];
    if (mode == "pick" && argc == 8) {
        const int rounds = std::atoi(argv[2]);
        const auto press = parsePoint(argv[4]);
        const auto swatch = parsePoint(argv[5]);
        const auto one = parsePoint(argv[6]);
        const auto two = parsePoint(argv[7]);
        if (rounds <= 0 || !press || !swatch || !one || !two)
            return usage();
        return pick(rounds, argv[3], *press, *swatch, { *one, *two });
    }
    if (mode == "still" && argc == 5) {
        const int rounds = std::atoi(argv[2]);
        const auto press = parsePoint(argv[3]);
        const auto strip = parsePoint(argv[4]);
        if (rounds <= 0 || !press || !strip)
            return usage();
        return still(rounds, *press, *strip);
    }
    if (mode == "startup" && argc == 6) {
        const int runs = std::atoi(argv[2]);
        const auto probe = parsePoint(argv[4]);
        if (runs <= 0 || !probe)
            return usage();
        return startup(runs, argv[3], *probe, argv[5]);
    }
    return usage();
}
