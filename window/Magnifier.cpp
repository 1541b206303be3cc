#include "Magnifier.h"

#include "ColourValue.h"

#include <QGuiApplication>
#include <QPainter>
#include <QScreen>

#include <algorithm>
#include <cmath>

namespace {

constexpr int kGridPixels = (2 * Magnifier::kRadius + 1) * Magnifier::kZoom + 1;
// The strip under the grid for the code, in the window's own pixels.
constexpr int kCodeStrip = 16;
// How far beyond the shown pixels the magnifier keeps, at scale 1: past the dropper arrow, which
// hangs 16 pixels below and to the right of its tip.
constexpr int kClearance = 24;
// Off the screen: a dark grey no screen pixel is told apart from by the grid.
const QRgb kOffScreen = qRgb(64, 64, 64);

// The screen showing a device pixel, and that screen's place in device pixels. Qt keeps a screen's
// top left the same in its own and in device pixels and scales its size.
QScreen* screenOf(int x, int y, magnifier::Box& monitor)
{
    for (QScreen* screen : QGuiApplication::screens()) {
        const QRect geometry = screen->geometry();
        const qreal ratio = screen->devicePixelRatio();
        const magnifier::Box box { geometry.x(), geometry.y(),
            int(std::lround(geometry.width() * ratio)),
            int(std::lround(geometry.height() * ratio)) };
        if (box.contains(x, y)) {
            monitor = box;
            return screen;
        }
    }
    return nullptr;
}

} // namespace

Magnifier::Magnifier(QWidget* parent)
    : QWidget(parent,
        Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowTransparentForInput
            | Qt::WindowDoesNotAcceptFocus)
    , m_pixels(2 * kRadius + 1, 2 * kRadius + 1, QImage::Format_RGB32)
{
    setObjectName(QStringLiteral("magnifier"));
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_OpaquePaintEvent);
    m_clock.start();
}

void Magnifier::showBlock(const PixelBlock& block)
{
    if (block.radius != kRadius)
        return;
    for (int dy = -kRadius; dy <= kRadius; ++dy) {
        for (int dx = -kRadius; dx <= kRadius; ++dx) {
            const Module1::Colour pixel = block.at(dx, dy);
            m_pixels.setPixel(dx + kRadius, dy + kRadius,
                pixel == Module1::kInvalidColour ? kOffScreen : qColorFromValue(pixel).rgb());
        }
    }
    m_code = QString::fromStdString(Module1::colourCode(block.centre()));

    magnifier::Box monitor;
    QScreen* screen = screenOf(block.centreX, block.centreY, monitor);
    if (!screen) {
        putAway();
        return;
    }
    const qreal ratio = screen->devicePixelRatio();
    const QSize size(
        int(std::ceil(kGridPixels / ratio)), int(std::ceil(kGridPixels / ratio)) + kCodeStrip);
    const magnifier::Box box = magnifier::place(block.centreX, block.centreY, kRadius,
        int(std::ceil(kClearance * ratio)), int(std::ceil(size.width() * ratio)),
        int(std::ceil(size.height() * ratio)), monitor);
    if (isVisible() && !(box == m_box))
        leave(m_box);
    m_box = box;
    // The window's place in Qt's pixels, from the device pixels on its screen.
    const QPoint origin(monitor.left, monitor.top);
    const QPoint at = origin
        + QPoint(int(std::floor((box.left - monitor.left) / ratio)),
            int(std::floor((box.top - monitor.top) / ratio)));
    setGeometry(QRect(at, size));
    if (!isVisible())
        show();
    update();
}

bool Magnifier::covers(const magnifier::Box& pixels) const
{
    if (isVisible() && m_box.intersects(pixels))
        return true;
    const qint64 now = m_clock.elapsed();
    return std::any_of(m_left.begin(), m_left.end(),
        [&](const Left& left) { return now - left.at < kSettleMs && left.box.intersects(pixels); });
}

void Magnifier::putAway()
{
    if (isVisible())
        leave(m_box);
    hide();
}

void Magnifier::leave(const magnifier::Box& box)
{
    const qint64 now = m_clock.elapsed();
    std::erase_if(m_left, [now](const Left& left) { return now - left.at >= kSettleMs; });
    m_left.push_back({ box, now });
}

void Magnifier::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const qreal ratio = devicePixelRatioF();
    const int gridSide = int(std::ceil(kGridPixels / ratio));
    // The grid in device pixels, one screen pixel a square of kZoom of them.
    painter.save();
    painter.scale(1 / ratio, 1 / ratio);
    painter.fillRect(QRect(0, 0, int(std::ceil(width() * ratio)), kGridPixels), Qt::black);
    painter.drawImage(QRect(1, 1, kGridPixels - 1, kGridPixels - 1), m_pixels);
    QVector<QLine> lines;
    for (int i = 0; i <= 2 * kRadius + 1; ++i) {
        lines.append(QLine(i * kZoom, 0, i * kZoom, kGridPixels - 1));
        lines.append(QLine(0, i * kZoom, kGridPixels - 1, i * kZoom));
    }
    painter.setPen(QColor(255, 255, 255, 60));
    painter.drawLines(lines);
    // The sampled pixel, framed dark on a light pixel and light on a dark one, with the other
    // round it so the frame also stands out against its neighbours.
    const QColor centre = m_pixels.pixelColor(kRadius, kRadius);
    const bool light = 0.299 * centre.red() + 0.587 * centre.green() + 0.114 * centre.blue() > 140;
    const QRect cell(kRadius * kZoom, kRadius * kZoom, kZoom, kZoom);
    painter.setPen(light ? Qt::white : Qt::black);
    painter.drawRect(cell.adjusted(-1, -1, 1, 1));
    painter.setPen(light ? Qt::black : Qt::white);
    painter.drawRect(cell);
    painter.restore();

    const QRect strip(0, gridSide, width(), height() - gridSide);
    painter.fillRect(strip, QColor(32, 32, 32));
    painter.setPen(Qt::white);
    painter.drawText(strip, Qt::AlignCenter, m_code);
}
