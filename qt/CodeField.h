// CodeField: a one-line text field for a colour code, painted by the program itself.
//
// It looks and edits as Qt's line edit does with the window's plain one-pixel frame (typing over
// a selection, Backspace and Delete, the arrows, Home and End with or without Shift, Ctrl+A, the
// clipboard, the mouse, a committed input method string), but a new code costs a string, a
// repaint of the field and one run of glyphs: a drag writes two codes on every sample, and a
// general-purpose editor lays its text out again and clips its selection with paths each time.
// Its API follows QLineEdit's, so a reader (and a test) knows it at once.
#pragma once

#include <QFont>
#include <QGlyphRun>
#include <QHash>
#include <QPointF>
#include <QRawFont>
#include <QWidget>

#include <vector>

class CodeField : public QWidget {
    Q_OBJECT
public:
    explicit CodeField(QWidget* parent = nullptr);

    QString text() const { return m_text; }
    // Emits textChanged before returning when the text differs; the same text emits nothing. The
    // cursor goes to the end and nothing stays selected.
    void setText(const QString& text);
    void clear() { setText(QString()); }
    bool isReadOnly() const { return m_readOnly; }
    void setReadOnly(bool readOnly);

    // The selection as QLineEdit gives it: start -1 and length 0 when nothing is selected.
    int selectionStart() const { return hasSelectedText() ? selectionFrom() : -1; }
    int selectionLength() const { return selectionTo() - selectionFrom(); }
    bool hasSelectedText() const { return m_anchor != m_cursor; }
    QString selectedText() const { return m_text.mid(selectionFrom(), selectionLength()); }
    // Selects length characters from start; the cursor stands at the end of the selection.
    void setSelection(int start, int length);
    void selectAll() { setSelection(0, int(m_text.size())); }
    void deselect() { moveCursor(m_cursor, false); }
    int cursorPosition() const { return m_cursor; }
    void setCursorPosition(int position) { moveCursor(position, false); }

    QSize sizeHint() const override;

signals:
    void textChanged(const QString& text);

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void changeEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;
    QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    int selectionFrom() const { return std::min(m_anchor, m_cursor); }
    int selectionTo() const { return std::max(m_anchor, m_cursor); }
    void moveCursor(int position, bool select);
    // Replaces the selection (or inserts at the cursor) with text, as the user's edit.
    void insert(const QString& text);
    void removeSelection();
    void edited(const QString& text, int cursor);
    // Asks for the field to be painted again, once until it is.
    void askRepaint();
    void copy() const;
    void paste();

    // Where the text goes: the line's top left and the baseline, in the field's pixels, as the
    // line edit places them.
    void placeLine();
    // The glyphs of the text and their pen positions from the line's left, measured once per
    // text; x(i) is the pen position before character i.
    void shapeText();
    qreal x(int position) const;
    // The box a glyph's ink fills, from its pen position on the baseline.
    QRectF inkOf(quint32 glyph);
    // Whether any of the text's ink falls in the band, in the field's pixels.
    bool inkReaches(const QRect& band) const;
    int positionAt(qreal fieldX) const;

    QString m_text;
    bool m_readOnly = false;
    int m_cursor = 0;
    int m_anchor = 0;
    bool m_cursorShown = false;
    bool m_repaintAsked = false;

    // The font as raw glyphs, and the text's glyphs; renewed when the font or the text changes.
    QRawFont m_raw;
    std::vector<qreal> m_advanceSums;
    QGlyphRun m_run;
    QHash<quint32, QRectF> m_inkOfGlyph;
    // The text's ink, from the line's left on the baseline.
    QRectF m_ink;
    bool m_shaped = false;
    // The line box: its left, top, height and baseline.
    QRect m_contents;
    qreal m_left = 0;
    int m_top = 0;
    int m_lineHeight = 0;
    qreal m_ascent = 0;
    qreal m_descent = 0;
    bool m_placed = false;
    // The contents rectangle and the font's line, known for the field's size, style and font.
    bool m_contentsKnown = false;
    int m_fontHeight = 0;
};
