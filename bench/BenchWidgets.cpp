/*
 * Paints the benchmark's colour and readout labels itself instead of through the style.
 * ColourLabel keeps one colour value, repaints only when it changes, and draws a swatch with a
 * sunken border when its frame is a panel. ReadoutLabel fills its own background and draws its
 * text through drawShapedText, which is handed a glyph run and raw font that the label keeps
 * between paints; a font change clears the raw font.
 */
#include "BenchWidgets.h"

#include "ColourValue.h"
#include "GlyphRuns.h"
#include "Items.h"

#include <QMouseEvent>
#include <QPainter>

ColourLabel::ColourLabel(QWidget* parent)
    : QLabel(parent)
{
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void ColourLabel::setBackColor(Module1::Colour value)
{
    // A drag sets the same colour over and over; only a new one needs painting.
    if (value == m_backColor)
        return;
    m_backColor = value;
    update();
}

void ColourLabel::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        emit doubleClicked();
    QLabel::mouseDoubleClickEvent(event);
}

void ColourLabel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    paintSwatch(painter, rect(), qColorFromValue(m_backColor),
        frameShape() == QFrame::Panel && lineWidth() > 0, frameShadow() == QFrame::Sunken,
        palette());
}

ReadoutLabel::ReadoutLabel(QWidget* parent)
    : QLabel(parent)
{
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void ReadoutLabel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), palette().brush(backgroundRole()));
    painter.setPen(palette().color(QPalette::WindowText));
    const QFontMetrics metrics(font());
    // Centres the line box vertically and puts the baseline one ascent below its top: a height of
    // 20 with a font height of 14 and ascent of 11 gives a top of 3 and a baseline of 14.
    const int baseline = (height() - metrics.height()) / 2 + metrics.ascent();
    drawShapedText(painter, font(), text(), QPointF(0, baseline), m_run, m_shaped, m_raw);
}

void ReadoutLabel::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::FontChange)
        m_raw = QRawFont();
    QLabel::changeEvent(event);
}
