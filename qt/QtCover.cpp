#include "QtCover.h"

#include "QtControls.h"
#include "QtMagnifier.h"

#include <QCloseEvent>
#include <QEnterEvent>
#include <QGuiApplication>
#include <QImage>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>

#include <algorithm>
#include <cmath>

// One screen's window of the cover.
class CoverWindow final : public QWidget {
public:
    CoverWindow(QtCover& cover, QScreen* screen, const StillMonitor& monitor)
        : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint)
        , m_cover(&cover)
        , m_monitor(monitor)
        // The monitor's pixels as they are: no copy, shown at the screen's own device pixels.
        , m_picture(reinterpret_cast<const uchar*>(monitor.pixels.data()), monitor.width,
              monitor.height, qsizetype(monitor.width) * 4, QImage::Format_RGB32)
    {
        setObjectName(QStringLiteral("cover"));
        setWindowTitle(QStringLiteral("Quorvel"));
        setAttribute(Qt::WA_OpaquePaintEvent);
        setAttribute(Qt::WA_NoSystemBackground);
        setMouseTracking(true);
        setFocusPolicy(Qt::StrongFocus);
        m_picture.setDevicePixelRatio(screen->devicePixelRatio());
        setScreen(screen);
        setGeometry(screen->geometry());
    }

    // The cover has gone: nothing is forwarded any more.
    void forget() { m_cover = nullptr; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.drawImage(QPointF(0, 0), m_picture);
    }
    void enterEvent(QEnterEvent* event) override
    {
        if (m_cover && m_cover->m_input.moved)
            m_cover->m_input.moved(buttonBits(event->buttons()), devicePoint(event->position()));
    }
    void mouseMoveEvent(QMouseEvent* event) override
    {
        if (m_cover && m_cover->m_input.moved)
            m_cover->m_input.moved(buttonBits(event->buttons()), devicePoint(event->position()));
    }
    void mousePressEvent(QMouseEvent* event) override
    {
        if (m_cover && m_cover->m_input.pressed)
            m_cover->m_input.pressed(buttonBits(event->button()), devicePoint(event->position()));
    }
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        if (m_cover && m_cover->m_input.released)
            m_cover->m_input.released(buttonBits(event->button()), devicePoint(event->position()));
    }
    void keyPressEvent(QKeyEvent* event) override
    {
        if (m_cover && m_cover->m_input.keyDown)
            m_cover->m_input.keyDown(keyOf(event->key()), event->modifiers() & Qt::ShiftModifier);
    }
    void closeEvent(QCloseEvent* event) override
    {
        // Closed by the window manager: the pick is given up, and the cover goes with it.
        event->ignore();
        if (m_cover && m_cover->m_input.lost)
            m_cover->m_input.lost();
    }

private:
    // The device pixel under a point of this window, kept on its monitor.
    POINT devicePoint(QPointF at) const
    {
        const qreal ratio = m_picture.devicePixelRatio();
        const int x = std::clamp(int(std::floor(at.x() * ratio)), 0, m_monitor.width - 1);
        const int y = std::clamp(int(std::floor(at.y() * ratio)), 0, m_monitor.height - 1);
        return { m_monitor.left + x, m_monitor.top + y };
    }

    QtCover* m_cover;
    const StillMonitor& m_monitor;
    QImage m_picture;
};

QtCover::QtCover(const StillPicture& picture, ui::CoverInput input)
    : m_input(std::move(input))
{
    const QList<QScreen*> screens = QGuiApplication::screens();
    for (const StillMonitor& monitor : picture.monitors) {
        const auto screen = std::find_if(screens.begin(), screens.end(),
            [&](QScreen* s) { return s->name().toStdString() == monitor.name; });
        if (screen == screens.end() || monitor.pixels.empty())
            continue;
        auto* window = new CoverWindow(*this, *screen, monitor);
        m_windows.emplace_back(window);
        window->showFullScreen();
    }
    // The magnifier lives in the window of the pixel it shows.
    m_magnifier = new QtMagnifier();
    m_magnifier->setHosts([this](const QScreen* screen) { return windowOn(screen); });
    if (!m_windows.empty()) {
        m_windows.back()->activateWindow();
        m_windows.back()->setFocus();
    }
}

QtCover::~QtCover()
{
    for (const QPointer<CoverWindow>& window : m_windows) {
        if (!window)
            continue;
        window->forget();
        window->hide();
        window->deleteLater();
    }
    // Deleted with its window, or on its own if it never stood in one.
    if (m_magnifier && !m_magnifier->parentWidget())
        m_magnifier->deleteLater();
}

ui::Magnifier& QtCover::magnifier() { return *m_magnifier; }

QWidget* QtCover::windowOn(const QScreen* screen) const
{
    for (const QPointer<CoverWindow>& window : m_windows) {
        if (window && window->screen() == screen)
            return window;
    }
    return nullptr;
}

std::vector<QWidget*> QtCover::windows() const
{
    std::vector<QWidget*> shown;
    for (const QPointer<CoverWindow>& window : m_windows) {
        if (window)
            shown.push_back(window);
    }
    return shown;
}
