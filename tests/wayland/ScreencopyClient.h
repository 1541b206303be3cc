// ScreencopyClient: one pixel of the first output, copied by the compositor through
// zwlr_screencopy_manager_v1 (version 2 or later): read once, or watched for changes.
//
// A copy that waits for changes starts at the first frame that changes the output since the
// last copy (copy_with_damage), so the time it comes includes the compositor's wait for its next
// frame. The client runs inside the caller's poll() loop: prepare() before it, afterPoll() after
// it, and take() hands over a copy that came, timed at the poll's wake-up. Pixels are 0xRRGGBB.
// When the compositor is missing, lacks the protocol or goes away, the program fails
// (ToolFailure.h).
#pragma once

#include <wayland-client.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <utility>

struct zwlr_screencopy_manager_v1;
struct zwlr_screencopy_frame_v1;

class ScreencopyClient {
public:
    using Clock = std::chrono::steady_clock;

    ScreencopyClient();
    ScreencopyClient(const ScreencopyClient&) = delete;
    ScreencopyClient& operator=(const ScreencopyClient&) = delete;

    int fd() const { return wl_display_get_fd(m_display); }

    // Starts a copy of the pixel at x, y; with waitForChange, at the first frame that changes the
    // output since the last copy, otherwise at the next frame.
    void capture(int x, int y, bool waitForChange);

    // The pixel once the copy is there, and when it came.
    std::optional<std::pair<std::uint32_t, Clock::time_point>> take();

    // Reads the pixel at x, y now (at the next frame).
    std::uint32_t read(int x, int y);

    // Before a poll(): events already read are handled and requests sent.
    void prepare();

    // After a poll(): reads and handles what came; a copy that came is timed at `woke`, when the
    // poll returned.
    void afterPoll(short revents, Clock::time_point woke);

private:
    enum class State { Idle, Asked, Ready, Failed };

    [[noreturn]] void wentAway();
    void ensureBuffer(std::uint32_t format, std::uint32_t stride);

    static void global(void* data, wl_registry* registry, std::uint32_t name, const char* interface,
        std::uint32_t version);
    static void globalRemove(void*, wl_registry*, std::uint32_t) { }
    static void buffer(void* data, zwlr_screencopy_frame_v1* frame, std::uint32_t format,
        std::uint32_t width, std::uint32_t height, std::uint32_t stride);
    static void flags(void*, zwlr_screencopy_frame_v1*, std::uint32_t) { }
    static void ready(
        void* data, zwlr_screencopy_frame_v1*, std::uint32_t, std::uint32_t, std::uint32_t);
    static void failed(void* data, zwlr_screencopy_frame_v1*);
    static void damage(void*, zwlr_screencopy_frame_v1*, std::uint32_t, std::uint32_t,
        std::uint32_t, std::uint32_t)
    {
    }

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
