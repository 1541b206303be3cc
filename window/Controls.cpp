/*
 * Qt widgets behind the window's controls. Helpers turn Qt mouse buttons into the design's button
 * bits and place widgets by twips. A colour label paints its colour through the palette and
 * reports left double-clicks. An image control keeps its picture and passes presses, moves and
 * releases on as signals carrying those bits.
 */
#include "Controls.h"

#include "ColourValue.h"

#include <QMouseEvent>

int buttonBits(Qt::MouseButtons buttons)
{
    int bits = 0;
    if (buttons & Qt::LeftButton)
        bits |= kLeftButton;
    if (buttons & Qt::RightButton)
        bits |= kRightButton;
    if (buttons & Qt::MiddleButton)
        bits |= kMiddleButton;
    return bits;
}

void placeInTwips(QWidget* widget, TwipsRect rect)
{
    widget->setGeometry(pixelsFromTwips(rect.left), pixelsFromTwips(rect.top),
        pixelsFromTwips(rect.width), pixelsFromTwips(rect.height));
}

TwipsRect twipsGeometry(const QWidget* widget)
{
    const QRect r = widget->geometry();
    return { twipsFromPixels(r.x()), twipsFromPixels(r.y()), twipsFromPixels(r.width()),
        twipsFromPixels(r.height()) };
}

void ColourLabel::setBackColor(Module1::Colour value)
{
    // A drag sets the same colour over and over; only a new one needs painting.
    if (value == m_backColor && autoFillBackground())
        return;
    m_backColor = value;
    QPalette pal = palette();
    pal.setColor(QPalette::Window, qColorFromValue(value));
    setPalette(pal);
    // Turned on at the first set, so the first colour paints even when it equals the stored one.
    setAutoFillBackground(true);
}

void ColourLabel::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        emit doubleClicked();
    QLabel::mouseDoubleClickEvent(event);
}

void ImageControl::setPicture(const QPixmap& picture)
{
    m_picture = picture;
    if (picture.isNull())
        clear();
    else
        setPixmap(picture);
}

void ImageControl::mousePressEvent(QMouseEvent* event)
{
    // A press or release carries the one button that changed; a move carries every button held.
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
