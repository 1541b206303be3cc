// BusMonitor: the session bus's messages to everyone about the portal's PickColor, the calls and
// the Responses, watched from a monitor connection (org.freedesktop.DBus.Monitoring) and timed on
// arrival. It runs inside the caller's poll() loop on fd(); pump() reads what came.
#pragma once

#include <dbus/dbus.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

class BusMonitor {
public:
    using Clock = std::chrono::steady_clock;

    struct Seen {
        bool call = false; // else a Response
        std::string sender;
        std::string destination;
        std::uint32_t response = 0;
        Clock::time_point at;
    };

    BusMonitor();
    BusMonitor(const BusMonitor&) = delete;
    BusMonitor& operator=(const BusMonitor&) = delete;

    int fd() const;

    // Reads what has come and keeps what matters, timed at `woke`, when the poll returned.
    void pump(std::vector<Seen>& seen, Clock::time_point woke);

private:
    DBusConnection* m_bus;
};
