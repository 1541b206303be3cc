// PortalPicker: a client of the desktop portal of its own that calls PickColor, or takes a
// screenshot without a dialog, the way the program does (a handle_token, and a match on the
// Request's path before the call) and times the round trip to its Response. Where portalprobe
// answers one pick and ends, this one runs inside the caller's poll() loop on fd(), for pick after
// pick; pump() reads what came.
#pragma once

#include <dbus/dbus.h>

#include <chrono>
#include <cstdint>
#include <string>

class PortalPicker {
public:
    using Clock = std::chrono::steady_clock;

    PortalPicker();
    PortalPicker(const PortalPicker&) = delete;
    PortalPicker& operator=(const PortalPicker&) = delete;

    // The connection's unique name on the bus, as a bus monitor sees the calls come from it.
    const std::string& name() const { return m_name; }

    int fd() const;

    // What is asked of the portal: a colour from its picker, or a screenshot without a dialog.
    enum class Ask { PickColor, Screenshot };
    // Listens on the Request's path for a token of the round's, then asks.
    void call(int round, Ask ask = Ask::PickColor);

    // Reads what has come; a Response is timed at `woke`, when the poll returned.
    void pump(Clock::time_point woke);

    bool responded() const { return m_responded; }
    std::uint32_t response() const { return m_response; }
    // From the call sent to the Response read, in milliseconds.
    double roundTripMs() const;

private:
    DBusConnection* m_bus;
    std::string m_name;
    bool m_responded = false;
    std::uint32_t m_response = 0;
    Clock::time_point m_calledAt;
    Clock::time_point m_respondedAt;
};
