#include "Toolkit.h"

#include <QCoreApplication>
#include <QCursor>
#include <QFile>
#include <QFontDatabase>
#include <QFontInfo>
#include <QGuiApplication>

namespace {

int s_pendingDepth = 0;

} // namespace

void DoEvents(PendingEvents which)
{
    if (s_pendingDepth > 0)
        return;
    ++s_pendingDepth;
    QCoreApplication::processEvents(
        which == PendingEvents::All ? QEventLoop::AllEvents : QEventLoop::ExcludeUserInputEvents);
    --s_pendingDepth;
}

bool processingPendingEvents() { return s_pendingDepth > 0; }

void setApplicationPointer(const QPixmap& picture, QPoint hotSpot, qreal scale)
{
    // The pointer is shown at the picture's own pixels, so on a scaled screen it is enlarged
    // here, pixel by pixel, with the hot spot moved to the same picture pixel.
    QPixmap shown = picture;
    if (scale > 1.0) {
        shown
            = picture.scaled(picture.size() * scale, Qt::IgnoreAspectRatio, Qt::FastTransformation);
        hotSpot = QPoint(int(hotSpot.x() * scale), int(hotSpot.y() * scale));
    }
    const QCursor pointer(shown, hotSpot.x(), hotSpot.y());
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

QFont captionFont(const QFont& base)
{
    static const QStringList families = QFontDatabase::applicationFontFamilies(
        QFontDatabase::addApplicationFont(QStringLiteral(":/fonts/quorvel-captions.ttf")));
    // The base font first, so Latin letters look as in every other caption; the characters it
    // lacks come from the captions' font.
    QFont font = base;
    font.setFamilies(QStringList(QFontInfo(base).family()) + families);
    return font;
}

std::filesystem::path programDirectory()
{
    std::filesystem::path dir = Places::executableDirectory();
    if (dir.empty())
        dir = QFile::encodeName(QCoreApplication::applicationDirPath()).toStdString();
    return dir;
}

Places::FavouritesPlaces favouritesPlaces(const std::filesystem::path& programDir)
{
    return Places::favouritesPlaces(
        programDir, Places::userDataDirectory(QCoreApplication::applicationName().toStdString()));
}
