#include "CodeField.h"

#include "GlyphRuns.h"

#include <QFontMetrics>
#include <QFontMetricsF>
#include <QInputMethodEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionFrame>

#include <algorithm>

namespace {

// The line edit's margin between its contents' edge and the text, in pixels.
constexpr int kHorizontalMargin = 2;

} // namespace

CodeField::CodeField(QWidget* parent)
    : QLineEdit(parent)
{
}

void CodeField::changeEvent(QEvent* event)
{
    switch (event->type()) {
    case QEvent::FontChange:
        m_raw = QRawFont();
        m_inkOfGlyph.clear();
        m_shaped = false;
        m_contentsKnown = false;
        break;
    case QEvent::StyleChange:
    case QEvent::PaletteChange:
    case QEvent::LayoutDirectionChange:
        m_contentsKnown = false;
        m_panelKey = 0;
        break;
    default:
        break;
    }
    QLineEdit::changeEvent(event);
}

void CodeField::resizeEvent(QResizeEvent* event)
{
    m_contentsKnown = false;
    QLineEdit::resizeEvent(event);
}

void CodeField::inputMethodEvent(QInputMethodEvent* event)
{
    m_preedit = !event->preeditString().isEmpty();
    QLineEdit::inputMethodEvent(event);
}

void CodeField::placeLine()
{
    if (m_contentsKnown)
        return;
    m_contentsKnown = true;
    QStyleOptionFrame frame;
    initStyleOption(&frame);
    const QMargins margins = textMargins();
    m_contents = style()
                     ->subElementRect(QStyle::SE_LineEditContents, &frame, this)
                     .marginsRemoved(margins);
    const QFontMetricsF exact(font());
    m_ascent = exact.ascent();
    m_descent = exact.descent();
    m_fontHeight = QFontMetrics(font()).height();
}

void CodeField::shapeText()
{
    const QString current = text();
    if (m_shaped && current == m_shapedText)
        return;
    m_shaped = true;
    m_shapedText = current;
    if (!m_raw.isValid())
        m_raw = QRawFont::fromFont(font());
    m_advanceSums.assign(1, 0.0);
    m_ink = QRectF();
    m_run = shapedRun(m_raw, current, &m_advanceSums);
    // A character the font lacks leaves the run empty: the line edit draws that text, with its
    // fallback fonts.
    m_runComplete = current.isEmpty() || !m_run.isEmpty();
    if (m_run.isEmpty())
        return;
    const QList<quint32> glyphs = m_run.glyphIndexes();
    const QList<QPointF> positions = m_run.positions();
    for (qsizetype i = 0; i < glyphs.size(); ++i)
        m_ink |= inkOf(glyphs[i]).translated(positions[i]);
}

QRectF CodeField::inkOf(quint32 glyph)
{
    // A few dozen glyphs ever appear in codes: each one's box is asked of the font once.
    const auto known = m_inkOfGlyph.constFind(glyph);
    if (known != m_inkOfGlyph.constEnd())
        return *known;
    const QRectF ink = m_raw.boundingRect(glyph);
    m_inkOfGlyph.insert(glyph, ink);
    return ink;
}

qreal CodeField::x(int position) const
{
    if (m_advanceSums.empty())
        return 0;
    return m_advanceSums[std::size_t(std::clamp(position, 0, int(m_advanceSums.size()) - 1))];
}

bool CodeField::fastPathFits()
{
    if (m_preedit || echoMode() != QLineEdit::Normal || !inputMask().isEmpty()
        || layoutDirection() != Qt::LeftToRight || !styleSheet().isEmpty()
        || (alignment() & Qt::AlignHorizontal_Mask) != Qt::AlignLeft
        || (alignment() & Qt::AlignVertical_Mask) != Qt::AlignVCenter
        || (text().isEmpty() && !placeholderText().isEmpty()) || text().isRightToLeft())
        return false;
    placeLine();
    shapeText();
    if (!m_runComplete)
        return false;
    // A text wider than the field scrolls: the line edit keeps the scroll.
    const int lineWidth = m_contents.width() - 2 * kHorizontalMargin;
    return qRound(x(int(text().size()))) + 1 <= lineWidth;
}

const QPixmap& CodeField::panel()
{
    // The style's panel for this size and state, on the background of the window beneath it: the
    // frame's rounded corners are blended with it as they would be on the window.
    QStyleOptionFrame option;
    initStyleOption(&option);
    const QWidget* under = parentWidget() ? parentWidget() : this;
    const QBrush background = under->palette().brush(under->backgroundRole());
    const qreal ratio = devicePixelRatioF();
    const quint64 key = qHashMulti(0, option.state.toInt(), option.palette.cacheKey(),
        background.color().rgba(), size().width(), size().height(), ratio, style());
    if (key == m_panelKey && !m_panel.isNull())
        return m_panel;
    m_panelKey = key;
    m_panel = QPixmap(size() * ratio);
    m_panel.setDevicePixelRatio(ratio);
    m_panel.fill(background.color());
    QPainter painter(&m_panel);
    style()->drawPrimitive(QStyle::PE_PanelLineEdit, &option, &painter, this);
    return m_panel;
}

void CodeField::paintEvent(QPaintEvent* event)
{
    // The window beneath shows through the corners of the style's frame: painted first, so the
    // field covers all of its place whichever path paints it.
    if (!fastPathFits()) {
        m_paintedByLineEdit = true;
        {
            QPainter painter(this);
            const QWidget* under = parentWidget() ? parentWidget() : this;
            painter.fillRect(rect(), under->palette().brush(under->backgroundRole()));
        }
        QLineEdit::paintEvent(event);
        return;
    }
    m_paintedByLineEdit = false;
    QPainter painter(this);
    painter.drawPixmap(0, 0, panel());

    const QPalette& pal = palette();
    const QString current = text();
    // The line is as tall as the text's ink or the font's line, whichever is taller, centred in
    // the contents, as the line edit places it.
    const qreal inkHeight = std::max(m_ink.bottom(), 0.0) - std::min(m_ink.top(), 0.0);
    const int lineHeight = std::max(m_fontHeight, current.isEmpty() ? 0 : qRound(inkHeight));
    const int top = m_contents.y() + (m_contents.height() - lineHeight + 1) / 2;
    const qreal left = m_contents.x() + kHorizontalMargin;
    const auto inkReaches = [&](const QRect& band) {
        return m_ink.translated(left, top + m_ascent).intersects(QRectF(band));
    };

    painter.setClipRect(m_contents);
    const QPointF baseline(left, top + m_ascent);
    const auto drawText = [&](const QColor& colour) {
        if (m_run.isEmpty())
            return;
        painter.setPen(colour);
        painter.drawGlyphRun(baseline, m_run);
    };
    const qreal textHeight = m_ascent + m_descent;
    const int from = hasSelectedText() ? selectionStart() : 0;
    const int to = hasSelectedText() ? selectionEnd() : 0;
    if (!hasSelectedText()) {
        drawText(pal.color(QPalette::Text));
    } else {
        // The selection's box within the text line and the field, widened to whole pixels: the
        // highlighted text inside it, the plain text on either side of it.
        const QRectF line(left, top, x(int(current.size())), textHeight);
        const QRectF selected(left + x(from), top, x(to) - x(from), textHeight);
        const QRect area = (selected & line & QRectF(m_contents)).toAlignedRect();
        const QRect before(m_contents.left(), m_contents.top(), area.left() - m_contents.left(),
            m_contents.height());
        const QRect after(area.right() + 1, m_contents.top(), m_contents.right() - area.right(),
            m_contents.height());
        for (const QRect& side : { before, after }) {
            if (side.isEmpty() || !inkReaches(side))
                continue;
            painter.setClipRect(side);
            drawText(pal.color(QPalette::Text));
        }
        // Above and below the box: ink of a character that reaches beyond its line.
        for (const QRect& band :
            { QRect(area.left(), m_contents.top(), area.width(), area.top() - m_contents.top()),
                QRect(area.left(), area.bottom() + 1, area.width(),
                    m_contents.bottom() - area.bottom()) }) {
            if (band.isEmpty() || !inkReaches(band))
                continue;
            painter.setClipRect(band);
            drawText(pal.color(QPalette::Text));
        }
        painter.setClipRect(area);
        painter.fillRect(area, pal.brush(QPalette::Highlight));
        drawText(pal.color(QPalette::HighlightedText));
        painter.setClipRect(m_contents);
    }
    // The cursor of a focused field (the window's cursor does not blink), and beside a selection
    // only where the style shows it there.
    const bool cursorWithSelection = !hasSelectedText()
        || style()->styleHint(QStyle::SH_BlinkCursorWhenTextSelected, nullptr, this);
    if (hasFocus() && !isReadOnly() && cursorWithSelection) {
        // The cursor inverts what lies beneath, so it shows on the selection too.
        const int width = style()->pixelMetric(QStyle::PM_TextCursorWidth, nullptr, this);
        painter.setCompositionMode(QPainter::RasterOp_NotDestination);
        painter.fillRect(QRectF(left + x(cursorPosition()), top, width, textHeight), pal.text());
    }
}
