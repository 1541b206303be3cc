// The X11 screen follows its screen's size while it runs: on an X server whose screen is resized
// through RandR (Xephyr, tests/screen/in-xephyr.sh), a screen connected at one size reads the
// pixels a grown screen added, and the edge of a shrunk one, as a freshly connected one would.
#include "Screen.h"
#include "XInput.h"

#include <QProcess>
#include <QtTest>

#include <xcb/xcb.h>

#include <memory>

namespace {

Module1::Colour colourValue(const QColor& colour)
{
    return colour.red() | colour.green() << 8 | colour.blue() << 16;
}

// The root window's size as a new connection is told it: what the server has now.
QSize currentRootSize()
{
    int number = 0;
    xcb_connection_t* connection = xcb_connect(nullptr, &number);
    QSize size;
    if (!xcb_connection_has_error(connection)) {
        auto screens = xcb_setup_roots_iterator(xcb_get_setup(connection));
        for (; screens.rem > 0 && number > 0; --number)
            xcb_screen_next(&screens);
        if (screens.rem > 0)
            size = QSize(screens.data->width_in_pixels, screens.data->height_in_pixels);
    }
    xcb_disconnect(connection);
    return size;
}

// Resizes the screen through RandR, as a monitor change would; false when the server did not.
bool resizeScreen(const QSize& size)
{
    QProcess xrandr;
    xrandr.start(QStringLiteral("xrandr"),
        { QStringLiteral("-s"), QStringLiteral("%1x%2").arg(size.width()).arg(size.height()) });
    if (!xrandr.waitForFinished() || xrandr.exitStatus() != QProcess::NormalExit
        || xrandr.exitCode() != 0)
        return false;
    return currentRootSize() == size;
}

} // namespace

class TestScreenGrow : public QObject {
    Q_OBJECT
private slots:
    void followsTheScreensSize_data();
    void followsTheScreensSize();
};

void TestScreenGrow::followsTheScreensSize_data()
{
    QTest::addColumn<QList<QSize>>("sizes");
    QTest::addColumn<QPoint>("at");
    QTest::addColumn<bool>("onScreen");
    const QSize start(800, 600);
    const QSize grown(1280, 1024);
    const QSize shrunk(1024, 768);
    QTest::newRow("a pixel the grown screen added is read")
        << QList<QSize> { grown } << QPoint(1000, 800) << true;
    QTest::newRow("a block at the grown screen's far corner is read up to the edge")
        << QList<QSize> { grown } << QPoint(1279, 1023) << true;
    QTest::newRow("a block at a shrunk screen's new edge is read up to the edge")
        << QList<QSize> { grown, shrunk } << QPoint(1020, 765) << true;
    QTest::newRow("a position the shrunk screen lost reads nothing")
        << QList<QSize> { grown, shrunk } << QPoint(1100, 900) << false;
    QTest::newRow("the screen back at its first size reads as before")
        << QList<QSize> { grown, start } << QPoint(790, 590) << true;
}

void TestScreenGrow::followsTheScreensSize()
{
    QFETCH(QList<QSize>, sizes);
    QFETCH(QPoint, at);
    QFETCH(bool, onScreen);
    QVERIFY(resizeScreen(QSize(800, 600)));
    // Connected, and the screen's size read, before it changes.
    const std::unique_ptr<Screen> screen = makeSystemScreen();
    {
        const ScreenDC dc(*screen);
        PixelBlock block;
        QVERIFY(screen->GetBlock(dc.get(), 400, 300, 2, block));
    }
    for (const QSize& size : sizes)
        QVERIFY2(resizeScreen(size), "xrandr could not resize the screen");
    const QSize now = sizes.constLast();

    const QColor colour(200, 40, 90);
    const SolidWindow window(QRect(at - QPoint(20, 20), QSize(41, 41)), colour);
    const ScreenDC dc(*screen);
    constexpr int kRadius = 7;
    PixelBlock block;
    QCOMPARE(screen->GetBlock(dc.get(), at.x(), at.y(), kRadius, block), onScreen);
    if (!onScreen) {
        QCOMPARE(screen->GetPixel(dc.get(), at.x(), at.y()), Module1::kInvalidColour);
        return;
    }
    QVERIFY(window.isShown());
    const Module1::Colour shown = colourValue(window.shownColour());
    QCOMPARE(screen->GetPixel(dc.get(), at.x(), at.y()), shown);
    for (int dy = -kRadius; dy <= kRadius; ++dy) {
        for (int dx = -kRadius; dx <= kRadius; ++dx) {
            const bool inside = at.x() + dx < now.width() && at.y() + dy < now.height();
            QCOMPARE(block.at(dx, dy), inside ? shown : Module1::kInvalidColour);
        }
    }
}

QTEST_GUILESS_MAIN(TestScreenGrow)
#include "tst_screengrow.moc"
