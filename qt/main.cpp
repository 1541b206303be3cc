#include "CloseRequests.h"
#include "Frmmain.h"
#include "Toolkit.h"

#include <QApplication>
#include <QSessionManager>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("quorvel"));
    QGuiApplication::setDesktopFileName(QStringLiteral("io.github.quorvel.Quorvel"));
    // A steady text cursor: a blinking one would wake the program ten times a second while idle.
    QApplication::setCursorFlashTime(0);
    Frmmain window(programDirectory());
    // Every way the session or the system asks the program to end saves as the close box does.
    CloseRequests closeRequests;
    QObject::connect(&closeRequests, &CloseRequests::requested, &window, &QWidget::close);
    QObject::connect(&app, &QGuiApplication::commitDataRequest, &window,
        [&window](QSessionManager&) { window.QueryUnload(); });
    window.show();
    return app.exec();
}
