// The program's window on Qt: the Qt toolkit and the window's logic built on it, in the order
// they must be made and taken down. The program and the Qt tests build it the same way.
#pragma once

#include "Frmmain.h"
#include "QtToolkit.h"
#include "Screen.h"

#include <filesystem>
#include <memory>

class QWidget;

class QtWindow {
public:
    // The window of a program in programDir, its favourites beside it or in the user's data
    // directory for the application (Frmmain's rule).
    explicit QtWindow(const std::filesystem::path& programDir,
        std::unique_ptr<Screen> screen = makeDesktopScreen());
    QtWindow(const std::filesystem::path& programDir, const std::filesystem::path& dataDir,
        std::unique_ptr<Screen> screen);
    QtWindow(const QtWindow&) = delete;
    QtWindow& operator=(const QtWindow&) = delete;

    // The window to show and close.
    QWidget* widget() const;
    Frmmain& logic() { return m_logic; }
    // The controls by their design names, windowless ones included.
    const QtToolkit& toolkit() const { return m_toolkit; }
    const Frmmain& logic() const { return m_logic; }

private:
    // The toolkit outlives the logic, whose timers and magnifier it made.
    QtToolkit m_toolkit;
    Frmmain m_logic;
};
