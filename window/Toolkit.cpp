#include "Toolkit.h"

#include <QCoreApplication>
#include <QCursor>
#include <QGuiApplication>

void DoEvents() { QCoreApplication::processEvents(QEventLoop::AllEvents); }

void setApplicationPointer(const QPixmap& picture, QPoint hotSpot)
{
    const QCursor pointer(picture, hotSpot.x(), hotSpot.y());
    if (QGuiApplication::overrideCursor())
        QGuiApplication::changeOverrideCursor(pointer);
    else
        QGuiApplication::setOverrideCursor(pointer);
}

void resetApplicationPointer()
{
    while (QGuiApplication::overrideCursor())
        QGuiApplication::restoreOverrideCursor();
}

std::filesystem::path programDirectory()
{
    return std::filesystem::path(QCoreApplication::applicationDirPath().toStdU16String());
}
