// The window's controls on Qt Widgets. Each is its Qt widget and its toolkit interface at once:
// the window's logic holds it by the interface, Qt lays it out, paints it and finds it by its
// objectName, the design's name. QtControl answers what every control has from the widget.
//
// Places are Qt's logical pixels, which are the design's pixels; Qt scales them to the screen.
#pragma once

#include "CodeField.h"
#include "Items.h"
#include "Toolkit.h"
#include "WarningMark.h"

#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QWidget>

#include <functional>
#include <string>
#include <vector>

// What every control has, read from and written to its widget. A control class inherits its Qt
// widget first and this after it, so the widget is built when this is.
class QtControl : public virtual ui::Control {
public:
    QtControl(QWidget& widget, std::string name);

    const std::string& Name() const override { return m_name; }
    ui::Rect Bounds() const override;
    void Move(ui::Rect place) override;
    bool Visible() const override;
    void SetVisible(bool visible) override;
    bool Enabled() const override;
    void SetEnabled(bool enabled) override;
    std::string ToolTipText() const override;
    void SetToolTipText(const std::string& text) override;
    void ZOrder() override;
    void SetAccessibleName(const ui::Words& name) override;
    void SetAccessibleDescription(const ui::Words& description) override;

private:
    QWidget& m_widget;
    std::string m_name;
};

// A control that is nothing but its widget: the scroll bar, the warning mark.
template <typename Widget> class QtPlainControl : public Widget, public QtControl {
public:
    QtPlainControl(QWidget* parent, std::string name)
        : Widget(parent)
        , QtControl(*this, std::move(name))
    {
    }
};

// A frame or a picture box. It paints its windowless controls beneath its child widgets; one
// that takes the focus shows it with a ring over all of them.
class QtContainer : public QWidget, public QtControl, public ItemHost, public ui::Container {
public:
    QtContainer(QWidget* parent, std::string name, RepaintHolds& holds);

protected:
    bool event(QEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    // Over the container's children while it has the focus.
    QWidget* m_focusRing = nullptr;
};

// The window, which paints its windowless controls beneath its child widgets. A close runs the
// query-unload handler and then goes ahead; while repaints are held, Qt's update requests are
// swallowed and one is posted when the last hold ends.
class QtForm : public QWidget, public QtControl, public ItemHost, public ui::Form {
    Q_OBJECT
public:
    QtForm(std::string name, RepaintHolds& holds);

    void SetCaption(const std::string& title) override;
    void SetClientArea(ui::Rect area) override;
    void SetTabOrder(const std::vector<ui::Control*>& order) override;
    void OnQueryUnload(std::function<void()> handler) override;
    void OnHidden(std::function<void()> handler) override;
    std::string DesktopParentHandle() const override;

protected:
    bool event(QEvent* event) override;
    void changeEvent(QEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    std::function<void()> m_queryUnload;
    std::function<void()> m_hidden;
    RepaintHolds& m_holds;
};

// A code field. Qt's textChanged is the Change: raised inside setText, and only for a new text.
class QtTextField : public CodeField, public QtControl, public ui::TextField {
public:
    QtTextField(QWidget* parent, std::string name);

    std::string Text() const override { return text().toStdString(); }
    void SetText(const std::string& text) override { setText(QString::fromStdString(text)); }
    bool Locked() const override { return isReadOnly(); }
    void SetLocked(bool locked) override { setReadOnly(locked); }
    int SelStart() const override;
    int SelLength() const override { return selectionLength(); }
    void SetSel(int start, int length) override { setSelection(start, length); }
    void SetFocus() override { setFocus(); }
    // The focus within its window, whether or not the window is the active one.
    bool HasFocus() const override;
    void OnChange(std::function<void()> handler) override { m_change = std::move(handler); }
    void OnContextMenu(ui::MenuItems items) override { m_menu = std::move(items); }
    ui::TextField* Load(const std::string& name) override;

protected:
    // The line edit's own menu, then the window's entries.
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    std::function<void()> m_change;
    ui::MenuItems m_menu;
};

class QtButton : public QPushButton, public QtControl, public ui::Button {
public:
    QtButton(QWidget* parent, std::string name);

    void OnClick(std::function<void()> handler) override { m_click = std::move(handler); }
    ui::Button* Load(const std::string& name) override;

private:
    std::function<void()> m_click;
};

// A dropper's picture. It reports mouse events with their button state, and keys while it holds
// the keyboard or the focus, straight to the window's handlers.
class QtImage : public QLabel, public QtControl, public ui::Image {
    Q_OBJECT
public:
    QtImage(QWidget* parent, std::string name);

    ui::Picture GetPicture() const override { return m_picture; }
    void SetPicture(ui::Picture picture) override;
    // The picture shown, null when none.
    QPixmap Picture() const { return pixmap(); }
    void OnMouseDown(std::function<void(int button)> handler) override;
    void OnMouseMove(std::function<void(int buttons)> handler) override;
    void OnMouseUp(std::function<void(int button)> handler) override;
    void OnKeyDown(std::function<void(ui::Key key, bool shift)> handler) override;
    void SetTabStop(bool tabStop) override;
    // Assistive technology's press of a dropper: as Enter on it.
    void pressFromKeyboard();
    // The pointer grab and the keyboard grab, taken and given back together.
    void SetCapture() override;
    void ReleaseCapture() override;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    ui::Picture m_picture = ui::Picture::None;
    std::function<void(int)> m_mouseDown;
    std::function<void(int)> m_mouseMove;
    std::function<void(int)> m_mouseUp;
    std::function<void(ui::Key, bool)> m_keyDown;
};

// The key a dropper answers for a Qt key.
ui::Key keyOf(int qtKey);
// Qt's buttons as the handlers read them: ui::MouseButtonBit sums.
int buttonBits(Qt::MouseButtons buttons);

// Shows a context menu at a point of the screen, with entries before the window's own (none for
// a swatch), and runs the entry chosen. The menu goes when it closes.
void popUpMenu(QMenu* menu, const ui::MenuItems& items, const QPoint& globalPos);

// The widget of a control this toolkit made, for Qt's own tests and tools; null for any other.
inline QWidget* qtOf(ui::Control* control) { return dynamic_cast<QWidget*>(control); }
inline QtForm* qtOf(ui::Form* form) { return dynamic_cast<QtForm*>(form); }
// Captions, readouts, swatches and rules are windowless: items of their container.
inline QtItem* itemOf(ui::Control* control) { return dynamic_cast<QtItem*>(control); }
inline QtLabel* qtOf(ui::Label* label) { return dynamic_cast<QtLabel*>(label); }
inline QtSwatch* qtOf(ui::Swatch* swatch) { return dynamic_cast<QtSwatch*>(swatch); }
// The container that paints a control's items: the form, a frame or a picture box.
inline ItemHost* hostOf(ui::Container* container) { return dynamic_cast<ItemHost*>(container); }
inline QtTextField* qtOf(ui::TextField* field) { return dynamic_cast<QtTextField*>(field); }
inline QtButton* qtOf(ui::Button* button) { return dynamic_cast<QtButton*>(button); }
inline QtImage* qtOf(ui::Image* image) { return dynamic_cast<QtImage*>(image); }
