// wlpointer: pointer input through the Wayland compositor, for tests in a session without a
// pointer of its own (tests/wayland/with-sway.sh).
//
//   wlpointer move X Y          moves the pointer to X, Y on the first output, in its pixels
//   wlpointer press [BUTTON]    presses a button: left (the default), middle or right
//   wlpointer release [BUTTON]  releases it
//   wlpointer click [BUTTON]    presses and releases it
//   wlpointer hold              plugs a pointer in and keeps it there until killed
//
// Each command plugs a virtual pointer (zwlr_virtual_pointer_v1) into the default seat, sends its
// input and waits until the compositor has handled it, then unplugs the device and exits 0. A
// seat advertises a pointer to its clients only while some pointer device is plugged in, so the
// session keeps one plugged in with "hold" (which prints "ready" once it is): the clients then
// keep their wl_pointer, and a button pressed by one command stays pressed for the next.
//
// Exit status: 1 when the compositor cannot be reached or lacks the protocol, 2 on a usage error.
#include "wlr-virtual-pointer-unstable-v1-client-protocol.h"

#include <wayland-client.h>

#include <linux/input-event-codes.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <optional>
#include <string_view>

namespace {

struct Globals {
    wl_seat* seat = nullptr;
    wl_output* output = nullptr;
    zwlr_virtual_pointer_manager_v1* manager = nullptr;
    std::uint32_t managerVersion = 0;
    std::int32_t width = 0;
    std::int32_t height = 0;
};

void outputMode(void* data, wl_output*, std::uint32_t flags, std::int32_t width,
    std::int32_t height, std::int32_t)
{
    if ((flags & WL_OUTPUT_MODE_CURRENT) != 0) {
        auto* globals = static_cast<Globals*>(data);
        globals->width = width;
        globals->height = height;
    }
}

void outputGeometry(void*, wl_output*, std::int32_t, std::int32_t, std::int32_t, std::int32_t,
    std::int32_t, const char*, const char*, std::int32_t)
{
}
void outputDone(void*, wl_output*) { }
void outputScale(void*, wl_output*, std::int32_t) { }
void outputName(void*, wl_output*, const char*) { }
void outputDescription(void*, wl_output*, const char*) { }

const wl_output_listener kOutputListener = {
    .geometry = outputGeometry,
    .mode = outputMode,
    .done = outputDone,
    .scale = outputScale,
    .name = outputName,
    .description = outputDescription,
};

void registryGlobal(void* data, wl_registry* registry, std::uint32_t name, const char* interface,
    std::uint32_t version)
{
    auto* globals = static_cast<Globals*>(data);
    const std::string_view which(interface);
    if (which == wl_seat_interface.name && globals->seat == nullptr) {
        globals->seat
            = static_cast<wl_seat*>(wl_registry_bind(registry, name, &wl_seat_interface, 1));
    } else if (which == wl_output_interface.name && globals->output == nullptr) {
        globals->output
            = static_cast<wl_output*>(wl_registry_bind(registry, name, &wl_output_interface, 2));
        wl_output_add_listener(globals->output, &kOutputListener, globals);
    } else if (which == zwlr_virtual_pointer_manager_v1_interface.name) {
        globals->managerVersion = version < 2 ? version : 2;
        globals->manager = static_cast<zwlr_virtual_pointer_manager_v1*>(wl_registry_bind(
            registry, name, &zwlr_virtual_pointer_manager_v1_interface, globals->managerVersion));
    }
}

void registryGlobalRemove(void*, wl_registry*, std::uint32_t) { }

const wl_registry_listener kRegistryListener = {
    .global = registryGlobal,
    .global_remove = registryGlobalRemove,
};

std::uint32_t nowMilliseconds()
{
    timespec now {};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<std::uint32_t>(now.tv_sec * 1000 + now.tv_nsec / 1000000);
}

std::optional<std::uint32_t> buttonCode(std::string_view name)
{
    if (name == "left")
        return BTN_LEFT;
    if (name == "middle")
        return BTN_MIDDLE;
    if (name == "right")
        return BTN_RIGHT;
    return std::nullopt;
}

std::optional<std::uint32_t> coordinate(const char* text)
{
    errno = 0;
    char* end = nullptr;
    const long value = std::strtol(text, &end, 10);
    if (errno != 0 || end == text || *end != '\0' || value < 0 || value > 1000000)
        return std::nullopt;
    return static_cast<std::uint32_t>(value);
}

int usage()
{
    std::fprintf(stderr,
        "usage: wlpointer move X Y | press [BUTTON] | release [BUTTON] | click [BUTTON] | hold\n"
        "BUTTON: left (default), middle or right\n");
    return 2;
}

} // namespace

int main(int argc, char* argv[])
{
    if (argc < 2)
        return usage();
    const std::string_view command(argv[1]);
    std::uint32_t x = 0;
    std::uint32_t y = 0;
    std::uint32_t button = BTN_LEFT;
    if (command == "move") {
        const auto parsedX = argc == 4 ? coordinate(argv[2]) : std::nullopt;
        const auto parsedY = argc == 4 ? coordinate(argv[3]) : std::nullopt;
        if (!parsedX || !parsedY)
            return usage();
        x = *parsedX;
        y = *parsedY;
    } else if (command == "press" || command == "release" || command == "click") {
        if (argc > 3)
            return usage();
        if (argc == 3) {
            const auto code = buttonCode(argv[2]);
            if (!code)
                return usage();
            button = *code;
        }
    } else if (command != "hold" || argc != 2) {
        return usage();
    }

    wl_display* display = wl_display_connect(nullptr);
    if (display == nullptr) {
        std::fprintf(stderr, "wlpointer: cannot connect to the Wayland display\n");
        return 1;
    }
    Globals globals;
    wl_registry* registry = wl_display_get_registry(display);
    wl_registry_add_listener(registry, &kRegistryListener, &globals);
    // The first round trip brings the globals, the second the output's mode.
    if (wl_display_roundtrip(display) < 0 || wl_display_roundtrip(display) < 0) {
        std::fprintf(stderr, "wlpointer: the compositor went away\n");
        wl_display_disconnect(display);
        return 1;
    }
    if (globals.manager == nullptr || globals.output == nullptr || globals.width <= 0
        || globals.height <= 0) {
        std::fprintf(stderr, "wlpointer: the compositor has no %s\n",
            globals.manager == nullptr ? "virtual pointer manager" : "output with a mode");
        wl_display_disconnect(display);
        return 1;
    }

    // Bound to the output, absolute motion covers that output alone whatever the layout.
    zwlr_virtual_pointer_v1* pointer = globals.managerVersion >= 2
        ? zwlr_virtual_pointer_manager_v1_create_virtual_pointer_with_output(
            globals.manager, globals.seat, globals.output)
        : zwlr_virtual_pointer_manager_v1_create_virtual_pointer(globals.manager, globals.seat);

    const std::uint32_t time = nowMilliseconds();
    if (command == "move") {
        zwlr_virtual_pointer_v1_motion_absolute(pointer, time, x, y,
            static_cast<std::uint32_t>(globals.width), static_cast<std::uint32_t>(globals.height));
        zwlr_virtual_pointer_v1_frame(pointer);
    }
    if (command == "press" || command == "click") {
        zwlr_virtual_pointer_v1_button(pointer, time, button, WL_POINTER_BUTTON_STATE_PRESSED);
        zwlr_virtual_pointer_v1_frame(pointer);
    }
    if (command == "release" || command == "click") {
        zwlr_virtual_pointer_v1_button(pointer, time, button, WL_POINTER_BUTTON_STATE_RELEASED);
        zwlr_virtual_pointer_v1_frame(pointer);
    }

    int status = 0;
    if (wl_display_roundtrip(display) < 0) {
        std::fprintf(stderr, "wlpointer: the compositor refused the input: %s\n",
            std::strerror(wl_display_get_error(display)));
        status = 1;
    } else if (command == "hold") {
        std::printf("ready\n");
        std::fflush(stdout);
        while (wl_display_dispatch(display) >= 0) { }
        std::fprintf(stderr, "wlpointer: the compositor went away\n");
        status = 1;
    }

    zwlr_virtual_pointer_v1_destroy(pointer);
    zwlr_virtual_pointer_manager_v1_destroy(globals.manager);
    wl_output_destroy(globals.output);
    if (globals.seat != nullptr)
        wl_seat_destroy(globals.seat);
    wl_registry_destroy(registry);
    wl_display_roundtrip(display);
    wl_display_disconnect(display);
    return status;
}
