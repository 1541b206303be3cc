// Starts programs on the X server in $DISPLAY (no window manager) and measures them from outside.
//
//   bench_launch startup RUNS PROGRAM...
//                     time from exec to the first top-level window mapped and to it painted, and
//                     peak resident memory; the programs take turns, RUNS times each, and ratios
//                     to the first are per turn
//   bench_launch idle SECONDS PROGRAM...
//                     context switches of every thread over SECONDS while the painted window sits
//                     untouched, unfocused and then focused
//
// PROGRAM is ROLE|LABEL|PROBE|PLACE|COMMAND [ARGUMENT...] with fields split at '|' and the command
// at spaces. ROLE is self (the first PROGRAM), peer or baseline. PROBE tells when the window is
// painted: X,Y=RRGGBB is a pixel of the window's client area that painting makes that colour, and
// "changed" means the window's centre differs from the root window's colour. PLACE is "copy" to
// run a copy of the program from a fresh folder (a program that keeps files beside itself starts
// as on a first run), or "path" to run it where it is. Either way the program runs in a fresh
// folder that is also its HOME, and is asked to end with SIGTERM.
#include "Stats.h"
#include "XRoot.h"

#include <xcb/xcb.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

struct Program {
    std::string role;
    std::string label;
    bool probeChanged = false;
    int probeX = 0;
    int probeY = 0;
    std::uint32_t probeColour = 0;
    bool copy = false;
    std::vector<std::string> command;
};

std::vector<std::string> split(const std::string& text, char separator)
{
    std::vector<std::string> parts;
    std::string part;
    std::istringstream in(text);
    while (std::getline(in, part, separator)) {
        if (!part.empty() || separator == '|')
            parts.push_back(part);
    }
    return parts;
}

std::optional<Program> parse(const std::string& text)
{
    const auto fields = split(text, '|');
    if (fields.size() != 5)
        return std::nullopt;
    Program p;
    p.role = fields[0];
    p.label = fields[1];
    if (fields[2] == "changed") {
        p.probeChanged = true;
    } else if (std::sscanf(fields[2].c_str(), "%d,%d=%x", &p.probeX, &p.probeY, &p.probeColour)
        != 3) {
        return std::nullopt;
    }
    p.copy = fields[3] == "copy";
    p.command = split(fields[4], ' ');
    if (p.command.empty())
        return std::nullopt;
    return p;
}

double ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

using Display = XRoot;

Display openDisplay()
{
    const Display d = openXRoot(nullptr);
    if (xcb_connection_has_error(d.c)) {
        std::fprintf(stderr, "bench_launch: no X display\n");
        std::exit(1);
    }
    if (d.depth != 24) {
        std::fprintf(stderr, "bench_launch: needs a 24-bit screen\n");
        std::exit(1);
    }
    return d;
}

void drainEvents(const Display& d)
{
    std::free(xcb_get_input_focus_reply(d.c, xcb_get_input_focus(d.c), nullptr));
    while (xcb_generic_event_t* event = xcb_poll_for_event(d.c))
        std::free(event);
}

struct Running {
    pid_t pid = -1;
    fs::path folder;
    Clock::time_point start;
    double mapMs = -1;
    double paintMs = -1;
    xcb_window_t window = 0;
};

// Execs the program in a fresh folder and waits for its window to be mapped and painted.
Running start(const Display& d, const Program& p)
{
    Running r;
    char pattern[] = "/tmp/quorvel-bench.XXXXXX";
    r.folder = mkdtemp(pattern);
    std::string executable = p.command[0];
    if (p.copy) {
        const fs::path copy = r.folder / fs::path(executable).filename();
        fs::copy_file(executable, copy);
        executable = copy.string();
    }
    std::vector<char*> argv;
    argv.push_back(executable.data());
    std::vector<std::string> rest(p.command.begin() + 1, p.command.end());
    for (std::string& a : rest)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    const std::string home = r.folder.string();
    drainEvents(d);

    r.start = Clock::now();
    r.pid = fork();
    if (r.pid == 0) {
        if (chdir(home.c_str()) != 0)
            _exit(127);
        setenv("HOME", home.c_str(), 1);
        // Programs' own chatter would bury the figures.
        if (const int quiet = open("/dev/null", O_WRONLY); quiet >= 0) {
            dup2(quiet, STDOUT_FILENO);
            dup2(quiet, STDERR_FILENO);
        }
        execvp(argv[0], argv.data());
        _exit(127);
    }
    const auto deadline = r.start + std::chrono::seconds(20);
    xcb_window_t window = 0;
    pollfd fd { xcb_get_file_descriptor(d.c), POLLIN, 0 };
    while (window == 0 && Clock::now() < deadline) {
        while (xcb_generic_event_t* event = xcb_poll_for_event(d.c)) {
            if ((event->response_type & 0x7F) == XCB_MAP_NOTIFY && window == 0) {
                const auto* map = reinterpret_cast<xcb_map_notify_event_t*>(event);
                if (!map->override_redirect) {
                    window = map->window;
                    r.mapMs = ms(Clock::now() - r.start);
                }
            }
            std::free(event);
        }
        if (window == 0) {
            if (waitpid(r.pid, nullptr, WNOHANG) == r.pid) {
                r.pid = -1;
                return r;
            }
            poll(&fd, 1, 100);
        }
    }
    if (window == 0)
        return r;
    r.window = window;

    int x = 0;
    int y = 0;
    if (p.probeChanged) {
        auto* geometry = xcb_get_geometry_reply(d.c, xcb_get_geometry(d.c, window), nullptr);
        if (geometry) {
            x = geometry->x + geometry->width / 2;
            y = geometry->y + geometry->height / 2;
        }
        std::free(geometry);
    } else {
        auto* where = xcb_translate_coordinates_reply(d.c,
            xcb_translate_coordinates(
                d.c, window, d.root, std::int16_t(p.probeX), std::int16_t(p.probeY)),
            nullptr);
        if (where) {
            x = where->dst_x;
            y = where->dst_y;
        }
        std::free(where);
    }
    while (Clock::now() < deadline) {
        const std::uint32_t pixel = rootPixel(d, x, y);
        const bool painted
            = p.probeChanged ? pixel != kRootColour && pixel != 0xFFFFFFFF : pixel == p.probeColour;
        if (painted) {
            r.paintMs = ms(Clock::now() - r.start);
            break;
        }
        std::this_thread::sleep_for(std::chrono::microseconds(250));
    }
    return r;
}

// Asks the program to end and returns its peak resident memory in kB.
long stop(Running& r)
{
    long peak = -1;
    if (r.pid > 0) {
        kill(r.pid, SIGTERM);
        rusage usage {};
        int status = 0;
        const auto deadline = Clock::now() + std::chrono::seconds(3);
        pid_t done = 0;
        while ((done = wait4(r.pid, &status, WNOHANG, &usage)) == 0 && Clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        if (done == 0) {
            kill(r.pid, SIGKILL);
            done = wait4(r.pid, &status, 0, &usage);
        }
        if (done == r.pid)
            peak = usage.ru_maxrss;
    }
    std::error_code ignored;
    fs::remove_all(r.folder, ignored);
    return peak;
}

void line(const char* what, const std::vector<double>& v, const char* unit)
{
    const Stats s = stats(v);
    std::printf("    %-22s median %8.1f %-4s (min %.1f, max %.1f, %zu runs)\n", what, s.median,
        unit, s.low, s.high, v.size());
}

int startup(const Display& d, int runs, const std::vector<Program>& programs)
{
    struct Figures {
        std::vector<double> map, paint, peakMiB;
    };
    std::vector<Figures> figures(programs.size());
    // Per turn: ratios of the first program to each other one.
    std::vector<std::vector<double>> paintRatio(programs.size()), memoryRatio(programs.size());
    int failures = 0;
    for (int run = 0; run < runs; ++run) {
        std::vector<double> paint(programs.size(), -1), peak(programs.size(), -1);
        for (std::size_t i = 0; i < programs.size(); ++i) {
            Running r = start(d, programs[i]);
            if (r.paintMs < 0) {
                std::fprintf(stderr, "  %s: run %d: no painted window (mapped: %s)\n",
                    programs[i].label.c_str(), run + 1, r.mapMs < 0 ? "no" : "yes");
                ++failures;
                stop(r);
                continue;
            }
            // Let it finish whatever follows the first paint before its memory is taken.
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            const long kb = stop(r);
            figures[i].map.push_back(r.mapMs);
            figures[i].paint.push_back(r.paintMs);
            figures[i].peakMiB.push_back(kb / 1024.0);
            paint[i] = r.paintMs;
            peak[i] = kb / 1024.0;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        for (std::size_t i = 1; i < programs.size(); ++i) {
            if (paint[0] > 0 && paint[i] > 0)
                paintRatio[i].push_back(paint[0] / paint[i]);
            if (peak[0] > 0 && peak[i] > 0)
                memoryRatio[i].push_back(peak[0] / peak[i]);
        }
    }
    for (std::size_t i = 0; i < programs.size(); ++i) {
        std::printf("  %s (%s):\n", programs[i].label.c_str(), programs[i].role.c_str());
        line("exec to window mapped", figures[i].map, "ms");
        line("exec to painted", figures[i].paint, "ms");
        line("peak RSS", figures[i].peakMiB, "MiB");
    }
    for (std::size_t i = 1; i < programs.size(); ++i) {
        const Stats p = stats(paintRatio[i]);
        const Stats m = stats(memoryRatio[i]);
        std::printf("  %s / %s: start-up x%.2f (min %.2f, max %.2f), peak RSS x%.2f (min %.2f, "
                    "max %.2f)\n",
            programs[0].label.c_str(), programs[i].label.c_str(), p.median, p.low, p.high, m.median,
            m.low, m.high);
    }
    return failures == 0 ? 0 : 1;
}

struct ThreadCount {
    std::string name;
    long switches = 0;
};

std::map<int, ThreadCount> threadSwitches(pid_t pid)
{
    std::map<int, ThreadCount> counts;
    std::error_code error;
    for (const auto& task :
        fs::directory_iterator(fs::path("/proc") / std::to_string(pid) / "task", error)) {
        ThreadCount count;
        std::ifstream comm(task.path() / "comm");
        std::getline(comm, count.name);
        std::ifstream status(task.path() / "status");
        std::string line;
        while (std::getline(status, line)) {
            if (line.rfind("voluntary_ctxt_switches:", 0) == 0
                || line.rfind("nonvoluntary_ctxt_switches:", 0) == 0)
                count.switches += std::atol(line.c_str() + line.find(':') + 1);
        }
        counts[std::atoi(task.path().filename().c_str())] = count;
    }
    return counts;
}

int idle(const Display& d, int seconds, const std::vector<Program>& programs)
{
    int failures = 0;
    for (const Program& p : programs) {
        // Without a window manager nothing gives the window the keyboard focus; the second pass
        // gives it, as a user's click would, so a focused field's blinking cursor shows up too.
        for (const bool focused : { false, true }) {
            Running r = start(d, p);
            if (r.paintMs < 0) {
                std::fprintf(stderr, "  %s: no painted window\n", p.label.c_str());
                ++failures;
                stop(r);
                continue;
            }
            if (focused) {
                xcb_set_input_focus(d.c, XCB_INPUT_FOCUS_POINTER_ROOT, r.window, XCB_CURRENT_TIME);
                xcb_flush(d.c);
            }
            std::this_thread::sleep_for(std::chrono::seconds(1));
            const auto before = threadSwitches(r.pid);
            std::this_thread::sleep_for(std::chrono::seconds(seconds));
            const auto after = threadSwitches(r.pid);
            long total = 0;
            std::string detail;
            for (const auto& [tid, count] : after) {
                const auto was = before.find(tid);
                const long delta
                    = count.switches - (was == before.end() ? 0 : was->second.switches);
                total += delta;
                detail += "      thread " + std::to_string(tid) + " (" + count.name
                    + "): " + std::to_string(delta) + "\n";
            }
            std::printf("  %s (%s), %s: %ld context switches in %d s = %.1f wake-ups/s, %zu "
                        "threads\n%s",
                p.label.c_str(), p.role.c_str(),
                focused ? "focused (a field's cursor may blink)" : "never focused", total, seconds,
                double(total) / seconds, after.size(), detail.c_str());
            stop(r);
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    }
    return failures == 0 ? 0 : 1;
}

} // namespace

int main(int argc, char* argv[])
{
    if (argc < 4) {
        std::fprintf(
            stderr, "usage: bench_launch startup RUNS PROGRAM... | idle SECONDS PROGRAM...\n");
        return 2;
    }
    const std::string mode = argv[1];
    const int count = std::atoi(argv[2]);
    std::vector<Program> programs;
    for (int i = 3; i < argc; ++i) {
        auto p = parse(argv[i]);
        if (!p) {
            std::fprintf(stderr, "bench_launch: bad program: %s\n", argv[i]);
            return 2;
        }
        programs.push_back(std::move(*p));
    }
    signal(SIGPIPE, SIG_IGN);
    const Display d = openDisplay();
    const int status = mode == "idle" ? idle(d, count, programs) : startup(d, count, programs);
    xcb_disconnect(d.c);
    return status;
}
