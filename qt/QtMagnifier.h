// The magnifier: while a dropper is lifted, a small frameless window beside the pointer shows the
// screen's device pixels around it, enlarged, in a light grid, the sampled pixel framed in a
// colour that stands out against it, and its code below.
//
// Its picture is the very block the sample read, so it shows what the dropper took. It never
// stands over the pixels it shows (see MagnifierPlace.h), and it remembers where it stood a
// moment ago: pixels it has just left may not be painted again yet by the window beneath, so a
// sample there has to wait (Covers()).
#pragma once

#include "MagnifierPicture.h"
#include "Screen.h"
#include "Toolkit.h"

#include <QElapsedTimer>
#include <QGlyphRun>
#include <QImage>
#include <QRawFont>
#include <QWidget>

#include <optional>
#include <vector>

class QPainter;

class QtMagnifier : public QWidget, public ui::Magnifier {
    Q_OBJECT
public:
    explicit QtMagnifier(QWidget* parent = nullptr);
    // A magnifier drawn inside one of a cover's windows, which fills its screen: it shows blocks
    // of that screen only, and never needs a sample to wait, as nothing it leaves has to be
    // painted again.
    struct InCover { };
    QtMagnifier(QWidget* coverWindow, InCover);

    // Shows the block, the note's square framed, and below it the note's code and line, beside
    // the block's centre on that pixel's monitor.
    void ShowBlock(const PixelBlock& block, const ui::MagnifierNote& note) override;
    // Whether the magnifier stands over any of these device pixels, or stood over them less than
    // kSettleMs ago.
    bool Covers(const magnifier::Box& pixels) const override;
    // Takes the magnifier off the screen, remembering where it stood.
    void PutAway() override;

    // Where it stands, in device pixels; empty while hidden.
    magnifier::Box box() const { return isVisible() ? m_box : magnifier::Box {}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void setUp();
    void drawGrid(const PixelBlock& block, qreal ratio);
    // A strip's line with a small square of a colour before it, for the lines of a cover's
    // magnifier.
    void drawSwatch(QPainter& painter, const QRect& strip, Module1::Colour colour) const;
    // Draws a line of text centred in the strip, from its run.
    void drawLine(QPainter& painter, const QRect& strip, const QString& text, const QGlyphRun& run,
        qreal width) const;

    // The block's pixels as last drawn, and the picture drawn from them, in device pixels.
    std::vector<Module1::Colour> m_shown;
    std::int32_t m_centreX = -1;
    std::int32_t m_centreY = -1;
    QImage m_grid;
    QString m_code;
    // The code's glyphs, laid out once for each new code, with its width and line, as the
    // painter's centred text would place them.
    QRawFont m_raw;
    QGlyphRun m_codeRun;
    qreal m_codeWidth = 0;
    // The note's square, colour and line, as last drawn.
    int m_sampleSide = 1;
    Module1::Colour m_sample = 0;
    QString m_extra;
    // The width a colour's code takes at most.
    qreal m_codeRoom = 0;
    // The mix's line, while a cover hides the window.
    std::optional<Module1::Colour> m_mix;
    QString m_mixText;
    QGlyphRun m_mixRun;
    qreal m_mixWidth = 0;
    bool m_inCover = false;
    QGlyphRun m_extraRun;
    qreal m_extraWidth = 0;
    magnifier::Box m_box;
    magnifier::Trail m_trail { kSettleMs };
    QElapsedTimer m_clock;
};
