/*
 * Adapts Qt widgets to the program's ui controls: QtControl keeps a widget and its name and
 * answers place, visibility, state and tooltip from the widget itself. QtContainer and QtForm are
 * at once a widget, a control and the ItemHost of their windowless items. They offer tooltips,
 * double-clicks and context menus to the item beneath the pointer first and fall back to QWidget's
 * handling. The form also swallows its update requests while the window holds its repaints. The
 * text field, button and picture pass Qt signals and events on to the handlers stored in them, and
 * each Load makes a hidden copy of element 0 under the same parent.
 */
#include "QtControls.h"

#include "Accessible.h"

#include "Pictures.h"
#include "Translations.h"

#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QHelpEvent>
#include <QHideEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

// Called with an event's single button() it gives one bit; called with buttons() it gives every
// button held, so left and right held give kLeftButton | kRightButton.
int buttonBits(Qt::MouseButtons buttons)
{
    int bits = 0;
    if (buttons & Qt::LeftButton)
        bits |= ui::kLeftButton;
    if (buttons & Qt::RightButton)
        bits |= ui::kRightButton;
    if (buttons & Qt::MiddleButton)
        bits |= ui::kMiddleButton;
    return bits;
}

namespace {

// What a loaded element takes from element 0 as it stands, whatever its kind.
void copyCommon(const QWidget& from, QWidget& to)
{
    // The copy takes element 0's geometry, so it lies over element 0 until it is moved.
    to.setGeometry(from.geometry());
    to.setFont(from.font());
    to.setPalette(from.palette());
    to.setAutoFillBackground(from.autoFillBackground());
    to.setFocusPolicy(from.focusPolicy());
    to.setEnabled(from.isEnabled());
    to.setToolTip(from.toolTip());
    to.setAttribute(Qt::WA_OpaquePaintEvent, from.testAttribute(Qt::WA_OpaquePaintEvent));
    // The style is copied only when one was set on element 0 itself; otherwise the copy keeps the
    // style it takes from its parent.
    if (from.testAttribute(Qt::WA_SetStyle))
        to.setStyle(from.style());
}

QString fromUtf8(const std::string& text) { return QString::fromStdString(text); }

} // namespace

QtControl::QtControl(QWidget& widget, std::string name)
    : m_widget(widget)
    , m_name(std::move(name))
{
    m_widget.setObjectName(fromUtf8(m_name));
}

ui::Rect QtControl::Bounds() const
{
    const QRect r = m_widget.geometry();
    return { r.x(), r.y(), r.width(), r.height() };
}

void QtControl::Move(ui::Rect place)
{
    m_widget.setGeometry(place.left, place.top, place.width, place.height);
}

bool QtControl::Visible() const { return !m_widget.isHidden(); }

void QtControl::SetVisible(bool visible) { m_widget.setVisible(visible); }

bool QtControl::Enabled() const { return m_widget.isEnabled(); }

void QtControl::SetEnabled(bool enabled) { m_widget.setEnabled(enabled); }

std::string QtControl::ToolTipText() const { return m_widget.toolTip().toStdString(); }

void QtControl::SetToolTipText(const std::string& text)
{
    // An empty text gives a null QString, which leaves the widget with no tooltip instead of a
    // translated empty one.
    m_widget.setToolTip(text.empty() ? QString() : translated(text));
}

void QtControl::SetAccessibleName(const ui::Words& name)
{
    m_widget.setAccessibleName(translated(name));
}

void QtControl::SetAccessibleDescription(const ui::Words& description)
{
    m_widget.setAccessibleDescription(translated(description));
}

void QtControl::ZOrder()
{
    m_widget.raise();
    // Opaque items raised earlier mask the widgets beneath them, so the container must hear that
    // this widget now stands above them.
    if (auto* host = dynamic_cast<ItemHost*>(m_widget.parentWidget()))
        host->widgetRaised(&m_widget);
}

// QWidget is built first, so the widget is whole before QtControl names it and before ItemHost
// keeps a reference to it.
QtContainer::QtContainer(QWidget* parent, std::string name, RepaintHolds& holds)
    : QWidget(parent)
    , QtControl(*this, std::move(name))
    , ItemHost(static_cast<QWidget&>(*this), holds)
{
}

bool QtContainer::event(QEvent* event)
{
    // A tooltip over an item is answered by that item; anywhere else QWidget shows the container's
    // own tooltip.
    if (event->type() == QEvent::ToolTip && itemToolTip(static_cast<QHelpEvent*>(event)))
        return true;
    return QWidget::event(event);
}

void QtContainer::paintEvent(QPaintEvent* event) { paintItems(event); }

namespace {

// The ring over a focused container's children: it lets the mouse through and paints nothing
// else.
class FocusRing final : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        paintFocusRing(painter, rect(), palette());
    }
};

} // namespace

void QtContainer::focusInEvent(QFocusEvent* event)
{
    // The ring is made on first focus and sized to the container as it is then. Its mask keeps
    // only the outer two pixels: on a 100 × 50 container the inner 96 × 46 is left out, so the
    // children there show through.
    if (!m_focusRing) {
        m_focusRing = new FocusRing(this);
        m_focusRing->setObjectName(objectName() + QStringLiteral("FocusRing"));
        m_focusRing->setAttribute(Qt::WA_TransparentForMouseEvents);
        m_focusRing->setAttribute(Qt::WA_NoSystemBackground);
        m_focusRing->setFocusPolicy(Qt::NoFocus);
        // Not a control of the window's: nothing reads it.
        m_focusRing->setProperty(kNotAControl, true);
        const QRect all = rect();
        m_focusRing->setGeometry(all);
        m_focusRing->setMask(QRegion(all).subtracted(all.adjusted(2, 2, -2, -2)));
    }
    // Raised again on each focus, so it stands above any child raised since the last one.
    m_focusRing->raise();
    m_focusRing->show();
    QWidget::focusInEvent(event);
}

void QtContainer::focusOutEvent(QFocusEvent* event)
{
    if (m_focusRing)
        m_focusRing->hide();
    QWidget::focusOutEvent(event);
}

void QtContainer::contextMenuEvent(QContextMenuEvent* event)
{
    if (!itemContextMenu(event))
        QWidget::contextMenuEvent(event);
}

void QtContainer::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (!itemDoubleClick(event))
        QWidget::mouseDoubleClickEvent(event);
}

QtForm::QtForm(std::string name, RepaintHolds& holds)
    : QWidget(nullptr)
    , QtControl(*this, std::move(name))
    , ItemHost(static_cast<QWidget&>(*this), holds)
    , m_holds(holds)
{
    // The window fills its own background, and only where no opaque item is about to be painted.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void QtForm::SetCaption(const std::string& title) { setWindowTitle(fromUtf8(title)); }

void QtForm::SetClientArea(ui::Rect area)
{
    const QRect client(area.left, area.top, area.width, area.height);
    // A fixed size means the user cannot resize the window.
    setFixedSize(client.size());
    // The client area's place, not the frame's: under a window manager the frame lies around it.
    setGeometry(client);
}

void QtForm::SetTabOrder(const std::vector<ui::Control*>& order)
{
    // A windowless control takes the focus through its focus widget.
    const auto focusOf = [](ui::Control* control) -> QWidget* {
        if (QWidget* widget = qtOf(control))
            return widget;
        const QtItem* item = itemOf(control);
        return item ? item->focusWidget() : nullptr;
    };
    // Consecutive focus widgets are chained and controls without one are skipped, so the order A,
    // an item with no focus widget, B links A straight to B.
    QWidget* previous = nullptr;
    for (ui::Control* control : order) {
        QWidget* next = focusOf(control);
        if (!next)
            continue;
        if (previous)
            setTabOrder(previous, next);
        previous = next;
    }
}

void QtForm::OnQueryUnload(std::function<void()> handler) { m_queryUnload = std::move(handler); }

void QtForm::OnHidden(std::function<void()> handler) { m_hidden = std::move(handler); }

std::string QtForm::DesktopParentHandle() const
{
    // A handle is given only under X11. It is "x11:" and the window id in hexadecimal, so id
    // 0x3a00007 gives "x11:3a00007"; on any other platform the result is empty.
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        return {};
    return "x11:" + QString::number(winId(), 16).toStdString();
}

bool QtForm::event(QEvent* event)
{
    // Returning true stops Qt from painting now; RepaintHolds asks for the update again when the
    // last hold is released.
    if (event->type() == QEvent::UpdateRequest && m_holds.holding()) {
        m_holds.holdRequestOf(*this);
        return true;
    }
    if (event->type() == QEvent::ToolTip && itemToolTip(static_cast<QHelpEvent*>(event)))
        return true;
    return QWidget::event(event);
}

// true: because of WA_OpaquePaintEvent, nothing fills the background unless paintItems does.
void QtForm::paintEvent(QPaintEvent* event) { paintItems(event, true); }

void QtForm::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (!itemDoubleClick(event))
        QWidget::mouseDoubleClickEvent(event);
}

void QtForm::contextMenuEvent(QContextMenuEvent* event)
{
    if (!itemContextMenu(event))
        QWidget::contextMenuEvent(event);
}

void QtForm::changeEvent(QEvent* event)
{
    // Minimizing counts as hidden too, so the handler runs on minimize as well as on hide.
    if (event->type() == QEvent::WindowStateChange && isMinimized() && m_hidden)
        m_hidden();
    QWidget::changeEvent(event);
}

void QtForm::hideEvent(QHideEvent* event)
{
    if (m_hidden)
        m_hidden();
    QWidget::hideEvent(event);
}

void QtForm::closeEvent(QCloseEvent* event)
{
    // The close is always accepted: the handler is told of it but cannot cancel it.
    if (m_queryUnload)
        m_queryUnload();
    event->accept();
}

QtTextField::QtTextField(QWidget* parent, std::string name)
    : CodeField(parent)
    , QtControl(*this, std::move(name))
{
    // The handler is looked up at each change, so it can be set after construction.
    connect(this, &CodeField::textChanged, this, [this] {
        if (m_change)
            m_change();
    });
}

void QtTextField::contextMenuEvent(QContextMenuEvent* event)
{
    // Qt's standard edit menu, with the control's own entries added after it.
    popUpMenu(createStandardContextMenu(), m_menu, event->globalPos());
}

void popUpMenu(QMenu* menu, const ui::MenuItems& items, const QPoint& globalPos)
{
    // The menu deletes itself once closed, because popup returns at once and nothing else keeps
    // it.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    if (items) {
        // The entries are read each time the menu opens, so they follow the current state. A
        // separator goes between the two parts only when both have entries.
        const std::vector<ui::MenuItem> entries = items();
        if (!entries.empty() && !menu->isEmpty())
            menu->addSeparator();
        for (const ui::MenuItem& entry : entries)
            menu->addAction(translated(entry.text), menu, entry.run);
    }
    // An empty menu is never shown; it is deleted here instead.
    if (menu->isEmpty()) {
        delete menu;
        return;
    }
    menu->popup(globalPos);
}

int QtTextField::SelStart() const
{
    // With text selected this is the start of the selection; without a selection it is the caret,
    // so a caret at 4 gives 4.
    return hasSelectedText() ? selectionStart() : cursorPosition();
}

// Compared with the window's focus widget, so this stays true while the window itself is inactive.
bool QtTextField::HasFocus() const { return window()->focusWidget() == this; }

ui::TextField* QtTextField::Load(const std::string& name)
{
    // Owned by the shared parent through Qt, and hidden until the caller shows it.
    auto* element = new QtTextField(parentWidget(), name);
    copyCommon(*this, *element);
    element->setReadOnly(isReadOnly());
    element->setText(text());
    element->hide();
    return element;
}

QtButton::QtButton(QWidget* parent, std::string name)
    : QPushButton(parent)
    , QtControl(*this, std::move(name))
{
    connect(this, &QPushButton::clicked, this, [this] {
        if (m_click)
            m_click();
    });
}

ui::Button* QtButton::Load(const std::string& name)
{
    auto* element = new QtButton(parentWidget(), name);
    copyCommon(*this, *element);
    element->setText(text());
    element->hide();
    return element;
}

QtImage::QtImage(QWidget* parent, std::string name)
    : QLabel(parent)
    , QtControl(*this, std::move(name))
{
}

void QtImage::SetPicture(ui::Picture picture)
{
    m_picture = picture;
    // Only the dropper has a picture; any other value leaves the label empty.
    if (picture == ui::Picture::Dropper)
        setPixmap(dropperPicture());
    else
        clear();
}

void QtImage::OnMouseDown(std::function<void(int)> handler) { m_mouseDown = std::move(handler); }

void QtImage::OnMouseMove(std::function<void(int)> handler) { m_mouseMove = std::move(handler); }

void QtImage::OnMouseUp(std::function<void(int)> handler) { m_mouseUp = std::move(handler); }

void QtImage::OnKeyDown(std::function<void(ui::Key, bool)> handler)
{
    m_keyDown = std::move(handler);
}

// TabFocus lets Tab reach the picture, but a click does not give it the focus.
void QtImage::SetTabStop(bool tabStop) { setFocusPolicy(tabStop ? Qt::TabFocus : Qt::NoFocus); }

void QtImage::pressFromKeyboard()
{
    // Acts as an Enter key pressed without Shift, and only while enabled.
    if (isEnabled() && m_keyDown)
        m_keyDown(ui::Key::Enter, false);
}

void QtImage::SetCapture()
{
    // With both grabbed, the mouse and keys keep coming here during a drag anywhere on screen
    // until ReleaseCapture.
    grabMouse();
    grabKeyboard();
}

void QtImage::ReleaseCapture()
{
    releaseMouse();
    releaseKeyboard();
}

void QtImage::keyPressEvent(QKeyEvent* event)
{
    // The key is reported through keyOf, so any key it does not list arrives as Other.
    if (m_keyDown)
        m_keyDown(keyOf(event->key()), event->modifiers().testFlag(Qt::ShiftModifier));
}

void QtImage::paintEvent(QPaintEvent* event)
{
    QLabel::paintEvent(event);
    // The ring is painted over the label's picture only while it has the focus; focus in and out
    // call update so that it appears and goes.
    if (!hasFocus())
        return;
    QPainter painter(this);
    paintFocusRing(painter, rect(), palette());
}

void QtImage::focusInEvent(QFocusEvent* event)
{
    update();
    QLabel::focusInEvent(event);
}

void QtImage::focusOutEvent(QFocusEvent* event)
{
    update();
    QLabel::focusOutEvent(event);
}

void QtImage::mousePressEvent(QMouseEvent* event)
{
    // Press and release report only the button that changed; a move reports every button held.
    if (m_mouseDown)
        m_mouseDown(buttonBits(event->button()));
}

void QtImage::mouseMoveEvent(QMouseEvent* event)
{
    if (m_mouseMove)
        m_mouseMove(buttonBits(event->buttons()));
}

void QtImage::mouseReleaseEvent(QMouseEvent* event)
{
    if (m_mouseUp)
        m_mouseUp(buttonBits(event->button()));
}

ui::Key keyOf(int qtKey)
{
    switch (qtKey) {
    case Qt::Key_Left:
        return ui::Key::Left;
    case Qt::Key_Right:
        return ui::Key::Right;
    case Qt::Key_Up:
        return ui::Key::Up;
    case Qt::Key_Down:
        return ui::Key::Down;
    case Qt::Key_Escape:
        return ui::Key::Escape;
    // Return and the keypad's Enter both give Enter. Of the digits only 1, 3 and 5 are told apart.
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return ui::Key::Enter;
    case Qt::Key_Space:
        return ui::Key::Space;
    case Qt::Key_1:
        return ui::Key::Digit1;
    case Qt::Key_3:
        return ui::Key::Digit3;
    case Qt::Key_5:
        return ui::Key::Digit5;
    default:
        return ui::Key::Other;
    }
}
