// The Qt toolkit's own rules, on the offscreen platform: a window's repaints held while a sample
// runs are made once when the hold ends.
#include "QtControls.h"
#include "QtToolkit.h"

#include <QEvent>
#include <QTest>

namespace {

// Counts the paint events one widget receives while installed on it.
struct PaintCounter : QObject {
    int paints = 0;
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            ++paints;
        return false;
    }
};

// Delivers everything posted, the window's update requests included.
void settle()
{
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
}

} // namespace

class TestQtToolkit : public QObject {
    Q_OBJECT

private slots:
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

        PaintCounter counter;
        qtOf(label)->installEventFilter(&counter);
        for (int i = 0; i < holds; ++i)
            form->HoldRepaints();
        for (int i = 0; i < changes; ++i) {
            label->SetCaption("change " + std::to_string(i));
            settle();
        }
        QCOMPARE(counter.paints, 0);
        for (int i = 1; i < holds; ++i) {
            form->ReleaseRepaints();
            settle();
            QCOMPARE(counter.paints, 0);
        }
        form->ReleaseRepaints();
        settle();
        QCOMPARE(counter.paints, paintsAfter);

        // Released, the window repaints as it always does.
        label->SetCaption("after");
        settle();
        QCOMPARE(counter.paints, paintsAfter + 1);
        qtOf(label)->removeEventFilter(&counter);
    }
};

QTEST_MAIN(TestQtToolkit)
#include "tst_QtToolkit.moc"
