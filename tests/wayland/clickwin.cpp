// clickwin: a window split into two buttons, left and right, that reports on standard output what
// reaches it, one line each:
//
//   ready PLATFORM WIDTHxHEIGHT   the window is exposed at the size of its screen
//   enter left|right              the pointer came over a button
//   clicked left|right            a button was pressed and released
//
// The shell tests start it, wait for "ready", move the pointer through the compositor and wait
// for "enter" before they press: on Wayland the window is exposed at its new size a moment
// before the compositor shows it so, and input sent in between lands beside it. A "clicked" line
// proves a press and a release reached the right place. It ends on SIGTERM or when its window is
// closed.
#include <QApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QPushButton>
#include <QScreen>
#include <QWidget>
#include <QWindow>

#include <cstdio>

namespace {

void say(const QString& line)
{
    std::printf("%s\n", qPrintable(line));
    std::fflush(stdout);
}

// "ready" once the window is exposed and fills its screen: the session tiles it over the whole
// output, which it first shows at the size it asked for and then resizes.
class ReadyReporter final : public QObject {
public:
    explicit ReadyReporter(QWidget& window)
        : m_window(window)
    {
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (!m_reported && (event->type() == QEvent::Expose || event->type() == QEvent::Resize)) {
            const QWindow* handle = m_window.windowHandle();
            if (handle != nullptr && handle->isExposed()
                && handle->size() == handle->screen()->size()) {
                m_reported = true;
                say(QStringLiteral("ready %1 %2x%3")
                        .arg(QGuiApplication::platformName())
                        .arg(handle->width())
                        .arg(handle->height()));
            }
        }
        return QObject::eventFilter(watched, event);
    }

private:
    QWidget& m_window;
    bool m_reported = false;
};

// "enter SIDE" when the pointer comes over a button, SIDE being the button's text.
class EnterReporter final : public QObject {
protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Enter) {
            if (const auto* button = qobject_cast<QPushButton*>(watched))
                say(QStringLiteral("enter ") + button->text());
        }
        return QObject::eventFilter(watched, event);
    }
};

} // namespace

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);

    EnterReporter enter;
    QWidget window;
    window.setWindowTitle(QStringLiteral("clickwin"));
    auto* layout = new QHBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    for (const QString& side : { QStringLiteral("left"), QStringLiteral("right") }) {
        auto* button = new QPushButton(side, &window);
        button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        QObject::connect(
            button, &QPushButton::clicked, [side] { say(QStringLiteral("clicked ") + side); });
        button->installEventFilter(&enter);
        layout->addWidget(button);
    }
    window.resize(400, 300);

    ReadyReporter ready(window);
    window.winId();
    window.windowHandle()->installEventFilter(&ready);
    window.installEventFilter(&ready);
    window.show();
    return QApplication::exec();
}
