/*
 * Draws text as a run of raw-font glyphs laid out once per text, so repeated draws of the same
 * text skip layout. shapedRun builds the run and drawShapedText keeps it in caller-owned slots. An
 * empty run sends the text back to the painter.
 */
#include "GlyphRuns.h"

#include <QPainter>

QGlyphRun shapedRun(const QRawFont& raw, const QString& text, std::vector<qreal>* penAfter)
{
    QGlyphRun run;
    const QList<quint32> glyphs = raw.glyphIndexesForString(text);
    // A glyph count that differs from the text's length, or glyph 0, means the font cannot show
    // the text, so the run stays empty.
    if (glyphs.size() != text.size() || glyphs.contains(0u))
        return run;
    const QList<QPointF> advances = raw.advancesForGlyphIndexes(glyphs, QRawFont::KernedAdvances);
    QList<QPointF> positions;
    positions.reserve(advances.size());
    qreal pen = 0;
    for (const QPointF& advance : advances) {
        positions.append(QPointF(pen, 0));
        pen += advance.x();
        if (penAfter)
            penAfter->push_back(pen);
    }
    run.setRawFont(raw);
    run.setGlyphIndexes(glyphs);
    run.setPositions(positions);
    return run;
}

void drawShapedText(QPainter& painter, const QFont& font, const QString& text, QPointF origin,
    QGlyphRun& run, QString& shaped, QRawFont& raw)
{
    // The raw font is made on first use; the run is rebuilt only when the text differs from the
    // one kept.
    if (shaped != text || !raw.isValid()) {
        if (!raw.isValid())
            raw = QRawFont::fromFont(font);
        shaped = text;
        run = shapedRun(raw, shaped);
    }
    if (run.isEmpty()) {
        painter.setFont(font);
        painter.drawText(origin, text);
    } else {
        painter.drawGlyphRun(origin, run);
    }
}
