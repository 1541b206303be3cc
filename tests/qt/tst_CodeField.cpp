// The program's own code field against Qt's line edit with the same style and font: the same
// pixels in every state a code field is seen in, and the same editing.
#include "CodeField.h"

#include <QApplication>
#include <QLineEdit>
#include <QPainter>
#include <QProxyStyle>
#include <QSignalSpy>
#include <QStyleOptionFrame>
#include <QTest>

namespace {

// The line edit's look the code field keeps: the application's style with a plain one-pixel frame,
// the highlight colour while focused, and the base colour inside.
class CodeFieldStyle : public QProxyStyle {
public:
    using QProxyStyle::QProxyStyle;

    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
        const QWidget* widget = nullptr) const override
    {
        if (element != PE_PanelLineEdit) {
            QProxyStyle::drawPrimitive(element, option, painter, widget);
            return;
        }
        const QRect r = option->rect;
        painter->fillRect(r, option->palette.color(QPalette::Base));
        const auto* frame = qstyleoption_cast<const QStyleOptionFrame*>(option);
        if (!frame || frame->lineWidth <= 0)
            return;
        const bool focused = option->state & State_HasFocus;
        const QColor edge = option->palette.color(focused ? QPalette::Highlight : QPalette::Mid);
        painter->fillRect(QRect(r.left(), r.top(), r.width(), 1), edge);
        painter->fillRect(QRect(r.left(), r.bottom(), r.width(), 1), edge);
        painter->fillRect(QRect(r.left(), r.top(), 1, r.height()), edge);
        painter->fillRect(QRect(r.right(), r.top(), 1, r.height()), edge);
    }
};

QFont fieldFont()
{
    QFont font = QApplication::font();
    font.setPixelSize(12);
    font.setStyleStrategy(QFont::PreferNoShaping);
    font.setHintingPreference(QFont::PreferNoHinting);
    font.setPixelSize(11);
    return font;
}

} // namespace

class TestCodeField : public QObject {
    Q_OBJECT

private:
    QWidget m_window;
    CodeFieldStyle* m_style = nullptr;
    QLineEdit* m_line = nullptr;
    CodeField* m_field = nullptr;

private slots:
    void initTestCase()
    {
        // As the program runs: a steady cursor, so it is either shown or not.
        QApplication::setCursorFlashTime(0);
        m_style = new CodeFieldStyle();
        m_style->setParent(&m_window);
        m_line = new QLineEdit(&m_window);
        m_line->setStyle(m_style);
        m_line->setFont(fieldFont());
        m_line->setTextMargins(0, 0, 0, 0);
        m_line->setGeometry(0, 0, 113, 18);
        m_field = new CodeField(&m_window);
        m_field->setFont(fieldFont());
        m_field->setGeometry(0, 30, 113, 18);
        m_window.resize(200, 60);
        m_window.show();
        QVERIFY(QTest::qWaitForWindowActive(&m_window));
    }

    void samePixels_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("focused");
        QTest::addColumn<int>("selectFrom");
        QTest::addColumn<int>("selectLength");
        QTest::addColumn<bool>("readOnly");
        for (const QString text : { "#000000", "#A0B0C0", "#01FF00", "RGB(010,020,030)", "" }) {
            const QByteArray t = text.toUtf8();
            QTest::newRow(t + " at rest") << text << false << 0 << 0 << false;
            QTest::newRow(t + " focused, cursor at the end") << text << true << -1 << 0 << false;
            QTest::newRow(t + " focused, all selected")
                << text << true << 0 << int(text.size()) << false;
            QTest::newRow(t + " focused, part selected") << text << true << 1 << 3 << false;
            QTest::newRow(t + " focused, cursor within") << text << true << -2 << 0 << false;
            QTest::newRow(t + " read-only, focused, all selected")
                << text << true << 0 << int(text.size()) << true;
            QTest::newRow(t + " read-only at rest") << text << false << 0 << 0 << true;
        }
    }

    void samePixels()
    {
        QFETCH(QString, text);
        QFETCH(bool, focused);
        QFETCH(int, selectFrom);
        QFETCH(int, selectLength);
        QFETCH(bool, readOnly);
        bool settled = true;
        const auto shown = [&, this](QWidget* widget, auto* field) -> QImage {
            field->setReadOnly(readOnly);
            field->setText(text);
            if (focused) {
                widget->setFocus();
                settled = QTest::qWaitFor([&] { return widget->hasFocus(); }) && settled;
            } else {
                m_window.setFocus();
                settled = QTest::qWaitFor([&] { return !widget->hasFocus(); }) && settled;
            }
            if (selectFrom >= 0 && (selectLength > 0))
                field->setSelection(selectFrom, selectLength);
            else if (selectFrom == -1)
                field->setCursorPosition(int(text.size()));
            else if (selectFrom == -2)
                field->setCursorPosition(int(text.size()) / 2);
            return widget->grab().toImage();
        };
        const QImage expected = shown(m_line, m_line);
        const QImage actual = shown(m_field, m_field);
        QVERIFY(settled);
        if (actual != expected || qEnvironmentVariableIsSet("CF_SAVE")) {
            expected.save(QStringLiteral("/tmp/cf-expected.png"));
            actual.save(QStringLiteral("/tmp/cf-actual.png"));
        }
        QCOMPARE(actual, expected);
    }

    void samePixelsAfterAResize()
    {
        // Painted once at one size, then made taller and narrower: the text is placed for the new
        // size, as the line edit places it.
        for (QWidget* widget : { static_cast<QWidget*>(m_line), static_cast<QWidget*>(m_field) }) {
            widget->resize(113, 18);
            m_window.setFocus();
        }
        m_line->setText(QStringLiteral("#A0B0C0"));
        m_field->setText(QStringLiteral("#A0B0C0"));
        QCOMPARE(m_field->grab().toImage(), m_line->grab().toImage());
        m_line->resize(81, 26);
        m_field->resize(81, 26);
        const QImage expected = m_line->grab().toImage();
        const QImage actual = m_field->grab().toImage();
        m_line->resize(113, 18);
        m_field->resize(113, 18);
        QCOMPARE(actual, expected);
    }

    void sameEditing_data()
    {
        QTest::addColumn<QString>("keys");
        QTest::addColumn<bool>("readOnly");
        // Keys as a small script: a letter is typed; <x> is a named key.
        QTest::newRow("typing over the whole code") << "<all>#FF8000" << false;
        QTest::newRow("backspace and delete") << "<end><bs><bs><home><del>12" << false;
        QTest::newRow("arrows, shift and typing over the selection")
            << "<home><right><right><sright><sright>ZZ" << false;
        QTest::newRow("shift+home from the end, then a key") << "<end><shome>X" << false;
        QTest::newRow("left and right collapse a selection")
            << "<all><left>A<all><right>B" << false;
        QTest::newRow("cut and paste") << "<all><cut>Q<paste><paste>" << false;
        QTest::newRow("read-only: moves and selects, changes nothing")
            << "<all>12<bs><del><end><sleft><cut><paste>" << true;
    }

    void sameEditing()
    {
        QFETCH(QString, keys);
        QFETCH(bool, readOnly);
        bool settled = true;
        const auto run = [&](QWidget* widget, auto* field, int& changes) {
            field->setReadOnly(false);
            field->setText(QStringLiteral("#123456"));
            field->setReadOnly(readOnly);
            changes = 0;
            widget->setFocus();
            settled = QTest::qWaitFor([&] { return widget->hasFocus(); }) && settled;
            for (int i = 0; i < keys.size(); ++i) {
                if (keys[i] != QLatin1Char('<')) {
                    QTest::keyClick(widget, keys[i].toLatin1());
                    continue;
                }
                const int end = int(keys.indexOf(QLatin1Char('>'), i));
                const QString name = keys.mid(i + 1, end - i - 1);
                i = end;
                static const QMap<QString, QPair<Qt::Key, Qt::KeyboardModifiers>> named {
                    { "all", { Qt::Key_A, Qt::ControlModifier } },
                    { "end", { Qt::Key_End, Qt::NoModifier } },
                    { "home", { Qt::Key_Home, Qt::NoModifier } },
                    { "shome", { Qt::Key_Home, Qt::ShiftModifier } },
                    { "bs", { Qt::Key_Backspace, Qt::NoModifier } },
                    { "del", { Qt::Key_Delete, Qt::NoModifier } },
                    { "left", { Qt::Key_Left, Qt::NoModifier } },
                    { "right", { Qt::Key_Right, Qt::NoModifier } },
                    { "sleft", { Qt::Key_Left, Qt::ShiftModifier } },
                    { "sright", { Qt::Key_Right, Qt::ShiftModifier } },
                    { "cut", { Qt::Key_X, Qt::ControlModifier } },
                    { "paste", { Qt::Key_V, Qt::ControlModifier } },
                };
                const auto key = named.value(name);
                QTest::keyClick(widget, key.first, key.second);
            }
            return QStringList { field->text(), QString::number(field->selectionStart()),
                field->selectedText(), QString::number(field->cursorPosition()),
                QString::number(changes) };
        };
        int lineChanges = 0;
        int fieldChanges = 0;
        const auto countLine
            = connect(m_line, &QLineEdit::textChanged, this, [&] { ++lineChanges; });
        const auto countField
            = connect(m_field, &CodeField::textChanged, this, [&] { ++fieldChanges; });
        QStringList expected = run(m_line, m_line, lineChanges);
        expected.last() = QString::number(lineChanges);
        QStringList actual = run(m_field, m_field, fieldChanges);
        actual.last() = QString::number(fieldChanges);
        disconnect(countLine);
        disconnect(countField);
        QVERIFY(settled);
        QCOMPARE(actual, expected);
    }
};

QTEST_MAIN(TestCodeField)
#include "tst_CodeField.moc"
