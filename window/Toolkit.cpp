/*
 * Thin Qt helpers: running pending events, setting and clearing the application's override
 * pointer, and choosing the program's folder, or a writable data folder, for favourites.
 */
#include "Toolkit.h"

#include <QCoreApplication>
#include <QCursor>
#include <QFileInfo>
#include <QGuiApplication>
#include <QStandardPaths>

void DoEvents() { QCoreApplication::processEvents(QEventLoop::AllEvents); }

void setApplicationPointer(const QPixmap& picture, QPoint hotSpot)
{
    const QCursor pointer(picture, hotSpot.x(), hotSpot.y());
    // Changes the top override instead of pushing another, so repeated calls keep Qt's override
    // stack one deep.
    if (QGuiApplication::overrideCursor())
        QGuiApplication::changeOverrideCursor(pointer);
    else
        QGuiApplication::setOverrideCursor(pointer);
}

void resetApplicationPointer()
{
    // Pops every override, including ones pushed elsewhere, until the default pointer shows.
    while (QGuiApplication::overrideCursor())
        QGuiApplication::restoreOverrideCursor();
}

std::filesystem::path programDirectory()
{
    return std::filesystem::path(QCoreApplication::applicationDirPath().toStdU16String());
}

std::filesystem::path favouritesDirectory(const std::filesystem::path& programDir)
{
    const QFileInfo dir(QString::fromStdU16String(programDir.u16string()));
    if (dir.isDir() && dir.isWritable())
        return programDir;
    const QString data = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    // With no writable location from Qt, falls back to the program's folder even though it is not
    // writable.
    return data.isEmpty() ? programDir : std::filesystem::path(data.toStdU16String());
}
