// The Qt toolkit's own rules, on the offscreen platform: a window's repaints held while a sample
// runs are made once when the hold ends, and an array's loaded element is element 0 as it stands.
#include "ColourValue.h"
#include "Contrast.h"
#include "FakeScreen.h"
#include "QtControls.h"
#include "QtToolkit.h"
#include "QtWindow.h"
#include "WarningMark.h"

#include <QApplication>
#include <QEvent>
#include <QHelpEvent>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>
#include <QToolTip>
#include <QTranslator>

#include <functional>

namespace {

// Counts the paints of one windowless control while it lives.
struct PaintCounter {
    explicit PaintCounter(std::string name)
        : name(std::move(name))
    {
        setItemPaintObserver([this](const QtItem& item) {
            if (item.Name() == this->name)
                ++paints;
        });
    }
    ~PaintCounter() { setItemPaintObserver({}); }
    PaintCounter(const PaintCounter&) = delete;
    PaintCounter& operator=(const PaintCounter&) = delete;

    std::string name;
    int paints = 0;
};

// Delivers everything posted, the window's update requests included.
void settle()
{
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
}

// The kinds of control a control array holds.
enum class Kind { Swatch, Field, Button };

} // namespace

Q_DECLARE_METATYPE(Kind)

// Records every word of the program's own looked up, and translates none of them.
class RecordingTranslator : public QTranslator {
public:
    QSet<QString> asked;
    QString translate(
        const char* context, const char* source, const char* = nullptr, int = -1) const override
    {
        if (QLatin1String(context) == QLatin1String("Quorvel"))
            const_cast<RecordingTranslator*>(this)->asked.insert(QString::fromUtf8(source));
        return {};
    }
    bool isEmpty() const override { return false; }
};

class TestQtToolkit : public QObject {
    Q_OBJECT

private slots:
    void theFailedSaveMarkStandsOutOnLightAndDarkWindows_data()
    {
        QTest::addColumn<QColor>("window");
        QTest::newRow("a light window") << QColor(0xef, 0xef, 0xef);
        QTest::newRow("a dark window") << QColor(0x2d, 0x2d, 0x2d);
        QTest::newRow("a black window") << QColor(Qt::black);
    }

    void theFailedSaveMarkStandsOutOnLightAndDarkWindows()
    {
        // Graphics need 3:1 against what surrounds them: the disc's own pixels, as painted.
        QFETCH(QColor, window);
        QWidget host;
        QPalette palette = host.palette();
        palette.setColor(QPalette::Window, window);
        host.setPalette(palette);
        host.setAutoFillBackground(true);
        host.resize(40, 40);
        auto* mark = new WarningMark(&host);
        mark->setGeometry(10, 10, 12, 12);
        const QImage shown = host.grab().toImage();
        const QColor disc = shown.pixelColor(10 + 2, 10 + 6);
        QCOMPARE(shown.pixelColor(1, 1), window);
        QVERIFY2(Contrast::contrastRatio(valueFromQColor(disc), valueFromQColor(window)) >= 3.0,
            qPrintable(disc.name()));
    }

    void everyWordOfTheWindowHasAJapaneseTranslation()
    {
        // The words the window says beyond the design's captions, as it looks them up.
        RecordingTranslator recorder;
        QCoreApplication::installTranslator(&recorder);
        {
            // A screen that can be read, so no reason the droppers cannot pick is looked up:
            // those come from the screen layer, in English.
            QTemporaryDir dir;
            FakeScreen::Counters counters;
            QtWindow window(dir.path().toStdString(), dir.path().toStdString(),
                std::make_unique<FakeScreen>(counters));
            window.widget()->show();
            QVERIFY(QTest::qWaitForWindowExposed(window.widget()));
        }
        QCoreApplication::removeTranslator(&recorder);
        QVERIFY(recorder.asked.size() > 10);
        QTranslator japanese;
        QVERIFY(japanese.load(QStringLiteral(":/i18n/quorvel_ja.qm")));
        QStringList missing;
        for (const QString& english : std::as_const(recorder.asked)) {
            // The design's own captions stay as they are.
            if (english.contains(QChar(0x3000)) || english.contains(QChar(0x304A)))
                continue;
            if (japanese.translate("Quorvel", english.toUtf8().constData()).isEmpty())
                missing << english;
        }
        QVERIFY2(missing.isEmpty(), qPrintable(missing.join(QStringLiteral(" | "))));
    }

    void heldRepaintsAreMadeOnceWhenTheHoldEnds_data()
    {
        QTest::addColumn<int>("holds");
        QTest::addColumn<int>("changes");
        QTest::addColumn<int>("paintsAfter");
        QTest::newRow("one change under one hold repaints once") << 1 << 1 << 1;
        QTest::newRow("many changes under one hold repaint once") << 1 << 5 << 1;
        QTest::newRow("nested holds repaint once, when the outer one ends") << 3 << 4 << 1;
        QTest::newRow("a hold without a change repaints nothing") << 2 << 0 << 0;
    }

    void heldRepaintsAreMadeOnceWhenTheHoldEnds()
    {
        QFETCH(int, holds);
        QFETCH(int, changes);
        QFETCH(int, paintsAfter);
        QtToolkit toolkit;
        ui::Form* form = toolkit.CreateForm("Frmmain");
        form->SetClientArea({ 40, 40, 200, 80 });
        ui::Label* label = toolkit.CreateLabel(form, "Label1", ui::LabelStyle::Plain);
        label->Move({ 8, 8, 120, 20 });
        label->SetCaption("start");
        toolkit.form()->show();
        QVERIFY(QTest::qWaitForWindowExposed(toolkit.form()));
        settle();

        PaintCounter counter("Label1");
        for (int i = 0; i < holds; ++i)
            toolkit.HoldRepaints();
        for (int i = 0; i < changes; ++i) {
            label->SetCaption("change " + std::to_string(i));
            settle();
        }
        QCOMPARE(counter.paints, 0);
        for (int i = 1; i < holds; ++i) {
            toolkit.ReleaseRepaints();
            settle();
            QCOMPARE(counter.paints, 0);
        }
        toolkit.ReleaseRepaints();
        settle();
        QCOMPARE(counter.paints, paintsAfter);

        // Released, the window repaints as it always does.
        label->SetCaption("after");
        settle();
        QCOMPARE(counter.paints, paintsAfter + 1);
    }

    void aLoadedElementIsElementZeroAsItStandsHidden_data()
    {
        QTest::addColumn<Kind>("kind");
        QTest::newRow("a swatch takes its colour and its sunken frame") << Kind::Swatch;
        QTest::newRow("a code field takes its code, its small font, style and lock") << Kind::Field;
        QTest::newRow("a button takes its caption and its focus from the Tab key") << Kind::Button;
    }

    void aLoadedElementIsElementZeroAsItStandsHidden()
    {
        QFETCH(Kind, kind);
        QtToolkit toolkit;
        ui::Form* form = toolkit.CreateForm("Frmmain");
        form->SetClientArea({ 40, 40, 300, 200 });
        ui::Container* box = toolkit.CreatePictureBox(form, "Pic");
        box->Move({ 10, 10, 200, 150 });
        // Element 0 with settings changed after it was made, and a loader for the next element.
        ui::Control* first = nullptr;
        std::string loaded;
        std::function<ui::Control*()> load;
        switch (kind) {
        case Kind::Swatch: {
            ui::Swatch* swatch = toolkit.CreateSwatch(box, "LblsavCol0", true);
            swatch->SetBackColor(Module1::RGB(1, 255, 0));
            first = swatch;
            loaded = "LblsavCol1";
            load = [swatch, &loaded] { return swatch->Load(loaded); };
            break;
        }
        case Kind::Field: {
            ui::TextField* field = toolkit.CreateTextField(box, "TxtsavCol0");
            field->SetText("#01FF00");
            field->SetLocked(true);
            first = field;
            loaded = "TxtsavCol1";
            load = [field, &loaded] { return field->Load(loaded); };
            break;
        }
        case Kind::Button: {
            ui::Button* button = toolkit.CreateButton(box, "CmdA0", "A");
            first = button;
            loaded = "CmdA1";
            load = [button, &loaded] { return button->Load(loaded); };
            break;
        }
        }
        first->Move({ 3, 4, 81, 18 });
        first->SetEnabled(false);
        first->SetToolTipText("a tip");
        toolkit.form()->show();

        ui::Control* element = load();
        QCOMPARE(element->Name(), loaded);
        QVERIFY(!element->Visible());
        QCOMPARE(element->Bounds(), (ui::Rect { 3, 4, 81, 18 }));
        QVERIFY(!element->Enabled());
        QCOMPARE(element->ToolTipText(), std::string("a tip"));
        QWidget* from = qtOf(first);
        QWidget* to = qtOf(element);
        if (kind == Kind::Swatch) {
            // Windowless: an item of element 0's container, found by its name, painted as
            // opaquely, in that container's font and palette.
            QVERIFY(!to);
            QCOMPARE(&itemOf(element)->host(), &itemOf(first)->host());
            QCOMPARE(toolkit.find(loaded), element);
            QCOMPARE(itemOf(element)->opaque(), itemOf(first)->opaque());
        } else {
            QVERIFY(to);
            QCOMPARE(to->objectName(), QString::fromStdString(loaded));
            QCOMPARE(to->parentWidget(), from->parentWidget());
            QVERIFY(to->isHidden());
            QCOMPARE(to->font(), from->font());
            QCOMPARE(to->palette(), from->palette());
            QCOMPARE(to->focusPolicy(), from->focusPolicy());
            QCOMPARE(to->testAttribute(Qt::WA_OpaquePaintEvent),
                from->testAttribute(Qt::WA_OpaquePaintEvent));
            QCOMPARE(to->style(), from->style());
        }
        switch (kind) {
        case Kind::Swatch: {
            auto* swatch = qtOf(dynamic_cast<ui::Swatch*>(element));
            QCOMPARE(swatch->BackColor(), Module1::RGB(1, 255, 0));
            // A single sunken border, as element 0's.
            QVERIFY(swatch->bordered());
            QCOMPARE(swatch->frameWidth(), 1);
            break;
        }
        case Kind::Field: {
            auto* field = qtOf(dynamic_cast<ui::TextField*>(element));
            QCOMPARE(field->text(), QString("#01FF00"));
            QVERIFY(field->isReadOnly());
            QCOMPARE(field->font().pixelSize(), 11);
            QVERIFY(field->testAttribute(Qt::WA_OpaquePaintEvent));
            break;
        }
        case Kind::Button:
            QCOMPARE(qtOf(dynamic_cast<ui::Button*>(element))->text(), QString("A"));
            QCOMPARE(to->focusPolicy(), Qt::StrongFocus);
            break;
        }
        // Shown by the logic when it has placed it, it is shown.
        element->SetVisible(true);
        QVERIFY(element->Visible());
        if (to)
            QVERIFY(to->isVisible());
    }

    void windowlessControlsAnswerThroughTheirContainerTopmostFirst()
    {
        QtToolkit toolkit;
        ui::Form* form = toolkit.CreateForm("Frmmain");
        form->SetClientArea({ 40, 40, 200, 120 });
        ui::Container* box = toolkit.CreatePictureBox(form, "Pic");
        box->Move({ 10, 10, 150, 90 });
        ui::Swatch* under = toolkit.CreateSwatch(box, "Lblcolor0", false);
        under->Move({ 5, 5, 40, 20 });
        ui::Swatch* over = under->Load("Lblcolor1");
        over->Move({ 25, 5, 40, 20 });
        over->SetVisible(true);
        int underClicks = 0;
        int overClicks = 0;
        under->OnDblClick([&] { ++underClicks; });
        over->OnDblClick([&] { ++overClicks; });
        under->SetToolTipText("under");
        toolkit.form()->show();
        QVERIFY(QTest::qWaitForWindowExposed(toolkit.form()));
        QWidget* container = qtOf(static_cast<ui::Control*>(box));
        QVERIFY(container);

        // Where both lie, the one loaded later is on top; elsewhere each answers alone.
        QTest::mouseDClick(container, Qt::LeftButton, {}, QPoint(30, 10));
        QCOMPARE(overClicks, 1);
        QCOMPARE(underClicks, 0);
        QTest::mouseDClick(container, Qt::LeftButton, {}, QPoint(10, 10));
        QCOMPARE(underClicks, 1);
        // Brought to the front, the other one answers there.
        under->ZOrder();
        QTest::mouseDClick(container, Qt::LeftButton, {}, QPoint(30, 10));
        QCOMPARE(underClicks, 2);
        QCOMPARE(overClicks, 1);
        // Hidden, it answers nothing.
        under->SetVisible(false);
        QTest::mouseDClick(container, Qt::LeftButton, {}, QPoint(30, 10));
        QCOMPARE(overClicks, 2);
        QCOMPARE(underClicks, 2);

        // The tooltip of the control under the pointer.
        under->SetVisible(true);
        const QPoint at(10, 10);
        QHelpEvent help(QEvent::ToolTip, at, container->mapToGlobal(at));
        QCoreApplication::sendEvent(container, &help);
        QVERIFY(QToolTip::isVisible());
        QCOMPARE(QToolTip::text(), QString("under"));
        QToolTip::hideText();
    }

    void anOpaqueItemRaisedOverAWidgetKeepsItsPlace()
    {
        QtToolkit toolkit;
        ui::Form* form = toolkit.CreateForm("Frmmain");
        form->SetClientArea({ 40, 40, 200, 120 });
        ui::Container* box = toolkit.CreatePictureBox(form, "Pic");
        box->Move({ 10, 30, 150, 60 });
        ui::Label* heading = toolkit.CreateLabel(form, "Label1", ui::LabelStyle::Heading);
        heading->Move({ 20, 20, 60, 17 });
        QWidget* widget = qtOf(static_cast<ui::Control*>(box));
        QVERIFY(widget->mask().isEmpty());
        // Raised, the heading's lower rows lie over the box, which leaves them to it.
        heading->ZOrder();
        QCOMPARE(widget->mask(), QRegion(widget->rect()) - QRegion(10, -10, 60, 17));
        // Moved off the box, the box is whole again; moved back, it gives the place up again.
        heading->Move({ 20, 5, 60, 17 });
        QVERIFY(widget->mask().isEmpty());
        heading->Move({ 20, 20, 60, 17 });
        QVERIFY(!widget->mask().isEmpty());
        // The box brought to the front stands over the heading.
        box->ZOrder();
        QVERIFY(widget->mask().isEmpty());
    }
};

QTEST_MAIN(TestQtToolkit)
#include "tst_QtToolkit.moc"
