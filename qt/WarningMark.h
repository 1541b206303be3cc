// The few widget kinds the main window needs beyond Qt's own: the warning mark and an image that
// reports presses, moves and releases with the button state as the window's handlers read it.
// The window's swatches and readouts are windowless (Items.h); the widgets of the same look here,
// a label whose background is a colour value and a readout drawn on the fast path, paint as they
// do and serve where a widget is wanted (the benchmark's plain Qt window).
#pragma once

#include "Module1.h"

#include <QGlyphRun>
#include <QLabel>
#include <QPixmap>
#include <QRawFont>

// Qt's buttons as the handlers read them: ui::MouseButtonBit sums.
int buttonBits(Qt::MouseButtons buttons);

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

// A small red disc with a white exclamation mark, drawn without a font: shown while the
// favourites could not be saved, its tooltip saying where and why.
class WarningMark : public QWidget {
    Q_OBJECT
public:
    explicit WarningMark(QWidget* parent = nullptr);

    // Its red on a light window; on a dark one a lighter red keeps it as plain to see.
    static constexpr QRgb kColour = 0xFFCC0000;
    static constexpr QRgb kColourOnDark = 0xFFFF6B6B;
    // The disc's colour against this window colour: at least 3:1, as graphics need.
    static QColor colourOn(const QColor& window);

protected:
    void paintEvent(QPaintEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
};

// The contrast of two colours as the web's accessibility guidelines measure it, 1 to 21.
double contrastRatio(const QColor& a, const QColor& b);

// An image control: shows a picture and reports mouse events with their button state, and keys
// while it holds the keyboard or the focus.
class ImageControl : public QLabel {
    Q_OBJECT
public:
    using QLabel::QLabel;

    // The picture shown; a null pixmap clears it.
    QPixmap Picture() const { return pixmap(); }
    void setPicture(const QPixmap& picture);

signals:
    // The button that went down or up, and for moves the buttons held, as buttonBits.
    void mouseDown(int button);
    void mouseMove(int buttons);
    void mouseUp(int button);
    // A key pressed while the image holds the keyboard (a lifted dropper), with Shift or not.
    void keyDown(int key, bool shift);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
};
