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
{
    setObjectName(QStringLiteral("magnifier"));
    // The code changes with every new pixel: plain characters, no shaping.
    QFont codeFont = font();
    codeFont.setStyleStrategy(QFont::PreferNoShaping);
    codeFont.setHintingPreference(QFont::PreferNoHinting);
    setFont(codeFont);
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_OpaquePaintEvent);
    m_clock.start();
}

void Magnifier::ShowBlock(const PixelBlock& block)
{
    if (block.radius != kRadius)
        return;
    // The pointer still over the same pixels: nothing to move or paint.
    if (isVisible() && block.centreX == m_centreX && block.centreY == m_centreY
        && block.pixels == m_shown)
        return;
    m_centreX = block.centreX;
    m_centreY = block.centreY;
    magnifier::Box monitor;
    QScreen* screen = screenOf(block.centreX, block.centreY, monitor);
    if (!screen) {
        PutAway();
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
    // Only a new picture is painted again: the pointer still over one colour costs nothing here.
    if (block.pixels != m_shown || m_grid.devicePixelRatio() != ratio) {
        m_shown = block.pixels;
        drawGrid(block, ratio);
        update();
    }
}

void Magnifier::drawGrid(const PixelBlock& block, qreal ratio)
{
    // Drawn pixel by pixel into an image the window shows as it is: cheaper than scaling and
    // blending, and exact in device pixels at any scale.
    constexpr QRgb kGridLine = qRgb(200, 200, 200);
    if (m_grid.isNull())
        m_grid = QImage(kGridPixels, kGridPixels, QImage::Format_RGB32);
    if (m_grid.devicePixelRatio() != ratio)
        m_grid.setDevicePixelRatio(ratio);
    // The image's rows, found once: each access through QImage would check for sharing.
    uchar* bits = m_grid.bits();
    const qsizetype stride = m_grid.bytesPerLine();
    const auto row = [&](int y) { return reinterpret_cast<QRgb*>(bits + y * stride); };
    const int side = 2 * kRadius + 1;
    // The grid's lines; the cells fill everything between them.
    for (int y = 0; y < kGridPixels; ++y) {
        QRgb* line = row(y);
        if (y % kZoom == 0) {
            std::fill_n(line, kGridPixels, kGridLine);
            continue;
        }
        for (int i = 0; i <= side; ++i)
            line[i * kZoom] = kGridLine;
    }
    for (int cellRow = 0; cellRow < side; ++cellRow) {
        for (int column = 0; column < side; ++column) {
            const Module1::Colour pixel = block.at(column - kRadius, cellRow - kRadius);
            const QRgb colour = pixel == Module1::kInvalidColour
                ? kOffScreen
                : qRgb(pixel & 0xFF, (pixel >> 8) & 0xFF, (pixel >> 16) & 0xFF);
            for (int y = 1; y < kZoom; ++y)
                std::fill_n(row(cellRow * kZoom + y) + column * kZoom + 1, kZoom - 1, colour);
        }
    }
    // The sampled pixel, framed dark on a light pixel and light on a dark one, with the other
    // round it so the frame also stands out against its neighbours.
    const QColor centre = qColorFromValue(block.centre());
    const bool light = 0.299 * centre.red() + 0.587 * centre.green() + 0.114 * centre.blue() > 140;
    const auto frame = [&](int inset, QRgb colour) {
        const int first = kRadius * kZoom - inset;
        const int last = (kRadius + 1) * kZoom + inset;
        std::fill_n(row(first) + first, last - first + 1, colour);
        std::fill_n(row(last) + first, last - first + 1, colour);
        for (int y = first; y <= last; ++y) {
            row(y)[first] = colour;
            row(y)[last] = colour;
        }
    };
    frame(1, light ? qRgb(255, 255, 255) : qRgb(0, 0, 0));
    frame(0, light ? qRgb(0, 0, 0) : qRgb(255, 255, 255));
    m_code = QString::fromStdString(Module1::colourCode(block.centre()));
}

bool Magnifier::Covers(const magnifier::Box& pixels) const
{
    if (isVisible() && m_box.intersects(pixels))
        return true;
    const qint64 now = m_clock.elapsed();
    return std::any_of(m_left.begin(), m_left.end(),
        [&](const Left& left) { return now - left.at < kSettleMs && left.box.intersects(pixels); });
}

void Magnifier::PutAway()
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
    painter.drawImage(QPointF(0, 0), m_grid);
    const int gridSide = int(std::ceil(kGridPixels / devicePixelRatioF()));
    const QRect strip(0, gridSide, width(), height() - gridSide);
    painter.fillRect(strip, QColor(32, 32, 32));
    painter.setPen(Qt::white);
    painter.drawText(strip, Qt::AlignCenter, m_code);
}
