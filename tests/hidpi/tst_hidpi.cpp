// The droppers on scaled screens and side-by-side monitors, on a real X server with real input
// (run through monitors.sh under tests/with-xvfb.sh).
//
// Qt draws the window at its scale factor, but the droppers work in the X server's device pixels:
// a drag picks exactly the device pixel under the pointer's hot spot, even where that pixel has no
// whole logical coordinate (an odd pixel at factor 2) and on a second monitor whose factor differs
// from the window's. The targets are one-pixel cells of different colours, so a sample one pixel
// off in either direction shows. All through the drag the dropper pointer's tip is its hot spot.
//
// The monitors and factors come from the environment: QUORVEL_MONITOR_SCALES (monitors.sh) lists
// each monitor's factor from left to right, QT_SCALE_FACTOR applies on top of them all.
#include "ColourValue.h"
#include "Pictures.h"
#include "QtControls.h"
#include "QtWindow.h"
#include "XInput.h"

#include <QImage>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QWindow>
#include <QtMath>

#include <xcb/xcb.h>
#include <xcb/xfixes.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <vector>

using Module1::Colour;

namespace {

struct FreeReply {
    void operator()(void* reply) const { std::free(reply); }
};
template <typename T> using Reply = std::unique_ptr<T, FreeReply>;

// The test's own X connection, for what XInput.h does not offer: window places, screen pixels and
// the pointer's image.
class X {
public:
    X()
        : m_connection(xcb_connect(nullptr, nullptr))
    {
        if (xcb_connection_has_error(m_connection))
            return;
        m_root = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data->root;
        // XFixes answers nothing before its version has been asked.
        const Reply<xcb_xfixes_query_version_reply_t> version { xcb_xfixes_query_version_reply(
            m_connection, xcb_xfixes_query_version(m_connection, 4, 0), nullptr) };
        m_hasXFixes = version != nullptr;
    }
    ~X() { xcb_disconnect(m_connection); }
    X(const X&) = delete;
    X& operator=(const X&) = delete;

    bool hasXFixes() const { return m_hasXFixes; }

    // Where a window's top-left pixel is on the root window.
    QPoint rootPosition(WId window) const
    {
        const Reply<xcb_translate_coordinates_reply_t> reply { xcb_translate_coordinates_reply(
            m_connection,
            xcb_translate_coordinates(m_connection, xcb_window_t(window), m_root, 0, 0), nullptr) };
        return reply ? QPoint(reply->dst_x, reply->dst_y) : QPoint(-1, -1);
    }

    // A window's size in the server's pixels.
    QSize size(WId window) const
    {
        const Reply<xcb_get_geometry_reply_t> reply { xcb_get_geometry_reply(
            m_connection, xcb_get_geometry(m_connection, xcb_window_t(window)), nullptr) };
        return reply ? QSize(reply->width, reply->height) : QSize();
    }

    // The root window's pixels in rect, for a 24- or 32-bit TrueColor screen; null on failure.
    QImage grab(const QRect& rect) const
    {
        const Reply<xcb_get_image_reply_t> reply { xcb_get_image_reply(m_connection,
            xcb_get_image(m_connection, XCB_IMAGE_FORMAT_Z_PIXMAP, m_root, std::int16_t(rect.x()),
                std::int16_t(rect.y()), std::uint16_t(rect.width()), std::uint16_t(rect.height()),
                ~0U),
            nullptr) };
        if (!reply || reply->depth < 24
            || xcb_get_image_data_length(reply.get()) != rect.width() * rect.height() * 4)
            return {};
        const QImage image(
            xcb_get_image_data(reply.get()), rect.width(), rect.height(), QImage::Format_RGB32);
        return image.copy();
    }

    // The pointer's current image, with its hot spot; null when XFixes cannot tell.
    struct Cursor {
        QImage image;
        QPoint hotSpot;
    };
    Cursor cursor() const
    {
        if (!m_hasXFixes)
            return {};
        const Reply<xcb_xfixes_get_cursor_image_reply_t> reply { xcb_xfixes_get_cursor_image_reply(
            m_connection, xcb_xfixes_get_cursor_image(m_connection), nullptr) };
        if (!reply)
            return {};
        const QImage image(
            reinterpret_cast<const uchar*>(xcb_xfixes_get_cursor_image_cursor_image(reply.get())),
            reply->width, reply->height, QImage::Format_ARGB32_Premultiplied);
        return { image.convertToFormat(QImage::Format_ARGB32), QPoint(reply->xhot, reply->yhot) };
    }

private:
    xcb_connection_t* m_connection;
    xcb_window_t m_root = XCB_NONE;
    bool m_hasXFixes = false;
};

// Each monitor's scale factor from left to right, as the environment sets them.
std::vector<qreal> expectedFactors()
{
    const qreal global = qEnvironmentVariableIsSet("QT_SCALE_FACTOR")
        ? qEnvironmentVariable("QT_SCALE_FACTOR").toDouble()
        : 1.0;
    std::vector<qreal> factors;
    const QString scales = qEnvironmentVariable("QUORVEL_MONITOR_SCALES", QStringLiteral("1"));
    for (const QString& scale : scales.split(QLatin1Char(',')))
        factors.push_back(global * scale.toDouble());
    return factors;
}

// The cells the drag visits: a square of one-pixel cells, each its own colour.
constexpr int kCells = 4;

QColor cellColour(int column, int row)
{
    const int i = row * kCells + column;
    return QColor(16 * i + 5, 250 - 11 * i, (97 * i + 40) % 256);
}

} // namespace

class TestHiDpi : public QObject {
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    std::unique_ptr<QtWindow> m_window;
    X m_x;
    std::vector<qreal> m_factors;
    int m_rootWidth = 0;

    QWindow* window() const { return m_window->widget()->windowHandle(); }
    // A dropper, and the swatch and code field of a slot of the pick area, by their design names.
    QtImage* Img(int index) const
    {
        return m_window->toolkit().find<QtImage>("Img" + std::to_string(index));
    }
    QtSwatch* Lblckcol(int slot) const
    {
        return m_window->toolkit().find<QtSwatch>("Lblckcol" + std::to_string(slot));
    }
    QtTextField* TxtBGR_WEB(int slot) const
    {
        return m_window->toolkit().find<QtTextField>("TxtBGR_WEB" + std::to_string(slot));
    }

    // The monitor's rectangle in device pixels: the screen split into equal columns.
    QRect monitorRect(int monitor) const
    {
        const QSize root = rootSize();
        const int width = root.width() / int(m_factors.size());
        return QRect(monitor * width, 0, width, root.height());
    }

    // A point of a widget in the server's pixels: the window's place on the root window plus the
    // widget's logical position in the window at the window's scale.
    QPoint devicePoint(const QWidget* widget, const QPointF& point) const
    {
        const QPointF logical = widget->mapTo(m_window->widget(), point);
        return m_x.rootPosition(m_window->widget()->winId())
            + (logical * window()->devicePixelRatio()).toPoint();
    }

    QRect deviceRect(const QWidget* widget, const QRect& rect) const
    {
        const qreal ratio = window()->devicePixelRatio();
        const QPoint topLeft = devicePoint(widget, rect.topLeft());
        return QRect(topLeft, (QSizeF(rect.size()) * ratio).toSize());
    }

    // Checks that the pointer's tip, the dropper picture's hot spot, is the cursor's hot spot:
    // the hot-spot pixel is the tip's colour, opaque, and nothing of the pointer lies above or to
    // the left of it.
    void verifyCursorTip(const char* where)
    {
        const X::Cursor cursor = m_x.cursor();
        QVERIFY2(!cursor.image.isNull(), where);
        const QImage picture = dropperPicture().toImage().convertToFormat(QImage::Format_ARGB32);
        const QRgb tip = picture.pixel(kDropperHotSpot);
        const QPoint hot = cursor.hotSpot;
        QVERIFY2(cursor.image.rect().contains(hot), where);
        QCOMPARE(cursor.image.pixel(hot), tip);
        // Drawn at the screen's scale, so the pointer keeps its size on a scaled screen.
        const int side = int(picture.width() * window()->devicePixelRatio());
        QCOMPARE(cursor.image.size(), QSize(side, side));
        for (int y = 0; y < cursor.image.height(); ++y) {
            for (int x = 0; x < cursor.image.width(); ++x) {
                if (qAlpha(cursor.image.pixel(x, y)) != 0 && (x < hot.x() || y < hot.y()))
                    QFAIL(qPrintable(QStringLiteral("%1: pointer pixel %2,%3 lies beyond its tip "
                                                    "%4,%5 (image %6x%7)")
                                         .arg(QLatin1String(where))
                                         .arg(x)
                                         .arg(y)
                                         .arg(hot.x())
                                         .arg(hot.y())
                                         .arg(cursor.image.width())
                                         .arg(cursor.image.height())));
            }
        }
    }

    // The magnifier shows device pixels: each cell in a square of 8 device pixels, the sampled
    // one in the middle, on the pointer's monitor and clear of the pixels it shows.
    void verifyMagnifier(QPoint target, QPoint origin,
        const std::vector<std::unique_ptr<SolidWindow>>& cells, const QRect& monitor)
    {
        auto* magnifier = m_window->widget()->findChild<QWidget*>(QStringLiteral("magnifier"));
        QVERIFY(magnifier);
        QTRY_VERIFY(magnifier->isVisible());
        // Its place in device pixels: Qt keeps a screen's top left and scales from it.
        const auto deviceBox = [&] {
            const QRect logical = magnifier->geometry();
            const QScreen* screen = magnifier->screen();
            const QPoint corner = screen->geometry().topLeft();
            const qreal ratio = screen->devicePixelRatio();
            return QRect(corner + (logical.topLeft() - corner) * ratio, logical.size() * ratio);
        };
        const auto shows = [&](int column, int row) {
            const QRect box = deviceBox();
            const QPoint offset = origin + QPoint(column, row) - target;
            const QPoint at = box.topLeft()
                + QPoint(1 + 8 * (offset.x() + 7) + 4, 1 + 8 * (offset.y() + 7) + 4);
            const QImage pixel = m_x.grab(QRect(at, QSize(1, 1)));
            return pixel.isNull() ? QColor() : QColor(pixel.pixel(0, 0));
        };
        for (int row = 0; row < kCells; ++row) {
            for (int column = 0; column < kCells; ++column)
                QTRY_COMPARE(
                    shows(column, row), cells[std::size_t(row * kCells + column)]->shownColour());
        }
        const QRect box = deviceBox();
        QVERIFY(monitor.contains(box));
        QVERIFY(!box.intersects(QRect(target - QPoint(7, 7), QSize(15, 15))));
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        QVERIFY(m_x.hasXFixes());
        m_factors = expectedFactors();

        // Qt sees the monitors as screens, at the factors asked for.
        QList<QScreen*> screens = QGuiApplication::screens();
        QCOMPARE(screens.size(), qsizetype(m_factors.size()));
        std::sort(screens.begin(), screens.end(), [](const QScreen* a, const QScreen* b) {
            return a->geometry().x() < b->geometry().x();
        });
        for (std::size_t i = 0; i < m_factors.size(); ++i) {
            QCOMPARE(screens[qsizetype(i)]->devicePixelRatio(), m_factors[i]);
            QCOMPARE(screens[qsizetype(i)]->geometry().topLeft(), monitorRect(int(i)).topLeft());
        }

        m_window = std::make_unique<QtWindow>(m_dir.path().toStdString());
        m_window->widget()->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window->widget()));
    }

    void cleanupTestCase() { m_window.reset(); }

    // The window is on the first monitor at its factor, and its controls cover as many device
    // pixels as that factor makes of their logical size.
    void windowDrawsAtItsScale()
    {
        const qreal ratio = m_factors.front();
        QCOMPARE(window()->devicePixelRatio(), ratio);
        QVERIFY(monitorRect(0).contains(m_x.rootPosition(m_window->widget()->winId())));
        QCOMPARE(m_x.size(m_window->widget()->winId()),
            (QSizeF(m_window->widget()->size()) * ratio).toSize());

        const QColor colour(18, 52, 86);
        TxtBGR_WEB(0)->setText(colour.name());
        QtSwatch* swatch = Lblckcol(0);
        QCOMPARE(swatch->BackColor(), valueFromQColor(colour));
        // Windowless: its place within the frame is in its container's pixels.
        const int border = swatch->frameWidth();
        const QRect area = deviceRect(
            &swatch->widget(), swatch->rect().adjusted(border, border, -border, -border));
        QVERIFY(area.width() >= 2 && area.height() >= 2);
        // One device pixel in from each edge is the swatch's colour everywhere; one device pixel
        // out beyond the frame is not, at any edge's midpoint.
        const QRect inside = area.adjusted(1, 1, -1, -1);
        QTRY_COMPARE(m_x.grab(inside).pixel(0, 0), colour.rgb());
        const QImage shown = m_x.grab(inside);
        QCOMPARE(shown.size(), inside.size());
        for (int y = 0; y < shown.height(); ++y) {
            for (int x = 0; x < shown.width(); ++x)
                QCOMPARE(QColor(shown.pixel(x, y)), colour);
        }
        const int frame = qCeil(swatch->frameWidth() * ratio) + 1;
        const QRect beyond = area.adjusted(-frame, -frame, frame, frame);
        const QImage around = m_x.grab(beyond);
        const QPoint centre = around.rect().center();
        for (const QPoint point : { QPoint(0, centre.y()), QPoint(around.width() - 1, centre.y()),
                 QPoint(centre.x(), 0), QPoint(centre.x(), around.height() - 1) })
            QVERIFY(QColor(around.pixel(point)) != colour);
    }

    void dragPicksExactDevicePixels_data()
    {
        QTest::addColumn<int>("monitor");
        QTest::addColumn<int>("dropper");
        for (int monitor = 0; monitor < int(expectedFactors().size()); ++monitor) {
            for (int dropper = 0; dropper < 2; ++dropper) {
                QTest::addRow("monitor %d at %g, dropper %c", monitor,
                    expectedFactors()[std::size_t(monitor)], 'A' + dropper)
                    << monitor << dropper;
            }
        }
    }

    void dragPicksExactDevicePixels()
    {
        QFETCH(int, monitor);
        QFETCH(int, dropper);
        // Odd device coordinates, which have no whole logical coordinate at factor 2, near the
        // monitor's bottom left, away from the window.
        const QRect screen = monitorRect(monitor);
        const QPoint origin((screen.left() + 100) | 1, (screen.bottom() - 60) | 1);
        std::vector<std::unique_ptr<SolidWindow>> cells;
        for (int row = 0; row < kCells; ++row) {
            for (int column = 0; column < kCells; ++column) {
                cells.push_back(std::make_unique<SolidWindow>(
                    QRect(origin + QPoint(column, row), QSize(1, 1)), cellColour(column, row)));
                QVERIFY(cells.back()->isShown());
            }
        }
        const QRect windowArea(
            m_x.rootPosition(m_window->widget()->winId()), m_x.size(m_window->widget()->winId()));
        QVERIFY(!windowArea.intersects(QRect(origin, QSize(kCells, kCells))));

        QtImage* img = Img(dropper);
        QtSwatch* swatch = Lblckcol(dropper);
        const QPoint start = devicePoint(img, QPointF(22, 22));
        QVERIFY(fakeMotion(start.x(), start.y()));
        QVERIFY(fakeButton(1, true));
        QTRY_VERIFY(img->Picture().isNull());
        QVERIFY(QGuiApplication::overrideCursor());
        verifyCursorTip("over the window");

        // Row by row, back and forth, so every step moves one pixel.
        for (int row = 0; row < kCells; ++row) {
            for (int step = 0; step < kCells; ++step) {
                const int column = row % 2 == 0 ? step : kCells - 1 - step;
                const QPoint target = origin + QPoint(column, row);
                const SolidWindow& cell = *cells[std::size_t(row * kCells + column)];
                QVERIFY(fakeMotion(target.x(), target.y()));
                QTRY_COMPARE(swatch->BackColor(), valueFromQColor(cell.shownColour()));
                QCOMPARE(m_window->logic().lastSamplePos().x, target.x());
                QCOMPARE(m_window->logic().lastSamplePos().y, target.y());
                QCOMPARE(TxtBGR_WEB(dropper)->text(),
                    QString::fromStdString(
                        Module1::colourCode(valueFromQColor(cell.shownColour()))));
                verifyCursorTip(qPrintable(QStringLiteral("over cell %1,%2 of monitor %3")
                                               .arg(column)
                                               .arg(row)
                                               .arg(monitor)));
                verifyMagnifier(target, origin, cells, screen);
            }
        }

        QVERIFY(fakeButton(1, false));
        QTRY_VERIFY(!img->Picture().isNull());
        QVERIFY(!QGuiApplication::overrideCursor());
    }
};

QTEST_MAIN(TestHiDpi)
#include "tst_hidpi.moc"
