// Pasting long texts into A's code field of the real window (offscreen): how long the paste,
// the change chain it runs and the field's repaint take, for characters the field's font has,
// characters it lacks, and control characters, at 16,000 and 100,000 characters and 1 MiB. The
// field takes at most the line edit's 32,767 characters; the rest of a paste is dropped.
//
//   bench_paste [ROUNDS]
#include "QtControls.h"
#include "QtWindow.h"
#include "Stats.h"

#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>
#include <cstdlib>
#include <vector>

int main(int argc, char* argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    QTemporaryDir dir;
    QtWindow window(dir.path().toStdString());
    window.widget()->show();
    if (!QTest::qWaitForWindowExposed(window.widget()))
        return 1;
    QtTextField* field = window.toolkit().find<QtTextField>("TxtBGR_WEB0");

    struct Kind {
        const char* name;
        QChar character;
    };
    std::printf("Pasting into A's code field, the chain it runs and the repaint (ms, %d rounds):\n",
        rounds);
    for (const Kind kind : { Kind { "'A' (in the font)", QLatin1Char('A') },
             Kind { "'\u3042' (not in the field's font)", QChar(0x3042) },
             Kind { "U+0001 (a control character)", QChar(0x0001) } }) {
        for (const int length : { 16000, 100000, 1 << 20 }) {
            QApplication::clipboard()->setText(QString(length, kind.character));
            std::vector<double> times;
            for (int round = 0; round < rounds; ++round) {
                field->setText(QStringLiteral("#000000"));
                field->setFocus();
                field->selectAll();
                QElapsedTimer timer;
                timer.start();
                field->paste();
                field->repaint();
                QCoreApplication::processEvents();
                times.push_back(double(timer.nsecsElapsed()) / 1e6);
            }
            const Stats s = stats(times);
            std::printf("  %-36s %8d chars: median %8.2f ms (min %.2f, max %.2f)\n", kind.name,
                length, s.median, s.low, s.high);
        }
    }
    return 0;
}
