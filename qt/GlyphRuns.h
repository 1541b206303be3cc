// Text drawn as a run of glyphs laid out once: the code fields and the readouts show a new text at
// every sample of a drag, and the painter would otherwise lay each one out again as it draws it.
// Without shaping and with the font's own advances, kerned, as the painter's layout places them,
// so the pixels are the painter's own.
#pragma once

#include <QFont>
#include <QGlyphRun>
#include <QPointF>
#include <QRawFont>
#include <QString>

#include <vector>

class QPainter;

// The text as glyphs of the raw font, placed one after another from 0; empty when the font lacks
// a character. With penAfter, the pen position after each character is appended to it.
QGlyphRun shapedRun(
    const QRawFont& raw, const QString& text, std::vector<qreal>* penAfter = nullptr);

// Draws text at origin (on the baseline) from the run kept for it, laying the run out again only
// when the text has changed since it was kept; a text the font cannot show is drawn by the
// painter, fallback fonts and all.
void drawShapedText(QPainter& painter, const QFont& font, const QString& text, QPointF origin,
    QGlyphRun& run, QString& shaped, QRawFont& raw);
