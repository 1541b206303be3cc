// A private connection to the session bus for the Wayland tools' D-Bus clients; without a bus
// the program fails (ToolFailure.h).
#pragma once

#include "ToolFailure.h"

#include <dbus/dbus.h>

#include <string>

inline DBusConnection* connectSessionBus()
{
    DBusError error;
    dbus_error_init(&error);
    DBusConnection* bus = dbus_bus_get_private(DBUS_BUS_SESSION, &error);
    if (bus == nullptr)
        toolFailed(std::string("no session bus: ") + error.message);
    dbus_connection_set_exit_on_disconnect(bus, FALSE);
    return bus;
}
