#include "CloseRequests.h"
#include "Directories.h"
#include "QtWindow.h"
#include "Translations.h"

#include <QApplication>
#include <QSessionManager>
#include <QWidget>

#include <mutex>

namespace {

QtMessageHandler s_qtMessages = nullptr;

// Qt's Wayland plugin ends the program with _exit(1) when the compositor goes away, which skips
// the exit hook that writes favourites still due. The warning it gives just before is the last
// moment the program has, so the write happens there. More than one of Qt's threads may find the
// connection broken; each waits here until the write is done, so none ends the program under it.
void onQtMessage(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    s_qtMessages(type, context, message);
    if (type == QtWarningMsg && message.startsWith(QLatin1String("The Wayland connection "))) {
        static std::mutex writing;
        const std::lock_guard<std::mutex> hold(writing);
        Frmmain::writePendingNow();
    }
}

} // namespace

int main(int argc, char* argv[])
{
    s_qtMessages = qInstallMessageHandler(onQtMessage);
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("quorvel"));
    QGuiApplication::setDesktopFileName(QStringLiteral("io.github.quorvel.Quorvel"));
    // A steady text cursor: a blinking one would wake the program ten times a second while idle.
    QApplication::setCursorFlashTime(0);
    installTranslations(app);
    QtWindow window(programDirectory());
    // Every way the session or the system asks the program to end saves as the close box does.
    CloseRequests closeRequests;
    QObject::connect(&closeRequests, &CloseRequests::requested, window.widget(), &QWidget::close);
    QObject::connect(&app, &QGuiApplication::commitDataRequest, window.widget(),
        [&window](QSessionManager&) { window.logic().QueryUnload(); });
    window.widget()->show();
    return app.exec();
}
