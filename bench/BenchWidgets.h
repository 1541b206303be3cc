// The benchmark's stand-ins for the window's windowless swatches and readouts: widgets of the
// same look, painted the same way, for the plain Qt window that measures what widgets cost.
#pragma once

#include "Module1.h"

#include <QGlyphRun>
#include <QLabel>
#include <QRawFont>

// A label painted in one colour value, with a single sunken border when its frame is a panel.
// Swatches repaint on every sample of a drag, so they paint themselves with plain fills rather
// than through the style.
class ColourLabel : public QLabel {
    Q_OBJECT
public:
    explicit ColourLabel(QWidget* parent = nullptr);

    Module1::Colour BackColor() const { return m_backColor; }
    void setBackColor(Module1::Colour value);

signals:
    void doubleClicked();

protected:
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    Module1::Colour m_backColor = 0;
};

// A label of a few plain characters, left-aligned and centred vertically, drawn on the painter's
// unshaped fast path: the R/G/B readout changes on every sample of a drag. It is opaque, so a new
// value repaints the readout alone and not the caption beneath, and it fills its own background,
// so a repaint takes one painter where a filled background would take two.
class ReadoutLabel : public QLabel {
    Q_OBJECT
public:
    explicit ReadoutLabel(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    // The text as glyphs of the label's font, laid out once per text: the painter then draws
    // them without laying the text out again. Empty when the font lacks a character.
    QGlyphRun m_run;
    QString m_shaped;
    QRawFont m_raw;
};
