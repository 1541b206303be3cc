#include "WarningMark.h"

#include "Items.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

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
