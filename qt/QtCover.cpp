#include "QtCover.h"

#include "QtControls.h"
#include "QtMagnifier.h"
#include "Translations.h"

#include <QApplication>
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

// One screen's window of a cover.
class CoverWindow final : public QWidget {
public:
    CoverWindow()
        : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint)
        // An X window manager puts full-screen windows on one output of its choosing (sway does
        // with XWayland's): on X each window stands where its screen is, above everything,
        // without the window manager.
        , m_placedByItself(QGuiApplication::platformName() == QLatin1String("xcb"))
        , m_magnifier(new QtMagnifier(this, QtMagnifier::InCover {}))
    {
        if (m_placedByItself) {
            setWindowFlags(Qt::Window | Qt::FramelessWindowHint | Qt::X11BypassWindowManagerHint
                | Qt::WindowStaysOnTopHint);
        }
        setObjectName(QStringLiteral("cover"));
        setWindowTitle(QStringLiteral("Quorvel"));
        // A screen reader meets it in place of the screen it shows: it says what to do.
        setAccessibleName(translated(std::string("Picking a colour from the screen")));
        setAccessibleDescription(translated(std::string(
            "Move the pointer to a colour and click, or move by one pixel with the arrow keys "
            "(ten with Shift) and press Enter; Escape gives the pick up.")));
        setAttribute(Qt::WA_OpaquePaintEvent);
        setAttribute(Qt::WA_NoSystemBackground);
        setMouseTracking(true);
        setFocusPolicy(Qt::StrongFocus);
    }

    // Shows the monitor's part of a cover's picture full screen on the screen.
    void showFor(QtCover& cover, QScreen* screen, const StillMonitor& monitor)
    {
        m_cover = &cover;
        m_monitor = &monitor;
        // The monitor's pixels as they are: no copy, shown at the screen's own device pixels.
        m_picture = QImage(reinterpret_cast<const uchar*>(monitor.pixels.data()), monitor.width,
            monitor.height, qsizetype(monitor.width) * 4, QImage::Format_RGB32);
        m_picture.setDevicePixelRatio(screen->devicePixelRatio());
        m_magnifier->PutAway();
        setScreen(screen);
        setGeometry(screen->geometry());
        if (m_placedByItself)
            show();
        else
            showFullScreen();
        update();
    }

    // The cover has gone: the window hides and forwards nothing more.
    void putAway()
    {
        m_cover = nullptr;
        m_magnifier->PutAway();
        releaseKeyboard();
        hide();
        m_picture = QImage();
        m_monitor = nullptr;
    }

    // The keys come to this window: a window the window manager places is made the active one;
    // one that stands without it grabs the keyboard, as nothing would give the keyboard back
    // from it once it goes.
    void takeKeyboard()
    {
        if (m_placedByItself) {
            grabKeyboard();
            return;
        }
        activateWindow();
        setFocus();
    }

    bool inUse() const { return m_cover != nullptr; }
    // Whether it shows this device pixel of the picture.
    bool shows(std::int32_t x, std::int32_t y) const
    {
        return m_monitor && m_monitor->contains(x, y);
    }
    QtMagnifier& magnifier() const { return *m_magnifier; }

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
        const int x = std::clamp(int(std::floor(at.x() * ratio)), 0, m_monitor->width - 1);
        const int y = std::clamp(int(std::floor(at.y() * ratio)), 0, m_monitor->height - 1);
        return { m_monitor->left + x, m_monitor->top + y };
    }

    const bool m_placedByItself;
    QtCover* m_cover = nullptr;
    const StillMonitor* m_monitor = nullptr;
    QImage m_picture;
    QtMagnifier* m_magnifier;
};

CoverWindows::CoverWindows() = default;
CoverWindows::~CoverWindows() = default;

CoverWindow& CoverWindows::unused()
{
    for (const auto& window : m_windows) {
        if (!window->inUse())
            return *window;
    }
    return *m_windows.emplace_back(std::make_unique<CoverWindow>());
}

std::vector<QWidget*> CoverWindows::shown() const
{
    std::vector<QWidget*> shown;
    for (const auto& window : m_windows) {
        if (window->inUse())
            shown.push_back(window.get());
    }
    return shown;
}

QtCover::QtCover(CoverWindows& windows, const StillPicture& picture, ui::CoverInput input)
    : m_input(std::move(input))
    , m_wasActive(QApplication::activeWindow())
{
    const QList<QScreen*> screens = QGuiApplication::screens();
    for (const StillMonitor& monitor : picture.monitors) {
        const auto screen = std::find_if(screens.begin(), screens.end(),
            [&](QScreen* s) { return s->name().toStdString() == monitor.name; });
        if (screen == screens.end() || monitor.pixels.empty())
            continue;
        CoverWindow& window = windows.unused();
        window.showFor(*this, *screen, monitor);
        m_windows.push_back(&window);
    }
    if (!m_windows.empty())
        m_windows.back()->takeKeyboard();
}

QtCover::~QtCover()
{
    for (CoverWindow* window : m_windows)
        window->putAway();
    // The keyboard goes back to the window that had it.
    if (m_wasActive)
        m_wasActive->activateWindow();
}

ui::Magnifier& QtCover::magnifier() { return *this; }

void QtCover::ShowBlock(const PixelBlock& block, const ui::MagnifierNote& note)
{
    // Only the window showing the block's centre draws it.
    for (CoverWindow* window : m_windows) {
        if (window->shows(block.centreX, block.centreY))
            window->magnifier().ShowBlock(block, note);
        else
            window->magnifier().PutAway();
    }
}

bool QtCover::Covers(const magnifier::Box&) const { return false; }

void QtCover::PutAway()
{
    for (CoverWindow* window : m_windows)
        window->magnifier().PutAway();
}
