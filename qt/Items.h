// The window's windowless controls: captions, readouts, swatches and rules are not widgets but
// items of the container they stand in (the form, a frame or a picture box), which paints them in
// its own paint event, beneath its child widgets, and answers their double-clicks and tooltips.
// A change to an item asks its container to repaint the item's place and nothing else.
//
// Places are in the container's logical pixels, as a widget's geometry is.
#pragma once

#include "Toolkit.h"

#include <QAccessible>
#include <QFont>
#include <QGlyphRun>
#include <QHash>
#include <QPalette>
#include <QPointer>
#include <QRawFont>
#include <QRect>
#include <QString>
#include <QVarLengthArray>

#include <functional>
#include <memory>
#include <string>
#include <vector>

class QContextMenuEvent;
class QHelpEvent;
class QMouseEvent;
class QPaintEvent;
class QPainter;
class QWidget;
class ItemHost;

// The window's hold on its repaints, one for the window, kept by the toolkit. While it holds
// them, the places the containers' items ask to repaint wait in their containers, and the window's
// own update request waits too; when the last hold ends they are all asked for at once.
class RepaintHolds {
public:
    void hold() { ++m_holds; }
    void release();
    bool holding() const { return m_holds > 0; }
    // A container has places waiting: it is asked for them when the hold ends.
    void waitToRepaint(ItemHost& host) { m_waitingHosts.push_back(&host); }
    // A container that goes has nothing waiting any more.
    void forget(ItemHost& host) { std::erase(m_waitingHosts, &host); }
    // The window's update request, swallowed while held; asked for again when the hold ends.
    void holdRequestOf(QWidget& window) { m_heldWindow = &window; }

private:
    int m_holds = 0;
    std::vector<ItemHost*> m_waitingHosts;
    QPointer<QWidget> m_heldWindow;
};

// What every windowless control has: its place, visibility, state and tooltip, kept here rather
// than in a widget.
class QtItem : public virtual ui::Control {
public:
    QtItem(ItemHost& host, std::string name);
    ~QtItem() override;
    QtItem(const QtItem&) = delete;
    QtItem& operator=(const QtItem&) = delete;

    const std::string& Name() const override { return m_name; }
    ui::Rect Bounds() const override;
    void Move(ui::Rect place) override;
    bool Visible() const override { return m_visible; }
    void SetVisible(bool visible) override;
    bool Enabled() const override { return m_enabled; }
    void SetEnabled(bool enabled) override;
    std::string ToolTipText() const override { return m_toolTip; }
    void SetToolTipText(const std::string& text) override;
    void ZOrder() override;
    void SetAccessibleName(const ui::Words& name) override;
    void SetAccessibleDescription(const ui::Words& description) override;

    // What assistive technology is told of the item: its role, its name (a caption is its own
    // name), its description, and its value (a caption's text, a swatch's colour).
    virtual QAccessible::Role accessibleRole() const { return QAccessible::StaticText; }
    virtual QString accessibleName() const { return m_accessibleName; }
    QString accessibleDescription() const { return m_accessibleDescription; }
    virtual QString accessibleValue() const { return {}; }
    // The widget that takes the focus for the item, if it is a tab stop; it then stands for the
    // item before assistive technology too.
    virtual QWidget* focusWidget() const { return nullptr; }
    // The item's own interface for assistive technology, made when first asked for.
    QAccessible::Id accessibleId() const { return m_accessibleId; }
    void setAccessibleId(QAccessible::Id id) { m_accessibleId = id; }

    // Visible(), without a virtual call.
    bool shown() const { return m_visible; }
    // The place in the container's pixels.
    QRect rect() const { return m_rect; }
    ItemHost& host() const { return m_host; }
    // The container's widget.
    QWidget& widget() const;
    // Whether the item covers every pixel of its place, so nothing beneath it needs painting.
    virtual bool opaque() const { return false; }
    // Paints the item at its place, in the container's coordinates, the painter clipped to it.
    virtual void paint(QPainter& painter) const = 0;
    virtual void doubleClicked() { }
    // The right button on the item, at a point of the screen: true when it showed a menu.
    virtual bool contextMenu(const QPoint&) { return false; }

protected:
    // Asks the container to repaint the item's place, if it is shown.
    void repaint() const;
    // The container's palette in the item's state.
    QPalette palette() const;
    // Copies what every element of an array takes from element 0.
    void copyFrom(const QtItem& from);
    // Tells assistive technology, if any listens, that the item's value changed from before.
    void valueChanged(const QString& before) const;
    // The place or visibility changed: a focus widget follows.
    virtual void placeChanged() { }

private:
    ItemHost& m_host;
    std::string m_name;
    QRect m_rect;
    bool m_visible = true;
    bool m_enabled = true;
    std::string m_toolTip;
    QString m_accessibleName;
    QString m_accessibleDescription;
    QAccessible::Id m_accessibleId = 0;
};

// A caption or a readout.
class QtLabel : public QtItem, public ui::Label {
public:
    QtLabel(ItemHost& host, std::string name, ui::LabelStyle style, const QFont& font);

    std::string Caption() const override { return m_text.toStdString(); }
    void SetCaption(const std::string& text) override;
    int CaptionWidth() const override;

    QString accessibleName() const override;
    QString accessibleValue() const override { return m_text; }

    ui::LabelStyle style() const { return m_style; }
    QFont font() const { return m_font; }
    QString text() const { return m_text; }
    bool opaque() const override;
    void paint(QPainter& painter) const override;

private:
    ui::LabelStyle m_style;
    QFont m_font;
    QString m_text;
    // The readout's glyphs, laid out once for each of the few texts it shows (the channel values),
    // and its font's metrics, read once.
    mutable QRawFont m_raw;
    static constexpr qsizetype kMostRuns = 512;
    mutable QHash<QString, QGlyphRun> m_runs;
    mutable int m_baseline = 0;
    mutable int m_baselineFor = -1;
};

// A swatch: one colour value, with a single sunken border or none.
class QtSwatch : public QtItem, public ui::Swatch {
public:
    QtSwatch(ItemHost& host, std::string name, bool border);

    Module1::Colour BackColor() const override { return m_backColor; }
    void SetBackColor(Module1::Colour value) override;
    void OnDblClick(std::function<void()> handler) override { m_dblClick = std::move(handler); }
    void SetTabStop(bool tabStop) override;
    void OnContextMenu(ui::MenuItems items) override { m_menu = std::move(items); }
    ui::Swatch* Load(const std::string& name) override;

    QAccessible::Role accessibleRole() const override;
    // The colour as a code and its three channels.
    QString accessibleValue() const override;
    QWidget* focusWidget() const override { return m_focus; }

    bool bordered() const { return m_border; }
    // The border's width in pixels: 1 with a border, else 0.
    int frameWidth() const { return m_border ? 1 : 0; }
    bool opaque() const override { return true; }
    void paint(QPainter& painter) const override;
    void doubleClicked() override;
    bool contextMenu(const QPoint& globalPos) override;

protected:
    void placeChanged() override;

private:
    bool m_border;
    Module1::Colour m_backColor = 0;
    std::function<void()> m_dblClick;
    ui::MenuItems m_menu;
    // The widget that takes the focus for a swatch that is a tab stop; owned by the container.
    QWidget* m_focus = nullptr;
};

// A one-pixel rule in one colour.
class QtLine : public QtItem {
public:
    QtLine(ItemHost& host, std::string name, const QColor& colour);

    QColor colour() const { return m_colour; }
    bool opaque() const override { return true; }
    void paint(QPainter& painter) const override;

private:
    QColor m_colour;
};

// A container's items, in z-order from the bottom: painted in its paint event and hit-tested for
// its double-clicks and tooltips, top first.
class ItemHost {
public:
    ItemHost(QWidget& widget, RepaintHolds& holds);
    virtual ~ItemHost();
    ItemHost(const ItemHost&) = delete;
    ItemHost& operator=(const ItemHost&) = delete;

    QWidget& widget() const { return m_widget; }
    template <typename Item> Item* add(std::unique_ptr<Item> item)
    {
        Item* added = item.get();
        m_items.push_back(std::move(item));
        if (added->Visible())
            requestPaint(added->rect());
        return added;
    }
    const std::vector<std::unique_ptr<QtItem>>& items() const { return m_items; }
    // Moves the item to the top of the items. An opaque item raised also stands above the child
    // widgets there are now, which then leave its place to it, until they are raised themselves.
    void raise(const QtItem& item);
    // A child widget brought to the front: no item stands above it any more.
    void widgetRaised(QWidget* widget);
    // An item's place or visibility changed.
    void itemChanged(const QtItem& item);
    // Repaints the place, now or, while the window holds its repaints, when the hold ends.
    void requestPaint(const QRect& rect);
    // Asks for the repaints that waited for the window's hold to end, all at once.
    void askWaitingRepaints();
    // The topmost shown item at a point of the container.
    QtItem* itemAt(QPoint point) const;

protected:
    // Paints the items in the event's region, leaving out those whose share of it the opaque items
    // above them cover; first, if asked, the window's background where no opaque item lies.
    void paintItems(QPaintEvent* event, bool fillBackground = false) const;
    // True when an item took the double-click or the tooltip.
    bool itemDoubleClick(QMouseEvent* event) const;
    bool itemToolTip(QHelpEvent* event) const;
    bool itemContextMenu(QContextMenuEvent* event) const;

private:
    // Leaves each child widget out of the places of the items above it.
    void updateMasks();

    QWidget& m_widget;
    std::vector<std::unique_ptr<QtItem>> m_items;
    // The opaque items raised over child widgets, and the widgets beneath each.
    struct Over {
        const QtItem* item;
        std::vector<QPointer<QWidget>> beneath;
    };
    std::vector<Over> m_over;
    std::vector<QPointer<QWidget>> m_masked;
    // The window's hold, and the places waiting for it to end.
    RepaintHolds& m_holds;
    QVarLengthArray<QRect, 8> m_waiting;
};

// Paints the ring that shows a control has the focus, inside its place: two pixels, the
// highlight outside and its text colour inside, so it shows on any colour beneath.
void paintFocusRing(QPainter& painter, const QRect& place, const QPalette& palette);

// Reports every item painted, for the tests that check a change repaints only what it changed;
// an empty function stops the reports.
void setItemPaintObserver(std::function<void(const QtItem&)> observer);

// Shared with the swatch widget of the same look: a swatch's fill and border.
void paintSwatch(QPainter& painter, const QRect& r, const QColor& fill, bool border, bool sunken,
    const QPalette& palette);
