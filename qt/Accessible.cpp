#include "Accessible.h"

#include "Items.h"
#include "QtControls.h"

#include <QAccessibleWidget>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <vector>

namespace {

// A control's value as read-only text, with no selection and the caret at its start: what a
// reader reads of a caption, a readout or a swatch, and what changes when it changes.
class ValueText : public QAccessibleTextInterface {
public:
    void selection(int, int* startOffset, int* endOffset) const override
    {
        *startOffset = *endOffset = 0;
    }
    int selectionCount() const override { return 0; }
    void addSelection(int, int) override { }
    void removeSelection(int) override { }
    void setSelection(int, int, int) override { }
    int cursorPosition() const override { return 0; }
    void setCursorPosition(int) override { }
    QString text(int startOffset, int endOffset) const override
    {
        const QString value = valueText();
        startOffset = std::clamp(startOffset, 0, int(value.size()));
        endOffset = endOffset < 0 ? int(value.size()) : std::clamp(endOffset, 0, int(value.size()));
        return value.mid(startOffset, std::max(0, endOffset - startOffset));
    }
    int characterCount() const override { return int(valueText().size()); }
    QRect characterRect(int) const override { return {}; }
    int offsetAtPoint(const QPoint&) const override { return -1; }
    void scrollToSubstring(int, int) override { }
    QString attributes(int offset, int* startOffset, int* endOffset) const override
    {
        *startOffset = 0;
        *endOffset = std::max(offset, characterCount());
        return {};
    }

protected:
    virtual QString valueText() const = 0;
};

// A windowless item: a caption or readout as static text, a swatch as static text holding its
// colour. Its text is its value, so a reader reads it and hears it change.
class ItemAccessible final : public QAccessibleInterface, public ValueText {
public:
    explicit ItemAccessible(const QtItem& item)
        : m_item(item)
    {
    }

    bool isValid() const override { return true; }
    QObject* object() const override { return nullptr; }
    QWindow* window() const override { return m_item.widget().window()->windowHandle(); }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QAccessibleInterface* parent() const override
    {
        return QAccessible::queryAccessibleInterface(&m_item.widget());
    }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }

    QString text(QAccessible::Text t) const override
    {
        switch (t) {
        case QAccessible::Name:
            return m_item.accessibleName();
        case QAccessible::Description: {
            const QString description = m_item.accessibleDescription();
            return description.isEmpty() ? QString::fromStdString(m_item.ToolTipText())
                                         : description;
        }
        case QAccessible::Value:
            return m_item.accessibleValue();
        default:
            return {};
        }
    }
    void setText(QAccessible::Text, const QString&) override { }
    QRect rect() const override
    {
        const QRect place = m_item.rect();
        return QRect(m_item.widget().mapToGlobal(place.topLeft()), place.size());
    }
    QAccessible::Role role() const override { return m_item.accessibleRole(); }
    QAccessible::State state() const override
    {
        QAccessible::State state;
        state.invisible = !m_item.shown() || !m_item.widget().isVisible();
        state.disabled = !m_item.Enabled();
        state.readOnly = true;
        return state;
    }
    void* interface_cast(QAccessible::InterfaceType type) override
    {
        if (type == QAccessible::TextInterface)
            return static_cast<QAccessibleTextInterface*>(this);
        return nullptr;
    }

private:
    QString valueText() const override { return m_item.accessibleValue(); }

    const QtItem& m_item;
};

// A container: its child widgets and its items, in reading order (top to bottom, then left to
// right). Rules are left out; a swatch that is a tab stop is there as its focus widget.
class HostAccessible final : public QAccessibleWidget {
public:
    HostAccessible(QWidget* widget, ItemHost& host)
        : QAccessibleWidget(widget, widget->isWindow() ? QAccessible::Window : QAccessible::Pane)
        , m_host(host)
    {
    }

    int childCount() const override { return int(children().size()); }
    QAccessibleInterface* child(int index) const override
    {
        const std::vector<QAccessibleInterface*> all = children();
        return index >= 0 && index < int(all.size()) ? all[std::size_t(index)] : nullptr;
    }
    int indexOfChild(const QAccessibleInterface* child) const override
    {
        const std::vector<QAccessibleInterface*> all = children();
        const auto at = std::find(all.begin(), all.end(), child);
        return at == all.end() ? -1 : int(at - all.begin());
    }
    QAccessibleInterface* childAt(int x, int y) const override
    {
        // The topmost: widgets stand above the items beneath them.
        const std::vector<QAccessibleInterface*> all = children();
        QAccessibleInterface* found = nullptr;
        for (QAccessibleInterface* child : all) {
            if (!child->state().invisible && child->rect().contains(x, y)) {
                if (!found || child->object())
                    found = child;
            }
        }
        return found;
    }
    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Name && widget()->isWindow())
            return widget()->windowTitle();
        return QAccessibleWidget::text(t);
    }

private:
    std::vector<QAccessibleInterface*> children() const
    {
        struct Entry {
            QRect place;
            QAccessibleInterface* iface;
        };
        std::vector<Entry> entries;
        for (QObject* object : widget()->children()) {
            auto* child = qobject_cast<QWidget*>(object);
            // Windows of their own, the hidden picture the droppers take theirs from, and what
            // only draws (a focus ring) are not the container's controls.
            if (!child || child->isWindow() || child->isHidden()
                || child->property(kNotAControl).toBool())
                continue;
            if (QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(child))
                entries.push_back({ child->geometry(), iface });
        }
        for (const auto& item : m_host.items()) {
            if (dynamic_cast<const QtLine*>(item.get()) || item->focusWidget())
                continue;
            entries.push_back({ item->rect(), accessibleOf(*item) });
        }
        std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
            return a.place.top() != b.place.top() ? a.place.top() < b.place.top()
                                                  : a.place.left() < b.place.left();
        });
        std::vector<QAccessibleInterface*> ordered;
        ordered.reserve(entries.size());
        for (const Entry& entry : entries)
            ordered.push_back(entry.iface);
        return ordered;
    }

    ItemHost& m_host;
};

// A button whose press is a key the control answers: a dropper's press starts a pick from the
// keyboard; a swatch's focus widget presses the swatch.
class PressableAccessible final : public QAccessibleWidget, public ValueText {
public:
    PressableAccessible(QWidget* widget, QtImage* dropper, QtSwatch* swatch)
        : QAccessibleWidget(widget, QAccessible::Button)
        , m_dropper(dropper)
        , m_swatch(swatch)
    {
    }

    QString text(QAccessible::Text t) const override
    {
        if (!m_swatch)
            return QAccessibleWidget::text(t);
        // The swatch's name, and its colour both as its value and as what is said of it.
        switch (t) {
        case QAccessible::Name:
            return m_swatch->accessibleName();
        case QAccessible::Value:
        case QAccessible::Description:
            return m_swatch->accessibleValue();
        default:
            return QAccessibleWidget::text(t);
        }
    }
    QStringList actionNames() const override
    {
        QStringList names = QAccessibleWidget::actionNames();
        if (widget()->isEnabled())
            names.prepend(pressAction());
        return names;
    }
    void doAction(const QString& action) override
    {
        if (action != pressAction() || !widget()->isEnabled()) {
            QAccessibleWidget::doAction(action);
            return;
        }
        if (m_dropper)
            m_dropper->pressFromKeyboard();
        else if (m_swatch)
            m_swatch->doubleClicked();
    }
    void* interface_cast(QAccessible::InterfaceType type) override
    {
        if (type == QAccessible::TextInterface && m_swatch)
            return static_cast<QAccessibleTextInterface*>(this);
        return QAccessibleWidget::interface_cast(type);
    }

private:
    QString valueText() const override
    {
        return m_swatch ? m_swatch->accessibleValue() : QString();
    }

    QtImage* m_dropper;
    QtSwatch* m_swatch;
};

// The mark of a failed save: static text named for what it says, its reason its description.
class MarkAccessible final : public QAccessibleWidget {
public:
    explicit MarkAccessible(QWidget* widget)
        : QAccessibleWidget(widget, QAccessible::StaticText)
    {
    }
};

QAccessibleInterface* windowFactory(const QString&, QObject* object)
{
    auto* widget = qobject_cast<QWidget*>(object);
    if (!widget)
        return nullptr;
    if (qobject_cast<WarningMark*>(widget))
        return new MarkAccessible(widget);
    if (auto* host = dynamic_cast<ItemHost*>(widget))
        return new HostAccessible(widget, *host);
    if (auto* dropper = dynamic_cast<QtImage*>(widget))
        return new PressableAccessible(widget, dropper, nullptr);
    if (QtSwatch* swatch = swatchOfFocusWidget(widget))
        return new PressableAccessible(widget, nullptr, swatch);
    return nullptr;
}

} // namespace

const char* const kNotAControl = "quorvelNotAControl";

void installAccessibility()
{
    static const bool installed = [] {
        QAccessible::installFactory(windowFactory);
        return true;
    }();
    (void)installed;
}

QAccessibleInterface* accessibleOf(const QtItem& item)
{
    if (QWidget* focus = item.focusWidget())
        return QAccessible::queryAccessibleInterface(focus);
    if (QAccessibleInterface* known = QAccessible::accessibleInterface(item.accessibleId()))
        return known;
    auto* made = new ItemAccessible(item);
    const_cast<QtItem&>(item).setAccessibleId(QAccessible::registerAccessibleInterface(made));
    return made;
}

void announceValueChange(const QtItem& item, const QString& before)
{
    QAccessibleInterface* iface = accessibleOf(item);
    if (!iface)
        return;
    QAccessibleTextUpdateEvent text(iface, 0, before, item.accessibleValue());
    QAccessible::updateAccessibility(&text);
    // A caption is its own name; a focused swatch says its colour as its description.
    QAccessibleEvent named(
        iface, item.focusWidget() ? QAccessible::DescriptionChanged : QAccessible::NameChanged);
    if (item.focusWidget() || item.accessibleName() == item.accessibleValue())
        QAccessible::updateAccessibility(&named);
}
