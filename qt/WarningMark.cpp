#include "Controls.h"

#include "ColourValue.h"
#include "GlyphRuns.h"
#include "Items.h"
#include "Toolkit.h"

#include <QKeyEvent>
#include <QPainter>

#include <QMouseEvent>
#include <QPainter>
#include <QStyleOption>
#include <algorithm>
#include <cmath>

#include <algorithm>

int buttonBits(Qt::MouseButtons buttons)
{
    int bits = 0;
    if (buttons & Qt::LeftButton)
        bits |= ui::kLeftButton;
    if (buttons & Qt::RightButton)
        bits |= ui::kRightButton;
    if (buttons & Qt::MiddleButton)
        bits |= ui::kMiddleButton;
    return bits;
}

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
    const int baseline = (height() - metrics.height()) / 2 + metrics.ascent();
    drawShapedText(painter, font(), text(), QPointF(0, baseline), m_run, m_shaped, m_raw);
}

void ReadoutLabel::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::FontChange)
        m_raw = QRawFont();
    QLabel::changeEvent(event);
}

double contrastRatio(const QColor& a, const QColor& b)
{
    const auto luminance = [](const QColor& c) {
        const auto linear = [](double v) {
            return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
        };
        return 0.2126 * linear(c.redF()) + 0.7152 * linear(c.greenF()) + 0.0722 * linear(c.blueF());
    };
    const double la = luminance(a);
    const double lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

WarningMark::WarningMark(QWidget* parent)
    : QWidget(parent)
{
}

QColor WarningMark::colourOn(const QColor& window)
{
    const QColor light = QColor::fromRgb(kColour);
    return contrastRatio(light, window) >= 3.0 ? light : QColor::fromRgb(kColourOnDark);
}

void WarningMark::focusInEvent(QFocusEvent* event)
{
    update();
    QWidget::focusInEvent(event);
}

void WarningMark::focusOutEvent(QFocusEvent* event)
{
    update();
    QWidget::focusOutEvent(event);
}

void WarningMark::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    if (hasFocus())
        paintFocusRing(painter, rect(), palette());
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(colourOn(palette().color(QPalette::Window)));
    painter.drawEllipse(hasFocus() ? rect().adjusted(2, 2, -2, -2) : rect());
    painter.setRenderHint(QPainter::Antialiasing, false);
    // The mark's stroke and dot, a fifth of its width, in the middle column.
    const int w = std::max(2, width() / 5);
    const int x = (width() - w) / 2;
    const int h = height();
    painter.fillRect(QRect(x, h * 2 / 10, w, h * 4 / 10), Qt::white);
    painter.fillRect(QRect(x, h * 7 / 10, w, w), Qt::white);
}

void ImageControl::setPicture(const QPixmap& picture)
{
    if (picture.isNull())
        clear();
    else
        setPixmap(picture);
}

void ImageControl::keyPressEvent(QKeyEvent* event)
{
    emit keyDown(event->key(), event->modifiers().testFlag(Qt::ShiftModifier));
}

void ImageControl::paintEvent(QPaintEvent* event)
{
    QLabel::paintEvent(event);
    if (!hasFocus())
        return;
    QPainter painter(this);
    paintFocusRing(painter, rect(), palette());
}

void ImageControl::focusInEvent(QFocusEvent* event)
{
    update();
    QLabel::focusInEvent(event);
}

void ImageControl::focusOutEvent(QFocusEvent* event)
{
    update();
    QLabel::focusOutEvent(event);
}

void ImageControl::mousePressEvent(QMouseEvent* event)
{
    emit mouseDown(buttonBits(event->button()));
}

void ImageControl::mouseMoveEvent(QMouseEvent* event)
{
    emit mouseMove(buttonBits(event->buttons()));
}

void ImageControl::mouseReleaseEvent(QMouseEvent* event)
{
    emit mouseUp(buttonBits(event->button()));
}
