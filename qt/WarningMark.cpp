/*
 * Paints the warning disc and picks its red by contrast with the window. colourOn measures kColour
 * against the window colour and switches to kColourOnDark when the ratio falls below
 * Contrast::kNonText. paintEvent calls it on every paint, and the focus handlers only request a
 * repaint so that the focus ring shows and goes.
 */
#include "WarningMark.h"

#include "ColourValue.h"
#include "Contrast.h"
#include "Items.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

WarningMark::WarningMark(QWidget* parent)
    : QWidget(parent)
{
}

QColor WarningMark::colourOn(const QColor& window)
{
    const QColor light = QColor::fromRgb(kColour);
    return Contrast::contrastRatio(valueFromQColor(light), valueFromQColor(window))
            >= Contrast::kNonText
        ? light
        : QColor::fromRgb(kColourOnDark);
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
    // With focus, the disc shrinks by 2 pixels on each side so the ring drawn around it stays
    // visible.
    painter.drawEllipse(hasFocus() ? rect().adjusted(2, 2, -2, -2) : rect());
    // Antialiasing is turned off so the white bars fall on whole pixels.
    painter.setRenderHint(QPainter::Antialiasing, false);
    // The mark's stroke and dot, a fifth of its width, in the middle column.
    const int w = std::max(2, width() / 5);
    const int x = (width() - w) / 2;
    const int h = height();
    painter.fillRect(QRect(x, h * 2 / 10, w, h * 4 / 10), Qt::white);
    painter.fillRect(QRect(x, h * 7 / 10, w, w), Qt::white);
}
