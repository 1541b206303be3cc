// The code field against Qt's line edit in the same style and font: the same pixels in every state
// a code field is seen in (light and dark palettes, focused or not, selections, pre-edit text, a
// text too wide for it), and the same behaviour in everything a user touches: editing, undo and
// redo, word moves and deletes, the clipboard and the X11 primary selection, the context menu,
// and what assistive technology is told.
#include "CodeField.h"

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QMenu>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

namespace {

// The font the toolkit gives code fields.
QFont fieldFont()
{
    // The tests give this font to both edits, so a pixel difference comes from how each paints,
    // not from which font it uses. Shaping and hinting are switched off and the size is set in
    // pixels, not points, so glyph placement does not depend on the screen's resolution or its
    // hinting settings.
    QFont font = QApplication::font();
    font.setStyleStrategy(QFont::PreferNoShaping);
    font.setHintingPreference(QFont::PreferNoHinting);
    font.setPixelSize(11);
    return font;
}

// Only the dark rows of samePixels set this on the window, and both edits inherit it from there. A
// field that paints with fixed colours instead of palette roles would still match in the light
// rows but fail here. Roles not set here keep the default palette's colours.
QPalette darkPalette()
{
    QPalette dark;
    dark.setColor(QPalette::Window, QColor(0x2d, 0x2d, 0x2d));
    dark.setColor(QPalette::WindowText, QColor(0xee, 0xee, 0xee));
    dark.setColor(QPalette::Base, QColor(0x1e, 0x1e, 0x1e));
    dark.setColor(QPalette::Text, QColor(0xf0, 0xf0, 0xf0));
    dark.setColor(QPalette::Button, QColor(0x35, 0x35, 0x35));
    dark.setColor(QPalette::Light, QColor(0x50, 0x50, 0x50));
    dark.setColor(QPalette::Mid, QColor(0x28, 0x28, 0x28));
    dark.setColor(QPalette::Dark, QColor(0x18, 0x18, 0x18));
    dark.setColor(QPalette::Highlight, QColor(0x3d, 0xae, 0xe9));
    dark.setColor(QPalette::HighlightedText, QColor(0x10, 0x10, 0x10));
    return dark;
}

// What assistive technology was told, widget by widget, in order.
QHash<QObject*, QStringList>& accessibleEvents()
{
    // A function-local static, so one map lasts the whole run. sameAccessibleEvents clears it
    // before each edit's run. Keying by the event's object keeps each widget's events apart.
    static QHash<QObject*, QStringList> events;
    return events;
}

// Installed as the accessibility update handler, it turns each event into a short line that starts
// with its type number and then, for text events, their details. Inserting "F" at position 3 gives
// "<type> +F@3", and a caret moved to 7 gives "<type> @7". Comparing two lists of these lines
// therefore compares both the order and the content of what each widget reported.
void recordAccessibleEvent(QAccessibleEvent* event)
{
    // Every event is recorded, not only text events. An event of a kind the switch does not list
    // still counts, as its bare type number.
    QString said = QString::number(int(event->type()));
    switch (event->type()) {
    case QAccessible::TextInserted: {
        // Each downcast relies on Qt delivering the matching event subclass for that event type.
        auto* inserted = static_cast<QAccessibleTextInsertEvent*>(event);
        said += QStringLiteral(" +%1@%2")
                    .arg(inserted->textInserted())
                    .arg(inserted->changePosition());
        break;
    }
    case QAccessible::TextRemoved: {
        auto* removed = static_cast<QAccessibleTextRemoveEvent*>(event);
        said
            += QStringLiteral(" -%1@%2").arg(removed->textRemoved()).arg(removed->changePosition());
        break;
    }
    case QAccessible::TextUpdated: {
        auto* updated = static_cast<QAccessibleTextUpdateEvent*>(event);
        // A replacement: the removed text comes before '>' and the inserted text after it. For
        // example, "#0" replaced by "#" reads " #0>#".
        said += QStringLiteral(" %1>%2").arg(updated->textRemoved(), updated->textInserted());
        break;
    }
    case QAccessible::TextCaretMoved:
        said += QStringLiteral(" @%1").arg(
            static_cast<QAccessibleTextCursorEvent*>(event)->cursorPosition());
        break;
    case QAccessible::TextSelectionChanged: {
        auto* selection = static_cast<QAccessibleTextSelectionEvent*>(event);
        said += QStringLiteral(" %1-%2")
                    .arg(selection->selectionStart())
                    .arg(selection->selectionEnd());
        break;
    }
    default:
        break;
    }
    // Appended to that object's list in the order of arrival. A widget with no events has no
    // entry, and value() then returns an empty list.
    accessibleEvents()[event->object()].append(said);
}

} // namespace

// Both a QLineEdit and a CodeField live in one window, and each test runs the same steps on the
// two. The line edit's result is the expectation, so no pixel or text is hard-coded.
class TestCodeField : public QObject {
    Q_OBJECT

private:
    // The edits are its children, so it owns them and they go when the test object does.
    QWidget m_window;
    QLineEdit* m_line = nullptr;
    // initTestCase and setBoth use it as a QLineEdit, through a static_cast and a QLineEdit
    // reference. Every QLineEdit call made on the line edit can therefore be made on the field
    // unchanged.
    CodeField* m_field = nullptr;

    // Both in the same state, each alone on its part of the window.
    void setBoth(const std::function<void(QLineEdit&)>& set)
    {
        set(*m_line);
        set(*m_field);
    }
    // The field as it shows on the window, what lies beneath its corners included.
    QImage shownOf(QWidget* edit) { return m_window.grab(edit->geometry()).toImage(); }
    // Focus follows window activation and arrives through events, so this polls with qWaitFor's
    // default timeout instead of reading hasFocus() at once. It returns false if focus never came,
    // and callers fold that into a check of their own.
    static bool focusOn(QWidget* widget)
    {
        widget->setFocus();
        return QTest::qWaitFor([&] { return widget->hasFocus(); });
    }

private slots:
    void initTestCase()
    {
        // As the program runs: a steady cursor, so it is either shown or not.
        QApplication::setCursorFlashTime(0);
        // Both are parented to the window, so both share its palette, focus handling and grab.
        m_line = new QLineEdit(&m_window);
        m_field = new CodeField(&m_window);
        // Both get the same font and zero text margins, so text starts at the same offset in each.
        for (QLineEdit* edit : { m_line, static_cast<QLineEdit*>(m_field) }) {
            edit->setFont(fieldFont());
            edit->setTextMargins(0, 0, 0, 0);
        }
        // At y 0 and y 30 with a height of 18, the two places (rows 0 to 17 and 30 to 47) never
        // overlap, so grabbing one never catches the other.
        m_line->setGeometry(0, 0, 113, 18);
        m_field->setGeometry(0, 30, 113, 18);
        // As the toolkit makes it: it paints every pixel of its place.
        m_field->setAttribute(Qt::WA_OpaquePaintEvent);
        // The 200 by 60 window holds both edits, the field ending at y 48.
        m_window.resize(200, 60);
        m_window.show();
        // No window manager activates it on a bare X server.
        m_window.activateWindow();
        // If the window never becomes active, the focus-dependent tests are meaningless, so the
        // whole setup fails here.
        QVERIFY(QTest::qWaitForWindowActive(&m_window));
    }

    // Runs before every test function and every data row. It undoes what the previous row changed:
    // the dark palette, read-only, disabled, the resize in samePixelsAfterAResize, and the text.
    void init()
    {
        m_window.setPalette(QPalette());
        setBoth([](QLineEdit& edit) {
            edit.setReadOnly(false);
            edit.setEnabled(true);
            edit.resize(113, 18);
            edit.setText(QString());
        });
        // Focus goes to the window, so neither edit starts a row focused.
        m_window.setFocus();
    }

    // selectFrom and selectLength encode the caret. A start of 0 or more with a positive length is
    // a selection, -1 puts the cursor at the end, and -2 puts it in the middle. fastPath says
    // whether the field should paint the row itself or hand it to the line edit.
    void samePixels_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("focused");
        QTest::addColumn<int>("selectFrom");
        QTest::addColumn<int>("selectLength");
        QTest::addColumn<bool>("readOnly");
        QTest::addColumn<bool>("dark");
        QTest::addColumn<bool>("fastPath");
        for (const bool dark : { false, true }) {
            const QByteArray palette = dark ? " (dark)" : "";
            // For the empty text, the "all selected" rows have a length of 0, so none of
            // samePixels' branches applies and the edit keeps whatever cursor setText and the
            // focus change left it.
            for (const QString text : { "#000000", "#A0B0C0", "#01FF00", "RGB(010,020,030)", "" }) {
                // Row names must differ: the text plus the palette suffix. The empty text gives
                // names such as " at rest" and " at rest (dark)".
                const QByteArray t = text.toUtf8() + palette;
                QTest::newRow(t + " at rest") << text << false << 0 << 0 << false << dark << true;
                QTest::newRow(t + " focused, cursor at the end")
                    << text << true << -1 << 0 << false << dark << true;
                QTest::newRow(t + " focused, all selected")
                    << text << true << 0 << int(text.size()) << false << dark << true;
                QTest::newRow(t + " focused, part selected")
                    << text << true << 1 << 3 << false << dark << true;
                QTest::newRow(t + " focused, cursor within")
                    << text << true << -2 << 0 << false << dark << true;
                QTest::newRow(t + " read-only, focused, all selected")
                    << text << true << 0 << int(text.size()) << true << dark << true;
                QTest::newRow(t + " read-only at rest")
                    << text << false << 0 << 0 << true << dark << true;
            }
            // Texts the fast path leaves to the line edit: too wide for the field, right to
            // left, characters beyond the field's font.
            const QString wide = QStringLiteral("RGB(255,255,255) and then some more text");
            // These rows expect the field to leave painting to the line edit, and samePixels
            // checks that this path was the one taken.
            QTest::newRow("too wide, cursor at the end" + palette)
                << wide << true << -1 << 0 << false << dark << false;
            QTest::newRow("too wide, cursor within" + palette)
                << wide << true << -2 << 0 << false << dark << false;
            QTest::newRow("right to left" + palette) << QStringLiteral("\u05d0\u05d1\u05d2 123")
                                                     << true << -1 << 0 << false << dark << false;
            QTest::newRow("characters the font lacks" + palette)
                << QStringLiteral("\U0001F3A8\u2603") << false << 0 << 0 << false << dark << false;
        }
    }

    void samePixels()
    {
        QFETCH(QString, text);
        QFETCH(bool, focused);
        QFETCH(int, selectFrom);
        QFETCH(int, selectLength);
        QFETCH(bool, readOnly);
        QFETCH(bool, dark);
        QFETCH(bool, fastPath);
        // The palette is set on the window and reaches both edits through inheritance. Light rows
        // keep the default that init set.
        if (dark)
            m_window.setPalette(darkPalette());
        // This gathers every focus wait of both runs. It is checked once, after both images are
        // taken.
        bool settled = true;
        // The same steps run for both edits, in the same order. The selection and cursor are set
        // after the focus change, so whatever gaining or losing focus did to them is overridden
        // identically in both.
        const auto shown = [&, this](QLineEdit* edit) -> QImage {
            edit->setReadOnly(readOnly);
            edit->setText(text);
            if (focused) {
                // focusOn is on the left of &&, so it still runs after an earlier wait has failed.
                settled = focusOn(edit) && settled;
            } else {
                m_window.setFocus();
                // This is the unfocused case: it waits until the edit has really lost focus, since
                // a focused caret would change the pixels.
                settled = QTest::qWaitFor([&] { return !edit->hasFocus(); }) && settled;
            }
            // For "#A0B0C0" with -2, the cursor goes to 7 / 2 = 3. With -1 it goes to 7.
            if (selectFrom >= 0 && selectLength > 0)
                edit->setSelection(selectFrom, selectLength);
            else if (selectFrom == -1)
                edit->setCursorPosition(int(text.size()));
            else if (selectFrom == -2)
                edit->setCursorPosition(int(text.size()) / 2);
            return shownOf(edit);
        };
        // The line edit is painted first, and then the field in the same window state.
        const QImage expected = shown(m_line);
        const QImage actual = shown(m_field);
        // This is checked before the pixels, so a failed focus change is reported as such rather
        // than as a pixel mismatch.
        QVERIFY(settled);
        // On a mismatch, or whenever CF_SAVE is set, both images are saved so they can be compared
        // by eye. The QCOMPARE below still decides the result.
        if (actual != expected || qEnvironmentVariableIsSet("CF_SAVE")) {
            expected.save(QStringLiteral("/tmp/cf-expected.png"));
            actual.save(QStringLiteral("/tmp/cf-actual.png"));
        }
        QCOMPARE(actual, expected);
        // Each path is the one meant for the text, so both are proved here.
        QCOMPARE(!m_field->paintedByLineEdit(), fastPath);
    }

    void samePixelsWhileAnInputMethodComposes()
    {
        // Pre-edit text, drawn underlined at the cursor, and a commit that replaces a range.
        bool settled = true;
        // setText leaves the cursor at the end of "#12", at 3. The pre-edit "ab" carries a format
        // over all of its 2 characters and a caret after them, and it is shown without entering
        // text().
        const auto composed = [&, this](QLineEdit* edit) {
            edit->setText(QStringLiteral("#12"));
            settled = focusOn(edit) && settled;
            QInputMethodEvent preedit(QStringLiteral("ab"),
                { { QInputMethodEvent::TextFormat, 0, 2, QVariant() },
                    { QInputMethodEvent::Cursor, 2, 1, QVariant() } });
            QApplication::sendEvent(edit, &preedit);
            const QImage during = shownOf(edit);
            // A commit with no pre-edit string ends the composition. Its replacement range starts
            // 2 before the cursor, at 3 - 2 = 1, and is 1 long, so "1" is replaced by "FF". The
            // test compares the two edits' results rather than fixing the text.
            QInputMethodEvent commit;
            commit.setCommitString(QStringLiteral("FF"), -2, 1);
            QApplication::sendEvent(edit, &commit);
            // The tuple holds the image during composition, the text after the commit, and the
            // image after the commit.
            return std::make_tuple(during, edit->text(), shownOf(edit));
        };
        const auto expected = composed(m_line);
        const auto actual = composed(m_field);
        QVERIFY(settled);
        // The text is compared first, so a wrong replacement range shows as a text difference
        // instead of a pixel one.
        QCOMPARE(std::get<1>(actual), std::get<1>(expected));
        QCOMPARE(std::get<0>(actual), std::get<0>(expected));
        // And after it the same, on the fast path again.
        QCOMPARE(std::get<2>(actual), std::get<2>(expected));
        // Once the composition is over, the field takes its own painting path again.
        QVERIFY(!m_field->paintedByLineEdit());
    }

    void samePixelsAfterAResize()
    {
        // Painted once at one size, then made taller and narrower: the text is placed for the new
        // size, as the line edit places it.
        setBoth([](QLineEdit& edit) { edit.setText(QStringLiteral("#A0B0C0")); });
        // The first grab makes both edits paint at 113 by 18 before the resize.
        QCOMPARE(shownOf(m_field), shownOf(m_line));
        // At 81 by 26, "#A0B0C0" still fits, and the line edit centres it vertically in the taller
        // box. The field must do the same.
        setBoth([](QLineEdit& edit) { edit.resize(81, 26); });
        QCOMPARE(shownOf(m_field), shownOf(m_line));
    }

    void sameEditing_data()
    {
        QTest::addColumn<QString>("keys");
        QTest::addColumn<bool>("readOnly");
        // Keys as a small script: a letter is typed; <x> is a named key.
        QTest::newRow("typing over the whole code") << "<all>#FF8000" << false;
        // Each key name stands for a key and its modifiers in sameEditing's table. For example,
        // "<bs>" is Backspace, and "<all>" is Ctrl+A, which selects everything, so the text typed
        // next replaces it.
        QTest::newRow("backspace and delete") << "<end><bs><bs><home><del>12" << false;
        QTest::newRow("arrows, shift and typing over the selection")
            << "<home><right><right><sright><sright>ZZ" << false;
        QTest::newRow("shift+home from the end, then a key") << "<end><shome>X" << false;
        QTest::newRow("left and right collapse a selection")
            << "<all><left>A<all><right>B" << false;
        QTest::newRow("cut and paste") << "<all><cut>Q<paste><paste>" << false;
        // The undo and redo steps are not predicted here. Both edits must group the same typing
        // into the same undo steps.
        QTest::newRow("undo and redo") << "<end>77<bs>8<undo><undo><redo>" << false;
        // The commas and spaces in "RGB(1, 2, 3)" give the word moves and word deletes boundaries
        // to stop at.
        QTest::newRow("words: moves and deletes")
            << "<all>RGB(1, 2, 3)<wleft><wleft><wbs><wright><wdel><swleft>x" << false;
        // A read-only edit still moves and selects, so the cursor and selection are compared after
        // keys that would edit.
        QTest::newRow("read-only: moves and selects, changes nothing")
            << "<all>12<bs><del><end><sleft><cut><paste><undo>" << true;
    }

    void sameEditing()
    {
        QFETCH(QString, keys);
        QFETCH(bool, readOnly);
        bool settled = true;
        const auto run = [&](QLineEdit* edit) {
            edit->setReadOnly(false);
            edit->setText(QStringLiteral("#123456"));
            edit->setReadOnly(readOnly);
            // The spy is made after setText, so its count covers only the scripted keys.
            QSignalSpy changes(edit, &QLineEdit::textChanged);
            settled = focusOn(edit) && settled;
            for (int i = 0; i < keys.size(); ++i) {
                // Any character other than '<' is typed as itself. The script's letters are ASCII,
                // so toLatin1 keeps them.
                if (keys[i] != QLatin1Char('<')) {
                    QTest::keyClick(edit, keys[i].toLatin1());
                    continue;
                }
                // The name lies between '<' and the next '>'. Setting i to the '>' lets the loop's
                // ++i continue after it. For "<end>" at 0, end is 4 and the name is "end".
                const int end = int(keys.indexOf(QLatin1Char('>'), i));
                const QString name = keys.mid(i + 1, end - i - 1);
                i = end;
                // Built once, on the first pass. Word moves and word deletes are the Ctrl
                // variants, and redo is Ctrl+Shift+Z.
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
                    { "undo", { Qt::Key_Z, Qt::ControlModifier } },
                    { "redo", { Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier } },
                    { "wleft", { Qt::Key_Left, Qt::ControlModifier } },
                    { "wright", { Qt::Key_Right, Qt::ControlModifier } },
                    { "swleft", { Qt::Key_Left, Qt::ControlModifier | Qt::ShiftModifier } },
                    { "wbs", { Qt::Key_Backspace, Qt::ControlModifier } },
                    { "wdel", { Qt::Key_Delete, Qt::ControlModifier } },
                };
                const auto key = named.value(name);
                QTest::keyClick(edit, key.first, key.second);
            }
            // Six parts of the state are compared: the text, the selection start, the selected
            // text, the cursor, the number of textChanged signals, and the clipboard. Both runs
            // share one clipboard, but every row that pastes cuts first in the same run.
            return QStringList { edit->text(), QString::number(edit->selectionStart()),
                edit->selectedText(), QString::number(edit->cursorPosition()),
                QString::number(changes.count()), QApplication::clipboard()->text() };
        };
        const QStringList expected = run(m_line);
        const QStringList actual = run(m_field);
        QVERIFY(settled);
        QCOMPARE(actual, expected);
    }

    void samePrimarySelection()
    {
        // X11's select-then-middle-click, both ways: a selection made in one is pasted into the
        // other with the middle button.
        QClipboard* clipboard = QApplication::clipboard();
        // Without a primary selection, neither direction can be tested.
        if (!clipboard->supportsSelection())
            QSKIP("this platform has no primary selection");
        // Both directions: the line edit into the field, then the field into the line edit.
        for (const auto& [from, to] : { std::pair<QLineEdit*, QLineEdit*> { m_line, m_field },
                 std::pair<QLineEdit*, QLineEdit*> { m_field, m_line } }) {
            from->setText(QStringLiteral("#ABCDEF"));
            to->setText(QStringLiteral("12"));
            QVERIFY(focusOn(from));
            // Selected with the mouse, as a user does.
            const int y = from->height() / 2;
            // The drag runs from x 3 to three pixels short of the right edge. That covers all of
            // "#ABCDEF" in a field 113 pixels wide.
            QTest::mousePress(from, Qt::LeftButton, {}, QPoint(3, y));
            QTest::mouseMove(from, QPoint(from->width() - 3, y));
            QTest::mouseRelease(from, Qt::LeftButton, {}, QPoint(from->width() - 3, y));
            // The selection is polled until it holds exactly the dragged text, since a mouse
            // selection reaches the primary selection through the clipboard.
            QVERIFY(QTest::qWaitFor(
                [&] { return clipboard->text(QClipboard::Selection) == "#ABCDEF"; }));
            // The middle click lands near the right end of "12", so the text goes after it. The
            // target is not focused first.
            QTest::mouseClick(to, Qt::MiddleButton, {}, QPoint(to->width() - 3, to->height() / 2));
            QCOMPARE(to->text(), QStringLiteral("12#ABCDEF"));
        }
    }

    void sameContextMenu()
    {
        // The line edit's own menu: Undo, Redo, Cut, Copy, Paste, Delete, Select All, in the
        // user's language; read-only, only what reads.
        const auto entries = [](QLineEdit* edit) {
            // The result is not checked here. A field that failed to take focus shows up as a
            // different menu.
            focusOn(edit);
            edit->setSelection(1, 2);
            // A keyboard-reason event at (5, 5) opens the menu without any mouse state.
            QContextMenuEvent event(
                QContextMenuEvent::Keyboard, QPoint(5, 5), edit->mapToGlobal(QPoint(5, 5)));
            QApplication::sendEvent(edit, &event);
            QStringList texts;
            // If no popup appears, the list is empty. For the line edit that fails the QVERIFY;
            // for the field it fails the comparison.
            if (!QTest::qWaitFor([] { return QApplication::activePopupWidget() != nullptr; }))
                return texts;
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            // Disabled entries are marked " (off)", so enabled states are compared too. Separators
            // come through as empty texts in their places.
            for (QAction* action : menu->actions())
                texts << action->text() + (action->isEnabled() ? "" : " (off)");
            menu->close();
            if (!QTest::qWaitFor([] { return QApplication::activePopupWidget() == nullptr; }))
                texts << QStringLiteral("(the menu stayed open)");
            return texts;
        };
        for (const bool readOnly : { false, true }) {
            // Writable while the text and selection go in, then made read-only, identically in
            // both.
            setBoth([readOnly](QLineEdit& edit) {
                edit.setReadOnly(false);
                edit.setText(QStringLiteral("#123456"));
                edit.setSelection(1, 2);
                edit.setReadOnly(readOnly);
            });
            const QStringList expected = entries(m_line);
            QVERIFY(!expected.isEmpty());
            QCOMPARE(entries(m_field), expected);
        }
    }

    void sameAccessibleEvents()
    {
        // What a screen reader hears while a code is typed, selected and written by the program.
        const QAccessible::UpdateHandler before
            = QAccessible::installUpdateHandler(recordAccessibleEvent);
        // Until this is called, Qt sends no accessibility updates to the handler.
        QAccessible::setActive(true);
        // The AT-SPI bridge comes up once it has found the accessibility bus.
        if (!QTest::qWaitFor([] { return QAccessible::isActive(); }, 5000)) {
            // The previous handler is restored before the skip, so later tests see the handler
            // they had.
            QAccessible::installUpdateHandler(before);
            QSKIP("this platform has no accessibility to listen to");
        }
        // The map is cleared at each start, so each run's list holds only that edit's events. The
        // script types over "#0" with "#00FF00", selects and deletes the last "0", leaving
        // "#00FF0", and then the program writes "#FF8000".
        const auto run = [](QLineEdit* edit) {
            accessibleEvents().clear();
            edit->setText(QStringLiteral("#0"));
            focusOn(edit);
            QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
            QTest::keyClicks(edit, QStringLiteral("#00FF00"));
            QTest::keyClick(edit, Qt::Key_Left, Qt::ShiftModifier);
            QTest::keyClick(edit, Qt::Key_Backspace);
            edit->setText(QStringLiteral("#FF8000"));
            return accessibleEvents().value(edit);
        };
        const QStringList expected = run(m_line);
        const QStringList actual = run(m_field);
        // The handler is restored and accessibility switched off before any comparison. A failing
        // QCOMPARE returns from the test, so doing this after the comparisons would leave
        // recordAccessibleEvent installed.
        QAccessible::installUpdateHandler(before);
        QAccessible::setActive(false);
        // Requiring more than ten entries proves the line edit's run was really recorded, so two
        // empty lists cannot pass as equal.
        QVERIFY(expected.size() > 10);
        QCOMPARE(actual, expected);
        // The field reads as editable text named as the line edit is.
        QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(m_field);
        QVERIFY(iface);
        QCOMPARE(iface->role(), QAccessible::EditableText);
        QVERIFY(iface->editableTextInterface());
        QAccessibleTextInterface* text = iface->textInterface();
        // The field's run ended with setText("#FF8000"), so that is the text it must report.
        QCOMPARE(text->text(0, text->characterCount()), QStringLiteral("#FF8000"));
    }
};

// Creates the application and runs every private slot in order, calling init before each.
QTEST_MAIN(TestCodeField)
#include "tst_CodeField.moc"
