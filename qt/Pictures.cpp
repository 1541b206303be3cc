#include "Pictures.h"

#include "PicturePixels.h"

#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include <array>

namespace {

constexpr QSize kPictureSize { 32, 32 };

QImage drawDropper()
{
    const pictures::Pixels pixels = pictures::dropper();
    QImage image(kPictureSize, QImage::Format_ARGB32);
    for (int y = 0; y < pictures::kSize; ++y) {
        for (int x = 0; x < pictures::kSize; ++x)
            image.setPixel(x, y, pixels[std::size_t(y * pictures::kSize + x)]);
    }
    return image;
}

// The icon's blocks are square rings, 14 pixels across and 3 thick, each 8 pixels from the next:
// blue at the top left, red below between the others, green at the top right. Each of the outer
// two goes over red at one crossing and under it at the other, so the three hang together.
constexpr int kBlockSize = 14;
constexpr int kBlockThickness = 3;

void drawBlock(QPainter& painter, QPoint topLeft, const QColor& colour)
{
    // Edges on pixel centres, so that the one-pixel outline falls on whole pixels.
    const QRectF outer
        = QRectF(topLeft, QSizeF(kBlockSize - 1, kBlockSize - 1)).translated(0.5, 0.5);
    QPainterPath ring;
    ring.addRect(outer);
    ring.addRect(
        outer.adjusted(kBlockThickness, kBlockThickness, -kBlockThickness, -kBlockThickness));
    painter.setPen(QPen(colour.darker(160), 1));
    painter.setBrush(colour);
    painter.drawPath(ring);
}

QImage drawIcon()
{
    QImage image(kPictureSize, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    const QPoint blue(1, 5);
    const QPoint red(9, 13);
    const QPoint green(17, 5);
    const QColor blueColour(45, 95, 235);
    const QColor redColour(230, 45, 45);
    const QColor greenColour(40, 185, 65);
    QPainter painter(&image);
    drawBlock(painter, red, redColour);
    drawBlock(painter, blue, blueColour);
    drawBlock(painter, green, greenColour);
    // Red's left and right sides cross over the bottoms of blue and green.
    const int crossingTop = blue.y() + kBlockSize - kBlockThickness - 1;
    for (const int left : { red.x(), red.x() + kBlockSize - kBlockThickness - 1 }) {
        painter.setClipRect(QRect(left, crossingTop, kBlockThickness + 1, kBlockThickness + 1));
        drawBlock(painter, red, redColour);
    }
    painter.end();
    return image;
}

} // namespace

QPixmap dropperPicture()
{
    // QImage needs no application, so it can outlive the QGuiApplication a QPixmap belongs to.
    static const QImage picture = drawDropper();
    return QPixmap::fromImage(picture);
}

QIcon windowIcon()
{
    static const QImage icon = drawIcon();
    return QIcon(QPixmap::fromImage(icon));
}
