// The platform layer on a real X server (Xvfb): screen pixels, the pointer, device context
// release, and the program's pictures.
#include "CountingScreen.h"
#include "FakeScreen.h"
#include "Pictures.h"
#include "Screen.h"
#include "XInput.h"

#include <QImage>
#include <QtTest>

#include <cstdlib>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

namespace {

// The colour value of a colour, built here from its documented layout 00BBGGRR.
Module1::Colour colourValue(const QColor& colour)
{
    // Shifts bind tighter than |, so red takes the low byte. For example, QColor(1, 255, 0) gives
    // 0x00FF01 and QColor(0, 0, 255) gives 0xFF0000.
    return colour.red() | colour.green() << 8 | colour.blue() << 16;
}

// Whether a colour read from the screen is the colour the server reports showing. On a 24-bit
// screen they are equal. On a shallower one a channel may be one apart: the server turns its 5
// or 6 bits into the 8 it reports rounding down, where we round to the nearest.
bool readsAs(Module1::Colour read, Module1::Colour shown)
{
    // Any value outside 24 bits, a negative one included, cannot match a shown colour.
    if (read < 0 || read > 0xFFFFFF)
        return false;
    // The tolerance follows the primary screen's depth: 0 at 24 bits or more, otherwise 1 per
    // channel.
    const int tolerance = QGuiApplication::primaryScreen()->depth() >= 24 ? 0 : 1;
    for (const int shift : { 0, 8, 16 }) {
        // Each channel is compared alone. For example, read 0x00FF02 against shown 0x00FF01 passes
        // only on a shallower screen.
        if (std::abs((read >> shift & 255) - (shown >> shift & 255)) > tolerance)
            return false;
    }
    return true;
}

QByteArray describe(Module1::Colour read, Module1::Colour shown)
{
    // Both values in hex, so a failure shows which byte is off.
    return "read " + QByteArray::number(read, 16) + ", shown " + QByteArray::number(shown, 16);
}

QColor complement(const QColor& colour)
{
    // 255 - c never equals c, so the complement differs from the colour in every channel.
    return QColor(255 - colour.red(), 255 - colour.green(), 255 - colour.blue());
}

// Sets DISPLAY for one test and puts it back on every way out.
class DisplayOverride {
public:
    // Records whether DISPLAY was set and its value, so an unset variable is restored as unset.
    explicit DisplayOverride(const std::optional<QByteArray>& value)
        : m_saved(qEnvironmentVariableIsSet("DISPLAY")
                ? std::optional<QByteArray>(qgetenv("DISPLAY"))
                : std::nullopt)
    {
        set(value);
    }
    // The destructor runs even when a QVERIFY returns early, so DISPLAY is always restored for the
    // next row.
    ~DisplayOverride() { set(m_saved); }
    DisplayOverride(const DisplayOverride&) = delete;
    DisplayOverride& operator=(const DisplayOverride&) = delete;

private:
    static void set(const std::optional<QByteArray>& value)
    {
        // An empty optional unsets the variable rather than setting it empty, since the data rows
        // test both cases.
        if (value)
            qputenv("DISPLAY", *value);
        else
            qunsetenv("DISPLAY");
    }

    std::optional<QByteArray> m_saved;
};

// The three ways sampleOnce leaves its scope.
enum class Leave { Normally, Early, Throwing };

// One sample as the droppers take it, leaving its scope the given way.
Module1::Colour sampleOnce(Screen& screen, Leave leave)
{
    // The context is taken before any way out, so its destructor runs on the normal path, the
    // early return and the throw alike.
    ScreenDC dc(screen);
    if (leave == Leave::Early)
        return Module1::kInvalidColour;
    if (leave == Leave::Throwing)
        throw std::runtime_error("a handler failed");
    return screen.GetPixel(dc.get(), 0, 0);
}

// Only a fully opaque pixel counts; a partly transparent one does not.
bool isOpaque(QRgb pixel) { return qAlpha(pixel) == 255; }

// A pixel clearly of one primary colour: that channel high, the other two low.
bool isMostly(QRgb pixel, int (*channel)(QRgb))
{
    // For example, (200, 40, 30) checked for red: 200 is at least 150, and the others sum to 70,
    // under 220, so it counts.
    if (!isOpaque(pixel) || channel(pixel) < 150)
        return false;
    const int others = qRed(pixel) + qGreen(pixel) + qBlue(pixel) - channel(pixel);
    return others < 2 * 110;
}

// Visits every pixel once and counts those the predicate accepts.
int countPixels(const QImage& image, const std::function<bool(QRgb)>& matches)
{
    int count = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x)
            count += matches(image.pixel(x, y)) ? 1 : 0;
    }
    return count;
}

} // namespace

// Registers both types with Qt's meta-type system so addColumn and QFETCH can carry them.
Q_DECLARE_METATYPE(Leave)
Q_DECLARE_METATYPE(std::optional<QByteArray>)

class TestScreen : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();

    void pointerFollowsXTestMotion_data();
    void pointerFollowsXTestMotion();
    void readsPaintedPixels_data();
    void readsPaintedPixels();
    void positionsOffTheScreenReadInvalid_data();
    void positionsOffTheScreenReadInvalid();
    void foreignDeviceContextsReadInvalid_data();
    void foreignDeviceContextsReadInvalid();
    void withoutADisplayNothingIsRead_data();
    void withoutADisplayNothingIsRead();
    void screenDcReleasesOnEveryPath_data();
    void screenDcReleasesOnEveryPath();
    void blocksReadOneCellPerPixel_data();
    void blocksReadOneCellPerPixel();
    void warpingMovesThePointer_data();
    void warpingMovesThePointer();

    void dropperTipSitsOnTheHotSpot();
    void windowIconShowsBlueRedAndGreen();

private:
    // Read once in initTestCase; the data functions build their edge positions from it.
    QSize m_size;
};

void TestScreen::initTestCase()
{
    m_size = rootSize();
    // Without a display the size is empty, and every test here would only fail.
    QVERIFY2(!m_size.isEmpty(), "these tests need an X display (tests/with-xvfb.sh)");
}

void TestScreen::pointerFollowsXTestMotion_data()
{
    QTest::addColumn<QPoint>("position");
    const int right = m_size.width() - 1;
    const int bottom = m_size.height() - 1;
    QTest::newRow("the pointer at the top left corner") << QPoint(0, 0);
    QTest::newRow("the pointer at the bottom right corner") << QPoint(right, bottom);
    QTest::newRow("the pointer at the top right corner") << QPoint(right, 0);
    QTest::newRow("the pointer near the left edge, low down") << QPoint(3, bottom - 20);
    QTest::newRow("the pointer in the middle") << QPoint(right / 2, bottom / 2);
}

void TestScreen::pointerFollowsXTestMotion()
{
    QFETCH(QPoint, position);
    const auto screen = makeSystemScreen();
    // Somewhere else first, so that a pointer left there by an earlier row proves nothing.
    const QPoint elsewhere(m_size.width() - 1 - position.x(), m_size.height() - 1 - position.y());
    for (const QPoint& target : { elsewhere, position }) {
        QVERIFY(fakeMotion(target.x(), target.y()));
        // Preset to values no row expects, so a call that left the point untouched would fail.
        POINT point { -5, -5 };
        QVERIFY(screen->GetCursorPos(point));
        QCOMPARE(QPoint(point.x, point.y), target);
    }
}

void TestScreen::readsPaintedPixels_data()
{
    QTest::addColumn<QColor>("colour");
    QTest::addColumn<QRect>("place");
    const int width = m_size.width();
    const int height = m_size.height();
    // A red of 1 next to full green checks that a low channel keeps its value.
    QTest::newRow("red 1, green 255, blue 0 keeps its low red")
        << QColor(1, 255, 0) << QRect(300, 200, 7, 3);
    QTest::newRow("pure red lands in the lowest byte") << QColor(255, 0, 0) << QRect(41, 90, 3, 9);
    QTest::newRow("pure green lands in the middle byte")
        << QColor(0, 255, 0) << QRect(700, 33, 12, 5);
    QTest::newRow("pure blue lands in the third byte")
        << QColor(0, 0, 255) << QRect(512, 640, 4, 4);
    QTest::newRow("white fills all three bytes") << QColor(255, 255, 255) << QRect(90, 800, 6, 2);
    QTest::newRow("black is zero, not an invalid pixel")
        << QColor(0, 0, 0) << QRect(1000, 77, 2, 6);
    QTest::newRow("every channel below sixteen and all different")
        << QColor(15, 1, 9) << QRect(222, 444, 5, 5);
    QTest::newRow("middle values in green and blue") << QColor(0, 128, 128) << QRect(5, 5, 9, 4);
    QTest::newRow("a colour at the screen's top left pixel")
        << QColor(200, 100, 50) << QRect(0, 0, 4, 3);
    QTest::newRow("a colour at the screen's bottom right pixel")
        << QColor(50, 100, 200) << QRect(width - 3, height - 4, 3, 4);
}

void TestScreen::readsPaintedPixels()
{
    QFETCH(QColor, colour);
    QFETCH(QRect, place);
    const QRect screenRect(QPoint(0, 0), m_size);

    // A frame of the opposite colour around the patch shows a reading one pixel off.
    const SolidWindow frame(place.adjusted(-1, -1, 1, 1), complement(colour));
    const SolidWindow patch(place, colour);
    QVERIFY(frame.isShown());
    QVERIFY(patch.isShown());
    // A 24-bit screen shows every colour exactly; a shallower one shows the nearest it has.
    if (QGuiApplication::primaryScreen()->depth() >= 24)
        QCOMPARE(patch.shownColour(), colour);

    const auto screen = makeSystemScreen();
    const ScreenDC dc(*screen);
    QVERIFY(dc.get() != nullptr);
    const Module1::Colour inside = colourValue(patch.shownColour());
    const Module1::Colour outside = colourValue(frame.shownColour());
    // If the two read the same, the checks beside the patch would prove nothing.
    QVERIFY(inside != outside);
    for (const QPoint& corner :
        { place.topLeft(), place.topRight(), place.bottomLeft(), place.bottomRight() }) {
        const Module1::Colour read = screen->GetPixel(dc.get(), corner.x(), corner.y());
        QVERIFY2(readsAs(read, inside), describe(read, inside).constData());
    }
    // One pixel outside each side. Positions off the screen are skipped, as for a patch at 0, 0.
    for (const QPoint& beside : { place.topLeft() - QPoint(1, 0), place.topLeft() - QPoint(0, 1),
             place.bottomRight() + QPoint(1, 0), place.bottomRight() + QPoint(0, 1) }) {
        if (!screenRect.contains(beside))
            continue;
        const Module1::Colour read = screen->GetPixel(dc.get(), beside.x(), beside.y());
        QVERIFY2(readsAs(read, outside), describe(read, outside).constData());
    }
}

void TestScreen::positionsOffTheScreenReadInvalid_data()
{
    QTest::addColumn<QPoint>("position");
    constexpr int kMost = std::numeric_limits<std::int32_t>::max();
    constexpr int kLeast = std::numeric_limits<std::int32_t>::min();
    const int width = m_size.width();
    const int height = m_size.height();
    QTest::newRow("one pixel left of the screen") << QPoint(-1, 10);
    QTest::newRow("one pixel above the screen") << QPoint(10, -1);
    QTest::newRow("just past the right edge") << QPoint(width, 10);
    QTest::newRow("just below the bottom edge") << QPoint(10, height);
    QTest::newRow("diagonally past the bottom right corner") << QPoint(width, height);
    // 70000 does not fit the protocol's signed 16-bit coordinates.
    QTest::newRow("beyond what the X protocol can carry") << QPoint(70000, 10);
    // Cut to 16 bits, 65546 would become 10, a real pixel, so an invalid result shows that nothing
    // is truncated.
    QTest::newRow("a position that 16 bits would wrap onto the screen") << QPoint(65536 + 10, 10);
    QTest::newRow("a negative position that 16 bits would wrap onto the screen")
        << QPoint(10, -65536 + 10);
    QTest::newRow("the largest positions") << QPoint(kMost, kMost);
    QTest::newRow("the smallest positions") << QPoint(kLeast, kLeast);
}

void TestScreen::positionsOffTheScreenReadInvalid()
{
    QFETCH(QPoint, position);
    const auto screen = makeSystemScreen();
    const ScreenDC dc(*screen);
    QVERIFY(dc.get() != nullptr);
    QCOMPARE(screen->GetPixel(dc.get(), position.x(), position.y()), Module1::kInvalidColour);
    // The refusal leaves the connection working for the next sample.
    const SolidWindow patch(QRect(20, 20, 2, 2), QColor(10, 20, 30));
    QVERIFY(patch.isShown());
    const Module1::Colour read = screen->GetPixel(dc.get(), 21, 21);
    QVERIFY2(readsAs(read, colourValue(patch.shownColour())),
        describe(read, colourValue(patch.shownColour())).constData());
}

void TestScreen::foreignDeviceContextsReadInvalid_data()
{
    QTest::addColumn<bool>("fromAnotherScreen");
    QTest::newRow("no device context at all") << false;
    QTest::newRow("a device context of another screen object") << true;
}

void TestScreen::foreignDeviceContextsReadInvalid()
{
    QFETCH(bool, fromAnotherScreen);
    // White at 60, 60, so a read that ignored the context would give a real colour, not the
    // invalid one.
    const SolidWindow patch(QRect(60, 60, 2, 2), QColor(255, 255, 255));
    QVERIFY(patch.isShown());
    const auto screen = makeSystemScreen();
    const auto other = makeSystemScreen();
    const ScreenDC otherDc(*other);
    QVERIFY(otherDc.get() != nullptr);
    // Either no context at all, or a valid context that belongs to a different screen object.
    const HDC dc = fromAnotherScreen ? otherDc.get() : nullptr;
    QCOMPARE(screen->GetPixel(dc, 60, 60), Module1::kInvalidColour);
}

void TestScreen::withoutADisplayNothingIsRead_data()
{
    QTest::addColumn<std::optional<QByteArray>>("display");
    QTest::newRow("DISPLAY unset") << std::optional<QByteArray>();
    QTest::newRow("DISPLAY empty") << std::optional<QByteArray>("");
    QTest::newRow("DISPLAY that names no display") << std::optional<QByteArray>("nowhere");
    // The current DISPLAY's part before the first dot, with screen 7 added. It is read when the
    // data is built, before any override.
    QTest::newRow("DISPLAY naming a screen the server does not have")
        << std::optional<QByteArray>(qgetenv("DISPLAY").split('.').first() + ".7");
}

void TestScreen::withoutADisplayNothingIsRead()
{
    QFETCH(std::optional<QByteArray>, display);
    // The override lasts to the end of the function, and the screen below is made after DISPLAY
    // has changed.
    const DisplayOverride override(display);
    const auto screen = makeSystemScreen();
    {
        // In its own block, so the context is released before the later calls.
        const ScreenDC dc(*screen);
        QCOMPARE(dc.get(), nullptr);
        QCOMPARE(screen->GetPixel(dc.get(), 0, 0), Module1::kInvalidColour);
    }
    POINT point { 123, 456 };
    // Preset to real-looking values; only the false return counts here.
    QVERIFY(!screen->GetCursorPos(point));
    // Asking again does not find a display either.
    QCOMPARE(screen->GetDC(), nullptr);
}

void TestScreen::screenDcReleasesOnEveryPath_data()
{
    QTest::addColumn<Leave>("leave");
    QTest::addColumn<bool>("hasContext");
    QTest::newRow("a sample that runs to its end") << Leave::Normally << true;
    QTest::newRow("a sample that returns early") << Leave::Early << true;
    QTest::newRow("a sample that an exception cuts short") << Leave::Throwing << true;
    QTest::newRow("a screen that gives no device context") << Leave::Normally << false;
}

void TestScreen::screenDcReleasesOnEveryPath()
{
    QFETCH(Leave, leave);
    QFETCH(bool, hasContext);
    // FakeScreen counts into these counters, and CountingScreen records the gets, the releases,
    // the context released and any release made during a read.
    FakeScreen::Counters counters;
    auto fake = std::make_unique<FakeScreen>(counters);
    fake->givesContext = hasContext;
    const HDC context = fake->context();
    CountingScreen screen(std::move(fake));
    try {
        // Only a throwing sample may reach the catch, and it must reach it.
        sampleOnce(screen, leave);
        QVERIFY(leave != Leave::Throwing);
    } catch (const std::runtime_error&) {
        QCOMPARE(leave, Leave::Throwing);
    }
    // Exactly one get and one release on every path. The context released is the fake's when it
    // gives one, and null when it gives none.
    QCOMPARE(screen.gets, 1);
    QCOMPARE(screen.releases, 1);
    QCOMPARE(screen.released, hasContext ? context : nullptr);
    // Only a sample that reaches GetPixel shows whether the context was released before the read.
    if (leave == Leave::Normally)
        QCOMPARE(screen.releasesWhileReading, 0);
}

void TestScreen::blocksReadOneCellPerPixel_data()
{
    QTest::addColumn<QPoint>("centre");
    const int right = m_size.width() - 1;
    const int bottom = m_size.height() - 1;
    QTest::newRow("a block in the middle of the screen") << QPoint(400, 300);
    QTest::newRow("a block at the top left corner, partly off the screen") << QPoint(0, 0);
    QTest::newRow("a block one pixel from the right edge") << QPoint(right - 1, 500);
    QTest::newRow("a block at the bottom right corner") << QPoint(right, bottom);
}

void TestScreen::blocksReadOneCellPerPixel()
{
    // Cells one pixel wide, each its own colour, around the centre: a block one pixel off, or
    // with a row or a column out of place, shows.
    QFETCH(QPoint, centre);
    // A radius of 2 gives 5 by 5 = 25 values, in rows of dy then columns of dx, the order
    // block.pixels is compared in.
    constexpr int kRadius = 2;
    const QRect screenRect(QPoint(0, 0), m_size);
    std::vector<std::unique_ptr<SolidWindow>> cells;
    std::vector<Module1::Colour> expected;
    for (int dy = -kRadius; dy <= kRadius; ++dy) {
        for (int dx = -kRadius; dx <= kRadius; ++dx) {
            const QPoint at = centre + QPoint(dx, dy);
            if (!screenRect.contains(at)) {
                // A position off the screen expects the invalid colour in its place, keeping the
                // list aligned with the block.
                expected.push_back(Module1::kInvalidColour);
                continue;
            }
            // Red follows the column, green the row, and blue the column again. For example, dx =
            // -2 and dy = -2 give (40, 200, 85), and dx = 2 and dy = 2 give (200, 40, 113).
            const QColor colour(40 + 40 * (dx + kRadius), 200 - 40 * (dy + kRadius), 7 * dx + 99);
            cells.push_back(std::make_unique<SolidWindow>(QRect(at, QSize(1, 1)), colour));
            QVERIFY(cells.back()->isShown());
            expected.push_back(colourValue(cells.back()->shownColour()));
        }
    }
    const auto screen = makeSystemScreen();
    const ScreenDC dc(*screen);
    PixelBlock block;
    QVERIFY(screen->GetBlock(dc.get(), centre.x(), centre.y(), kRadius, block));
    // size() is the block's side: 2 * 2 + 1 = 5.
    QCOMPARE(block.size(), 2 * kRadius + 1);
    QCOMPARE(block.pixels.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const Module1::Colour read = block.pixels[i];
        if (expected[i] == Module1::kInvalidColour)
            QCOMPARE(read, Module1::kInvalidColour);
        else
            QVERIFY2(readsAs(read, expected[i]),
                QByteArray::number(qulonglong(i)) + ": " + describe(read, expected[i]));
    }
    // The block's centre must equal a single read at the same pixel.
    QCOMPARE(block.centre(), screen->GetPixel(dc.get(), centre.x(), centre.y()));
    // A centre off the screen reads nothing.
    QVERIFY(!screen->GetBlock(dc.get(), -1, centre.y(), kRadius, block));
    // The failed call leaves centreX at the previous block's centre.
    QCOMPARE(block.centreX, centre.x());
}

void TestScreen::warpingMovesThePointer_data()
{
    QTest::addColumn<QPoint>("target");
    QTest::addColumn<bool>("moves");
    QTest::newRow("onto a pixel in the middle") << QPoint(321, 234) << true;
    QTest::newRow("onto the top left pixel") << QPoint(0, 0) << true;
    // 70000 does not fit the protocol, so the call must return false and leave the pointer where
    // it was.
    QTest::newRow("not to a position the protocol cannot carry") << QPoint(70000, 5) << false;
}

void TestScreen::warpingMovesThePointer()
{
    QFETCH(QPoint, target);
    QFETCH(bool, moves);
    // Puts the pointer at a known place, so a refused warp can be told from one that moved it.
    QVERIFY(fakeMotion(600, 500));
    const auto screen = makeSystemScreen();
    QCOMPARE(screen->SetCursorPos(target.x(), target.y()), moves);
    POINT point;
    QVERIFY(screen->GetCursorPos(point));
    QCOMPARE(QPoint(point.x, point.y), moves ? target : QPoint(600, 500));
}

void TestScreen::dropperTipSitsOnTheHotSpot()
{
    QCOMPARE(kDropperHotSpot, QPoint(16, 16));
    const QImage picture = dropperPicture().toImage().convertToFormat(QImage::Format_ARGB32);
    QCOMPARE(picture.size(), QSize(32, 32));
    // The hot spot at 16, 16 must be opaque, and three of the corners transparent.
    QVERIFY(isOpaque(picture.pixel(kDropperHotSpot)));
    QVERIFY(!isOpaque(picture.pixel(0, 0)));
    QVERIFY(!isOpaque(picture.pixel(31, 0)));
    QVERIFY(!isOpaque(picture.pixel(0, 31)));
    // The arrow points up and to the left from its tip: nothing lies above or left of it.
    for (int y = 0; y < picture.height(); ++y) {
        for (int x = 0; x < picture.width(); ++x) {
            // Every pixel with x below 16 or y below 16 must be fully transparent.
            if (x < kDropperHotSpot.x() || y < kDropperHotSpot.y())
                QVERIFY2(qAlpha(picture.pixel(x, y)) == 0,
                    qPrintable(QString("pixel %1, %2").arg(x).arg(y)));
        }
    }
    // Returns a predicate that matches one exact colour.
    const auto is = [](QRgb colour) { return [colour](QRgb pixel) { return pixel == colour; }; };
    // Expects more than 10 yellow pixels, more than 10 black and more than 3 white.
    QVERIFY(countPixels(picture, is(qRgb(255, 255, 0))) > 10);
    QVERIFY(countPixels(picture, is(qRgb(0, 0, 0))) > 10);
    QVERIFY(countPixels(picture, is(qRgb(255, 255, 255))) > 3);
}

void TestScreen::windowIconShowsBlueRedAndGreen()
{
    const QIcon icon = windowIcon();
    // The icon must offer a 32 by 32 size.
    QVERIFY(icon.availableSizes().contains(QSize(32, 32)));
    const QImage image
        = icon.pixmap(QSize(32, 32)).toImage().convertToFormat(QImage::Format_ARGB32);
    QCOMPARE(image.size(), QSize(32, 32));
    // Each primary must cover at least 20 pixels, as judged by isMostly.
    QVERIFY(countPixels(image, [](QRgb p) { return isMostly(p, qBlue); }) >= 20);
    QVERIFY(countPixels(image, [](QRgb p) { return isMostly(p, qRed); }) >= 20);
    QVERIFY(countPixels(image, [](QRgb p) { return isMostly(p, qGreen); }) >= 20);
    // The top left corner must be transparent.
    QVERIFY(!isOpaque(image.pixel(0, 0)));
}

// Creates the application and runs the slots declared above, each with its data rows.
QTEST_MAIN(TestScreen)
#include "tst_screen.moc"
