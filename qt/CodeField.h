// CodeField: the one-line text field a colour code is shown and typed in.
//
// It is Qt's line edit in everything a user touches: editing, undo and redo, word moves and
// deletes, the clipboard and the X11 primary selection, input methods and their pre-edit text,
// the context menu, the style's frame and focus frame, and what it tells assistive technology.
// It only keeps a new code cheap: a drag writes two codes on every sample, so the field paints
// its frame from a picture the style drew once for its size and state, and a plain code's glyphs
// from one run laid out once per text. Whatever that path does not cover (pre-edit text, a text
// the font lacks, a text wider than the field, right-to-left text) the line edit paints itself.
#pragma once

#include <QGlyphRun>
#include <QHash>
#include <QLineEdit>
#include <QPixmap>
#include <QRawFont>

#include <vector>

class CodeField : public QLineEdit {
    Q_OBJECT
public:
    explicit CodeField(QWidget* parent = nullptr);

    // Whether the last paint took the line edit's own path, for the tests of the fast one.
    bool paintedByLineEdit() const { return m_paintedByLineEdit; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;

private:
    // Whether the fast path draws exactly what the line edit would.
    bool fastPathFits();
    // The contents rectangle, the font's line and the panel, known for the field's size, style,
    // font and state.
    void placeLine();
    void shapeText();
    qreal x(int position) const;
    QRectF inkOf(quint32 glyph);
    const QPixmap& panel();

    bool m_preedit = false;
    bool m_paintedByLineEdit = false;

    // The font as raw glyphs, and the text's glyphs; renewed when the font or the text changes.
    QRawFont m_raw;
    QString m_shapedText;
    bool m_shaped = false;
    bool m_runComplete = false;
    std::vector<qreal> m_advanceSums;
    QGlyphRun m_run;
    QHash<quint32, QRectF> m_inkOfGlyph;
    QRectF m_ink;
    // The contents rectangle and the font's line for the field's size, style and font.
    bool m_contentsKnown = false;
    QRect m_contents;
    qreal m_ascent = 0;
    qreal m_descent = 0;
    int m_fontHeight = 0;
    // The style's panel for the size and state it was drawn for.
    QPixmap m_panel;
    quint64 m_panelKey = 0;
};
