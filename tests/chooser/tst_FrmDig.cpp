// The colour chooser host: ColDig's result and colour, the chooser it opens, the hidden host's
// lifetime, and the colour value conversions.
//
// Test functions run in the order declared: the first one sees the program before any ColDig,
// and the last ones end event loops for good.

#include "ColourValue.h"
#include "FrmDig.h"

#include <QApplication>
#include <QColorDialog>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <cstdio>
#include <functional>

namespace {

// "色の選択", spelled out so that the check does not depend on how this file is decoded.
constexpr QStringView kTitle = u"\u8272\u306e\u9078\u629e";

// What the chooser looked like when it came up.
struct Seen {
    // Held as a QPointer so that a test can tell afterwards whether the chooser was deleted. It
    // reads null once the dialog is destroyed, which the quitting test expects when the host goes.
    QPointer<QColorDialog> dialog;
    QString title;
    QColor startColour;
    // Starts as NonModal, and hostVisible starts as true, so a chooser that was never seen fails
    // the modality and hidden-host checks instead of passing them by default.
    Qt::WindowModality modality = Qt::NonModal;
    QWidget* owner = nullptr;
    FrmDig* host = nullptr;
    bool hostVisible = true;
};

// Calls ColDig and, once the chooser is up, notes what it looks like and hands it to `drive`.
// Should no modal colour dialog be found, every open dialog is rejected so that the call returns
// and the test fails on `seen` instead of hanging.
bool runChooser(Module1::Colour& value, Seen& seen, const std::function<void(QColorDialog*)>& drive)
{
    // This is the timer's context object and lives only for this call. If ColDig returns without
    // running an event loop, the pending lambda is dropped instead of firing in a later test.
    QObject scope;
    // A zero-delay timer fires only once an event loop runs, here the chooser's modal loop inside
    // ColDig, so the dialog is already up when the lambda looks for it.
    QTimer::singleShot(0, &scope, [&] {
        // qobject_cast gives null both when nothing modal is up and when the modal widget is some
        // other kind of window.
        auto* dialog = qobject_cast<QColorDialog*>(QApplication::activeModalWidget());
        if (dialog == nullptr) {
            // Rejecting each visible dialog ends the modal loop that ColDig waits in, so the call
            // returns with seen.dialog still null.
            for (QWidget* window : QApplication::topLevelWidgets()) {
                if (auto* open = qobject_cast<QDialog*>(window); open && open->isVisible())
                    open->reject();
            }
            return;
        }
        seen.dialog = dialog;
        seen.title = dialog->windowTitle();
        seen.startColour = dialog->currentColor();
        seen.modality = dialog->windowModality();
        seen.owner = dialog->parentWidget();
        // Read while the chooser is open, so it shows whether ColDig has made the host by this
        // point.
        seen.host = FrmDig::existing();
        seen.hostVisible = seen.host != nullptr && seen.host->isVisible();
        drive(dialog);
    });
    // This bool is what each test checks as accepted or not; the lambda above runs during this
    // call.
    return FrmDig::ColDig(value, 0);
}

// The three ways the dismissing test closes the chooser without accepting it.
enum class Dismissal { Cancel, Close, Escape };

} // namespace

// Slots run in declaration order. The first must stay first because it leaves the host the later
// tests reuse, and the two quitting tests must stay last because they take the host down and end
// event loops.
class TestFrmDig : public QObject {
    Q_OBJECT

private slots:
    void hostIsCreatedOnFirstUseAndNeverShown();
    void laterCallsReuseTheSameHost();
    void acceptingReturnsTheChosenColour_data();
    void acceptingReturnsTheChosenColour();
    void chooserOpensOnThePassedColourWithItsTitle_data();
    void chooserOpensOnThePassedColourWithItsTitle();
    void dismissingReturnsFalseAndKeepsTheColour_data();
    void dismissingReturnsFalseAndKeepsTheColour();
    void aSecondCallWhileOpenReturnsFalse();
    void theScreenPickerIsOfferedOnlyWhereTheScreenCanBeRead();
    void valuesRoundTripThroughQColor_data();
    void valuesRoundTripThroughQColor();
    void conversionsIgnoreTopByteAlphaAndColourModel();
    void quittingTheMainLoopWhileOpenReturnsFalseAndTakesTheHost();
    void quittingWithoutAMainLoopReturnsFalseAndHidesTheChooser();
};

void TestFrmDig::hostIsCreatedOnFirstUseAndNeverShown()
{
    // Holds only because this test runs first: any earlier ColDig would have left a host behind.
    QVERIFY(FrmDig::existing() == nullptr);

    Module1::Colour value = 0x00808080;
    Seen seen;
    // Rejecting makes ColDig return false; what matters here is the host that the call made.
    QVERIFY(!runChooser(value, seen, [](QColorDialog* dialog) { dialog->reject(); }));

    QVERIFY(seen.dialog);
    QVERIFY(seen.host != nullptr);
    QVERIFY(!seen.hostVisible);
    // The chooser's parent is the hidden host, so the chooser comes up with no window of the
    // program on screen.
    QCOMPARE(seen.owner, seen.host);
    QCOMPARE(FrmDig::existing(), seen.host);
    FrmDig* host = FrmDig::existing();
    QVERIFY(!host->isVisible());
    // A widget that was never shown may have no native window at all; either way, nothing of the
    // host is on screen.
    QVERIFY(host->windowHandle() == nullptr || !host->windowHandle()->isVisible());
    // There is one chooser under the host, and the next test shows that it is made once and
    // reused.
    QCOMPARE(host->findChildren<QColorDialog*>().size(), 1);
    QCOMPARE(host->findChild<QColorDialog*>(QStringLiteral("CmDig")), seen.dialog.data());
}

void TestFrmDig::laterCallsReuseTheSameHost()
{
    // These QPointers turn null if the host or the chooser is deleted between calls, which would
    // fail the checks after the loop.
    const QPointer<FrmDig> host = FrmDig::existing();
    QVERIFY(host);
    const QPointer<QColorDialog> chooser = host->findChild<QColorDialog*>();

    // Two calls, so that reuse is also seen after a call that itself reused the host.
    for (int call = 0; call < 2; ++call) {
        Module1::Colour value = 0x00204060;
        Seen seen;
        QVERIFY(runChooser(value, seen, [](QColorDialog* dialog) { dialog->accept(); }));
        QCOMPARE(seen.host, host.data());
        QCOMPARE(seen.dialog.data(), chooser.data());
        QVERIFY(!seen.hostVisible);
    }
    QVERIFY(host);
    QCOMPARE(FrmDig::existing(), host.data());
    QVERIFY(!host->isVisible());
}

// Red sits in the lowest byte, green in the next and blue in the third, with the top byte left at
// zero. So QColor(0x12, 0x34, 0x56) comes back as 0x00563412, and since alpha is dropped, (0x80,
// 0x40, 0x20, 0x10) comes back as 0x00204080.
void TestFrmDig::acceptingReturnsTheChosenColour_data()
{
    QTest::addColumn<Module1::Colour>("start");
    QTest::addColumn<QColor>("chosen");
    QTest::addColumn<Module1::Colour>("expected");

    QTest::newRow("a dark red below sixteen keeps its own low byte")
        << 0x00FFFFFF << QColor(0x0F, 0, 0) << 0x0000000F;
    QTest::newRow("pure red comes back in the lowest byte") << 0 << QColor(255, 0, 0) << 0x000000FF;
    QTest::newRow("pure green comes back in the middle byte")
        << 0 << QColor(0, 255, 0) << 0x0000FF00;
    QTest::newRow("pure blue comes back in the third byte") << 0 << QColor(0, 0, 255) << 0x00FF0000;
    QTest::newRow("three distinct channels keep their places")
        << 0x00808080 << QColor(0x12, 0x34, 0x56) << 0x00563412;
    QTest::newRow("black chosen over white replaces it") << 0x00FFFFFF << QColor(0, 0, 0) << 0;
    QTest::newRow("a translucent choice comes back opaque")
        << 0 << QColor(0x80, 0x40, 0x20, 0x10) << 0x00204080;
}

void TestFrmDig::acceptingReturnsTheChosenColour()
{
    QFETCH(Module1::Colour, start);
    QFETCH(QColor, chosen);
    QFETCH(Module1::Colour, expected);

    Module1::Colour value = start;
    Seen seen;
    const bool accepted = runChooser(value, seen, [&](QColorDialog* dialog) {
        // The colour is set before accepting; ColDig writes value only on accept, as the
        // dismissing test shows.
        dialog->setCurrentColor(chosen);
        dialog->accept();
    });

    QVERIFY(seen.dialog);
    QVERIFY(accepted);
    QCOMPARE(value, expected);
    // The chooser is hidden after accept, yet the QPointer is still live: the dialog is kept, not
    // deleted.
    QVERIFY(!seen.dialog->isVisible());
}

void TestFrmDig::chooserOpensOnThePassedColourWithItsTitle_data()
{
    QTest::addColumn<Module1::Colour>("start");
    QTest::addColumn<QColor>("expected");

    QTest::newRow("a red value opens on red") << 0x000000FF << QColor(255, 0, 0);
    QTest::newRow("a green value opens on green") << 0x0000FF00 << QColor(0, 255, 0);
    QTest::newRow("a blue value opens on blue") << 0x00FF0000 << QColor(0, 0, 255);
    // 0x000A0B0C reads as red 0x0C, green 0x0B and blue 0x0A, the reverse of how the hex is
    // written.
    QTest::newRow("a dark mix opens on that mix") << 0x000A0B0C << QColor(0x0C, 0x0B, 0x0A);
}

void TestFrmDig::chooserOpensOnThePassedColourWithItsTitle()
{
    QFETCH(Module1::Colour, start);
    QFETCH(QColor, expected);

    Module1::Colour value = start;
    Seen seen;
    const bool accepted = runChooser(value, seen, [](QColorDialog* dialog) { dialog->accept(); });

    QVERIFY(seen.dialog);
    QCOMPARE(seen.title, kTitle.toString());
    QCOMPARE(seen.startColour, expected);
    // Application-modal, so every other window of the program is blocked while the chooser is
    // open.
    QCOMPARE(seen.modality, Qt::ApplicationModal);
    // Accepting without touching anything hands the starting colour back.
    QVERIFY(accepted);
    QCOMPARE(value, start);
}

void TestFrmDig::dismissingReturnsFalseAndKeepsTheColour_data()
{
    QTest::addColumn<Dismissal>("dismissal");

    QTest::newRow("cancelling after picking another colour") << Dismissal::Cancel;
    QTest::newRow("closing the window after picking another colour") << Dismissal::Close;
    QTest::newRow("pressing Escape after picking another colour") << Dismissal::Escape;
}

void TestFrmDig::dismissingReturnsFalseAndKeepsTheColour()
{
    QFETCH(Dismissal, dismissal);

    Module1::Colour value = 0x00123456;
    Seen seen;
    const bool accepted = runChooser(value, seen, [&](QColorDialog* dialog) {
        // Picking another colour first shows that dismissing throws the pick away, not merely that
        // nothing was touched.
        dialog->setCurrentColor(QColor(1, 2, 3));
        switch (dismissal) {
        case Dismissal::Cancel:
            dialog->reject();
            break;
        case Dismissal::Close:
            // Closing a visible QDialog rejects it, as Escape does below, so all three cases
            // should end the same way.
            dialog->close();
            break;
        case Dismissal::Escape:
            QTest::keyClick(dialog, Qt::Key_Escape);
            break;
        }
    });

    QVERIFY(seen.dialog);
    QVERIFY(!accepted);
    QCOMPARE(value, 0x00123456);
    QVERIFY(!seen.dialog->isVisible());
}

void TestFrmDig::aSecondCallWhileOpenReturnsFalse()
{
    Module1::Colour outer = 0x00111111;
    Module1::Colour inner = 0x00222222;
    bool innerResult = true;
    Seen seen;
    const bool outerResult = runChooser(outer, seen, [&](QColorDialog* dialog) {
        // A nested call made from inside the open chooser's loop. The test expects it to return
        // false and leave inner as it was; the outer chooser then goes on and is accepted.
        innerResult = FrmDig::ColDig(inner, 0);
        dialog->setCurrentColor(QColor(0x33, 0x33, 0x33));
        dialog->accept();
    });

    QVERIFY(seen.dialog);
    QVERIFY(!innerResult);
    QCOMPARE(inner, 0x00222222);
    QVERIFY(outerResult);
    // 0x333333 has the same byte in every channel, so this value holds whatever the channel order.
    QCOMPARE(outer, 0x00333333);
}

void TestFrmDig::valuesRoundTripThroughQColor_data()
{
    QTest::addColumn<Module1::Colour>("value");
    QTest::addColumn<int>("red");
    QTest::addColumn<int>("green");
    QTest::addColumn<int>("blue");

    QTest::newRow("pure red sits in the lowest byte") << 0x000000FF << 255 << 0 << 0;
    QTest::newRow("pure green sits in the middle byte") << 0x0000FF00 << 0 << 255 << 0;
    QTest::newRow("pure blue sits in the third byte") << 0x00FF0000 << 0 << 0 << 255;
    QTest::newRow("a red below sixteen keeps its low bits") << 0x0000000F << 15 << 0 << 0;
    QTest::newRow("three distinct channels keep their places")
        << 0x00563412 << 0x12 << 0x34 << 0x56;
    QTest::newRow("white has every channel full") << 0x00FFFFFF << 255 << 255 << 255;
    QTest::newRow("black has every channel empty") << 0 << 0 << 0 << 0;
}

void TestFrmDig::valuesRoundTripThroughQColor()
{
    QFETCH(Module1::Colour, value);
    QFETCH(int, red);
    QFETCH(int, green);
    QFETCH(int, blue);

    const QColor colour = qColorFromValue(value);
    QCOMPARE(colour.red(), red);
    QCOMPARE(colour.green(), green);
    QCOMPARE(colour.blue(), blue);
    // Conversion from a value always gives full opacity.
    QCOMPARE(colour.alpha(), 255);

    // Both a fresh QColor and the converted one must map back to the same value.
    QCOMPARE(valueFromQColor(QColor(red, green, blue)), value);
    QCOMPARE(valueFromQColor(colour), value);
}

void TestFrmDig::conversionsIgnoreTopByteAlphaAndColourModel()
{
    // The top byte 0x7F is dropped, leaving red 0x12, green 0x34 and blue 0x56.
    QCOMPARE(qColorFromValue(0x7F563412), QColor(0x12, 0x34, 0x56));
    QCOMPARE(valueFromQColor(QColor(0x12, 0x34, 0x56, 0)), 0x00563412);
    // HSV hue 0 and CMYK (0, 255, 255, 0) are pure red, and hue 240 is pure blue. So a colour in
    // any of these models comes out in the same byte layout.
    QCOMPARE(valueFromQColor(QColor::fromHsv(0, 255, 255)), 0x000000FF);
    QCOMPARE(valueFromQColor(QColor::fromHsv(240, 255, 255)), 0x00FF0000);
    QCOMPARE(valueFromQColor(QColor::fromCmyk(0, 255, 255, 0)), 0x000000FF);
}

void TestFrmDig::quittingTheMainLoopWhileOpenReturnsFalseAndTakesTheHost()
{
    // The host from earlier tests must exist, so that what gets checked is the end of the main
    // loop taking it down.
    QVERIFY(FrmDig::existing() != nullptr);

    Module1::Colour value = 0x00336699;
    bool result = true;
    Seen seen;
    QObject scope;
    // As a palette double-click would: the chooser runs from inside the main loop.
    QTimer::singleShot(0, &scope, [&] {
        result = runChooser(value, seen, [](QColorDialog* dialog) {
            dialog->setCurrentColor(Qt::red);
            // Exit is asked for while the chooser's own loop runs; the test expects that loop to
            // end too and ColDig to return false.
            QCoreApplication::exit(0);
        });
    });
    // exec returns the code that was passed to exit.
    QCOMPARE(QCoreApplication::exec(), 0);

    QVERIFY(seen.host != nullptr);
    QVERIFY(!result);
    QCOMPARE(value, 0x00336699);
    QVERIFY2(FrmDig::existing() == nullptr, "the host outlived the main loop");
    // The chooser is a child of the host and is deleted with it.
    QVERIFY(seen.dialog.isNull());
}

void TestFrmDig::quittingWithoutAMainLoopReturnsFalseAndHidesTheChooser()
{
    Module1::Colour value = 0x00996633;
    Seen seen;
    // No main loop is running now, so exit(0) is asked for from inside the chooser's loop alone.
    const bool result = runChooser(value, seen, [](QColorDialog* dialog) {
        dialog->setCurrentColor(Qt::blue);
        QCoreApplication::exit(0);
    });

    // The previous test left no host behind, so this one was made by this call.
    QVERIFY(seen.host != nullptr);
    QVERIFY(!result);
    QCOMPARE(value, 0x00996633);
    // Either outcome passes: the chooser deleted, or only hidden.
    QVERIFY(seen.dialog.isNull() || !seen.dialog->isVisible());
}

// Like QTEST_MAIN, and then the host must be gone with the application object: the last test
// leaves one behind with no main loop left to take it down.
int main(int argc, char** argv)
{
    int status = 0;
    {
        // The application lives inside this block, so it is destroyed before the host check below.
        QApplication app(argc, argv);
        app.setAttribute(Qt::AA_Use96Dpi, true);
        TestFrmDig test;
        QTEST_SET_MAIN_SOURCE_PATH
        status = QTest::qExec(&test, argc, argv);
    }
    if (FrmDig::existing() != nullptr) {
        std::fputs("FAIL: the colour chooser host outlived the application object\n", stderr);
        // Fails the run even when every test passed.
        return 1;
    }
    return status;
}

void TestFrmDig::theScreenPickerIsOfferedOnlyWhereTheScreenCanBeRead()
{
    // Where the screen cannot be read, the chooser's own screen picker would read black.
    const auto pickerShown = [](QColorDialog* dialog) {
        // Translated in QColorDialog's own context, so it matches the button's text under whatever
        // translation is loaded.
        const QString caption = QColorDialog::tr("&Pick Screen Color");
        for (QPushButton* button : dialog->findChildren<QPushButton*>()) {
            if (button->text() == caption)
                return button->isVisible();
        }
        // No button with that caption counts as not offered.
        return false;
    };
    // Offered first: the host and its chooser live on, and the choice is made once per run.
    for (const bool offered : { true, false }) {
        // Set before the call that opens the chooser.
        FrmDig::offerScreenPicker(offered);
        Module1::Colour value = 0;
        // Starts as the opposite of what is expected, so the comparison fails if the lambda never
        // runs.
        bool shown = !offered;
        Seen seen;
        runChooser(value, seen, [&](QColorDialog* dialog) {
            shown = pickerShown(dialog);
            dialog->reject();
        });
        QVERIFY(seen.dialog);
        QCOMPARE(shown, offered);
    }
}

#include "tst_FrmDig.moc"
