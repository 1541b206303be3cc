// The screen on desktops that do not let programs read it: colours come from the desktop's own
// picker, asked through the desktop portal on the given bus. makeDesktopScreen makes it on the
// session bus; tests make it on a private bus with a portal of their own.
#pragma once

#include "Screen.h"

#include <QDBusConnection>

#include <memory>

std::unique_ptr<Screen> makePortalScreen(const QDBusConnection& bus);
