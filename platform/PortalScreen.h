// The screen on desktops that do not let programs read it: a press takes a still picture of the
// screen through the desktop portal on the given bus, or where there is none asks the desktop's
// own picker for a colour. makeDesktopScreen makes it on the session bus; tests make it on a
// private bus with a portal of their own.
#pragma once

#include "Screen.h"

#include <QDBusConnection>

#include <memory>

std::unique_ptr<Screen> makePortalScreen(const QDBusConnection& bus);
