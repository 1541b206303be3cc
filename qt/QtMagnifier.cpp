#include "QtMagnifier.h"

#include "GlyphRuns.h"

#include "ColourValue.h"

#include <QFontMetricsF>
#include <QGuiApplication>
#include <QPainter>
#include <QScreen>

#include <algorithm>
#include <cmath>

namespace {

constexpr int kGridPixels = magnifier::gridPixels(QtMagnifier::kRadius, QtMagnifier::kZoom);
// The strip under the grid for the code, in the window's own pixels.
constexpr int kCodeStrip = 16;
// How far beyond the shown pixels the magnifier keeps, at scale 1: past the dropper arrow, which
// hangs 16 pixels below and to the right of its tip.
constexpr int kClearance = 24;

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

QtMagnifier::QtMagnifier(QWidget* parent)
    : QWidget(parent,
        Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowTransparentForInput
            | Qt::WindowDoesNotAcceptFocus)
{
    setUp();
    setAttribute(Qt::WA_ShowWithoutActivating);
}

QtMagnifier::QtMagnifier(QWidget* coverWindow, InCover)
    : QWidget(coverWindow)
    , m_inCover(true)
{
    setUp();
    setAttribute(Qt::WA_TransparentForMouseEvents);
    hide();
}

void QtMagnifier::setUp()
{
    setObjectName(QStringLiteral("magnifier"));
    // The code changes with every new pixel: plain characters, no shaping.
    QFont codeFont = font();
    codeFont.setStyleStrategy(QFont::PreferNoShaping);
    codeFont.setHintingPreference(QFont::PreferNoHinting);
    setFont(codeFont);
    setAttribute(Qt::WA_OpaquePaintEvent);
    m_clock.start();
}

void QtMagnifier::ShowBlock(const PixelBlock& block, const ui::MagnifierNote& note)
{
    if (block.radius != kRadius)
        return;
    const QString extra = QString::fromStdString(note.extra);
    const bool sameNote = note.sampleSide == m_sampleSide && extra == m_extra && note.mix == m_mix;
    // The pointer still over the same pixels: nothing to move or paint.
    if (isVisible() && block.centreX == m_centreX && block.centreY == m_centreY
        && block.pixels == m_shown && sameNote)
        return;
    if (!sameNote) {
        m_sampleSide = note.sampleSide;
        m_extra = extra;
        // Drawn again below, with its square.
        m_shown.clear();
        if (!m_raw.isValid())
            m_raw = QRawFont::fromFont(font());
        std::vector<qreal> pens;
        m_extraRun = shapedRun(m_raw, m_extra, &pens);
        m_extraWidth = pens.empty() ? 0 : pens.back();
        m_mix = note.mix;
        m_mixText = m_mix
            ? QStringLiteral("C ") + QString::fromStdString(Module1::colourCode(*m_mix))
            : QString();
        pens.clear();
        m_mixRun = shapedRun(m_raw, m_mixText, &pens);
        m_mixWidth = pens.empty() ? 0 : pens.back();
    }
    m_sample = note.sample;
    m_centreX = block.centreX;
    m_centreY = block.centreY;
    magnifier::Box monitor;
    QScreen* screen = screenOf(block.centreX, block.centreY, monitor);
    if (!screen) {
        PutAway();
        return;
    }
    const qreal ratio = screen->devicePixelRatio();
    const int strips = 1 + (m_extra.isEmpty() ? 0 : 1) + (m_mix ? 1 : 0);
    // As wide as the grid, or as its lines where the screen's scale makes the grid narrower.
    if (m_codeRoom == 0)
        m_codeRoom = QFontMetricsF(font()).horizontalAdvance(QStringLiteral("#DDDDDD"));
    const qreal lines = std::max({ m_codeRoom, m_extraWidth, m_mixWidth })
        + (m_mix ? 2 * kCodeStrip : kCodeStrip / 2);
    const int gridSide = int(std::ceil(kGridPixels / ratio));
    const QSize size(std::max(gridSide, int(std::ceil(lines))), gridSide + strips * kCodeStrip);
    const magnifier::Box box = magnifier::place(block.centreX, block.centreY, kRadius,
        int(std::ceil(kClearance * ratio)), int(std::ceil(size.width() * ratio)),
        int(std::ceil(size.height() * ratio)), monitor);
    if (isVisible() && !(box == m_box))
        m_trail.leave(m_box, m_clock.elapsed());
    m_box = box;
    // The window's place in Qt's pixels, from the device pixels on its screen.
    const QPoint origin(monitor.left, monitor.top);
    const QPoint at = origin
        + QPoint(int(std::floor((box.left - monitor.left) / ratio)),
            int(std::floor((box.top - monitor.top) / ratio)));
    if (m_inCover) {
        // Inside the cover's window, which fills its screen; another screen's magnifier shows
        // the blocks there.
        if (screen != window()->screen()) {
            PutAway();
            return;
        }
        setGeometry(QRect(at - screen->geometry().topLeft(), size));
    } else {
        setGeometry(QRect(at, size));
    }
    if (!isVisible())
        show();
    // Only a new picture is painted again: the pointer still over one colour costs nothing here.
    if (block.pixels != m_shown || m_grid.devicePixelRatio() != ratio) {
        m_shown = block.pixels;
        drawGrid(block, ratio);
        update();
    }
}

void QtMagnifier::drawGrid(const PixelBlock& block, qreal ratio)
{
    // Drawn pixel by pixel into an image the window shows as it is: cheaper than scaling and
    // blending, and exact in device pixels at any scale.
    if (m_grid.isNull())
        m_grid = QImage(kGridPixels, kGridPixels, QImage::Format_RGB32);
    if (m_grid.devicePixelRatio() != ratio)
        m_grid.setDevicePixelRatio(ratio);
    magnifier::drawGrid(block, kZoom, reinterpret_cast<std::uint32_t*>(m_grid.bits()),
        m_grid.bytesPerLine() / std::ptrdiff_t(sizeof(std::uint32_t)), m_sampleSide);
    m_code = m_sample == Module1::kInvalidColour
        ? QString()
        : QString::fromStdString(Module1::colourCode(m_sample));
    if (!m_raw.isValid())
        m_raw = QRawFont::fromFont(font());
    std::vector<qreal> pens;
    m_codeRun = shapedRun(m_raw, m_code, &pens);
    m_codeWidth = pens.empty() ? 0 : pens.back();
}

bool QtMagnifier::Covers(const magnifier::Box& pixels) const
{
    if (m_inCover)
        return false;
    return (isVisible() && m_box.intersects(pixels)) || m_trail.covers(pixels, m_clock.elapsed());
}

void QtMagnifier::PutAway()
{
    if (isVisible())
        m_trail.leave(m_box, m_clock.elapsed());
    hide();
}

void QtMagnifier::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.drawImage(QPointF(0, 0), m_grid);
    const int gridSide = int(std::ceil(kGridPixels / devicePixelRatioF()));
    if (width() > gridSide)
        painter.fillRect(QRect(gridSide, 0, width() - gridSide, gridSide), QColor(32, 32, 32));
    const QRect strip(0, gridSide, width(), height() - gridSide);
    painter.fillRect(strip, QColor(32, 32, 32));
    painter.setPen(Qt::white);
    QRect line(strip.topLeft(), QSize(strip.width(), kCodeStrip));
    drawLine(painter, line, m_code, m_codeRun, m_codeWidth);
    if (m_mix && m_sample != Module1::kInvalidColour)
        drawSwatch(painter, line, m_sample);
    if (!m_extra.isEmpty()) {
        line.translate(0, kCodeStrip);
        drawLine(painter, line, m_extra, m_extraRun, m_extraWidth);
    }
    if (m_mix) {
        line.translate(0, kCodeStrip);
        drawLine(painter, line, m_mixText, m_mixRun, m_mixWidth);
        drawSwatch(painter, line, *m_mix);
    }
}

void QtMagnifier::drawSwatch(QPainter& painter, const QRect& strip, Module1::Colour colour) const
{
    int red = 0;
    int green = 0;
    int blue = 0;
    Module1::ColToRGB(colour, red, green, blue);
    const QRect square(strip.left() + 3, strip.top() + 3, strip.height() - 6, strip.height() - 6);
    painter.fillRect(square, QColor(red, green, blue));
    painter.save();
    painter.setPen(Qt::white);
    painter.drawRect(square.adjusted(0, 0, -1, -1));
    painter.restore();
}

void QtMagnifier::drawLine(QPainter& painter, const QRect& strip, const QString& text,
    const QGlyphRun& run, qreal width) const
{
    if (run.isEmpty()) {
        painter.drawText(strip, Qt::AlignCenter, text);
        return;
    }
    // Centred as the painter centres a line: in 1/64 pixel steps, from the font's line height.
    const auto fixed = [](qreal value) { return std::round(value * 64) / 64; };
    const QFontMetricsF metrics(font());
    const qreal lineHeight = fixed(metrics.ascent()) + fixed(metrics.descent());
    const qreal x = strip.x() + std::floor((strip.width() - fixed(width)) * 64 / 2) / 64;
    const qreal y = strip.y() + std::floor((strip.height() - lineHeight) * 64 / 2) / 64;
    painter.drawGlyphRun(QPointF(x, y + fixed(metrics.ascent())), run);
}
