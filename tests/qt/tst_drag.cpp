// The droppers on a real X server with real input: a drag from a dropper across windows of known
// colours, outside the program's own window, picks their exact pixels into A or B, and C follows
// as their mix.
#include "QtControls.h"
#include "QtWindow.h"
#include "Screen.h"
#include "XInput.h"

#include "ColourValue.h"

#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>

#include <map>
#include <memory>
#include <utility>

using Module1::Colour;
using Module1::RGB;

// Each slot drives the real pointer and keyboard through XTest, puts SolidWindow areas of known
// colour on the screen outside the program's window, and reads the outcome back from the pick
// area's swatches and code fields. Every slot shares one window, so a slot may find A, B and C as
// an earlier slot left them. That is why expected values are read at run time, not written in.
class TestDrag : public QObject {
    Q_OBJECT

private:
    // Declared before m_window, so even if cleanupTestCase is skipped the window is destroyed
    // before the directory it was given is removed.
    QTemporaryDir m_dir;
    // Created once in initTestCase and reset in cleanupTestCase; the test slots run in between.
    std::unique_ptr<QtWindow> m_window;

    // A dropper, and the swatch and code field of a slot of the pick area, by their design names.
    QtImage* Img(int index) const
    {
        // Index 0 is dropper A and 1 is dropper B, as the data rows of dragPicksExactPixels use
        // them.
        return m_window->toolkit().find<QtImage>("Img" + std::to_string(index));
    }
    QtSwatch* Lblckcol(int slot) const
    {
        // Slots 0 and 1 hold A and B; slot 2 holds C, which the tests compare against ColMix of
        // the other two.
        return m_window->toolkit().find<QtSwatch>("Lblckcol" + std::to_string(slot));
    }
    QtTextField* TxtBGR_WEB(int slot) const
    {
        return m_window->toolkit().find<QtTextField>("TxtBGR_WEB" + std::to_string(slot));
    }

    // The centre of a dropper's arrow on screen (the arrow fills the picture's lower right).
    QPoint dropperSpot(int index) const
    {
        const QtImage* img = Img(index);
        // (22, 22) is in the picture's own coordinates; mapToGlobal turns it into root-window
        // pixels, the coordinates fakeMotion takes.
        return img->mapToGlobal(QPoint(22, 22));
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        // The directory must be valid before its path is handed to the window.
        m_window = std::make_unique<QtWindow>(m_dir.path().toStdString());
        m_window->widget()->show();
        // Until the window is exposed its position on screen is not settled, and a press at
        // dropperSpot could land elsewhere.
        QVERIFY(QTest::qWaitForWindowExposed(m_window->widget()));
    }

    void cleanupTestCase() { m_window.reset(); }

    void dragPicksExactPixels_data()
    {
        // One 50 by 50 area is placed for each colour in the row, in the order the drag crosses
        // them.
        QTest::addColumn<int>("dropper");
        QTest::addColumn<QList<QColor>>("colours");
        QTest::newRow("dropper A across three colours, red below 16 among them")
            << 0 << QList<QColor> { QColor(1, 255, 0), QColor(200, 30, 90), QColor(10, 128, 64) };
        QTest::newRow("dropper B across white and a dark blue")
            << 1 << QList<QColor> { QColor(255, 255, 255), QColor(0, 0, 40) };
    }

    void dragPicksExactPixels()
    {
        QFETCH(int, dropper);
        QFETCH(QList<QColor>, colours);
        // Areas start at x = 700 + 60 * i on y = 600 and are 50 wide, leaving 10-pixel gaps. For i
        // = 1 the area spans x 760 to 809, and its centre is 785, 625.
        std::vector<std::unique_ptr<SolidWindow>> areas;
        for (int i = 0; i < colours.size(); ++i) {
            areas.push_back(
                std::make_unique<SolidWindow>(QRect(700 + 60 * i, 600, 50, 50), colours[i]));
            // A covered or off-screen area would be sampled as whatever lies there, so the test
            // stops here.
            QVERIFY(areas.back()->isShown());
        }
        QtImage* img = Img(dropper);
        // Read before the drag. 1 - dropper picks the other slot (0 gives 1, 1 gives 0), and it
        // stays unchanged while this dropper samples.
        const Colour other = Lblckcol(1 - dropper)->BackColor();

        const QPoint start = dropperSpot(dropper);
        QVERIFY(fakeMotion(start.x(), start.y()));
        // The press over the arrow starts the drag. The empty picture checked next is the test's
        // sign that the drag is on.
        QVERIFY(fakeButton(1, true));
        // QTRY is needed because XTest returns once the server has sent the event, but Qt has not
        // yet handled it.
        QTRY_VERIFY(img->Picture().isNull());
        QVERIFY(QGuiApplication::overrideCursor());

        for (int i = 0; i < colours.size(); ++i) {
            // The colour the server really shows, not the requested QColor, so a screen shallower
            // than 24 bits still compares exactly.
            const Colour expected = valueFromQColor(areas[std::size_t(i)]->shownColour());
            // Two moves: first the area's centre, then one pixel up and right. The sample position
            // checked below must be the second move's (726, 624), so only the latest move counts.
            QVERIFY(fakeMotion(725 + 60 * i, 625));
            QVERIFY(fakeMotion(726 + 60 * i, 624));
            QTRY_COMPARE(Lblckcol(dropper)->BackColor(), expected);
            QCOMPARE(
                TxtBGR_WEB(dropper)->text(), QString::fromStdString(Module1::colourCode(expected)));
            // C is recomputed from the new pick and the untouched other slot, and the code field
            // must show the same mix.
            const Colour mix = Module1::ColMix(expected, other);
            QCOMPARE(Lblckcol(2)->BackColor(), mix);
            QCOMPARE(TxtBGR_WEB(2)->text(), QString::fromStdString(Module1::colourCode(mix)));
            QCOMPARE(m_window->logic().lastSamplePos().x, 726 + 60 * i);
            QCOMPARE(m_window->logic().lastSamplePos().y, 624);
        }

        // The release ends the drag. The dropper gets its picture back, the override cursor is
        // gone, and no widget keeps the mouse grab.
        QVERIFY(fakeButton(1, false));
        QTRY_VERIFY(!img->Picture().isNull());
        QVERIFY(!QGuiApplication::overrideCursor());
        QCOMPARE(QWidget::mouseGrabber(), nullptr);

        // Moving without the button samples nothing.
        const Colour kept = Lblckcol(dropper)->BackColor();
        QVERIFY(fakeMotion(start.x(), start.y()));
        QVERIFY(fakeMotion(725, 625));
        // A fixed wait rather than QTRY, because the check is that nothing happens. Fifty
        // milliseconds lets the motion events be handled first.
        QTest::qWait(50);
        QCOMPARE(Lblckcol(dropper)->BackColor(), kept);
    }

    void keysNudgeTheDropperAndEscapeGivesUp()
    {
        // A row of one-pixel cells, each its own colour: a nudge one pixel off shows.
        std::vector<std::unique_ptr<SolidWindow>> cells;
        // Twelve one-pixel cells at x 800 to 811 on y 700. Colour (20i+10, 255-20i, 3i) gives, for
        // example, (10, 255, 0) at i = 0 and (230, 35, 33) at i = 11, so neighbours always differ.
        for (int i = 0; i < 12; ++i) {
            cells.push_back(std::make_unique<SolidWindow>(
                QRect(800 + i, 700, 1, 1), QColor(20 * i + 10, 255 - 20 * i, 3 * i)));
            QVERIFY(cells.back()->isShown());
        }
        const auto cell
            = [&](int i) { return valueFromQColor(cells[std::size_t(i)]->shownColour()); };
        // The test expects that setting A's code also sets A's swatch, because it later compares
        // the swatch with RGB(0x12, 0x34, 0x56).
        TxtBGR_WEB(0)->setText("#123456");
        const QString codeBefore = TxtBGR_WEB(0)->text();
        // C before the drag; after Escape, C must be back to this value.
        const Colour mixBefore = Lblckcol(2)->BackColor();
        QtImage* img = Img(0);

        const QPoint start = dropperSpot(0);
        QVERIFY(fakeMotion(start.x(), start.y()));
        QVERIFY(fakeButton(1, true));
        QTRY_VERIFY(img->Picture().isNull());
        // Onto cell 0 at x 800, with the button still held from the press on the arrow.
        QVERIFY(fakeMotion(800, 700));
        QTRY_COMPARE(Lblckcol(0)->BackColor(), cell(0));

        constexpr std::uint32_t kLeft = 0xff51;
        constexpr std::uint32_t kRight = 0xff53;
        constexpr std::uint32_t kShift = 0xffe1;
        constexpr std::uint32_t kEscape = 0xff1b;
        const auto tap
            = [](std::uint32_t keysym) { return fakeKey(keysym, true) && fakeKey(keysym, false); };
        // Right moves one pixel: 800 to 801, which is cell 1.
        QVERIFY(tap(kRight));
        QTRY_COMPARE(Lblckcol(0)->BackColor(), cell(1));
        QCOMPARE(m_window->logic().lastSamplePos().x, 801);
        // Shift with Right moves ten pixels: 801 to 811, which is cell 11, the last cell.
        QVERIFY(fakeKey(kShift, true));
        QVERIFY(tap(kRight));
        QVERIFY(fakeKey(kShift, false));
        QTRY_COMPARE(Lblckcol(0)->BackColor(), cell(11));
        QCOMPARE(m_window->logic().lastSamplePos().x, 811);
        // Left from 811 goes to 810, cell 10, so nudges also work leftwards.
        QVERIFY(tap(kLeft));
        QTRY_COMPARE(Lblckcol(0)->BackColor(), cell(10));

        // Escape gives the drag up. The test expects A's code, A's swatch and C to be as they were
        // before the press.
        QVERIFY(tap(kEscape));
        QTRY_VERIFY(!img->Picture().isNull());
        QCOMPARE(TxtBGR_WEB(0)->text(), codeBefore);
        QCOMPARE(Lblckcol(0)->BackColor(), RGB(0x12, 0x34, 0x56));
        QCOMPARE(Lblckcol(2)->BackColor(), mixBefore);
        QVERIFY(!QGuiApplication::overrideCursor());
        // The button is still down after Escape. Its release over cell 5 at x 805 must not sample,
        // so A keeps 0x123456.
        QVERIFY(fakeMotion(805, 700));
        QVERIFY(fakeButton(1, false));
        QTest::qWait(50);
        QCOMPARE(Lblckcol(0)->BackColor(), RGB(0x12, 0x34, 0x56));
        expectPointerAndKeyboardFree();

        // And after a drag that ends with the release.
        QVERIFY(fakeMotion(start.x(), start.y()));
        QVERIFY(fakeButton(1, true));
        QTRY_VERIFY(img->Picture().isNull());
        QVERIFY(fakeMotion(803, 700));
        QTRY_COMPARE(Lblckcol(0)->BackColor(), cell(3));
        QVERIFY(fakeButton(1, false));
        QTRY_VERIFY(!img->Picture().isNull());
        expectPointerAndKeyboardFree();
    }

    void theLastMoveOfAQuickOneIsAlwaysSampled()
    {
        // Onto a cell, one pixel right and back, as fast as the server takes it: whatever the
        // events' timing, A ends on the cell the pointer ended on, with no further move.
        std::vector<std::unique_ptr<SolidWindow>> cells;
        // Three cells at x 900, 901 and 902 on y 650. An odd trial moves to 901, 902 and back to
        // 901, so the third cell is needed.
        for (int i = 0; i < 3; ++i) {
            cells.push_back(std::make_unique<SolidWindow>(
                QRect(900 + i, 650, 1, 1), QColor(40 + 90 * i, 200 - 70 * i, 17 * i)));
            QVERIFY(cells.back()->isShown());
        }
        const auto cell
            = [&](int i) { return valueFromQColor(cells[std::size_t(i)]->shownColour()); };
        QtImage* img = Img(0);
        const QPoint start = dropperSpot(0);
        QVERIFY(fakeMotion(start.x(), start.y()));
        QVERIFY(fakeButton(1, true));
        QTRY_VERIFY(img->Picture().isNull());
        // Each trial moves onto cell k, to k + 1 and back to k, with k = trial % 2. For example,
        // trial 3 moves to 901, 902, 901 and expects cell 1.
        for (int trial = 0; trial < 12; ++trial) {
            QVERIFY(fakeMotion(900 + trial % 2, 650));
            QVERIFY(fakeMotion(901 + trial % 2, 650));
            QVERIFY(fakeMotion(900 + trial % 2, 650));
            QTRY_COMPARE(Lblckcol(0)->BackColor(), cell(trial % 2));
            // After the swatch first matches, 120 ms without motion: a late sample of the middle
            // move would change it again.
            QTest::qWait(120);
            QCOMPARE(Lblckcol(0)->BackColor(), cell(trial % 2));
            QCOMPARE(m_window->logic().lastSamplePos().x, 900 + trial % 2);
        }
        QVERIFY(fakeButton(1, false));
        QTRY_VERIFY(!img->Picture().isNull());
    }

    void aDoubleClickDraggedEndsOnItsRelease()
    {
        // The second press of a double-click, dragged and released: its release takes the pixel
        // under it and gives the pointer back, every time.
        SolidWindow area(QRect(700, 500, 40, 40), QColor(30, 160, 90));
        QVERIFY(area.isShown());
        const Colour expected = valueFromQColor(area.shownColour());
        QtImage* img = Img(0);
        for (int trial = 0; trial < 10; ++trial) {
            // A is reset to black each trial. The area's colour differs from black, so a trial
            // whose release takes no sample fails.
            TxtBGR_WEB(0)->SetText("#000000");
            const QPoint start = dropperSpot(0);
            QVERIFY(fakeMotion(start.x(), start.y()));
            // Press, release, press: the second press of a double-click, held down for the drag.
            QVERIFY(fakeButton(1, true));
            QVERIFY(fakeButton(1, false));
            QVERIFY(fakeButton(1, true));
            // First 40 pixels down and right of the arrow, then onto the area, so the pointer
            // leaves the dropper before the release.
            QVERIFY(fakeMotion(start.x() + 40, start.y() + 40));
            QVERIFY(fakeMotion(710 + trial, 520));
            QVERIFY(fakeButton(1, false));
            QTRY_VERIFY(!img->Picture().isNull());
            QTRY_COMPARE(Lblckcol(0)->BackColor(), expected);
            // Besides the picked colour, the drag state must be back at rest and nothing may hold
            // a grab or a cursor.
            QCOMPARE(m_window->logic().drag(), Frmmain::Drag::AtRest);
            QCOMPARE(QWidget::mouseGrabber(), nullptr);
            QCOMPARE(QWidget::keyboardGrabber(), nullptr);
            QVERIFY(!QGuiApplication::overrideCursor());
        }
        expectPointerAndKeyboardFree();
    }

    void magnifierShowsTheSampledPixels_data()
    {
        QTest::addColumn<QPoint>("centre");
        QTest::newRow("in the middle of the screen") << QPoint(900, 650);
        // At the left edge and in the corner, some of the sampled cells fall off the screen.
        QTest::newRow("at the left edge") << QPoint(0, 650);
        QTest::newRow("at the bottom right corner")
            << QPoint(rootSize().width() - 1, rootSize().height() - 1);
    }

    void magnifierShowsTheSampledPixels()
    {
        // One-pixel cells, each its own colour, around the centre.
        QFETCH(QPoint, centre);
        // Cells at offsets -2 to 2 each way: a 5 by 5 grid around the centre.
        constexpr int kCells = 2;
        const QRect screen(QPoint(0, 0), rootSize());
        std::vector<std::unique_ptr<SolidWindow>> cells;
        std::map<std::pair<int, int>, Colour> shown;
        for (int dy = -kCells; dy <= kCells; ++dy) {
            for (int dx = -kCells; dx <= kCells; ++dx) {
                const QPoint at = centre + QPoint(dx, dy);
                // Cells off the screen are skipped and get no entry in shown, so their squares are
                // expected in grey.
                if (!screen.contains(at))
                    continue;
                cells.push_back(std::make_unique<SolidWindow>(QRect(at, QSize(1, 1)),
                    QColor(120 + 30 * dx, 120 + 30 * dy, 60 + 10 * (dx + dy))));
                QVERIFY(cells.back()->isShown());
                shown[{ dx, dy }] = valueFromQColor(cells.back()->shownColour());
            }
        }
        auto* magnifier = m_window->widget()->findChild<QWidget*>("magnifier");
        QVERIFY(magnifier);
        const QPoint start = dropperSpot(1);
        QVERIFY(fakeMotion(start.x(), start.y()));
        QVERIFY(fakeButton(1, true));
        // This test drags dropper B.
        QTRY_VERIFY(Img(1)->Picture().isNull());
        QVERIFY(fakeMotion(centre.x(), centre.y()));
        QTRY_COMPARE(Lblckcol(1)->BackColor(), shown.at({ 0, 0 }));
        QTRY_VERIFY(magnifier->isVisible());

        // On the screen, clear of the pixels it shows: a square of 8 of its pixels for each.
        const QRect box = magnifier->geometry();
        QVERIFY(screen.contains(box));
        // Offsets -7 to 7 around the centre make a 15 by 15 square. The magnifier must not cover
        // it, or it would show parts of itself.
        QVERIFY(!box.intersects(QRect(centre - QPoint(7, 7), QSize(15, 15))));
        const auto systemScreen = makeSystemScreen();
        const ScreenDC dc(*systemScreen);
        const auto cellOnScreen = [&](int dx, int dy) {
            // The test expects a one-pixel border, then an 8 by 8 square per offset from -7 to 7;
            // +4 aims at a square's middle. Offset (0, 0) gives 1 + 56 + 4 = 61 from the box's
            // left and top.
            const QPoint at = box.topLeft() + QPoint(1 + 8 * (dx + 7) + 4, 1 + 8 * (dy + 7) + 4);
            return systemScreen->GetPixel(dc.get(), at.x(), at.y());
        };
        for (int dy = -kCells; dy <= kCells; ++dy) {
            for (int dx = -kCells; dx <= kCells; ++dx) {
                const auto cell = shown.find({ dx, dy });
                // A pixel off the screen is expected to show as RGB(64, 64, 64).
                const Colour expected = cell != shown.end() ? cell->second : RGB(64, 64, 64);
                // QTRY because the magnifier repaints after the sample, through Qt's event loop.
                QTRY_COMPARE(cellOnScreen(dx, dy), expected);
            }
        }
        QVERIFY(fakeButton(1, false));
        QTRY_VERIFY(!magnifier->isVisible());
    }

private:
    // Another window gets the next click and the next key: the dropper holds neither.
    void expectPointerAndKeyboardFree()
    {
        // A separate top-level window, away from the pick area, to receive the click and the key.
        QLineEdit other;
        other.setGeometry(300, 800, 120, 24);
        other.show();
        QVERIFY(QTest::qWaitForWindowExposed(&other));
        int presses = 0;
        // The counter must outlive the event filter's use; both live until the end of this method.
        PressCounter counter(presses);
        other.installEventFilter(&counter);
        const QPoint centre = other.mapToGlobal(other.rect().center());
        QVERIFY(fakeMotion(centre.x(), centre.y()));
        QVERIFY(fakeButton(1, true));
        QVERIFY(fakeButton(1, false));
        // Exactly one press must reach the line edit; a grab kept by the dropper would send it
        // elsewhere.
        QTRY_COMPARE(presses, 1);
        other.activateWindow();
        other.setFocus();
        QTRY_VERIFY(other.hasFocus());
        // The letter must reach the line edit's text, which a leftover keyboard grab would
        // prevent.
        QVERIFY(fakeKey(0x61, true)); // a
        QVERIFY(fakeKey(0x61, false));
        QTRY_COMPARE(other.text(), QString("a"));
        QCOMPARE(QWidget::mouseGrabber(), nullptr);
        QCOMPARE(QWidget::keyboardGrabber(), nullptr);
    }

    // Holds a reference to the caller's count, so the count must outlive the counter.
    struct PressCounter : QObject {
        explicit PressCounter(int& count)
            : m_count(count)
        {
        }
        bool eventFilter(QObject*, QEvent* event) override
        {
            if (event->type() == QEvent::MouseButtonPress)
                ++m_count;
            // Returning false lets every event, presses included, go on to the line edit as usual.
            return false;
        }
        int& m_count;
    };
};

// Creates the application and runs the private slots in declaration order, each with its data
// rows, between initTestCase and cleanupTestCase.
QTEST_MAIN(TestDrag)
#include "tst_drag.moc"
