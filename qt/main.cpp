#include "CloseRequests.h"
#include "Directories.h"
#include "QtWindow.h"
#include "Translations.h"

#include <QApplication>
#include <QSessionManager>
#include <QWidget>

int main(int argc, char* argv[])
{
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
