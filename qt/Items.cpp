/*
 * Paints lightweight items (labels, colour swatches and lines) that are rectangles an ItemHost
 * keeps inside one widget rather than widgets of their own. The host also routes that widget's
 * double-click, context-menu and tooltip events to the topmost shown item under the point. Items
 * ask their host to repaint their place; while a RepaintHolds is held, those requests gather per
 * host and go out together on the last release. The host paints items bottom first, skipping any
 * that opaque items above them fully cover, and masks child widgets lying under a raised opaque
 * item so the item shows over them. A swatch that is a tab stop gets a child focus widget over it
 * that draws the focus ring and turns Enter or Space into its double-click.
 */
#include "Items.h"

#include "Accessible.h"
#include "ColourValue.h"
#include "GlyphRuns.h"
#include "QtControls.h"
#include "Translations.h"

#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QFontMetrics>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QStyle>
#include <QToolTip>
#include <QVarLengthArray>
#include <QWidget>

#include <algorithm>

namespace {

// A function-local static, so it exists on first use; it is empty until setItemPaintObserver sets
// it, and paintItems calls it after each item it paints.
std::function<void(const QtItem&)>& paintObserver()
{
    static std::function<void(const QtItem&)> observer;
    return observer;
}

// The widget that takes the focus for a swatch: it covers the swatch, lets the mouse through to
// the container beneath (which answers the swatch's double-click and tooltip), shows the focus
// while it has it, and runs the swatch's double-click handler on Enter or Space.
class SwatchFocus final : public QWidget {
public:
    SwatchFocus(QtSwatch& swatch, QWidget* parent)
        : QWidget(parent)
        , m_swatch(swatch)
    {
        // The object name is the swatch's with Focus appended. TabFocus keeps clicks from focusing
        // it. Passing mouse events through and skipping the system background leave the mouse to
        // the container, and let the swatch the host paints beneath show through.
        setObjectName(QString::fromStdString(swatch.Name()) + QStringLiteral("Focus"));
        setFocusPolicy(Qt::TabFocus);
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
    }

    QtSwatch& swatch() const { return m_swatch; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        // Only the ring is drawn; without focus nothing is painted, so the swatch underneath stays
        // as the host drew it.
        if (!hasFocus())
            return;
        QPainter painter(this);
        paintFocusRing(painter, rect(), palette());
    }
    void focusInEvent(QFocusEvent* event) override
    {
        // Repaints on each focus change so the ring appears or goes.
        update();
        QWidget::focusInEvent(event);
    }
    void focusOutEvent(QFocusEvent* event) override
    {
        update();
        QWidget::focusOutEvent(event);
    }
    void keyPressEvent(QKeyEvent* event) override
    {
        switch (event->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
        case Qt::Key_Space:
            // A held key fires once, not on each auto-repeat; the key is consumed either way.
            if (!event->isAutoRepeat())
                m_swatch.doubleClicked();
            return;
        default:
            QWidget::keyPressEvent(event);
        }
    }

private:
    QtSwatch& m_swatch;
};

} // namespace

void paintFocusRing(QPainter& painter, const QRect& place, const QPalette& palette)
{
    // Draws two one-pixel outlines: the highlight outside and the highlighted-text colour one
    // pixel in. A stroked QRect grows by the pen width, so each is shrunk by one at the right and
    // bottom to stay inside place.
    painter.setPen(palette.color(QPalette::Highlight));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(place.adjusted(0, 0, -1, -1));
    painter.setPen(palette.color(QPalette::HighlightedText));
    painter.drawRect(place.adjusted(1, 1, -2, -2));
}

QtSwatch* swatchOfFocusWidget(QObject* object)
{
    // Null for any object other than a swatch's focus widget.
    auto* focus = dynamic_cast<SwatchFocus*>(object);
    return focus ? &focus->swatch() : nullptr;
}

void setItemPaintObserver(std::function<void(const QtItem&)> observer)
{
    paintObserver() = std::move(observer);
}

void paintSwatch(QPainter& painter, const QRect& r, const QColor& fill, bool border, bool sunken,
    const QPalette& palette)
{
    painter.fillRect(r, fill);
    // Without a border only the fill is drawn. With one, sunken puts the dark colour on the top
    // and left edges and the light colour on the bottom and right; raised swaps them.
    if (!border)
        return;
    const QColor shadow = palette.color(QPalette::Dark);
    const QColor light = palette.color(QPalette::Light);
    painter.fillRect(QRect(r.left(), r.top(), r.width(), 1), sunken ? shadow : light);
    painter.fillRect(QRect(r.left(), r.top(), 1, r.height()), sunken ? shadow : light);
    painter.fillRect(QRect(r.left(), r.bottom(), r.width(), 1), sunken ? light : shadow);
    painter.fillRect(QRect(r.right(), r.top(), 1, r.height()), sunken ? light : shadow);
}

QtItem::QtItem(ItemHost& host, std::string name)
    : m_host(host)
    , m_name(std::move(name))
{
}

QtItem::~QtItem()
{
    if (m_accessibleId)
        QAccessible::deleteAccessibleInterface(m_accessibleId);
}

void QtItem::SetToolTipText(const std::string& text)
{
    // An empty tip is kept empty rather than translated; placeChanged lets a swatch pass the new
    // tip on to its focus widget.
    m_toolTip = text.empty() ? text : translated(text).toStdString();
    placeChanged();
}

void QtItem::SetAccessibleName(const ui::Words& name) { m_accessibleName = translated(name); }

void QtItem::SetAccessibleDescription(const ui::Words& description)
{
    m_accessibleDescription = translated(description);
}

void QtItem::valueChanged(const QString& before) const
{
    // Skips building the announcement when no assistive technology is listening.
    if (QAccessible::isActive())
        announceValueChange(*this, before);
}

ui::Rect QtItem::Bounds() const
{
    return { m_rect.x(), m_rect.y(), m_rect.width(), m_rect.height() };
}

void QtItem::Move(ui::Rect place)
{
    const QRect moved(place.left, place.top, place.width, place.height);
    // Same place: there is nothing to repaint or report to the host.
    if (moved == m_rect)
        return;
    // The old place is repainted before the move and the new one after, so both vacated and newly
    // covered pixels are redrawn. The host then rechecks masks if the item lies over widgets.
    repaint();
    m_rect = moved;
    repaint();
    m_host.itemChanged(*this);
    placeChanged();
}

void QtItem::SetVisible(bool visible)
{
    if (visible == m_visible)
        return;
    // repaint only asks while the item is visible, so the item is marked visible for this one
    // request. Hiding repaints the place it leaves; showing repaints the place it takes.
    m_visible = true;
    repaint();
    m_visible = visible;
    m_host.itemChanged(*this);
    placeChanged();
}

void QtItem::SetEnabled(bool enabled)
{
    if (enabled == m_enabled)
        return;
    m_enabled = enabled;
    repaint();
    placeChanged();
}

void QtItem::ZOrder()
{
    m_host.raise(*this);
    repaint();
}

QWidget& QtItem::widget() const { return m_host.widget(); }

void QtItem::repaint() const
{
    // A hidden item requests nothing; requestPaint drops an empty rectangle.
    if (m_visible)
        m_host.requestPaint(m_rect);
}

QPalette QtItem::palette() const
{
    QPalette palette = m_host.widget().palette();
    // A disabled item draws with the disabled colour group of the host widget's palette.
    if (!m_enabled)
        palette.setCurrentColorGroup(QPalette::Disabled);
    return palette;
}

void QtItem::copyFrom(const QtItem& from)
{
    // Copies place, enabled state, tooltip and accessible texts, but not visibility, name or host.
    m_rect = from.m_rect;
    m_enabled = from.m_enabled;
    m_toolTip = from.m_toolTip;
    m_accessibleName = from.m_accessibleName;
    m_accessibleDescription = from.m_accessibleDescription;
}

QtLabel::QtLabel(ItemHost& host, std::string name, ui::LabelStyle style, const QFont& font)
    : QtItem(host, std::move(name))
    , m_style(style)
    , m_font(font)
{
}

void QtLabel::SetCaption(const std::string& text)
{
    const QString caption = QString::fromStdString(text);
    if (caption == m_text)
        return;
    // Keeps the old caption so the change can be announced.
    const QString before = std::exchange(m_text, caption);
    repaint();
    valueChanged(before);
}

QString QtLabel::accessibleName() const
{
    const QString name = QtItem::accessibleName();
    // Without an explicit accessible name, the caption serves as one.
    return name.isEmpty() ? m_text : name;
}

int QtLabel::CaptionWidth() const { return QFontMetrics(m_font).horizontalAdvance(m_text); }

bool QtLabel::opaque() const
{
    // These two styles fill their background, so paintItems may skip items lying wholly under
    // them.
    return m_style == ui::LabelStyle::Heading || m_style == ui::LabelStyle::Readout;
}

void QtLabel::paint(QPainter& painter) const
{
    const QRect r = rect();
    const QPalette pal = palette();
    if (m_style == ui::LabelStyle::Readout) {
        // Opaque, its background filled, its digits on the painter's fast path.
        const QBrush& background = pal.brush(QPalette::Window);
        if (background.style() == Qt::SolidPattern)
            painter.fillRect(r, background.color());
        else
            painter.fillRect(r, background);
        // The painter starts with the window's text colour, which is the readout's.
        const QColor ink = pal.color(QPalette::WindowText);
        // Sets the pen only when it differs, avoiding a state change on each sample.
        if (painter.pen().style() != Qt::SolidLine || painter.pen().color() != ink)
            painter.setPen(ink);
        // The baseline is cached per height and centres the font's line. For example, height 20,
        // font height 14 and ascent 11 give (20 - 14) / 2 + 11 = 14.
        if (m_baselineFor != r.height()) {
            const QFontMetrics metrics(m_font);
            m_baseline = (r.height() - metrics.height()) / 2 + metrics.ascent();
            m_baselineFor = r.height();
        }
        // The raw font is made once, on the first paint.
        if (!m_raw.isValid())
            m_raw = QRawFont::fromFont(m_font);
        auto run = m_runs.constFind(m_text);
        if (run == m_runs.constEnd()) {
            // A channel has 256 values; a readout of anything else keeps its latest texts only.
            if (m_runs.size() >= kMostRuns)
                m_runs.clear();
            // An empty run is stored like any other; it marks a text the font lacks, which the
            // painter draws below with fallback fonts.
            run = m_runs.insert(m_text, shapedRun(m_raw, m_text));
        }
        const QPointF origin(r.left(), r.top() + m_baseline);
        if (run->isEmpty()) {
            painter.setFont(m_font);
            painter.drawText(origin, m_text);
        } else {
            painter.drawGlyphRun(origin, *run);
        }
    } else {
        // A heading is centred on its filled background; other styles are left-aligned and
        // vertically centred through the style, which also greys disabled text.
        if (m_style == ui::LabelStyle::Heading)
            painter.fillRect(r, pal.brush(QPalette::Window));
        painter.setFont(m_font);
        const int alignment = m_style == ui::LabelStyle::Heading
            ? int(Qt::AlignCenter)
            : int(Qt::AlignLeft | Qt::AlignVCenter);
        widget().style()->drawItemText(
            &painter, r, alignment, pal, Enabled(), m_text, QPalette::WindowText);
    }
}

QtSwatch::QtSwatch(ItemHost& host, std::string name, bool border)
    : QtItem(host, std::move(name))
    , m_border(border)
{
}

void QtSwatch::SetBackColor(Module1::Colour value)
{
    // A drag sets the same colour over and over; only a new one needs painting.
    if (value == m_backColor)
        return;
    // Without assistive technology, no before-value is formatted.
    if (!QAccessible::isActive()) {
        m_backColor = value;
        repaint();
        return;
    }
    const QString before = accessibleValue();
    m_backColor = value;
    repaint();
    valueChanged(before);
}

void QtSwatch::SetTabStop(bool tabStop)
{
    // Nothing happens if the swatch is already in the requested state. Turning the stop off
    // deletes the focus widget; turning it on creates one as a child of the host widget and places
    // it.
    if (tabStop == (m_focus != nullptr))
        return;
    if (!tabStop) {
        delete std::exchange(m_focus, nullptr);
        return;
    }
    m_focus = new SwatchFocus(*this, &widget());
    placeChanged();
}

void QtSwatch::placeChanged()
{
    // Keeps the focus widget over the swatch and matches its visibility, enabled state and
    // tooltip.
    if (!m_focus)
        return;
    m_focus->setGeometry(rect());
    m_focus->setVisible(shown());
    m_focus->setEnabled(Enabled());
    m_focus->setToolTip(QString::fromStdString(ToolTipText()));
}

QAccessible::Role QtSwatch::accessibleRole() const
{
    // With a focus widget the swatch acts on Enter or Space, so it is reported as a button.
    return m_focus ? QAccessible::Button : QAccessible::StaticText;
}

QString QtSwatch::accessibleValue() const
{
    // Reads out the colour's hex code in capitals followed by its red, green and blue values,
    // through the translated pattern.
    const QColor colour = qColorFromValue(m_backColor);
    return translated(ui::Words { "%1, red %2, green %3, blue %4",
        { colour.name(QColor::HexRgb).toUpper().toStdString(), std::to_string(colour.red()),
            std::to_string(colour.green()), std::to_string(colour.blue()) } });
}

ui::Swatch* QtSwatch::Load(const std::string& name)
{
    // Makes a copy with this swatch's border, place, state and colour, adds it hidden to the same
    // host, then gives it a focus widget if this one has one.
    auto element = std::make_unique<QtSwatch>(host(), name, m_border);
    element->copyFrom(*this);
    element->m_backColor = m_backColor;
    element->SetVisible(false);
    QtSwatch* added = host().add(std::move(element));
    added->SetTabStop(m_focus != nullptr);
    return added;
}

void QtSwatch::paint(QPainter& painter) const
{
    paintSwatch(painter, rect(), qColorFromValue(m_backColor), m_border, true, palette());
}

bool QtSwatch::contextMenu(const QPoint& globalPos)
{
    // Returns false without a menu; itemContextMenu passes that back to its caller.
    if (!m_menu)
        return false;
    popUpMenu(new QMenu(&widget()), m_menu, globalPos);
    return true;
}

void QtSwatch::doubleClicked()
{
    if (m_dblClick)
        m_dblClick();
}

QtLine::QtLine(ItemHost& host, std::string name, const QColor& colour)
    : QtItem(host, std::move(name))
    , m_colour(colour)
{
}

void QtLine::paint(QPainter& painter) const { painter.fillRect(rect(), m_colour); }

ItemHost::ItemHost(QWidget& widget, RepaintHolds& holds)
    : m_widget(widget)
    , m_holds(holds)
{
}

// Forgets this host so a later release does not call back into it.
ItemHost::~ItemHost() { m_holds.forget(*this); }

void RepaintHolds::release()
{
    // A release without a hold is ignored, and only the last of nested releases flushes. The
    // waiting list is swapped out before the hosts are asked.
    if (m_holds == 0 || --m_holds > 0)
        return;
    for (ItemHost* host : std::exchange(m_waitingHosts, {}))
        host->askWaitingRepaints();
    // Qt posts no further request while it waits for the one swallowed: this one is it.
    if (QWidget* window = std::exchange(m_heldWindow, nullptr))
        QCoreApplication::postEvent(
            window, new QEvent(QEvent::UpdateRequest), Qt::LowEventPriority);
}

void ItemHost::requestPaint(const QRect& rect)
{
    // Empty places are dropped. While held, the host registers with the holds once, on its first
    // waiting rectangle, and collects the rest.
    if (rect.isEmpty())
        return;
    if (m_holds.holding()) {
        if (m_waiting.isEmpty())
            m_holds.waitToRepaint(*this);
        m_waiting.append(rect);
        return;
    }
    m_widget.update(rect);
}

void ItemHost::askWaitingRepaints()
{
    // One rectangle goes straight to update; several are merged into one region so the widget gets
    // a single request.
    if (m_waiting.size() == 1) {
        m_widget.update(m_waiting.front());
    } else if (!m_waiting.isEmpty()) {
        QRegion places;
        for (const QRect& place : m_waiting)
            places += place;
        m_widget.update(places);
    }
    m_waiting.clear();
}

void ItemHost::raise(const QtItem& item)
{
    // Moves the item to the end of the list, which is the top: paintItems paints in list order and
    // itemAt searches from the end.
    const auto at = std::find_if(
        m_items.begin(), m_items.end(), [&](const auto& held) { return held.get() == &item; });
    if (at != m_items.end())
        std::rotate(at, at + 1, m_items.end());
    // Only opaque items hide what lies under them. The item is recorded as over every direct child
    // widget present now; a widget raised later is taken off by widgetRaised.
    if (!item.opaque())
        return;
    std::erase_if(m_over, [&](const Over& over) { return over.item == &item; });
    Over over { &item, {} };
    for (QWidget* child : m_widget.findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        over.beneath.emplace_back(child);
    m_over.push_back(std::move(over));
    updateMasks();
}

void ItemHost::widgetRaised(QWidget* widget)
{
    if (m_over.empty())
        return;
    for (Over& over : m_over)
        std::erase(over.beneath, widget);
    updateMasks();
}

void ItemHost::itemChanged(const QtItem& item)
{
    if (std::any_of(
            m_over.begin(), m_over.end(), [&](const Over& over) { return over.item == &item; }))
        updateMasks();
}

void ItemHost::updateMasks()
{
    // Collects, once each, the widgets that a visible opaque item over them intersects. Widgets
    // masked before but no longer covered get their mask cleared. Each collected widget is then
    // masked to its own rect minus the places of the visible items over it, in its own
    // coordinates. For example, an item at (50,50) over a widget at (40,40) removes the area from
    // (10,10) in the widget.
    std::vector<QPointer<QWidget>> masked;
    for (const Over& over : m_over) {
        for (const QPointer<QWidget>& widget : over.beneath) {
            if (widget && over.item->Visible() && over.item->rect().intersects(widget->geometry())
                && std::find(masked.begin(), masked.end(), widget) == masked.end())
                masked.push_back(widget);
        }
    }
    for (const QPointer<QWidget>& widget : m_masked) {
        if (widget && std::find(masked.begin(), masked.end(), widget) == masked.end())
            widget->clearMask();
    }
    for (const QPointer<QWidget>& widget : masked) {
        QRegion shown(widget->rect());
        for (const Over& over : m_over) {
            if (over.item->Visible()
                && std::find(over.beneath.begin(), over.beneath.end(), widget)
                    != over.beneath.end())
                shown -= over.item->rect().translated(-widget->pos());
        }
        widget->setMask(shown);
    }
    m_masked = std::move(masked);
}

QtItem* ItemHost::itemAt(QPoint point) const
{
    // Searches from the top down, so the first visible item containing the point wins.
    for (auto it = m_items.rbegin(); it != m_items.rend(); ++it) {
        if ((*it)->Visible() && (*it)->rect().contains(point))
            return it->get();
    }
    return nullptr;
}

namespace {

bool overlap(const QRect& a, const QRect& b)
{
    // Uses inclusive edges, as QRect's right and bottom are. A rect 10 wide at 0 ends at 9, so one
    // starting at 10 does not overlap it.
    return a.left() <= b.right() && b.left() <= a.right() && a.top() <= b.bottom()
        && b.top() <= a.bottom();
}

bool holds(const QRect& outer, const QRect& inner)
{
    return outer.left() <= inner.left() && inner.right() <= outer.right()
        && outer.top() <= inner.top() && inner.bottom() <= outer.bottom();
}

} // namespace

void ItemHost::paintItems(QPaintEvent* event, bool fillBackground) const
{
    // The region's rectangles, and the shown items in it, bottom first.
    const QRegion& region = event->region();
    // The region's rectangles are copied once, since they are scanned for every item.
    const QVarLengthArray<QRect, 16> rects(region.begin(), region.end());
    struct Hit {
        const QtItem* item;
        QRect place;
        bool opaque;
    };
    QVarLengthArray<Hit, 16> hits;
    // Keeps shown, non-empty items that touch any rectangle of the region, in list order so the
    // bottom item comes first.
    for (const auto& held : m_items) {
        const QRect place = held->rect();
        if (held->shown() && !place.isEmpty()
            && std::any_of(
                rects.begin(), rects.end(), [&](const QRect& r) { return overlap(r, place); }))
            hits.append({ held.get(), place, held->opaque() });
    }
    QPainter painter;
    if (fillBackground) {
        // The window's background, where no opaque item will lie: mostly a sample's region is
        // nothing but the places of the items it changed.
        const bool allHeld = std::all_of(rects.begin(), rects.end(), [&](const QRect& r) {
            return std::any_of(hits.begin(), hits.end(),
                [&](const Hit& hit) { return hit.opaque && holds(hit.place, r); });
        });
        if (!allHeld) {
            QRegion background = region;
            for (const Hit& hit : hits) {
                if (hit.opaque)
                    background -= hit.place;
            }
            painter.begin(&m_widget);
            // Source mode makes the brush replace the pixels rather than blend with them; the
            // default mode is restored for the items.
            painter.setCompositionMode(QPainter::CompositionMode_Source);
            const QBrush brush = m_widget.palette().brush(QPalette::Window);
            for (const QRect& r : background)
                painter.fillRect(r, brush);
            painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
        }
    }
    for (qsizetype i = 0; i < hits.size(); ++i) {
        const QRect place = hits[i].place;
        // What the opaque items above cover needs no painting here. Mostly each piece of the item
        // in the region lies within one of them; otherwise the pieces left are worked out.
        bool covered = true;
        bool overlapped = false;
        // For example, a piece at (0,0) of size 10x10 under an opaque item above at (0,0) of size
        // 20x20 is held. A piece only partly under items above sets overlapped, so the region test
        // below may still find it covered by several items together.
        for (const QRect& r : rects) {
            if (!overlap(r, place))
                continue;
            const QRect piece = r & place;
            bool held = false;
            for (qsizetype j = i + 1; j < hits.size() && !held; ++j) {
                if (!hits[j].opaque)
                    continue;
                held = holds(hits[j].place, piece);
                overlapped = overlapped || overlap(hits[j].place, piece);
            }
            if (!held) {
                covered = false;
                break;
            }
        }
        // Only opaque items over a piece left can cover it together.
        if (!covered && overlapped) {
            // Subtracts every opaque item above from the region within the place; an empty result
            // means the item is hidden.
            QRegion uncovered = region.intersected(place);
            for (qsizetype j = i + 1; j < hits.size() && !uncovered.isEmpty(); ++j) {
                if (hits[j].opaque)
                    uncovered -= hits[j].place;
            }
            covered = uncovered.isEmpty();
        }
        if (covered)
            continue;
        // The painter is opened only when something is drawn, unless the background fill already
        // opened it.
        if (!painter.isActive())
            painter.begin(&m_widget);
        // Each item is clipped to its place, as a widget is; within the region a sample paints,
        // that is one rectangle, which the painter fills and draws into on its fastest path.
        painter.setClipRect(place);
        hits[i].item->paint(painter);
        if (paintObserver())
            paintObserver()(*hits[i].item);
    }
}

bool ItemHost::itemDoubleClick(QMouseEvent* event) const
{
    // Only the left button counts; with no item, or a disabled one, the event is not taken.
    if (event->button() != Qt::LeftButton)
        return false;
    QtItem* item = itemAt(event->position().toPoint());
    if (!item || !item->Enabled())
        return false;
    item->doubleClicked();
    return true;
}

bool ItemHost::itemContextMenu(QContextMenuEvent* event) const
{
    QtItem* item = itemAt(event->pos());
    // Taken only when an item is under the point and it has a menu to show.
    return item && item->contextMenu(event->globalPos());
}

bool ItemHost::itemToolTip(QHelpEvent* event) const
{
    QtItem* item = itemAt(event->pos());
    // With no tooltip text the event is not taken. Passing the item's place hides the tip once the
    // pointer leaves it.
    if (!item || item->ToolTipText().empty())
        return false;
    QToolTip::showText(
        event->globalPos(), QString::fromStdString(item->ToolTipText()), &m_widget, item->rect());
    return true;
}
