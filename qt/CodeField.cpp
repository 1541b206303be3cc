#include "CodeField.h"

#include "GlyphRuns.h"

#include <QClipboard>
#include <QContextMenuEvent>
#include <QFontMetrics>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionFrame>

#include <algorithm>
#include <cmath>

namespace {

// The line edit's own margins around its text line, in pixels.
constexpr int kHorizontalMargin = 2;

bool printable(const QString& text)
{
    return !text.isEmpty()
        && std::all_of(text.begin(), text.end(), [](QChar c) { return c.isPrint(); });
}

} // namespace

CodeField::CodeField(QWidget* parent)
    : QWidget(parent)
{
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_InputMethodEnabled);
    setAttribute(Qt::WA_KeyCompression);
    setCursor(Qt::IBeamCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void CodeField::setText(const QString& text)
{
    if (text == m_text) {
        moveCursor(int(m_text.size()), false);
        return;
    }
    edited(text, int(text.size()));
}

void CodeField::setReadOnly(bool readOnly)
{
    m_readOnly = readOnly;
    setAttribute(Qt::WA_InputMethodEnabled, !readOnly);
    setCursor(readOnly ? Qt::ArrowCursor : Qt::IBeamCursor);
    update();
}

void CodeField::setSelection(int start, int length)
{
    const int size = int(m_text.size());
    start = std::clamp(start, 0, size);
    m_anchor = start;
    moveCursor(std::clamp(start + length, 0, size), true);
}

void CodeField::moveCursor(int position, bool select)
{
    position = std::clamp(position, 0, int(m_text.size()));
    const int anchor = select ? m_anchor : position;
    if (position == m_cursor && anchor == m_anchor)
        return;
    m_cursor = position;
    m_anchor = anchor;
    askRepaint();
}

void CodeField::insert(const QString& text)
{
    if (m_readOnly)
        return;
    QString edited = m_text;
    edited.replace(selectionFrom(), selectionLength(), text);
    this->edited(edited, selectionFrom() + int(text.size()));
}

void CodeField::removeSelection()
{
    if (!m_readOnly && hasSelectedText())
        insert(QString());
}

void CodeField::edited(const QString& text, int cursor)
{
    if (text == m_text) {
        moveCursor(cursor, false);
        return;
    }
    m_text = text;
    m_shaped = false;
    m_placed = false;
    m_cursor = m_anchor = std::clamp(cursor, 0, int(m_text.size()));
    askRepaint();
    emit textChanged(m_text);
}

void CodeField::askRepaint()
{
    // Once asked, the whole field waits for its paint: asking again changes nothing.
    if (!m_repaintAsked) {
        m_repaintAsked = true;
        update();
    }
}

void CodeField::copy() const
{
    if (hasSelectedText())
        QGuiApplication::clipboard()->setText(selectedText());
}

void CodeField::paste()
{
    // One line: a pasted line break ends the code.
    QString text = QGuiApplication::clipboard()->text();
    text.truncate(text.indexOf(QLatin1Char('\n')) < 0 ? text.size() : text.indexOf('\n'));
    text.remove(QLatin1Char('\r'));
    insert(text);
}

QSize CodeField::sizeHint() const
{
    const QFontMetrics metrics(font());
    return { metrics.horizontalAdvance(QLatin1Char('x')) * 17 + 2 * kHorizontalMargin + 2,
        metrics.height() + 4 };
}

bool CodeField::event(QEvent* event)
{
    // Tab and Backtab move the focus; nothing else of the keyboard is the window's.
    if (event->type() == QEvent::ShortcutOverride) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->matches(QKeySequence::Copy) || key->matches(QKeySequence::Paste)
            || key->matches(QKeySequence::Cut) || key->matches(QKeySequence::SelectAll)
            || printable(key->text())) {
            event->accept();
            return true;
        }
    }
    return QWidget::event(event);
}

void CodeField::keyPressEvent(QKeyEvent* event)
{
    const bool shift = event->modifiers() & Qt::ShiftModifier;
    if (event->matches(QKeySequence::SelectAll)) {
        selectAll();
    } else if (event->matches(QKeySequence::Copy)) {
        copy();
    } else if (event->matches(QKeySequence::Cut)) {
        copy();
        removeSelection();
    } else if (event->matches(QKeySequence::Paste)) {
        paste();
    } else if (event->key() == Qt::Key_Left || event->key() == Qt::Key_Right) {
        const int step = event->key() == Qt::Key_Left ? -1 : 1;
        // A selection does not collapse: the cursor moves on from where it stands.
        if (event->modifiers() & Qt::ControlModifier)
            moveCursor(step < 0 ? 0 : int(m_text.size()), shift);
        else
            moveCursor(m_cursor + step, shift);
    } else if (event->key() == Qt::Key_Home || event->key() == Qt::Key_Up) {
        moveCursor(0, shift);
    } else if (event->key() == Qt::Key_End || event->key() == Qt::Key_Down) {
        moveCursor(int(m_text.size()), shift);
    } else if (event->key() == Qt::Key_Backspace) {
        if (!m_readOnly && !hasSelectedText() && m_cursor > 0)
            m_anchor = m_cursor - 1;
        removeSelection();
    } else if (event->key() == Qt::Key_Delete) {
        if (!m_readOnly && !hasSelectedText() && m_cursor < m_text.size())
            m_anchor = m_cursor + 1;
        removeSelection();
    } else if (printable(event->text()) && !(event->modifiers() & Qt::ControlModifier)) {
        insert(event->text());
    } else {
        event->ignore();
        return;
    }
    event->accept();
}

void CodeField::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    moveCursor(positionAt(event->position().x()), event->modifiers() & Qt::ShiftModifier);
}

void CodeField::mouseMoveEvent(QMouseEvent* event)
{
    if (event->buttons() & Qt::LeftButton)
        moveCursor(positionAt(event->position().x()), true);
}

void CodeField::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        selectAll();
}

void CodeField::focusInEvent(QFocusEvent* event)
{
    // Reached with the Tab key, the whole code is selected, so typing replaces it.
    const Qt::FocusReason reason = event->reason();
    if ((reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason
            || reason == Qt::ShortcutFocusReason)
        && !hasSelectedText())
        selectAll();
    m_cursorShown = true;
    update();
}

void CodeField::focusOutEvent(QFocusEvent* event)
{
    const Qt::FocusReason reason = event->reason();
    if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason)
        deselect();
    m_cursorShown = false;
    update();
}

void CodeField::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) {
        m_raw = QRawFont();
        m_inkOfGlyph.clear();
        m_shaped = false;
        m_placed = false;
        m_contentsKnown = false;
    }
    QWidget::changeEvent(event);
}

void CodeField::resizeEvent(QResizeEvent* event)
{
    m_placed = false;
    m_contentsKnown = false;
    QWidget::resizeEvent(event);
}

void CodeField::inputMethodEvent(QInputMethodEvent* event)
{
    if (!event->commitString().isEmpty())
        insert(event->commitString());
    event->accept();
}

QVariant CodeField::inputMethodQuery(Qt::InputMethodQuery query) const
{
    switch (query) {
    case Qt::ImEnabled:
        return !m_readOnly;
    case Qt::ImCursorRectangle: {
        auto* self = const_cast<CodeField*>(this);
        self->placeLine();
        self->shapeText();
        return QRectF(m_left + x(m_cursor), m_top, 1, m_ascent + m_descent).toRect();
    }
    case Qt::ImFont:
        return font();
    case Qt::ImCursorPosition:
        return m_cursor;
    case Qt::ImAnchorPosition:
        return m_anchor;
    case Qt::ImSurroundingText:
        return m_text;
    case Qt::ImCurrentSelection:
        return selectedText();
    case Qt::ImHints:
        return int(Qt::ImhNoPredictiveText);
    default:
        return QWidget::inputMethodQuery(query);
    }
}

void CodeField::contextMenuEvent(QContextMenuEvent* event)
{
    QMenu menu(this);
    QAction* cut = menu.addAction(tr("Cu&t"), this, [this] {
        copy();
        removeSelection();
    });
    cut->setEnabled(!m_readOnly && hasSelectedText());
    menu.addAction(tr("&Copy"), this, [this] { copy(); })->setEnabled(hasSelectedText());
    menu.addAction(tr("&Paste"), this, [this] { paste(); })->setEnabled(!m_readOnly);
    menu.addSeparator();
    menu.addAction(tr("Select All"), this, [this] { selectAll(); })->setEnabled(!m_text.isEmpty());
    menu.exec(event->globalPos());
}

// ---- Painting ----------------------------------------------------------------------------------

void CodeField::placeLine()
{
    if (m_placed)
        return;
    m_placed = true;
    if (!m_contentsKnown) {
        // The line edit's contents: the frame's inside, as the style gives it for this size.
        m_contentsKnown = true;
        QStyleOptionFrame frame;
        frame.initFrom(this);
        frame.lineWidth = style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &frame, this);
        frame.rect = rect();
        m_contents = style()->subElementRect(QStyle::SE_LineEditContents, &frame, this);
        const QFontMetricsF exact(font());
        m_ascent = exact.ascent();
        m_descent = exact.descent();
        m_fontHeight = QFontMetrics(font()).height();
    }
    // The line is as tall as the text's ink or the font's line, whichever is taller, centred.
    shapeText();
    const qreal inkHeight = std::max(m_ink.bottom(), 0.0) - std::min(m_ink.top(), 0.0);
    const int height = std::max(m_fontHeight, m_text.isEmpty() ? 0 : qRound(inkHeight));
    m_lineHeight = height;
    m_top = m_contents.y() + (m_contents.height() - height + 1) / 2;
    m_left = m_contents.x() + kHorizontalMargin;
}

void CodeField::shapeText()
{
    if (m_shaped)
        return;
    m_shaped = true;
    if (!m_raw.isValid())
        m_raw = QRawFont::fromFont(font());
    m_advanceSums.assign(1, 0.0);
    m_ink = QRectF();
    m_run = shapedRun(m_raw, m_text, &m_advanceSums);
    if (!m_run.isEmpty()) {
        const QList<quint32> glyphs = m_run.glyphIndexes();
        const QList<QPointF> positions = m_run.positions();
        for (qsizetype i = 0; i < glyphs.size(); ++i)
            m_ink |= inkOf(glyphs[i]).translated(positions[i]);
        return;
    }
    // A character the font lacks: the painter draws the text from a fallback font instead.
    m_advanceSums.resize(1);
    const QFontMetricsF metrics(font());
    for (int i = 1; i <= m_text.size(); ++i)
        m_advanceSums.push_back(metrics.horizontalAdvance(m_text.left(i)));
    if (!m_text.isEmpty())
        m_ink = metrics.boundingRect(m_text);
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

bool CodeField::inkReaches(const QRect& band) const
{
    return m_ink.translated(m_left, m_top + m_ascent).intersects(QRectF(band));
}

qreal CodeField::x(int position) const
{
    if (m_advanceSums.empty())
        return 0;
    return m_advanceSums[std::size_t(std::clamp(position, 0, int(m_advanceSums.size()) - 1))];
}

int CodeField::positionAt(qreal fieldX) const
{
    auto* self = const_cast<CodeField*>(this);
    self->placeLine();
    self->shapeText();
    const qreal lineX = fieldX - m_left;
    // The nearer edge of the character under the point.
    int best = 0;
    for (int i = 1; i < int(m_advanceSums.size()); ++i) {
        if (std::abs(m_advanceSums[std::size_t(i)] - lineX)
            < std::abs(m_advanceSums[std::size_t(best)] - lineX))
            best = i;
    }
    return best;
}

void CodeField::paintEvent(QPaintEvent*)
{
    m_repaintAsked = false;
    placeLine();
    shapeText();
    QPainter painter(this);
    const QPalette& pal = palette();
    const QRect r = rect();
    // The panel: the base colour inside a one-pixel edge, the highlight while focused.
    painter.fillRect(r, pal.color(QPalette::Base));
    const QColor edge = pal.color(hasFocus() ? QPalette::Highlight : QPalette::Mid);
    painter.fillRect(QRect(r.left(), r.top(), r.width(), 1), edge);
    painter.fillRect(QRect(r.left(), r.bottom(), r.width(), 1), edge);
    painter.fillRect(QRect(r.left(), r.top(), 1, r.height()), edge);
    painter.fillRect(QRect(r.right(), r.top(), 1, r.height()), edge);

    painter.setClipRect(m_contents);
    const QPointF baseline(m_left, m_top + m_ascent);
    const auto drawText = [&](const QColor& colour) {
        painter.setPen(colour);
        if (m_run.isEmpty())
            painter.drawText(baseline, m_text);
        else
            painter.drawGlyphRun(baseline, m_run);
    };
    const qreal lineHeight = m_ascent + m_descent;
    if (!hasSelectedText()) {
        drawText(pal.color(QPalette::Text));
    } else {
        // The selection's box within the text line and the field, widened to whole pixels: the
        // highlighted text inside it, the plain text on either side of it.
        const QRectF line(m_left, m_top, x(int(m_text.size())), lineHeight);
        const QRectF selected(
            m_left + x(selectionFrom()), m_top, x(selectionTo()) - x(selectionFrom()), lineHeight);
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
    // The style says whether the cursor shows beside a selection (the line edit's rule).
    const bool cursorWithSelection = !hasSelectedText()
        || style()->styleHint(QStyle::SH_BlinkCursorWhenTextSelected, nullptr, this);
    if (m_cursorShown && hasFocus() && !m_readOnly && cursorWithSelection) {
        // The cursor inverts what lies beneath, so it shows on the selection too.
        painter.setCompositionMode(QPainter::RasterOp_NotDestination);
        painter.fillRect(QRectF(m_left + x(m_cursor), m_top, 1, lineHeight), pal.text());
    }
}
