// The main window on the offscreen platform: its design, the pick area's change chain, the
// droppers' button rules, the favourite rows and the palette. Screen reads go through a fake.
#include "ColourValue.h"
#include "FakeScreen.h"
#include "Frmmain.h"
#include "QtControls.h"
#include "QtWindow.h"
#include "Twips.h"
#include "mPlFile.h"

#include <QClipboard>
#include <QColorDialog>
#include <QPaintEvent>
#include <QRawFont>
#include <QScopeGuard>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <fstream>
#include <memory>

using Module1::Colour;
using Module1::RGB;

namespace {

// A widget's place in twips, the unit the design places the favourites' rows in.
TwipsRect twipsGeometry(const QWidget* widget)
{
    // Each of x, y, width and height is converted on its own. The geometry is relative to the
    // parent widget, so the numbers are relative to the container.
    const QRect r = widget->geometry();
    return { twipsFromPixels(r.x()), twipsFromPixels(r.y()), twipsFromPixels(r.width()),
        twipsFromPixels(r.height()) };
}

// A control's place within its container in twips, a windowless one's as a widget's.
TwipsRect twipsGeometry(const ui::Control* control)
{
    // Bounds() is in pixels within the container, and it is converted exactly as a widget's
    // geometry is.
    const ui::Rect r = control->Bounds();
    return { twipsFromPixels(r.left), twipsFromPixels(r.top), twipsFromPixels(r.width),
        twipsFromPixels(r.height) };
}

// The fields match up one for one with QRect's x, y, width and height, so designGeometry can
// compare against QRect data.
QRect qRect(const ui::Rect& r) { return { r.left, r.top, r.width, r.height }; }

// The window on Qt, its controls found by their design names and seen as the Qt widgets or
// windowless items they are.
class Window : public QtWindow {
public:
    using QtWindow::QtWindow;

    // Each accessor looks its control up by name on every call, so nothing is cached across the
    // window's changes.
    QWidget* form() const { return widget(); }
    QWidget* Pic() { return qtOf(toolkit().find("Pic")); }
    QScrollBar* VScl() { return toolkit().find<QScrollBar>("VScl"); }
    QtLabel* Label1() { return toolkit().find<QtLabel>("Label1"); }
    QtImage* Imgbak() { return toolkit().find<QtImage>("Imgbak"); }
    QWidget* unsavedMark() { return qtOf(toolkit().find("unsavedMark")); }
    // The fixed groups are checked against their size: 2 droppers, and 3 of each slot's controls.
    // The control arrays further down take any index.
    QtImage* Img(std::size_t i) { return element<QtImage>("Img", i, 2); }
    QtLabel* LblCK(std::size_t i) { return element<QtLabel>("LblCK", i, 3); }
    QtSwatch* Lblckcol(std::size_t i) { return element<QtSwatch>("Lblckcol", i, 3); }
    QtTextField* TxtBGR_WEB(std::size_t i) { return element<QtTextField>("TxtBGR_WEB", i, 3); }
    QtLabel* Label2(std::size_t i) { return element<QtLabel>("Label2", i, 3); }
    QtLabel* LblRGB(std::size_t i) { return element<QtLabel>("LblRGB", i, 3); }
    QtButton* CmdA(int k) { return toolkit().find<QtButton>(arrayName("CmdA", k)); }
    QtButton* CmdB(int k) { return toolkit().find<QtButton>(arrayName("CmdB", k)); }
    QtButton* CmdC(int k) { return toolkit().find<QtButton>(arrayName("CmdC", k)); }
    QtSwatch* LblsavCol(int k) { return toolkit().find<QtSwatch>(arrayName("LblsavCol", k)); }
    QtTextField* TxtsavCol(int k) { return toolkit().find<QtTextField>(arrayName("TxtsavCol", k)); }
    QtSwatch* Lblcolor(int k) { return toolkit().find<QtSwatch>(arrayName("Lblcolor", k)); }
    // How many elements of a control array the window has: the first index the toolkit finds
    // no element of.
    int count(const std::string& array) const
    {
        // This counts from 0 until a name is missing. With CmdA0 to CmdA6 present, the loop stops
        // at 7 and returns 7. A gap in the indices ends the count early.
        int k = 0;
        while (toolkit().find(arrayName(array, k)))
            ++k;
        return k;
    }

private:
    static std::string arrayName(const std::string& array, int index)
    {
        // The tests expect names such as "CmdC3" for element 3 of "CmdC".
        return ControlArray<ui::Control>::elementName(array, index);
    }
    // An element of a fixed group of controls ("Img", 2): an index past the group is an error.
    template <typename T> T* element(const std::string& group, std::size_t index, std::size_t size)
    {
        // An index outside the group throws std::out_of_range instead of looking up a name that no
        // element has.
        if (index >= size)
            throw std::out_of_range(group + " has no element " + std::to_string(index));
        return toolkit().find<T>(arrayName(group, int(index)));
    }
};

struct Channels {
    // The three channel values as Module1::ColToRGB splits them from a Colour.
    int red, green, blue;
};

Channels channels(Colour value)
{
    // Zero-initialised, then filled through ColToRGB's three output parameters.
    Channels c {};
    Module1::ColToRGB(value, c.red, c.green, c.blue);
    return c;
}

QString readout(Window& w)
{
    // The three readout labels joined with commas, such as "128,0,0". The tests build the same
    // form from channels() to compare.
    return w.LblRGB(0)->text() + "," + w.LblRGB(1)->text() + "," + w.LblRGB(2)->text();
}

void sendMouse(QWidget* widget, QEvent::Type type, Qt::MouseButton button, Qt::MouseButtons held)
{
    // Every event lands at the widget's point (5, 5). Samples are read from the fake screen's
    // cursor, not from this point.
    const QPointF local(5, 5);
    // button is the button that changed, and held is the state after the event. A release
    // therefore passes Qt::NoButton as held.
    QMouseEvent event(type, local, widget->mapToGlobal(local), button, held, Qt::NoModifier);
    // Sent, not posted, so all handlers have run by the time this returns.
    QCoreApplication::sendEvent(widget, &event);
}

void writeFile(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes)
{
    std::ofstream out(path, std::ios::binary);
    // The bytes are written exactly as given, including an empty vector, which leaves an empty
    // file.
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

std::vector<std::uint8_t> readFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    // A file that does not exist reads as an empty vector. changedFavouritesAreSavedSoonAfter
    // relies on this to show that nothing has been written yet.
    return { std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>() };
}

mPlFile::tLiked likedRecord(std::vector<std::string> entries, int lngMax)
{
    // The version string comes first, then the entries, then lngMax, then an empty string. A file
    // the window writes for its seven rows reads back with lngMax 6, the last entry's index, so
    // eight entries go with 7 and five with 4.
    return { "1.0", std::move(entries), lngMax, "" };
}

// Every widget that receives a paint event while installed on the application, with the region
// it paints, and every windowless control its container paints meanwhile.
struct PaintCounter : QObject {
    // Each widget's painted regions are united, so several paints during one count add up.
    QHash<QWidget*, QRegion> widgets;
    // The names of the windowless controls painted while counting.
    QSet<QString> items;
    void start()
    {
        // An application-wide filter sees the paint events of every widget, including the separate
        // magnifier window.
        qApp->installEventFilter(this);
        setItemPaintObserver(
            [this](const QtItem& item) { items.insert(QString::fromStdString(item.Name())); });
    }
    void stop()
    {
        qApp->removeEventFilter(this);
        // The empty observer detaches the callback, which captures this.
        setItemPaintObserver({});
    }
    // Also detaches the observer when a test fails and returns before stop(), so the callback
    // never outlives the counter.
    ~PaintCounter() override { setItemPaintObserver({}); }
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint && watched->isWidgetType())
            widgets[static_cast<QWidget*>(watched)] += static_cast<QPaintEvent*>(event)->region();
        // Returning false lets every paint event reach its widget unchanged.
        return false;
    }
};

} // namespace

// Each test builds its own window over a fresh directory and a fake screen. Screen reads, pixel
// grabs and desktop picks therefore happen under the test's control.
class TestFrmmain : public QObject {
    Q_OBJECT

private:
    // A fresh window in a directory of its own; the fake screen stays reachable for the test.
    std::unique_ptr<Window> makeWindow()
    {
        // The pick way is set before the window is built, so the window sees it from start-up.
        // m_screen stays a raw pointer while the window owns the screen, so it is valid only while
        // that window lives.
        auto screen = std::make_unique<FakeScreen>(m_counters);
        screen->way = m_way;
        m_screen = screen.get();
        return std::make_unique<Window>(dirPath(), std::move(screen));
    }
    // The temporary directory that the window reads and writes Liked.Dat in.
    std::filesystem::path dirPath() const { return m_dir->path().toStdString(); }

    // Replaced in every init. The previous directory goes when its QTemporaryDir is destroyed,
    // which removes it by default.
    std::unique_ptr<QTemporaryDir> m_dir;
    // Null until makeWindow, and left pointing at the last window's screen afterwards.
    FakeScreen* m_screen = nullptr;
    FakeScreen::Counters m_counters;
    // Live unless a test sets Desktop before calling makeWindow.
    PickWay m_way = PickWay::Live;

private slots:
    void init()
    {
        // A new empty directory for each test, so no test loads favourites another one saved.
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
        m_counters = {};
        m_way = PickWay::Live;
    }

    void changeRuleOfTextFields()
    {
        // The change chain relies on this: one synchronous signal per different text, none for
        // the same text.
        CodeField field;
        // The first setText is made before the spy, so only what follows is counted.
        field.setText("#000000");
        QSignalSpy spy(&field, &CodeField::textChanged);
        field.setText("#000000");
        QCOMPARE(spy.count(), 0);
        field.setText("#FF0000");
        QCOMPARE(spy.count(), 1);
        QTest::keyClicks(&field, "ab");
        // Typing "ab" into the unfocused field changes the text twice, so 1 + 2 = 3 signals.
        QCOMPARE(spy.count(), 3);
    }

    void designGeometry_data()
    {
        // Holds a label's text or a code field's text. An empty caption skips the text check for
        // labels.
        QTest::addColumn<QString>("control");
        QTest::addColumn<QRect>("pixels");
        QTest::addColumn<QString>("caption");
        QTest::newRow("the frame sits right of the pick area")
            << "Fre" << QRect(160, 40, 169, 145) << "";
        QTest::newRow("A's caption is element 1")
            << "LblCK1" << QRect(8, 80, 81, 17) << "選択色　Ａ";
        QTest::newRow("B's caption is element 0")
            << "LblCK0" << QRect(8, 128, 81, 17) << "選択色　Ｂ";
        QTest::newRow("C's caption is wider")
            << "LblCK2" << QRect(8, 176, 113, 17) << "選択色の合成色　C";
        QTest::newRow("A's swatch") << "Lblckcol0" << QRect(8, 96, 25, 17) << "";
        QTest::newRow("A's code field is the widest")
            << "TxtBGR_WEB0" << QRect(40, 96, 113, 18) << "#000000";
        QTest::newRow("B's code field") << "TxtBGR_WEB1" << QRect(40, 144, 105, 18) << "#000000";
        QTest::newRow("C's code field") << "TxtBGR_WEB2" << QRect(40, 192, 105, 18) << "#000000";
        QTest::newRow("dropper for A") << "Img0" << QRect(120, 64, 32, 32) << "";
        QTest::newRow("dropper for B") << "Img1" << QRect(120, 120, 32, 32) << "";
        QTest::newRow("red caption") << "Label20" << QRect(160, 192, 17, 17) << "R ";
        QTest::newRow("green caption") << "Label21" << QRect(200, 192, 17, 17) << "G";
        QTest::newRow("blue caption") << "Label22" << QRect(240, 192, 17, 17) << "B ";
        QTest::newRow("red readout lies over its caption")
            << "LblRGB0" << QRect(168, 192, 30, 16) << "";
        QTest::newRow("blue readout") << "LblRGB2" << QRect(248, 192, 30, 16) << "";
        QTest::newRow("palette swatch 0") << "Lblcolor0" << QRect(8, 8, 10, 10) << "";
    }

    void designGeometry()
    {
        QFETCH(QString, control);
        QFETCH(QRect, pixels);
        QFETCH(QString, caption);
        const auto w = makeWindow();
        ui::Control* found = w->toolkit().find(control.toStdString());
        QVERIFY(found);
        // Bounds() in pixels, compared exactly.
        QCOMPARE(qRect(found->Bounds()), pixels);
        // Only labels with an expected caption have their text checked. Code fields are checked in
        // every row, and their rows expect "#000000".
        if (auto* label = dynamic_cast<QtLabel*>(found); label && !caption.isEmpty())
            QCOMPARE(label->text(), caption);
        if (auto* field = dynamic_cast<CodeField*>(found))
            QCOMPARE(field->text(), caption);
    }

    void japaneseCaptionsHaveEveryCharacterInTheirOwnFont()
    {
        const auto w = makeWindow();
        const QList<QtLabel*> captions { w->LblCK(0), w->LblCK(1), w->LblCK(2), w->Label1() };
        for (QtLabel* caption : captions) {
            // Each character in the window's own font or else in the captions' font: none is
            // left for a system font to supply.
            QFont own = caption->font();
            // Exactly two families: the window's own font, then the captions' font as a fallback.
            QCOMPARE(own.families().size(), 2);
            QCOMPARE(own.families().at(1), QString("Quorvel Captions"));
            // Cut down to the first family only, so the raw font made from it covers only that
            // family's characters.
            own.setFamilies({ own.families().at(0) });
            QFont subset = caption->font();
            subset.setFamilies({ subset.families().at(1) });
            // The captions' family must really resolve. If it fell back to some other font, every
            // check below could pass by accident.
            QCOMPARE(QFontInfo(subset).family(), QString("Quorvel Captions"));
            const QRawFont ownFont = QRawFont::fromFont(own);
            const QRawFont subsetFont = QRawFont::fromFont(subset);
            // Converted to UCS-4, so characters outside the Basic Multilingual Plane are checked
            // as whole code points. A failure names the caption and the code point in hex.
            for (const char32_t c : caption->text().toUcs4()) {
                QVERIFY2(ownFont.supportsCharacter(c) || subsetFont.supportsCharacter(c),
                    qPrintable(caption->text() + ": U+" + QString::number(c, 16)));
            }
        }
    }

    void everyControlHasItsOwnName()
    {
        // Names must be non-empty and unique across widgets and windowless controls together. The
        // palette check hits x = 8 + 13 * 10 + 5 = 143 and y = 8 + 10 + 5 = 23, the middle of the
        // 10-pixel swatch in that place.
        const auto w = makeWindow();
        QSet<QString> names;
        // findChildren is recursive, so the widgets inside the favourite rows are covered too.
        for (QWidget* control : w->form()->findChildren<QWidget*>()) {
            QVERIFY2(!control->objectName().isEmpty(), control->metaObject()->className());
            QVERIFY2(!names.contains(control->objectName()), qPrintable(control->objectName()));
            names.insert(control->objectName());
        }
        // The windowless controls too, among the widgets' names.
        for (ui::Control* control : w->toolkit().controls()) {
            // Controls without a windowless item are widgets, and the loop above has already
            // checked those.
            if (!itemOf(control))
                continue;
            const QString name = QString::fromStdString(control->Name());
            QVERIFY(!name.isEmpty());
            QVERIFY2(!names.contains(name), qPrintable(name));
            names.insert(name);
        }
        // Rows and swatches loaded at start-up are named by their index.
        QCOMPARE(w->form()->findChild<CodeField*>("TxtsavCol6"), w->TxtsavCol(6));
        // The swatch standing in the palette's place 27 (column 13 of row 1) is Lblcolor27.
        QCOMPARE(hostOf(w->toolkit().form())->itemAt(QPoint(8 + 13 * 10 + 5, 8 + 10 + 5)),
            itemOf(w->toolkit().find("Lblcolor27")));
        // The store buttons of the rows made at start-up are found by their indexed names as well.
        QCOMPARE(w->form()->findChild<QPushButton*>("CmdC3"), w->CmdC(3));
    }

    void windowAfterStartUp()
    {
        const auto w = makeWindow();
        QCOMPARE(w->form()->windowTitle(), QString("Quorvel"));
        QCOMPARE(w->form()->size(), QSize(339, 219));
        QCOMPARE(w->form()->pos(), QPoint(289, 194));
        // Equal minimum and maximum sizes make the window fixed in size.
        QCOMPARE(w->form()->minimumSize(), w->form()->maximumSize());
        QVERIFY(!(w->form()->windowFlags() & Qt::WindowMaximizeButtonHint));
        QVERIFY(w->TxtBGR_WEB(2)->isReadOnly());
        QVERIFY(!w->TxtBGR_WEB(0)->isReadOnly());
        QVERIFY(!w->VScl()->isEnabled());
        QCOMPARE(w->VScl()->maximum(), 3);
        // 0 is the value every slot swatch starts with.
        for (std::size_t i = 0; i < 3; ++i)
            QCOMPARE(w->Lblckcol(i)->BackColor(), 0);
        for (std::size_t i = 0; i < 2; ++i)
            QVERIFY(!w->Img(i)->Picture().isNull());
        QVERIFY(w->Imgbak()->isHidden());
        // The readout shows the colour of the last favourite row filled.
        const Channels last = channels(RGB(32, 255, 128));
        QCOMPARE(readout(*w), QString("%1,%2,%3").arg(last.red).arg(last.green).arg(last.blue));
        w->form()->show();
        QVERIFY(QTest::qWaitForWindowActive(w->form()));
        // On show, A's code field is the one that takes focus.
        QCOMPARE(QApplication::focusWidget(), w->TxtBGR_WEB(0));
        // Focus order from A's field.
        const QList<QWidget*> expected { w->TxtBGR_WEB(1), w->TxtBGR_WEB(2), w->Pic(),
            w->TxtsavCol(0), w->CmdA(0), w->CmdB(0), w->CmdC(0) };
        // The chain is walked from A's field, skipping widgets that take no focus or are hidden,
        // so only stops a Tab could reach are compared.
        QWidget* at = w->TxtBGR_WEB(0);
        for (QWidget* next : expected) {
            at = at->nextInFocusChain();
            while (at->focusPolicy() == Qt::NoFocus || !at->isVisible())
                at = at->nextInFocusChain();
            QCOMPARE(at, next);
        }
    }

    void typedCodes_data()
    {
        // 0 is A's field and 1 is B's. C is always the mix of the two.
        QTest::addColumn<int>("slot");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<Colour>("swatch");
        QTest::addColumn<Colour>("mix");
        QTest::addColumn<QString>("mixCode");
        // The rows expect each of C's channels to be half the sum of A's and B's, rounded up: 255
        // with 0 gives 128, 31 with 0 gives 16, and 10 with 0 gives 5.
        QTest::newRow("red into A with B black makes C half red")
            << 0 << "#FF0000" << RGB(255, 0, 0) << RGB(128, 0, 0) << "#800000";
        // "1FF00" is split from the left into "1F", "F0" and "0", which give 31, 240 and 0.
        QTest::newRow("a short code into B is read as left-aligned pairs")
            << 1 << "1FF00" << RGB(31, 240, 0) << RGB(16, 120, 0) << "#107800";
        QTest::newRow("the RGB notation into A")
            << 0 << "RGB(010,020,030)" << RGB(10, 20, 30) << RGB(5, 10, 15) << "#050A0F";
        QTest::newRow("a wide digit fails its field and stops the fields after it")
            << 0 << "RGB(010,０20,030)" << RGB(0, 0, 30) << RGB(0, 0, 15) << "#00000F";
        QTest::newRow("a code that does not parse paints black")
            << 0 << "xyz" << RGB(0, 0, 0) << RGB(0, 0, 0) << "#000000";
    }

    void typedCodes()
    {
        QFETCH(int, slot);
        QFETCH(QString, typed);
        QFETCH(Colour, swatch);
        QFETCH(Colour, mix);
        QFETCH(QString, mixCode);
        const auto w = makeWindow();
        CodeField* field = w->TxtBGR_WEB(std::size_t(slot));
        // Cleared first, so each character of the row is typed into an empty field.
        field->clear();
        // Each character goes in as the event's text with no key code, so characters with no key
        // of their own, such as the full-width digit, are typed too.
        for (const QChar c : typed)
            QTest::sendKeyEvent(QTest::Click, field, Qt::Key_unknown, QString(c), Qt::NoModifier);
        // The field must keep exactly what was typed, even when it does not parse.
        QCOMPARE(field->text(), typed);
        QCOMPARE(w->Lblckcol(std::size_t(slot))->BackColor(), swatch);
        QCOMPARE(w->Lblckcol(2)->BackColor(), mix);
        // C's field holds the mix's code, and the readout shows the mix's channels.
        QCOMPARE(w->TxtBGR_WEB(2)->text(), mixCode);
        const Channels c = channels(mix);
        QCOMPARE(readout(*w), QString("%1,%2,%3").arg(c.red).arg(c.green).arg(c.blue));
    }

    void mixCodeFieldIsNotEditable()
    {
        const auto w = makeWindow();
        // C's field is read-only, so keys sent to it leave the start-up code in place.
        QTest::keyClicks(w->TxtBGR_WEB(2), "FF");
        QCOMPARE(w->TxtBGR_WEB(2)->text(), QString("#000000"));
    }

    void dragSamplesIntoItsSlot_data()
    {
        QTest::addColumn<int>("dropper");
        QTest::newRow("the first dropper picks A") << 0;
        QTest::newRow("the second dropper picks B") << 1;
    }

    void dragSamplesIntoItsSlot()
    {
        QFETCH(int, dropper);
        const auto w = makeWindow();
        // The other slot gets a known colour, so the mix after the sample can be predicted.
        const int other = 1 - dropper;
        w->TxtBGR_WEB(std::size_t(other))->setText("#204060");
        QtImage* img = w->Img(std::size_t(dropper));

        // The press lifts the dropper: its picture goes, the pointer changes to one with its hot
        // spot at (16, 16), and the dropper takes the mouse grab.
        sendMouse(img, QEvent::MouseButtonPress, Qt::LeftButton, Qt::LeftButton);
        QVERIFY(img->Picture().isNull());
        QVERIFY(QGuiApplication::overrideCursor());
        QCOMPARE(QGuiApplication::overrideCursor()->hotSpot(), QPoint(16, 16));
        QCOMPARE(QWidget::mouseGrabber(), img);

        const Colour pixel = RGB(1, 255, 0);
        // The sample position comes from the fake screen's cursor. Negative coordinates are passed
        // through as they are.
        m_screen->cursor = { 1234, -56 };
        m_screen->pixel = pixel;
        // A move with the left button held takes one sample.
        sendMouse(img, QEvent::MouseMove, Qt::NoButton, Qt::LeftButton);
        QCOMPARE(w->logic().lastSamplePos().x, 1234);
        QCOMPARE(w->logic().lastSamplePos().y, -56);
        QCOMPARE(w->Lblckcol(std::size_t(dropper))->BackColor(), pixel);
        QCOMPARE(w->TxtBGR_WEB(std::size_t(dropper))->text(), QString("#01FF00"));
        const Colour mix = Module1::ColMix(pixel, RGB(0x20, 0x40, 0x60));
        QCOMPARE(w->Lblckcol(2)->BackColor(), mix);
        // C's code is the code of the mix of the sampled pixel and B's #204060.
        QCOMPARE(w->TxtBGR_WEB(2)->text(), QString::fromStdString(Module1::colourCode(mix)));
        const Channels c = channels(mix);
        QCOMPARE(readout(*w), QString("%1,%2,%3").arg(c.red).arg(c.green).arg(c.blue));
        // One pixel read and one release: every screen access is given back.
        QCOMPARE(m_counters.gets, 1);
        QCOMPARE(m_counters.releases, 1);

        // The release puts the dropper's picture back, drops the pointer override and ends the
        // grab.
        sendMouse(img, QEvent::MouseButtonRelease, Qt::LeftButton, Qt::NoButton);
        QVERIFY(!img->Picture().isNull());
        QVERIFY(!QGuiApplication::overrideCursor());
        QCOMPARE(QWidget::mouseGrabber(), nullptr);
    }

    void samplesOnlyWithTheLeftButtonAlone_data()
    {
        QTest::addColumn<int>("pressed");
        QTest::addColumn<int>("held");
        QTest::addColumn<bool>("lifts");
        QTest::addColumn<bool>("samples");
        // lifts means the press takes the dropper up, and samples means the following move reads
        // the screen.
        QTest::newRow("left press and left held samples")
            << int(Qt::LeftButton) << int(Qt::LeftButton) << true << true;
        QTest::newRow("right press neither lifts nor samples")
            << int(Qt::RightButton) << int(Qt::RightButton) << false << false;
        QTest::newRow("middle press neither lifts nor samples")
            << int(Qt::MiddleButton) << int(Qt::MiddleButton) << false << false;
        // The left press lifts the dropper, but a move with the right button also held takes no
        // sample.
        QTest::newRow("left and right held together do not sample")
            << int(Qt::LeftButton) << int(Qt::LeftButton | Qt::RightButton) << true << false;
    }

    void samplesOnlyWithTheLeftButtonAlone()
    {
        QFETCH(int, pressed);
        QFETCH(int, held);
        QFETCH(bool, lifts);
        QFETCH(bool, samples);
        const auto w = makeWindow();
        QtImage* img = w->Img(0);
        m_screen->pixel = RGB(200, 100, 50);
        // The pressed button is also the only button held at the press.
        sendMouse(
            img, QEvent::MouseButtonPress, Qt::MouseButton(pressed), Qt::MouseButtons(pressed));
        QCOMPARE(img->Picture().isNull(), lifts);
        QCOMPARE(QGuiApplication::overrideCursor() != nullptr, lifts);
        sendMouse(img, QEvent::MouseMove, Qt::NoButton, Qt::MouseButtons(held));
        // Without a sample, A's swatch keeps its start-up 0.
        QCOMPARE(w->Lblckcol(0)->BackColor(), samples ? RGB(200, 100, 50) : 0);
        // A move that does not sample does not read the screen either.
        QCOMPARE(m_counters.gets, samples ? 1 : 0);
        // Releasing any button restores the dropper, the pointer and the capture.
        sendMouse(img, QEvent::MouseButtonRelease, Qt::MouseButton(pressed), Qt::NoButton);
        // After the release, the state is the same whether or not the press lifted the dropper.
        QVERIFY(!img->Picture().isNull());
        QVERIFY(!QGuiApplication::overrideCursor());
        QCOMPARE(QWidget::mouseGrabber(), nullptr);
    }

    void readoutsAndCodeFieldsShowTheirText_data()
    {
        QTest::addColumn<QString>("control");
        QTest::newRow("the red readout") << "LblRGB0";
        QTest::newRow("A's code field") << "TxtBGR_WEB0";
        QTest::newRow("C's code field") << "TxtBGR_WEB2";
        QTest::newRow("a favourite's code field") << "TxtsavCol3";
    }

    void readoutsAndCodeFieldsShowTheirText()
    {
        // They paint themselves on a fast path; a path that drew nothing would show a blank.
        QFETCH(QString, control);
        const auto w = makeWindow();
        w->form()->show();
        QVERIFY(QTest::qWaitForWindowExposed(w->form()));
        ui::Control* found = w->toolkit().find(control.toStdString());
        QVERIFY(found);
        // A windowless control as its container shows it.
        const auto picture = [&] {
            // A windowless control is grabbed from its container at its own rectangle. A widget is
            // grabbed whole.
            if (QtItem* item = itemOf(found))
                return item->widget().grab(item->rect()).toImage();
            return qtOf(found)->grab().toImage();
        };
        // Counts pixels with a grey level below 100. More than ten of them means text was drawn.
        const auto inked = [](const QImage& image) {
            int dark = 0;
            for (int y = 0; y < image.height(); ++y) {
                for (int x = 0; x < image.width(); ++x)
                    dark += qGray(image.pixel(x, y)) < 100 ? 1 : 0;
            }
            return dark;
        };
        // Row 3's field is set as well, so the favourite row's field changes in every data row.
        w->TxtBGR_WEB(0)->setText("#010203");
        w->TxtsavCol(3)->setText("#010203");
        const QImage first = picture();
        w->TxtBGR_WEB(0)->setText("#FFEEDD");
        w->TxtsavCol(3)->setText("#FFEEDD");
        const QImage second = picture();
        QVERIFY(inked(first) > 10);
        QVERIFY(inked(second) > 10);
        // The two codes must look different, so a picture that never repaints fails even when it
        // has ink.
        QVERIFY(first != second);
    }

    void aLongPasteOfAnyCharactersIsTakenAndTheWindowGoesOn_data()
    {
        QTest::addColumn<int>("code");
        QTest::newRow("characters the field's font lacks") << 0x3042;
        QTest::newRow("control characters") << 0x0001;
        QTest::newRow("a code's own characters") << int('F');
    }

    void aLongPasteOfAnyCharactersIsTakenAndTheWindowGoesOn()
    {
        // A megabyte: the field keeps what a line edit keeps, its change runs once, it paints,
        // and the window still answers and closes.
        QFETCH(int, code);
        // Each row fills the paste with one kind of character: one the font lacks, a control
        // character, or a code character.
        const QChar character(code);
        const auto w = makeWindow();
        w->form()->show();
        QVERIFY(QTest::qWaitForWindowExposed(w->form()));
        QtTextField* field = w->TxtBGR_WEB(0);
        // 2^20 = 1,048,576 characters, far more than the field's maximum length.
        QApplication::clipboard()->setText(QString(1 << 20, character));
        field->setFocus();
        // Everything is selected, so the paste replaces the start-up code in one change.
        field->selectAll();
        QSignalSpy changes(field, &QLineEdit::textChanged);
        field->paste();
        // One paste makes one text change, so the chain reacts once, not once per character.
        QCOMPARE(changes.count(), 1);
        // The field keeps at most maxLength characters, as a line edit does.
        QCOMPARE(field->text().size(), field->maxLength());
        QVERIFY(field->text().startsWith(QString(8, character)));
        field->repaint();
        // The chain ran on what the field holds.
        QCOMPARE(w->TxtBGR_WEB(2)->text(),
            QString::fromStdString(Module1::colourCode(
                Module1::ColMix(w->Lblckcol(0)->BackColor(), w->Lblckcol(1)->BackColor()))));
        // After the paste, the window still takes keys: select all, then a code, and A's swatch
        // follows.
        QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(field, QStringLiteral("#102030"));
        QCOMPARE(w->Lblckcol(0)->BackColor(), Module1::RGB(0x10, 0x20, 0x30));
        w->form()->close();
    }

    void aSampleRepaintsOnlyWhatItChanged_data()
    {
        QTest::addColumn<bool>("colourChanges");
        QTest::newRow(
            "a new colour repaints A's and C's swatch and code, the readout and the contrast")
            << true;
        QTest::newRow("the same colour again repaints nothing") << false;
    }

    void aSampleRepaintsOnlyWhatItChanged()
    {
        QFETCH(bool, colourChanges);
        const auto w = makeWindow();
        w->form()->show();
        QVERIFY(QTest::qWaitForWindowExposed(w->form()));
        m_screen->pixel = RGB(200, 100, 50);
        // A first sample with the start colour, so the counted move stands alone.
        sendMouse(w->Img(0), QEvent::MouseButtonPress, Qt::LeftButton, Qt::LeftButton);
        sendMouse(w->Img(0), QEvent::MouseMove, Qt::NoButton, Qt::LeftButton);
        // Paints from the first sample are let through before counting starts.
        QTest::qWait(50);

        PaintCounter painted;
        painted.start();
        // When the colour stays the same, the second move reads the same pixel, and nothing should
        // repaint.
        if (colourChanges)
            m_screen->pixel = RGB(10, 220, 130);
        sendMouse(w->Img(0), QEvent::MouseMove, Qt::NoButton, Qt::LeftButton);
        QTest::qWait(50);
        // Stopped before the release, so the dropper's own repaint on release is not counted.
        painted.stop();
        sendMouse(w->Img(0), QEvent::MouseButtonRelease, Qt::LeftButton, Qt::NoButton);

        // The swatches and the readouts are windowless: their container paints them.
        QSet<QWidget*> expected;
        // With no colour change, both sets stay empty, and any paint in the form counts as
        // unexpected.
        QSet<QString> expectedItems;
        if (colourChanges) {
            // Only the code fields of A and C are widgets. The rest of what changes is windowless.
            expected = { w->TxtBGR_WEB(0), w->TxtBGR_WEB(2) };
            // With A, its contrast against B.
            expectedItems = { "Lblckcol0", "Lblckcol2", "LblRGB0", "LblRGB1", "LblRGB2",
                "LblContrast0", "LblContrast1" };
        }
        // The places of the windowless controls that changed, in their containers' coordinates.
        QHash<QWidget*, QRegion> changedPlaces;
        // The places of all changed items in one container are united, and that container may
        // paint within them.
        for (const QString& name : expectedItems) {
            QtItem* item = itemOf(w->toolkit().find(name.toStdString()));
            QVERIFY(item);
            changedPlaces[&item->widget()] += item->rect();
        }
        QStringList unexpected;
        for (auto it = painted.widgets.cbegin(); it != painted.widgets.cend(); ++it) {
            QWidget* widget = it.key();
            // The magnifier is a window of its own, beside the pointer.
            if (widget->window() != w->form())
                continue;
            if (expected.contains(widget))
                continue;
            // A container paints the places of its changed items and nothing else.
            if (changedPlaces.contains(widget) && (it.value() - changedPlaces[widget]).isEmpty())
                continue;
            // The class and position identify the widget that painted outside what was expected.
            unexpected << widget->metaObject()->className() + QString(" at ")
                    + QString::number(widget->x()) + "," + QString::number(widget->y());
        }
        // Any windowless control painted that was not expected is listed as well.
        for (const QString& name : painted.items) {
            if (!expectedItems.contains(name))
                unexpected << name;
        }
        QVERIFY2(unexpected.isEmpty(), qPrintable(unexpected.join("; ")));
        // Each expected widget and item must actually have painted, so a test that painted nothing
        // still fails.
        for (QWidget* widget : expected)
            QVERIFY(painted.widgets.contains(widget));
        for (const QString& name : expectedItems)
            QVERIFY2(painted.items.contains(name), qPrintable(name));
    }

    void desktopPicks_data()
    {
        QTest::addColumn<int>("dropper");
        QTest::addColumn<bool>("answered");
        QTest::newRow("the desktop's colour goes into A as a drag's last sample would")
            << 0 << true;
        QTest::newRow("the desktop's colour goes into B") << 1 << true;
        QTest::newRow("a cancelled pick changes nothing") << 0 << false;
    }

    void desktopPicks()
    {
        QFETCH(int, dropper);
        QFETCH(bool, answered);
        // Set before the window is built, so the droppers start in the desktop picker's mode.
        m_way = PickWay::Desktop;
        const auto w = makeWindow();
        const auto other = std::size_t(1 - dropper);
        w->TxtBGR_WEB(other)->setText("#204060");
        const QString readoutBefore = readout(*w);
        QtImage* img = w->Img(std::size_t(dropper));
        QVERIFY(img->isEnabled());

        sendMouse(img, QEvent::MouseButtonPress, Qt::LeftButton, Qt::LeftButton);
        // The press asks the desktop for one pick, with no pointer override and no grab.
        QCOMPARE(m_screen->desktopPicks, 1);
        QVERIFY(img->Picture().isNull());
        QVERIFY(!QGuiApplication::overrideCursor());
        QCOMPARE(QWidget::mouseGrabber(), nullptr);
        // Released while the desktop's picker is up, the dropper stays lifted; moves sample
        // nothing and a second press asks nothing more.
        sendMouse(img, QEvent::MouseButtonRelease, Qt::LeftButton, Qt::NoButton);
        // The dropper stays lifted, since the pick is still open.
        QVERIFY(img->Picture().isNull());
        sendMouse(img, QEvent::MouseMove, Qt::NoButton, Qt::LeftButton);
        sendMouse(w->Img(other), QEvent::MouseButtonPress, Qt::LeftButton, Qt::LeftButton);
        sendMouse(w->Img(other), QEvent::MouseButtonRelease, Qt::LeftButton, Qt::NoButton);
        // Still one pick and no screen reads: the other dropper's press asked nothing, and the
        // move sampled nothing.
        QCOMPARE(m_screen->desktopPicks, 1);
        QCOMPARE(m_counters.gets, 0);

        const Colour picked = RGB(1, 255, 0);
        // An empty answer is a cancelled pick.
        m_screen->answer(answered ? std::optional<Colour>(picked) : std::nullopt);
        // Either answer puts both droppers back.
        QVERIFY(!img->Picture().isNull());
        QVERIFY(!w->Img(other)->Picture().isNull());
        QVERIFY(!QGuiApplication::overrideCursor());
        if (answered) {
            QCOMPARE(w->Lblckcol(std::size_t(dropper))->BackColor(), picked);
            QCOMPARE(w->TxtBGR_WEB(std::size_t(dropper))->text(), QString("#01FF00"));
            const Colour mix = Module1::ColMix(picked, RGB(0x20, 0x40, 0x60));
            QCOMPARE(w->Lblckcol(2)->BackColor(), mix);
            QCOMPARE(w->TxtBGR_WEB(2)->text(), QString::fromStdString(Module1::colourCode(mix)));
            const Channels c = channels(mix);
            QCOMPARE(readout(*w), QString("%1,%2,%3").arg(c.red).arg(c.green).arg(c.blue));
        } else {
            // Cancelled: A keeps its start-up colour and code, and C stays the mix of black and B.
            QCOMPARE(w->Lblckcol(std::size_t(dropper))->BackColor(), 0);
            QCOMPARE(w->TxtBGR_WEB(std::size_t(dropper))->text(), QString("#000000"));
            QCOMPARE(w->Lblckcol(2)->BackColor(), Module1::ColMix(0, RGB(0x20, 0x40, 0x60)));
            QCOMPARE(readout(*w), readoutBefore);
        }
        // The next press asks again.
        sendMouse(img, QEvent::MouseButtonPress, Qt::LeftButton, Qt::LeftButton);
        // The second press asks again, and the pick left open is then answered empty.
        QCOMPARE(m_screen->desktopPicks, 2);
        m_screen->answer(std::nullopt);
    }

    void withoutAWayToPickTheDroppersSayWhy()
    {
        m_way = PickWay::Desktop;
        const auto w = makeWindow();
        QVERIFY(w->Img(0)->isEnabled());
        // Losing the picker disables both droppers and shows the given reason as their tooltip.
        m_screen->loseThePicker("no picker here");
        for (QtImage* img : { w->Img(0), w->Img(1) }) {
            QVERIFY(!img->isEnabled());
            QCOMPARE(img->toolTip(), QString("no picker here"));
        }
        // The press on the disabled dropper asks for no pick and leaves its picture in place.
        sendMouse(w->Img(0), QEvent::MouseButtonPress, Qt::LeftButton, Qt::LeftButton);
        QCOMPARE(m_screen->desktopPicks, 0);
        QVERIFY(!w->Img(0)->Picture().isNull());
        // Typed codes work as always.
        w->TxtBGR_WEB(0)->setText("#FF0000");
        // #FF0000 with B still black gives C RGB(128, 0, 0).
        QCOMPARE(w->Lblckcol(2)->BackColor(), RGB(128, 0, 0));
    }

    void keysWhileLifted_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<bool>("shift");
        // The fake cursor's position before the key. to is where both the cursor and the sample
        // must end up.
        QTest::addColumn<QPoint>("from");
        QTest::addColumn<QPoint>("to");
        QTest::newRow("right moves one pixel right")
            << int(Qt::Key_Right) << false << QPoint(100, 50) << QPoint(101, 50);
        QTest::newRow("left moves one pixel left")
            << int(Qt::Key_Left) << false << QPoint(100, 50) << QPoint(99, 50);
        QTest::newRow("up moves one pixel up")
            << int(Qt::Key_Up) << false << QPoint(100, 50) << QPoint(100, 49);
        QTest::newRow("down moves one pixel down")
            << int(Qt::Key_Down) << false << QPoint(100, 50) << QPoint(100, 51);
        // With Shift, a key moves ten pixels instead of one.
        QTest::newRow("shift and right move ten pixels")
            << int(Qt::Key_Right) << true << QPoint(100, 50) << QPoint(110, 50);
        // From y 4, ten pixels up would be -6, so the cursor stops at 0.
        QTest::newRow("shift and up stop at the top edge")
            << int(Qt::Key_Up) << true << QPoint(100, 4) << QPoint(100, 0);
        QTest::newRow("left stops at the left edge")
            << int(Qt::Key_Left) << false << QPoint(0, 7) << QPoint(0, 7);
        // From y 1020, ten pixels down would be 1030, and the row expects a stop at 1023.
        QTest::newRow("shift and down stop at the bottom edge")
            << int(Qt::Key_Down) << true << QPoint(9, 1020) << QPoint(9, 1023);
    }

    void keysWhileLifted()
    {
        QFETCH(int, key);
        QFETCH(bool, shift);
        QFETCH(QPoint, from);
        QFETCH(QPoint, to);
        const auto w = makeWindow();
        // Every pixel its own colour, so a sample one pixel off shows.
        m_screen->pixelAt
            = [](std::int32_t x, std::int32_t y) { return RGB(x % 256, y % 256, 77); };
        // Each pixel's colour is (x mod 256, y mod 256, 77). For example, (101, 50) reads RGB(101,
        // 50, 77), so a sample one pixel off shows in the swatch.
        m_screen->cursor = { from.x(), from.y() };
        QtImage* img = w->Img(0);
        sendMouse(img, QEvent::MouseButtonPress, Qt::LeftButton, Qt::LeftButton);
        // While lifted, the dropper also holds the keyboard grab, so arrow keys reach it.
        QCOMPARE(QWidget::keyboardGrabber(), img);
        QKeyEvent press(QEvent::KeyPress, key, shift ? Qt::ShiftModifier : Qt::NoModifier);
        QCoreApplication::sendEvent(img, &press);
        // The key moves the fake cursor and takes a sample at the new place.
        QCOMPARE(QPoint(m_screen->cursor.x, m_screen->cursor.y), to);
        QCOMPARE(QPoint(w->logic().lastSamplePos().x, w->logic().lastSamplePos().y), to);
        QCOMPARE(w->Lblckcol(0)->BackColor(), RGB(to.x() % 256, to.y() % 256, 77));
        sendMouse(img, QEvent::MouseButtonRelease, Qt::LeftButton, Qt::NoButton);
        // The release gives up both grabs.
        QCOMPARE(QWidget::keyboardGrabber(), nullptr);
        QCOMPARE(QWidget::mouseGrabber(), nullptr);
        // Keys at rest move nothing.
        QKeyEvent again(QEvent::KeyPress, key, Qt::NoModifier);
        // With the dropper back in place, the same key moves nothing.
        QCoreApplication::sendEvent(img, &again);
        QCOMPARE(QPoint(m_screen->cursor.x, m_screen->cursor.y), to);
    }

    void aSampleWaitsForTheMagnifierToLeaveThePixelsItNeeds_data()
    {
        QTest::addColumn<bool>("releasedWhileWaiting");
        QTest::newRow("still lifted, the sample follows") << false;
        QTest::newRow("released meanwhile, the pixel under the release is the pick") << true;
    }

    void aSampleWaitsForTheMagnifierToLeaveThePixelsItNeeds()
    {
        // The magnifier stands beside the pointer; a pointer that jumps onto it must not read it,
        // nor the pixels beneath before their window has painted them again.
        QFETCH(bool, releasedWhileWaiting);
        const auto w = makeWindow();
        m_screen->pixelAt = [](std::int32_t x, std::int32_t y) { return RGB(x % 256, y % 256, 5); };
        // The magnifier is found as a child of the form, though it shows as a window of its own.
        auto* magnifier = w->form()->findChild<QWidget*>("magnifier");
        QVERIFY(magnifier);
        QtImage* img = w->Img(0);
        m_screen->cursor = { 100, 100 };
        sendMouse(img, QEvent::MouseButtonPress, Qt::LeftButton, Qt::LeftButton);
        sendMouse(img, QEvent::MouseMove, Qt::NoButton, Qt::LeftButton);
        // The first move samples at (100, 100), which gives RGB(100, 100, 5).
        QCOMPARE(w->Lblckcol(0)->BackColor(), RGB(100, 100, 5));
        QVERIFY(magnifier->isVisible());
        const QPoint inside = magnifier->geometry().center();

        // The cursor jumps onto the middle of the magnifier.
        m_screen->cursor = { inside.x(), inside.y() };
        sendMouse(img, QEvent::MouseMove, Qt::NoButton, Qt::LeftButton);
        // The magnifier hides, and the swatch keeps the old sample: the pixels under it are not
        // read yet.
        QVERIFY(!magnifier->isVisible());
        QCOMPARE(w->Lblckcol(0)->BackColor(), RGB(100, 100, 5));
        if (releasedWhileWaiting)
            sendMouse(img, QEvent::MouseButtonRelease, Qt::LeftButton, Qt::NoButton);
        const Colour there = RGB(inside.x() % 256, inside.y() % 256, 5);
        // The sample of the pixel under the cursor arrives later, so it is polled for.
        QTRY_COMPARE(w->Lblckcol(0)->BackColor(), there);
        QCOMPARE(w->TxtBGR_WEB(0)->text(), QString::fromStdString(Module1::colourCode(there)));
        // While still lifted, the magnifier shows again. After a release, it stays hidden.
        QCOMPARE(magnifier->isVisible(), !releasedWhileWaiting);
        if (!releasedWhileWaiting)
            sendMouse(img, QEvent::MouseButtonRelease, Qt::LeftButton, Qt::NoButton);
        QVERIFY(!magnifier->isVisible());
    }

    void escapeGivesThePickUp()
    {
        const auto w = makeWindow();
        // A, B and a stored row are set up first, so Escape has a whole state to restore.
        w->TxtBGR_WEB(0)->setText("1FF00");
        w->TxtBGR_WEB(1)->setText("#204060");
        // Storing B into row 2 also moves the readout, which Escape must then keep as it was.
        w->CmdB(2)->click();
        std::array<Colour, 3> colours {};
        std::array<QString, 3> codes;
        for (std::size_t i = 0; i < 3; ++i) {
            colours[i] = w->Lblckcol(i)->BackColor();
            codes[i] = w->TxtBGR_WEB(i)->text();
        }
        const QString before = readout(*w);

        QtImage* img = w->Img(0);
        m_screen->pixel = RGB(200, 10, 99);
        sendMouse(img, QEvent::MouseButtonPress, Qt::LeftButton, Qt::LeftButton);
        sendMouse(img, QEvent::MouseMove, Qt::NoButton, Qt::LeftButton);
        QCOMPARE(w->Lblckcol(0)->BackColor(), RGB(200, 10, 99));
        // Escape puts back all three slots, their codes and the readout, and ends the grabs.
        QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QCoreApplication::sendEvent(img, &escape);

        for (std::size_t i = 0; i < 3; ++i) {
            QCOMPARE(w->Lblckcol(i)->BackColor(), colours[i]);
            QCOMPARE(w->TxtBGR_WEB(i)->text(), codes[i]);
        }
        QCOMPARE(readout(*w), before);
        QVERIFY(!img->Picture().isNull());
        QVERIFY(!QGuiApplication::overrideCursor());
        QCOMPARE(QWidget::mouseGrabber(), nullptr);
        QCOMPARE(QWidget::keyboardGrabber(), nullptr);
        // The button is still down: moves sample nothing more, and the release changes nothing.
        sendMouse(img, QEvent::MouseMove, Qt::NoButton, Qt::LeftButton);
        // The button is still down after Escape, but neither the move nor the release takes a
        // sample.
        sendMouse(img, QEvent::MouseButtonRelease, Qt::LeftButton, Qt::NoButton);
        QCOMPARE(w->Lblckcol(0)->BackColor(), colours[0]);
        QCOMPARE(readout(*w), before);
    }

    void unreadablePixelChangesNothing()
    {
        const auto w = makeWindow();
        w->TxtBGR_WEB(0)->setText("#123456");
        const QString before = readout(*w);
        // The fake screen answers with the invalid colour, as a pixel read that failed.
        m_screen->pixel = Module1::kInvalidColour;
        sendMouse(w->Img(0), QEvent::MouseButtonPress, Qt::LeftButton, Qt::LeftButton);
        sendMouse(w->Img(0), QEvent::MouseMove, Qt::NoButton, Qt::LeftButton);
        // The failed read leaves A's colour, code and the readout as they were.
        QCOMPARE(w->Lblckcol(0)->BackColor(), RGB(0x12, 0x34, 0x56));
        QCOMPARE(w->TxtBGR_WEB(0)->text(), QString("#123456"));
        QCOMPARE(readout(*w), before);
        // Even after a failed read, every screen access is given back.
        QCOMPARE(m_counters.releases, m_counters.gets);
        sendMouse(w->Img(0), QEvent::MouseButtonRelease, Qt::LeftButton, Qt::NoButton);
    }

    void samePixelTwiceRaisesNoChange()
    {
        const auto w = makeWindow();
        QSignalSpy changes(w->TxtBGR_WEB(0), &CodeField::textChanged);
        m_screen->pixel = RGB(9, 8, 7);
        sendMouse(w->Img(0), QEvent::MouseButtonPress, Qt::LeftButton, Qt::LeftButton);
        sendMouse(w->Img(0), QEvent::MouseMove, Qt::NoButton, Qt::LeftButton);
        sendMouse(w->Img(0), QEvent::MouseMove, Qt::NoButton, Qt::LeftButton);
        sendMouse(w->Img(0), QEvent::MouseButtonRelease, Qt::LeftButton, Qt::NoButton);
        // Two moves read the screen twice, but the second writes the same code, so the text
        // changes only once.
        QCOMPARE(changes.count(), 1);
        QCOMPARE(w->Lblckcol(0)->BackColor(), RGB(9, 8, 7));
        QCOMPARE(m_counters.gets, 2);
        QCOMPARE(m_counters.releases, 2);
    }

    void keyFloodIsWorkedOffInConstantStack()
    {
        // Keys are not merged as moves are: a macro or a scanner queues thousands of them, and
        // the pending-event processing inside each Change must not run the next one nested.
        const auto w = makeWindow();
        // B gets a known colour, so the final mix can be checked.
        CodeField* field = w->TxtBGR_WEB(0);
        w->TxtBGR_WEB(1)->setText("#204060");
        w->form()->show();
        QVERIFY(QTest::qWaitForWindowActive(w->form()));
        field->setFocus();
        field->clear();
        // The address of a fresh local stands for how deep the stack is at the call.
        const auto address = [] {
            volatile char here = 0;
            return reinterpret_cast<std::uintptr_t>(&here);
        };
        // The depth before any key is processed is the reference.
        std::uintptr_t lowest = address();
        const std::uintptr_t top = lowest;
        // The lowest address seen across all text changes gives the deepest stack reached.
        connect(
            field, &CodeField::textChanged, this, [&] { lowest = std::min(lowest, address()); });

        // Posted, they queue up behind each other as keys from the X server do (the test runs
        // on Qt's own event dispatcher, which delivers them from nested processing too).
        const auto post = [field](Qt::Key key, const QString& text) {
            // Posted events wait in the queue and are delivered later from the event loop.
            QCoreApplication::postEvent(
                field, new QKeyEvent(QEvent::KeyPress, key, Qt::NoModifier, text));
            QCoreApplication::postEvent(
                field, new QKeyEvent(QEvent::KeyRelease, key, Qt::NoModifier, text));
        };
        int keys = 0;
        // Each pass types "#A1B2C3" and then seven backspaces clear it: 14 keys. After 1,429
        // passes (20,006 keys), "#123456" is typed last.
        while (keys < 20000) {
            for (const QChar c : QStringLiteral("#A1B2C3"))
                post(Qt::Key_unknown, QString(c));
            for (int i = 0; i < 7; ++i)
                post(Qt::Key_Backspace, QString());
            keys += 14;
        }
        for (const QChar c : QStringLiteral("#123456"))
            post(Qt::Key_unknown, QString(c));
        // A single call works off the queued keys. Whatever the field holds after it shows whether
        // every key arrived in order.
        QCoreApplication::processEvents();

        QCOMPARE(field->text(), QString("#123456"));
        QCOMPARE(w->Lblckcol(0)->BackColor(), RGB(0x12, 0x34, 0x56));
        const Colour mix = Module1::ColMix(RGB(0x12, 0x34, 0x56), RGB(0x20, 0x40, 0x60));
        QCOMPARE(w->Lblckcol(2)->BackColor(), mix);
        QCOMPARE(w->TxtBGR_WEB(2)->text(), QString::fromStdString(Module1::colourCode(mix)));
        const Channels c = channels(mix);
        QCOMPARE(readout(*w), QString("%1,%2,%3").arg(c.red).arg(c.green).arg(c.blue));
        // Thousands of nested Changes would take megabytes; worked off in turn they take a few
        // frames of one Change inside another.
        QVERIFY2(top - lowest < 256 * 1024, qPrintable(QString::number(top - lowest)));
    }

    void codesWrittenIntoTheFocusedFieldAreSelected()
    {
        const auto w = makeWindow();
        w->form()->show();
        QVERIFY(QTest::qWaitForWindowActive(w->form()));
        // Typing at once after start-up replaces A's code.
        QCOMPARE(w->TxtBGR_WEB(0)->selectedText(), QString("#000000"));
        // The selection made at start-up lets typing replace "#000000" without selecting it first.
        QTest::keyClicks(w->TxtBGR_WEB(0), "#FF0000");
        QCOMPARE(w->Lblckcol(0)->BackColor(), RGB(255, 0, 0));
        QCOMPARE(w->TxtBGR_WEB(2)->text(), QString("#800000"));
        // A store button leaves its row's code selected, so a typed code replaces it.
        QTest::mouseClick(w->CmdA(2), Qt::LeftButton);
        // The store button copied red into row 2 and left it selected.
        QCOMPARE(w->TxtsavCol(2)->selectedText(), QString("#FF0000"));
        QTest::keyClicks(w->TxtsavCol(2), "#0000FF");
        QCOMPARE(w->TxtsavCol(2)->text(), QString("#0000FF"));
        QCOMPARE(w->LblsavCol(2)->BackColor(), RGB(0, 0, 255));
        // A sample writes A's code selected while A's field has the focus.
        w->TxtBGR_WEB(0)->setFocus();
        // Deselected first, so the sample must select its own code.
        w->TxtBGR_WEB(0)->deselect();
        m_screen->pixel = RGB(1, 2, 3);
        sendMouse(w->Img(0), QEvent::MouseButtonPress, Qt::LeftButton, Qt::LeftButton);
        sendMouse(w->Img(0), QEvent::MouseMove, Qt::NoButton, Qt::LeftButton);
        sendMouse(w->Img(0), QEvent::MouseButtonRelease, Qt::LeftButton, Qt::NoButton);
        QCOMPARE(w->TxtBGR_WEB(0)->selectedText(), QString("#010203"));
    }

    void aDragEndsWhenTheWindowIsMinimised()
    {
        // Minimised, the window loses its pointer grab and never sees the button's release.
        const auto w = makeWindow();
        w->form()->show();
        QVERIFY(QTest::qWaitForWindowExposed(w->form()));
        // The second dropper, so a drag on B ends the same way as one on A.
        QtImage* img = w->Img(1);
        sendMouse(img, QEvent::MouseButtonPress, Qt::LeftButton, Qt::LeftButton);
        QCOMPARE(QWidget::mouseGrabber(), img);
        // Minimising alone restores the picture, the pointer and the grab, without any release
        // event.
        w->form()->showMinimized();
        QVERIFY(!img->Picture().isNull());
        QVERIFY(!QGuiApplication::overrideCursor());
        QCOMPARE(QWidget::mouseGrabber(), nullptr);
    }

    // ---- Favourite rows ----

    void defaultFavouritesWithoutAFile()
    {
        // Row k defaults to RGB(20 + 2k, 255, 128). For row 3, 26 in hex is "1a", so the code is
        // "#1AFF80". Every value from 20 to 32 has two hex digits, so the width of 2 never pads.
        const auto w = makeWindow();
        for (int k = 0; k < 7; ++k) {
            const Colour expected = RGB(20 + 2 * k, 255, 128);
            QCOMPARE(w->LblsavCol(k)->BackColor(), expected);
            QCOMPARE(w->TxtsavCol(k)->text(), QString("#%1FF80").arg(20 + 2 * k, 2, 16).toUpper());
        }
    }

    void favouriteRowsLayout()
    {
        const auto w = makeWindow();
        QCOMPARE(w->count("CmdA"), 7);
        QCOMPARE(w->count("TxtsavCol"), 7);
        // The field column starts at 1020 and is 1215 wide, ending at 2235, exactly where the
        // scroll bar starts.
        QCOMPARE(twipsGeometry(w->VScl()).left, 2235);
        QCOMPARE(w->Pic()->width(), pixelsFromTwips(2490));
        // Seven rows of 255 twips plus 10: 1795 twips.
        QCOMPARE(w->Pic()->height(), pixelsFromTwips(7 * 255 + 10));
        for (int k = 0; k < 7; ++k) {
            // The buttons, swatch and field of row k, in order from left to right.
            const std::array<ui::Control*, 5> row { w->CmdA(k), w->CmdB(k), w->CmdC(k),
                w->LblsavCol(k), w->TxtsavCol(k) };
            const std::array<int, 5> lefts { 0, 255, 510, 765, 1020 };
            const std::array<int, 5> widths { 255, 255, 255, 255, 1215 };
            for (std::size_t i = 0; i < row.size(); ++i) {
                const TwipsRect r = twipsGeometry(row[i]);
                QCOMPARE(r.left, lefts[i]);
                // Rows are 255 twips apart, measured within their container, not the form.
                QCOMPARE(r.top, 255 * k);
                QCOMPARE(r.width, widths[i]);
                QVERIFY(row[i]->Visible());
            }
            QCOMPARE(w->CmdA(k)->text(), QString("A"));
            QCOMPARE(w->CmdB(k)->text(), QString("B"));
            QCOMPARE(w->CmdC(k)->text(), QString("C"));
        }
    }

    void storeButtonsCopyTheirSlotExactly_data()
    {
        QTest::addColumn<int>("row");
        QTest::addColumn<int>("slot");
        QTest::newRow("A into the first row") << 0 << 0;
        QTest::newRow("B into a middle row") << 3 << 1;
        QTest::newRow("C into the last row") << 6 << 2;
    }

    void storeButtonsCopyTheirSlotExactly()
    {
        QFETCH(int, row);
        QFETCH(int, slot);
        const auto w = makeWindow();
        w->TxtBGR_WEB(0)->setText("#01FF00");
        w->TxtBGR_WEB(1)->setText("#FF0001");
        const Colour source = w->Lblckcol(std::size_t(slot))->BackColor();
        // A table of member pointers that picks the store button of the given slot.
        const std::array<QtButton* (Window::*)(int), 3> buttons { &Window::CmdA, &Window::CmdB,
            &Window::CmdC };
        w->form()->show();
        QVERIFY(QTest::qWaitForWindowActive(w->form()));
        // The button of the chosen slot in the chosen row.
        QTest::mouseClick(((*w).*buttons[std::size_t(slot)])(row), Qt::LeftButton);
        QCOMPARE(w->LblsavCol(row)->BackColor(), source);
        QCOMPARE(w->TxtsavCol(row)->text(), QString::fromStdString(Module1::colourCode(source)));
        // A store moves focus to the row's field.
        QVERIFY(w->TxtsavCol(row)->hasFocus());
        const Channels c = channels(source);
        // After a store, the readout shows the stored colour.
        QCOMPARE(readout(*w), QString("%1,%2,%3").arg(c.red).arg(c.green).arg(c.blue));
        // Other rows keep their colours.
        for (int k = 0; k < 7; ++k)
            if (k != row)
                QCOMPARE(w->LblsavCol(k)->BackColor(), RGB(20 + 2 * k, 255, 128));
    }

    void typingIntoARowRepaintsOnEveryKeystroke()
    {
        const auto w = makeWindow();
        CodeField* field = w->TxtsavCol(2);
        field->clear();
        // An empty field gives the row's swatch 0.
        QCOMPARE(w->LblsavCol(2)->BackColor(), 0);
        QTest::keyClicks(field, "F");
        // Each keystroke repaints the swatch before the next one.
        QCOMPARE(w->LblsavCol(2)->BackColor(), RGB(0, 0, 15));
        QTest::keyClicks(field, "F");
        QCOMPARE(w->LblsavCol(2)->BackColor(), RGB(0, 0, 255));
        QTest::keyClicks(field, "8000");
        QCOMPARE(w->LblsavCol(2)->BackColor(), RGB(255, 128, 0));
        // Typing into row 2 leaves row 3 at its default, 20 + 2 * 3 = 26.
        QCOMPARE(w->LblsavCol(3)->BackColor(), RGB(26, 255, 128));
    }

    void changedFavouritesAreSavedSoonAfter()
    {
        const auto w = makeWindow();
        // Start-up writes rows but changes nothing: an idle program has no write due.
        QVERIFY(!w->logic().saveDue());
        // No file has been written yet, so it reads as empty.
        QVERIFY(readFile(dirPath() / "Liked.Dat").empty());
        w->TxtBGR_WEB(0)->setText("#01FF00");
        w->CmdA(4)->click();
        // The store sets a save due, but nothing is written yet.
        QVERIFY(w->logic().saveDue());
        // Typing into a row in the same burst is the same write.
        QTest::keyClicks(w->TxtsavCol(5), "#0");
        // Polled for up to five save delays, until the pending write has happened.
        QTRY_VERIFY_WITH_TIMEOUT(!w->logic().saveDue(), 5 * Frmmain::kSaveDelayMs);
        const auto record = mPlFile::decodeLiked(readFile(dirPath() / "Liked.Dat"));
        QVERIFY(record);
        // Each entry is the decimal text of a Colour value.
        QCOMPARE(record->strCol.at(4), std::to_string(RGB(1, 255, 0)));
        QCOMPARE(record->strCol.at(5), std::to_string(w->LblsavCol(5)->BackColor()));
        // Rows not touched are written too, with their defaults.
        QCOMPARE(record->strCol.at(0), std::to_string(RGB(20, 255, 128)));
        QVERIFY(w->unsavedMark()->isHidden());
    }

    void aFailedSaveIsMarkedUntilOneSucceeds()
    {
        const auto w = makeWindow();
        // Only the write step fails, with ENOSPC. Every other step succeeds.
        mPlFile::seam::setSaveHook([](mPlFile::seam::SaveStep step, const std::filesystem::path&) {
            return step == mPlFile::seam::SaveStep::Write ? ENOSPC : 0;
        });
        // The hook is removed even when a check fails and the test returns early.
        const auto unhook = qScopeGuard([] { mPlFile::seam::setSaveHook({}); });
        w->TxtBGR_WEB(0)->setText("#01FF00");
        w->CmdA(0)->click();
        QTRY_VERIFY_WITH_TIMEOUT(!w->logic().saveDue(), 5 * Frmmain::kSaveDelayMs);
        QVERIFY(!w->unsavedMark()->isHidden());
        const QString tip = w->unsavedMark()->toolTip();
        // The tooltip holds the error's message and the file's path.
        QVERIFY2(tip.contains("No space left on device"), qPrintable(tip));
        QVERIFY2(tip.contains(QString::fromStdString((dirPath() / "Liked.Dat").string())),
            qPrintable(tip));

        // With the hook removed, the next store saves normally.
        mPlFile::seam::setSaveHook({});
        w->CmdA(1)->click();
        QTRY_VERIFY_WITH_TIMEOUT(!w->logic().saveDue(), 5 * Frmmain::kSaveDelayMs);
        QVERIFY(w->unsavedMark()->isHidden());
        const auto record = mPlFile::decodeLiked(readFile(dirPath() / "Liked.Dat"));
        QVERIFY(record);
        // The row stored during the failed save is in the file too: each save writes every row.
        QCOMPARE(record->strCol.at(0), std::to_string(RGB(1, 255, 0)));
        QCOMPARE(record->strCol.at(1), std::to_string(RGB(1, 255, 0)));
    }

    void aFolderRemovedWhileRunningIsNotMadeAgain()
    {
        const auto w = makeWindow();
        // The directory is removed while the window is running.
        QVERIFY(m_dir->remove());
        w->CmdB(3)->click();
        QTRY_VERIFY_WITH_TIMEOUT(!w->logic().saveDue(), 5 * Frmmain::kSaveDelayMs);
        // The save fails and the unsaved mark shows.
        QVERIFY(!w->unsavedMark()->isHidden());
        w->form()->close();
        // Closing does not make the directory again.
        QVERIFY(!std::filesystem::exists(dirPath()));
    }

    void theCloseSavesBeforeAQueuedDoubleClickOpensTheChooser()
    {
        const auto w = makeWindow();
        w->form()->show();
        QVERIFY(QTest::qWaitForWindowExposed(w->form()));
        w->TxtBGR_WEB(0)->setText("#01FF00");
        w->CmdA(1)->click();
        bool chooserOpened = false;
        // Should the chooser open anyway, it is dismissed so the test goes on to fail.
        QTimer dismiss;
        // A dialog that opens anyway is rejected, so its modal loop cannot block the test.
        connect(&dismiss, &QTimer::timeout, this, [&] {
            if (auto* dialog = qobject_cast<QColorDialog*>(QApplication::activeModalWidget())) {
                chooserOpened = true;
                dialog->reject();
            }
        });
        dismiss.start(50);
        const QPointF spot(5, 5);
        QtSwatch* swatch = w->Lblcolor(5);
        const QPointF at = spot + swatch->rect().topLeft();
        // A double-click on palette swatch 5 opens the chooser. Posting it queues the double-click
        // behind the close, in the container's coordinates.
        QCoreApplication::postEvent(&swatch->widget(),
            new QMouseEvent(QEvent::MouseButtonDblClick, at, swatch->widget().mapToGlobal(at),
                Qt::LeftButton, Qt::LeftButton, Qt::NoModifier));
        w->form()->close();
        // Once the close has returned, the file already holds the stored row, and no chooser
        // opened during it.
        QVERIFY(!chooserOpened);
        const auto record = mPlFile::decodeLiked(readFile(dirPath() / "Liked.Dat"));
        QVERIFY(record);
        QCOMPARE(record->strCol.at(1), std::to_string(RGB(1, 255, 0)));
        // The queued double-click is given time to arrive after the close, and it must still open
        // nothing.
        QTest::qWait(100);
        QVERIFY(!chooserOpened);
    }

    void favouritesSurviveARestart()
    {
        {
            // The inner scope destroys the window before the file is read.
            const auto w = makeWindow();
            w->TxtBGR_WEB(0)->setText("#01FF00");
            w->CmdA(4)->click();
            w->form()->close();
        }
        const auto bytes = readFile(dirPath() / "Liked.Dat");
        QVERIFY(!bytes.empty());
        const auto record = mPlFile::decodeLiked(bytes);
        QVERIFY(record);
        // Seven rows give lngMax 6.
        QCOMPARE(record->lngMax, 6);
        QCOMPARE(record->strVersion, std::string("1.0"));
        QCOMPARE(record->strCol.at(4), std::to_string(RGB(1, 255, 0)));
        // Each restart loads and closes again, and row 4 keeps its colour both times.
        for (int restart = 0; restart < 2; ++restart) {
            const auto w = makeWindow();
            QCOMPARE(w->LblsavCol(4)->BackColor(), RGB(1, 255, 0));
            QCOMPARE(w->TxtsavCol(4)->text(), QString("#01FF00"));
            QCOMPARE(w->LblsavCol(3)->BackColor(), RGB(26, 255, 128));
            w->form()->close();
        }
    }

    void favouritesFiles_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QList<int>>("expected");
        std::vector<std::string> eight;
        for (int k = 0; k < 8; ++k)
            eight.push_back(std::to_string(RGB(k, 2 * k, 3 * k)));
        // Eight entries with lngMax 7.
        const auto eightBytes = mPlFile::encodeLiked(likedRecord(eight, 7));
        QList<int> firstSeven;
        for (int k = 0; k < 7; ++k)
            firstSeven << RGB(k, 2 * k, 3 * k);
        QList<int> defaults;
        for (int k = 0; k < 7; ++k)
            defaults << RGB(20 + 2 * k, 255, 128);
        QTest::newRow("eight entries load and the rows show the first seven") << QByteArray(
            reinterpret_cast<const char*>(eightBytes.data()), qsizetype(eightBytes.size()))
                                                                              << firstSeven;
        // Five entries with lngMax 4, fewer than the seven rows.
        auto shortBytes = mPlFile::encodeLiked(likedRecord({ "1", "2", "3", "4", "5" }, 4));
        QTest::newRow("five entries give the defaults") << QByteArray(
            reinterpret_cast<const char*>(shortBytes.data()), qsizetype(shortBytes.size()))
                                                        << defaults;
        // Text that is not a favourites file, and an empty file, both load as the defaults.
        QTest::newRow("garbage gives the defaults")
            << QByteArray("not a favourites file") << defaults;
        QTest::newRow("an empty file gives the defaults") << QByteArray() << defaults;
    }

    void favouritesFiles()
    {
        QFETCH(QByteArray, file);
        QFETCH(QList<int>, expected);
        // The file is written before the window is built, so start-up reads it.
        writeFile(dirPath() / "Liked.Dat", { file.begin(), file.end() });
        {
            const auto w = makeWindow();
            for (int k = 0; k < 7; ++k)
                QCOMPARE(w->LblsavCol(k)->BackColor(), expected[k]);
            w->form()->close();
        }
        // The next close writes seven entries.
        const auto record = mPlFile::decodeLiked(readFile(dirPath() / "Liked.Dat"));
        QVERIFY(record);
        // Whatever was loaded, the close writes seven entries, so eight become seven.
        QCOMPARE(record->strCol.size(), std::size_t(7));
    }

    // ---- Palette ----

    void paletteColoursAndPlaces()
    {
        // The swatches are laid out in rows of 14, each 10 pixels square, starting at (8, 8).
        const auto w = makeWindow();
        QCOMPARE(w->count("Lblcolor"), 28);
        const std::array<Colour, 28> expected { RGB(0, 0, 0), RGB(128, 128, 128), RGB(128, 0, 0),
            RGB(128, 128, 0), RGB(0, 128, 0), RGB(0, 128, 128), RGB(0, 0, 128), RGB(128, 0, 128),
            RGB(128, 128, 64), RGB(0, 64, 64), RGB(0, 64, 255), RGB(0, 64, 128), RGB(64, 0, 255),
            RGB(128, 64, 0), RGB(255, 255, 255), RGB(192, 192, 192), RGB(255, 0, 0),
            RGB(255, 255, 0), RGB(0, 255, 0), RGB(0, 255, 255), RGB(0, 0, 255), RGB(255, 0, 255),
            RGB(255, 255, 128), RGB(0, 255, 128), RGB(128, 255, 255), RGB(128, 128, 255),
            RGB(255, 0, 128), RGB(255, 128, 64) };
        for (int i = 0; i < 28; ++i) {
            QCOMPARE(w->Lblcolor(i)->BackColor(), expected[std::size_t(i)]);
            // Swatch 15 is at x = 8 + 10 * 1 = 18 and y = 8 + 10 * 1 = 18.
            QCOMPARE(qRect(w->Lblcolor(i)->Bounds()),
                QRect(8 + 10 * (i % 14), 8 + 10 * (i / 14), 10, 10));
            QVERIFY(w->Lblcolor(i)->Visible());
        }
    }

    void paletteChooser_data()
    {
        QTest::addColumn<bool>("accept");
        QTest::newRow("a chosen colour replaces the swatch") << true;
        QTest::newRow("a cancelled chooser leaves the swatch") << false;
    }

    void paletteChooser()
    {
        QFETCH(bool, accept);
        const auto w = makeWindow();
        const QString readoutBefore = readout(*w);
        const Colour before = w->Lblcolor(5)->BackColor();
        const Colour chosen = RGB(12, 34, 56);
        QString title;
        // -1 marks that no dialog was found to offer a colour.
        Colour offered = -1;
        // The double-click opens the chooser as a modal dialog. This zero-delay timer runs inside
        // its loop, reads what it shows, sets the chosen colour and closes it.
        QTimer::singleShot(0, w->form(), [&] {
            auto* dialog = qobject_cast<QColorDialog*>(QApplication::activeModalWidget());
            if (!dialog)
                return;
            title = dialog->windowTitle();
            offered = valueFromQColor(dialog->currentColor());
            dialog->setCurrentColor(qColorFromValue(chosen));
            if (accept)
                dialog->accept();
            else
                dialog->reject();
        });
        // The double-click goes to the container at the middle of swatch 5.
        QTest::mouseDClick(
            &w->Lblcolor(5)->widget(), Qt::LeftButton, {}, w->Lblcolor(5)->rect().center());
        QCOMPARE(title, QString("色の選択"));
        // The chooser opens showing the swatch's present colour.
        QCOMPARE(offered, before);
        QCOMPARE(w->Lblcolor(5)->BackColor(), accept ? chosen : before);
        // Nothing else moves.
        QCOMPARE(readout(*w), readoutBefore);
        // A's swatch, row 0 and the neighbouring swatch keep their start-up colours.
        QCOMPARE(w->Lblckcol(0)->BackColor(), 0);
        QCOMPARE(w->LblsavCol(0)->BackColor(), RGB(20, 255, 128));
        QCOMPARE(w->Lblcolor(4)->BackColor(), RGB(0, 128, 0));
    }
};

// Creates the application and runs each private slot, calling init before each one.
QTEST_MAIN(TestFrmmain)
#include "tst_Frmmain.moc"
