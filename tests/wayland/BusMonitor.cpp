/*
 * Watches the session bus as a monitor for the portal's PickColor calls and its Request Response
 * signals, and records each one with its sender, destination and, for a Response, its code. The
 * constructor turns this connection into a monitor. After that the caller polls fd() and calls
 * pump() on each wake-up. pump() drains every queued message and keeps only those two kinds.
 */
#include "BusMonitor.h"

#include "SessionBus.h"

BusMonitor::BusMonitor()
    : m_bus(connectSessionBus())
{
    // The match rules handed to BecomeMonitor; the monitor receives only messages that match one
    // of them.
    const char* rules[] = {
        "type='method_call',interface='org.freedesktop.portal.Screenshot',member='PickColor'",
        "type='signal',interface='org.freedesktop.portal.Request',member='Response'",
    };
    const char** list = rules;
    const dbus_uint32_t flags = 0;
    DBusMessage* become = dbus_message_new_method_call("org.freedesktop.DBus",
        "/org/freedesktop/DBus", "org.freedesktop.DBus.Monitoring", "BecomeMonitor");
    // The count 2 after the array pointer is the length of rules; adding a rule means raising it.
    dbus_message_append_args(become, DBUS_TYPE_ARRAY, DBUS_TYPE_STRING, &list, 2, DBUS_TYPE_UINT32,
        &flags, DBUS_TYPE_INVALID);
    DBusError error;
    dbus_error_init(&error);
    // Waits up to 5000 ms for the bus's answer; a null reply, from an error or a timeout, ends the
    // program through toolFailed.
    DBusMessage* reply = dbus_connection_send_with_reply_and_block(m_bus, become, 5000, &error);
    dbus_message_unref(become);
    if (reply == nullptr)
        toolFailed(std::string("cannot watch the bus: ") + error.message);
    dbus_message_unref(reply);
}

int BusMonitor::fd() const
{
    int fd = -1;
    dbus_connection_get_unix_fd(m_bus, &fd);
    return fd;
}

void BusMonitor::pump(std::vector<Seen>& seen, Clock::time_point woke)
{
    // A timeout of 0 reads only what is already waiting, so pump never blocks the caller's loop;
    // every message drained gets the same `woke`.
    dbus_connection_read_write(m_bus, 0);
    while (DBusMessage* message = dbus_connection_pop_message(m_bus)) {
        Seen s;
        s.at = woke;
        const char* sender = dbus_message_get_sender(message);
        const char* destination = dbus_message_get_destination(message);
        // A missing sender or destination comes back null and is kept as an empty string.
        s.sender = sender ? sender : "";
        s.destination = destination ? destination : "";
        if (dbus_message_is_method_call(
                message, "org.freedesktop.portal.Screenshot", "PickColor")) {
            s.call = true;
            seen.push_back(s);
        } else if (dbus_message_is_signal(message, "org.freedesktop.portal.Request", "Response")) {
            dbus_message_get_args(
                message, nullptr, DBUS_TYPE_UINT32, &s.response, DBUS_TYPE_INVALID);
            seen.push_back(s);
        }
        // Every popped message is released here, whether it was recorded or not.
        dbus_message_unref(message);
    }
}
