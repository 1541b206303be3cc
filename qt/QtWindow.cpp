/*
 * Builds the toolkit, then the logic on top of it; the constructor that takes only the program
 * folder gets the data folder from dataDirectory().
 */
#include "QtWindow.h"

#include "Directories.h"
#include "QtControls.h"

QtWindow::QtWindow(const std::filesystem::path& programDir, std::unique_ptr<Screen> screen)
    : QtWindow(programDir, dataDirectory(), std::move(screen))
{
}

QtWindow::QtWindow(const std::filesystem::path& programDir, const std::filesystem::path& dataDir,
    std::unique_ptr<Screen> screen)
    : m_logic(m_toolkit, std::move(screen), programDir, dataDir)
{
}

QWidget* QtWindow::widget() const { return m_toolkit.form(); }
