/*
 * Acts as a portal client on a private session-bus connection, asking for PickColor or a
 * non-interactive Screenshot and timing the wait for its Response. call() first adds a match on
 * the Request path the portal derives from this connection's unique name and the round's token. It
 * then sends the request without waiting for the method reply. The caller polls fd() and calls
 * pump(), which records any Response. call() clears responded() before each round, so responded(),
 * response() and roundTripMs() describe the latest round only.
 */
#include "PortalPicker.h"

#include "SessionBus.h"

#include <algorithm>

PortalPicker::PortalPicker()
    : m_bus(connectSessionBus())
    , m_name(dbus_bus_get_unique_name(m_bus))
{
}

int PortalPicker::fd() const
{
    int fd = -1;
    dbus_connection_get_unix_fd(m_bus, &fd);
    return fd;
}

void PortalPicker::call(int round, Ask ask)
{
    // One token per round, so each round listens on its own path: round 7 gives "bench7".
    const std::string token = "bench" + std::to_string(round);
    // Drops the leading colon and turns dots into underscores: ":1.42" becomes "1_42", giving the
    // path ".../request/1_42/bench7".
    std::string sender = m_name.substr(1);
    std::replace(sender.begin(), sender.end(), '.', '_');
    const std::string rule = "type='signal',interface='org.freedesktop.portal.Request',"
                             "member='Response',path='/org/freedesktop/portal/desktop/"
                             "request/"
        + sender + "/" + token + "'";
    DBusError error;
    dbus_error_init(&error);
    // The match is in place before the call goes out, so a Response sent at once still reaches
    // this connection.
    dbus_bus_add_match(m_bus, rule.c_str(), &error);
    if (dbus_error_is_set(&error))
        toolFailed(std::string("cannot listen for the Response: ") + error.message);

    DBusMessage* call = dbus_message_new_method_call("org.freedesktop.portal.Desktop",
        "/org/freedesktop/portal/desktop", "org.freedesktop.portal.Screenshot",
        ask == Ask::PickColor ? "PickColor" : "Screenshot");
    DBusMessageIter args;
    DBusMessageIter options;
    DBusMessageIter entry;
    DBusMessageIter value;
    // The first argument, the parent window identifier, is left empty.
    const char* parent = "";
    const char* key = "handle_token";
    const char* tokenText = token.c_str();
    dbus_message_iter_init_append(call, &args);
    dbus_message_iter_append_basic(&args, DBUS_TYPE_STRING, &parent);
    // The options a{sv} always carry handle_token as a string variant; a Screenshot adds
    // interactive=false.
    dbus_message_iter_open_container(&args, DBUS_TYPE_ARRAY, "{sv}", &options);
    dbus_message_iter_open_container(&options, DBUS_TYPE_DICT_ENTRY, nullptr, &entry);
    dbus_message_iter_append_basic(&entry, DBUS_TYPE_STRING, &key);
    dbus_message_iter_open_container(&entry, DBUS_TYPE_VARIANT, "s", &value);
    dbus_message_iter_append_basic(&value, DBUS_TYPE_STRING, &tokenText);
    dbus_message_iter_close_container(&entry, &value);
    dbus_message_iter_close_container(&options, &entry);
    if (ask == Ask::Screenshot) {
        const char* interactiveKey = "interactive";
        const dbus_bool_t no = FALSE;
        dbus_message_iter_open_container(&options, DBUS_TYPE_DICT_ENTRY, nullptr, &entry);
        dbus_message_iter_append_basic(&entry, DBUS_TYPE_STRING, &interactiveKey);
        dbus_message_iter_open_container(&entry, DBUS_TYPE_VARIANT, "b", &value);
        dbus_message_iter_append_basic(&value, DBUS_TYPE_BOOLEAN, &no);
        dbus_message_iter_close_container(&entry, &value);
        dbus_message_iter_close_container(&options, &entry);
    }
    dbus_message_iter_close_container(&args, &options);
    // The clock starts just before sending, so the round trip includes the send and the flush.
    m_responded = false;
    m_calledAt = Clock::now();
    // No reply is awaited here; the method's reply comes later through pump(), which drops it
    // because it is not a Response signal.
    dbus_connection_send(m_bus, call, nullptr);
    dbus_connection_flush(m_bus);
    dbus_message_unref(call);
}

void PortalPicker::pump(Clock::time_point woke)
{
    // Non-blocking, as in the monitor; any message other than a Response signal is released
    // unread.
    dbus_connection_read_write(m_bus, 0);
    while (DBusMessage* message = dbus_connection_pop_message(m_bus)) {
        if (dbus_message_is_signal(message, "org.freedesktop.portal.Request", "Response")) {
            // Timed at the poll's wake-up, so work done after poll() returned is not counted.
            m_respondedAt = woke;
            m_responded = true;
            dbus_message_get_args(
                message, nullptr, DBUS_TYPE_UINT32, &m_response, DBUS_TYPE_INVALID);
        }
        dbus_message_unref(message);
    }
}

double PortalPicker::roundTripMs() const
{
    // Meaningful only once responded() is true; before that m_respondedAt still holds an earlier
    // round's time or its default.
    return std::chrono::duration<double, std::milli>(m_respondedAt - m_calledAt).count();
}
