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
#include "Stats.h"
#include "XRoot.h"
#include "wlr-screencopy-unstable-v1-client-protocol.h"

#include <dbus/dbus.h>
#include <wayland-client.h>
#include <xcb/xcb.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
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

// ---- the screen, through the compositor --------------------------------------------------------

// One pixel of the output, copied by the compositor: read once, or watched for changes.
class Screen {
public:
    Screen()
    {
        m_display = wl_display_connect(nullptr);
        if (m_display == nullptr)
            die("no Wayland display");
        wl_registry* registry = wl_display_get_registry(m_display);
        wl_registry_add_listener(registry, &kRegistryListener, this);
        wl_display_roundtrip(m_display);
        if (m_shm == nullptr || m_output == nullptr || m_manager == nullptr)
            die("the compositor offers no wl_shm, wl_output or zwlr_screencopy_manager_v1");
        if (m_managerVersion < 2)
            die("the compositor's screen copy cannot wait for changes (version 1)");
    }

    int fd() const { return wl_display_get_fd(m_display); }

    // Starts a copy of the pixel at p; with waitForChange, at the first frame that changes the
    // output since the last copy, otherwise at the next frame.
    void capture(Point p, bool waitForChange)
    {
        if (m_frame != nullptr)
            zwlr_screencopy_frame_v1_destroy(m_frame);
        m_state = State::Asked;
        m_waitForChange = waitForChange;
        m_frame = zwlr_screencopy_manager_v1_capture_output_region(
            m_manager, 0, m_output, p.x, p.y, 1, 1);
        zwlr_screencopy_frame_v1_add_listener(m_frame, &kFrameListener, this);
        wl_display_flush(m_display);
    }

    // The pixel as 0xRRGGBB once the copy is there, and when it came.
    std::optional<std::pair<std::uint32_t, Clock::time_point>> take()
    {
        if (m_state == State::Failed)
            die("the compositor could not copy the screen");
        if (m_state != State::Ready)
            return std::nullopt;
        m_state = State::Idle;
        std::uint32_t pixel = 0;
        std::memcpy(&pixel, m_pixels, sizeof pixel);
        return std::make_pair(pixel & 0xFFFFFF, m_readyAt);
    }

    // Reads the pixel at p now (at the next frame).
    std::uint32_t read(Point p)
    {
        capture(p, false);
        while (m_state == State::Asked)
            if (wl_display_dispatch(m_display) < 0)
                wentAway();
        return take()->first;
    }

    // Before a poll(): events already read are handled and requests sent.
    void prepare()
    {
        while (wl_display_prepare_read(m_display) != 0)
            wl_display_dispatch_pending(m_display);
        wl_display_flush(m_display);
    }

    // After a poll(): reads and handles what came; a copy that came is timed at `woke`, when the
    // poll returned.
    void afterPoll(short revents, Clock::time_point woke)
    {
        m_now = woke;
        if ((revents & POLLIN) != 0)
            wl_display_read_events(m_display);
        else
            wl_display_cancel_read(m_display);
        if (wl_display_dispatch_pending(m_display) < 0)
            wentAway();
    }

private:
    enum class State { Idle, Asked, Ready, Failed };

    [[noreturn]] void wentAway()
    {
        const wl_interface* interface = nullptr;
        std::uint32_t id = 0;
        const std::uint32_t code = wl_display_get_protocol_error(m_display, &interface, &id);
        die("the compositor went away: error " + std::to_string(wl_display_get_error(m_display))
            + (interface ? ", protocol error " + std::to_string(code) + " on " + interface->name
                        + "@" + std::to_string(id)
                         : std::string()));
    }

    static void global(void* data, wl_registry* registry, std::uint32_t name, const char* interface,
        std::uint32_t version)
    {
        auto* self = static_cast<Screen*>(data);
        const std::string_view which(interface);
        if (which == wl_shm_interface.name) {
            self->m_shm
                = static_cast<wl_shm*>(wl_registry_bind(registry, name, &wl_shm_interface, 1));
        } else if (which == wl_output_interface.name && self->m_output == nullptr) {
            self->m_output = static_cast<wl_output*>(
                wl_registry_bind(registry, name, &wl_output_interface, 1));
        } else if (which == zwlr_screencopy_manager_v1_interface.name) {
            self->m_managerVersion = std::min<std::uint32_t>(version, 2);
            self->m_manager = static_cast<zwlr_screencopy_manager_v1*>(wl_registry_bind(
                registry, name, &zwlr_screencopy_manager_v1_interface, self->m_managerVersion));
        }
    }
    static void globalRemove(void*, wl_registry*, std::uint32_t) { }

    static void buffer(void* data, zwlr_screencopy_frame_v1* frame, std::uint32_t format,
        std::uint32_t width, std::uint32_t height, std::uint32_t stride)
    {
        auto* self = static_cast<Screen*>(data);
        if ((format != WL_SHM_FORMAT_XRGB8888 && format != WL_SHM_FORMAT_ARGB8888) || width != 1
            || height != 1)
            die("the compositor copies into a buffer other than one 32-bit pixel");
        self->ensureBuffer(format, stride);
        if (self->m_waitForChange)
            zwlr_screencopy_frame_v1_copy_with_damage(frame, self->m_buffer);
        else
            zwlr_screencopy_frame_v1_copy(frame, self->m_buffer);
    }
    static void flags(void*, zwlr_screencopy_frame_v1*, std::uint32_t) { }
    static void ready(
        void* data, zwlr_screencopy_frame_v1*, std::uint32_t, std::uint32_t, std::uint32_t)
    {
        auto* self = static_cast<Screen*>(data);
        self->m_readyAt = self->m_now;
        self->m_state = State::Ready;
    }
    static void failed(void* data, zwlr_screencopy_frame_v1*)
    {
        static_cast<Screen*>(data)->m_state = State::Failed;
    }
    static void damage(void*, zwlr_screencopy_frame_v1*, std::uint32_t, std::uint32_t,
        std::uint32_t, std::uint32_t)
    {
    }

    void ensureBuffer(std::uint32_t format, std::uint32_t stride)
    {
        if (m_buffer != nullptr && format == m_format && stride == m_stride)
            return;
        if (m_buffer != nullptr)
            wl_buffer_destroy(m_buffer);
        const int fd = memfd_create("bench-wayland", MFD_CLOEXEC);
        if (fd < 0 || ftruncate(fd, stride) != 0)
            die("no shared memory for the screen copy");
        m_pixels = mmap(nullptr, stride, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
        if (m_pixels == MAP_FAILED)
            die("no shared memory for the screen copy");
        wl_shm_pool* pool = wl_shm_create_pool(m_shm, fd, std::int32_t(stride));
        m_buffer = wl_shm_pool_create_buffer(pool, 0, 1, 1, std::int32_t(stride), format);
        wl_shm_pool_destroy(pool);
        close(fd);
        m_format = format;
        m_stride = stride;
    }

    static constexpr wl_registry_listener kRegistryListener { global, globalRemove };
    static constexpr zwlr_screencopy_frame_v1_listener kFrameListener { buffer, flags, ready,
        failed, damage };

    wl_display* m_display = nullptr;
    wl_shm* m_shm = nullptr;
    wl_output* m_output = nullptr;
    zwlr_screencopy_manager_v1* m_manager = nullptr;
    std::uint32_t m_managerVersion = 0;
    zwlr_screencopy_frame_v1* m_frame = nullptr;
    wl_buffer* m_buffer = nullptr;
    void* m_pixels = nullptr;
    std::uint32_t m_format = 0;
    std::uint32_t m_stride = 0;
    bool m_waitForChange = false;
    State m_state = State::Idle;
    Clock::time_point m_readyAt;
    Clock::time_point m_now = Clock::now();
};

// ---- the session bus ---------------------------------------------------------------------------

DBusConnection* connectBus()
{
    DBusError error;
    dbus_error_init(&error);
    DBusConnection* bus = dbus_bus_get_private(DBUS_BUS_SESSION, &error);
    if (bus == nullptr)
        die(std::string("no session bus: ") + error.message);
    dbus_connection_set_exit_on_disconnect(bus, FALSE);
    return bus;
}

// The bus's messages to everyone about PickColor: the calls and the Responses, timed on arrival.
class Monitor {
public:
    struct Seen {
        bool call = false; // else a Response
        std::string sender;
        std::string destination;
        std::uint32_t response = 0;
        Clock::time_point at;
    };

    Monitor()
        : m_bus(connectBus())
    {
        const char* rules[] = {
            "type='method_call',interface='org.freedesktop.portal.Screenshot',member='PickColor'",
            "type='signal',interface='org.freedesktop.portal.Request',member='Response'",
        };
        const char** list = rules;
        const dbus_uint32_t flags = 0;
        DBusMessage* become = dbus_message_new_method_call("org.freedesktop.DBus",
            "/org/freedesktop/DBus", "org.freedesktop.DBus.Monitoring", "BecomeMonitor");
        dbus_message_append_args(become, DBUS_TYPE_ARRAY, DBUS_TYPE_STRING, &list, 2,
            DBUS_TYPE_UINT32, &flags, DBUS_TYPE_INVALID);
        DBusError error;
        dbus_error_init(&error);
        DBusMessage* reply = dbus_connection_send_with_reply_and_block(m_bus, become, 5000, &error);
        dbus_message_unref(become);
        if (reply == nullptr)
            die(std::string("cannot watch the bus: ") + error.message);
        dbus_message_unref(reply);
    }

    int fd() const
    {
        int fd = -1;
        dbus_connection_get_unix_fd(m_bus, &fd);
        return fd;
    }

    // Reads what has come and keeps what matters, timed at `woke`, when the poll returned.
    void pump(std::vector<Seen>& seen, Clock::time_point woke)
    {
        dbus_connection_read_write(m_bus, 0);
        while (DBusMessage* message = dbus_connection_pop_message(m_bus)) {
            Seen s;
            s.at = woke;
            const char* sender = dbus_message_get_sender(message);
            const char* destination = dbus_message_get_destination(message);
            s.sender = sender ? sender : "";
            s.destination = destination ? destination : "";
            if (dbus_message_is_method_call(
                    message, "org.freedesktop.portal.Screenshot", "PickColor")) {
                s.call = true;
                seen.push_back(s);
            } else if (dbus_message_is_signal(
                           message, "org.freedesktop.portal.Request", "Response")) {
                dbus_message_get_args(
                    message, nullptr, DBUS_TYPE_UINT32, &s.response, DBUS_TYPE_INVALID);
                seen.push_back(s);
            }
            dbus_message_unref(message);
        }
    }

private:
    DBusConnection* m_bus;
};

// A client of the portal of its own: PickColor, the way the program calls it.
class Picker {
public:
    Picker()
        : m_bus(connectBus())
        , m_name(dbus_bus_get_unique_name(m_bus))
    {
    }

    const std::string& name() const { return m_name; }

    int fd() const
    {
        int fd = -1;
        dbus_connection_get_unix_fd(m_bus, &fd);
        return fd;
    }

    // Listens on the Request's path for the token, then calls PickColor.
    void call(int round)
    {
        const std::string token = "bench" + std::to_string(round);
        std::string sender = m_name.substr(1);
        std::replace(sender.begin(), sender.end(), '.', '_');
        const std::string rule = "type='signal',interface='org.freedesktop.portal.Request',"
                                 "member='Response',path='/org/freedesktop/portal/desktop/"
                                 "request/"
            + sender + "/" + token + "'";
        DBusError error;
        dbus_error_init(&error);
        dbus_bus_add_match(m_bus, rule.c_str(), &error);
        if (dbus_error_is_set(&error))
            die(std::string("cannot listen for the Response: ") + error.message);

        DBusMessage* call = dbus_message_new_method_call("org.freedesktop.portal.Desktop",
            "/org/freedesktop/portal/desktop", "org.freedesktop.portal.Screenshot", "PickColor");
        DBusMessageIter args;
        DBusMessageIter options;
        DBusMessageIter entry;
        DBusMessageIter value;
        const char* parent = "";
        const char* key = "handle_token";
        const char* tokenText = token.c_str();
        dbus_message_iter_init_append(call, &args);
        dbus_message_iter_append_basic(&args, DBUS_TYPE_STRING, &parent);
        dbus_message_iter_open_container(&args, DBUS_TYPE_ARRAY, "{sv}", &options);
        dbus_message_iter_open_container(&options, DBUS_TYPE_DICT_ENTRY, nullptr, &entry);
        dbus_message_iter_append_basic(&entry, DBUS_TYPE_STRING, &key);
        dbus_message_iter_open_container(&entry, DBUS_TYPE_VARIANT, "s", &value);
        dbus_message_iter_append_basic(&value, DBUS_TYPE_STRING, &tokenText);
        dbus_message_iter_close_container(&entry, &value);
        dbus_message_iter_close_container(&options, &entry);
        dbus_message_iter_close_container(&args, &options);
        m_responded = false;
        m_calledAt = Clock::now();
        dbus_connection_send(m_bus, call, nullptr);
        dbus_connection_flush(m_bus);
        dbus_message_unref(call);
    }

    void pump(Clock::time_point woke)
    {
        dbus_connection_read_write(m_bus, 0);
        while (DBusMessage* message = dbus_connection_pop_message(m_bus)) {
            if (dbus_message_is_signal(message, "org.freedesktop.portal.Request", "Response")) {
                m_respondedAt = woke;
                m_responded = true;
                dbus_message_get_args(
                    message, nullptr, DBUS_TYPE_UINT32, &m_response, DBUS_TYPE_INVALID);
            }
            dbus_message_unref(message);
        }
    }

    bool responded() const { return m_responded; }
    std::uint32_t response() const { return m_response; }
    double roundTripMs() const { return ms(m_respondedAt - m_calledAt); }

private:
    DBusConnection* m_bus;
    std::string m_name;
    bool m_responded = false;
    std::uint32_t m_response = 0;
    Clock::time_point m_calledAt;
    Clock::time_point m_respondedAt;
};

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

// ---- pick --------------------------------------------------------------------------------------

int pick(int rounds, const std::string& pointFile, Point press, Point swatch,
    const std::vector<Point>& points)
{
    Screen screen;
    Monitor monitor;
    Picker picker;
    std::vector<std::uint32_t> colours;
    for (const Point& p : points)
        colours.push_back(screen.read(p));
    if (colours[0] == colours[1])
        die("the two points show the same colour");
    // The first round picks the colour the swatch does not show yet.
    const std::size_t first = screen.read(swatch) == colours[0] ? 1 : 0;

    std::vector<Monitor::Seen> seen;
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
    auto monitored = [&](bool call, const std::function<bool(const Monitor::Seen&)>& which) {
        for (const Monitor::Seen& s : seen)
            if (s.call == call && which(s))
                return &s;
        return static_cast<const Monitor::Seen*>(nullptr);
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
            const Monitor::Seen* call = nullptr;
            const Monitor::Seen* response = nullptr;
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
            if (waitFor(spawn(
                    { "wlpointer", "move", std::to_string(press.x), std::to_string(press.y) }))
                != 0)
                die("wlpointer could not move the pointer");
            screen.capture(swatch, true);
            std::optional<Clock::time_point> shown;
            const pid_t click = spawn({ "wlpointer", "click" });
            const Monitor::Seen* call = nullptr;
            const Monitor::Seen* response = nullptr;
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
                        screen.capture(swatch, true);
                }
                call = monitored(true, [&](const auto& s) { return s.sender != picker.name(); });
                if (call != nullptr)
                    response = monitored(
                        false, [&](const auto& s) { return s.destination == call->sender; });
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
        if (round % 2 == 0) {
            bareRound();
            programRound();
        } else {
            programRound();
            bareRound();
        }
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
    Screen screen;
    const XDisplay x = openX(xdisplay);
    const std::uint32_t desktop = screen.read(probe);
    if (desktop == 0)
        die("the desktop is black where the window's black swatch is looked for");
    // Runs whose program did not end within 5 s of SIGTERM, on Wayland and on X.
    int hungOnWayland = 0;
    int hungOnX = 0;

    // Natively on Wayland: painted once the swatch shows black on the output.
    auto wayland = [&]() -> double {
        // The window of the run before has gone from the screen.
        const auto gone = Clock::now() + std::chrono::seconds(10);
        while (screen.read(probe) != desktop)
            if (Clock::now() > gone)
                die("the window of the run before stays on screen");
        screen.capture(probe, true);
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
                    screen.capture(probe, true);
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
    if (mode == "startup" && argc == 6) {
        const int runs = std::atoi(argv[2]);
        const auto probe = parsePoint(argv[4]);
        if (runs <= 0 || !probe)
            return usage();
        return startup(runs, argv[3], *probe, argv[5]);
    }
    return usage();
}
