/*
 * Reads one pixel of the first output through wlr screencopy into a one-pixel shared-memory
 * buffer. The constructor binds wl_shm, the first wl_output and the screencopy manager at version
 * 2 at most. capture() asks for a frame. The frame's buffer event sizes the buffer and requests
 * the copy; ready marks the state Ready, stamped with the latest poll wake-up, and failed marks it
 * Failed. take() hands a Ready pixel over once and returns to Idle. read() runs the whole cycle
 * blocking, while prepare() and afterPoll() wrap the caller's poll() in libwayland's
 * prepare_read/read_events sequence.
 */
#include "ScreencopyClient.h"

#include "ToolFailure.h"
#include "wlr-screencopy-unstable-v1-client-protocol.h"

#include <poll.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>

ScreencopyClient::ScreencopyClient()
{
    // Static, so the listener outlives the registry; `this` is the data each callback receives.
    static constexpr wl_registry_listener kRegistryListener { global, globalRemove };
    m_display = wl_display_connect(nullptr);
    if (m_display == nullptr)
        toolFailed("no Wayland display");
    wl_registry* registry = wl_display_get_registry(m_display);
    wl_registry_add_listener(registry, &kRegistryListener, this);
    // One roundtrip lets every global be announced and bound before the checks below.
    wl_display_roundtrip(m_display);
    if (m_shm == nullptr || m_output == nullptr || m_manager == nullptr)
        toolFailed("the compositor offers no wl_shm, wl_output or zwlr_screencopy_manager_v1");
    // copy_with_damage, used when waiting for changes, needs version 2.
    if (m_managerVersion < 2)
        toolFailed("the compositor's screen copy cannot wait for changes (version 1)");
}

void ScreencopyClient::capture(int x, int y, bool waitForChange)
{
    static constexpr zwlr_screencopy_frame_v1_listener kFrameListener { buffer, flags, ready,
        failed, damage };
    // Only one frame is kept: the previous frame object is destroyed, so its events no longer
    // arrive.
    if (m_frame != nullptr)
        zwlr_screencopy_frame_v1_destroy(m_frame);
    m_state = State::Asked;
    m_waitForChange = waitForChange;
    // 0 leaves the cursor out; the region is the 1x1 pixel at x, y in output coordinates.
    m_frame = zwlr_screencopy_manager_v1_capture_output_region(m_manager, 0, m_output, x, y, 1, 1);
    zwlr_screencopy_frame_v1_add_listener(m_frame, &kFrameListener, this);
    wl_display_flush(m_display);
}

std::optional<std::pair<std::uint32_t, ScreencopyClient::Clock::time_point>>
ScreencopyClient::take()
{
    // A failed copy ends the program here, at the caller's next take().
    if (m_state == State::Failed)
        toolFailed("the compositor could not copy the screen");
    if (m_state != State::Ready)
        return std::nullopt;
    m_state = State::Idle;
    std::uint32_t pixel = 0;
    // The word is read as the host sees it, and the mask drops its top byte (X or alpha):
    // 0xFF336699 gives 0x336699.
    std::memcpy(&pixel, m_pixels, sizeof pixel);
    return std::make_pair(pixel & 0xFFFFFF, m_readyAt);
}

std::uint32_t ScreencopyClient::read(int x, int y)
{
    capture(x, y, false);
    // Dispatches until the frame leaves Asked. Failed also ends the loop, and take() then exits
    // the program, so the dereference below only ever sees Ready.
    while (m_state == State::Asked)
        if (wl_display_dispatch(m_display) < 0)
            wentAway();
    return take()->first;
}

void ScreencopyClient::prepare()
{
    // prepare_read refuses while events are queued; handling them and retrying makes it succeed.
    // Exactly one of read_events or cancel_read must follow, in afterPoll().
    while (wl_display_prepare_read(m_display) != 0)
        wl_display_dispatch_pending(m_display);
    // Sends pending requests, such as a capture or a copy, before the caller blocks in poll().
    wl_display_flush(m_display);
}

void ScreencopyClient::afterPoll(short revents, Clock::time_point woke)
{
    // Set before dispatching, so ready() stamps the copy with this wake-up.
    m_now = woke;
    if ((revents & POLLIN) != 0)
        wl_display_read_events(m_display);
    else
        wl_display_cancel_read(m_display);
    if (wl_display_dispatch_pending(m_display) < 0)
        wentAway();
}

void ScreencopyClient::wentAway()
{
    const wl_interface* interface = nullptr;
    std::uint32_t id = 0;
    // interface stays null unless the error is a protocol error; only then does the message add
    // the code, interface name and object id.
    const std::uint32_t code = wl_display_get_protocol_error(m_display, &interface, &id);
    toolFailed("the compositor went away: error " + std::to_string(wl_display_get_error(m_display))
        + (interface ? ", protocol error " + std::to_string(code) + " on " + interface->name + "@"
                    + std::to_string(id)
                     : std::string()));
}

void ScreencopyClient::global(void* data, wl_registry* registry, std::uint32_t name,
    const char* interface, std::uint32_t version)
{
    auto* self = static_cast<ScreencopyClient*>(data);
    const std::string_view which(interface);
    if (which == wl_shm_interface.name) {
        self->m_shm = static_cast<wl_shm*>(wl_registry_bind(registry, name, &wl_shm_interface, 1));
    } else if (which == wl_output_interface.name && self->m_output == nullptr) {
        self->m_output
            = static_cast<wl_output*>(wl_registry_bind(registry, name, &wl_output_interface, 1));
    } else if (which == zwlr_screencopy_manager_v1_interface.name) {
        // The compositor's version, capped at 2; a version-1 manager is bound and then rejected by
        // the constructor.
        self->m_managerVersion = std::min<std::uint32_t>(version, 2);
        self->m_manager = static_cast<zwlr_screencopy_manager_v1*>(wl_registry_bind(
            registry, name, &zwlr_screencopy_manager_v1_interface, self->m_managerVersion));
    }
}

void ScreencopyClient::buffer(void* data, zwlr_screencopy_frame_v1* frame, std::uint32_t format,
    std::uint32_t width, std::uint32_t height, std::uint32_t stride)
{
    auto* self = static_cast<ScreencopyClient*>(data);
    // Only a 1x1 32-bit pixel is accepted, because ensureBuffer sizes the memory to a single
    // stride.
    if ((format != WL_SHM_FORMAT_XRGB8888 && format != WL_SHM_FORMAT_ARGB8888) || width != 1
        || height != 1)
        toolFailed("the compositor copies into a buffer other than one 32-bit pixel");
    self->ensureBuffer(format, stride);
    // With damage, the compositor copies only once the output changes.
    if (self->m_waitForChange)
        zwlr_screencopy_frame_v1_copy_with_damage(frame, self->m_buffer);
    else
        zwlr_screencopy_frame_v1_copy(frame, self->m_buffer);
}

void ScreencopyClient::ready(
    void* data, zwlr_screencopy_frame_v1*, std::uint32_t, std::uint32_t, std::uint32_t)
{
    auto* self = static_cast<ScreencopyClient*>(data);
    // m_now is the wake-up set by the latest afterPoll().
    self->m_readyAt = self->m_now;
    self->m_state = State::Ready;
}

void ScreencopyClient::failed(void* data, zwlr_screencopy_frame_v1*)
{
    static_cast<ScreencopyClient*>(data)->m_state = State::Failed;
}

void ScreencopyClient::ensureBuffer(std::uint32_t format, std::uint32_t stride)
{
    // The buffer is reused while the format and stride stay the same.
    if (m_buffer != nullptr && format == m_format && stride == m_stride)
        return;
    if (m_buffer != nullptr)
        wl_buffer_destroy(m_buffer);
    // One stride of bytes holds the single one-pixel row: a stride of 4 maps 4 bytes.
    const int fd = memfd_create("screencopy-client", MFD_CLOEXEC);
    if (fd < 0 || ftruncate(fd, stride) != 0)
        toolFailed("no shared memory for the screen copy");
    m_pixels = mmap(nullptr, stride, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (m_pixels == MAP_FAILED)
        toolFailed("no shared memory for the screen copy");
    wl_shm_pool* pool = wl_shm_create_pool(m_shm, fd, std::int32_t(stride));
    m_buffer = wl_shm_pool_create_buffer(pool, 0, 1, 1, std::int32_t(stride), format);
    // The buffer keeps the memory shared once it exists, so the pool and fd can go while the
    // m_pixels mapping stays in use.
    wl_shm_pool_destroy(pool);
    close(fd);
    m_format = format;
    m_stride = stride;
}
