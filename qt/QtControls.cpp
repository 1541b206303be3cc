#include "QtControls.h"

#include "Pictures.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QHelpEvent>
#include <QHideEvent>
#include <QMouseEvent>

namespace {

// What a loaded element takes from element 0 as it stands, whatever its kind.
void copyCommon(const QWidget& from, QWidget& to)
{
    to.setGeometry(from.geometry());
    to.setFont(from.font());
    to.setPalette(from.palette());
    to.setAutoFillBackground(from.autoFillBackground());
    to.setFocusPolicy(from.focusPolicy());
    to.setEnabled(from.isEnabled());
    to.setToolTip(from.toolTip());
    to.setAttribute(Qt::WA_OpaquePaintEvent, from.testAttribute(Qt::WA_OpaquePaintEvent));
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

void QtControl::SetToolTipText(const std::string& text) { m_widget.setToolTip(fromUtf8(text)); }

void QtControl::ZOrder()
{
    m_widget.raise();
    if (auto* host = dynamic_cast<ItemHost*>(m_widget.parentWidget()))
        host->widgetRaised(&m_widget);
}

QtContainer::QtContainer(QWidget* parent, std::string name)
    : QWidget(parent)
    , QtControl(*this, std::move(name))
    , ItemHost(static_cast<QWidget&>(*this))
{
}

bool QtContainer::event(QEvent* event)
{
    if (event->type() == QEvent::ToolTip && itemToolTip(static_cast<QHelpEvent*>(event)))
        return true;
    return QWidget::event(event);
}

void QtContainer::paintEvent(QPaintEvent* event) { paintItems(event); }

void QtContainer::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (!itemDoubleClick(event))
        QWidget::mouseDoubleClickEvent(event);
}

QtForm::QtForm(std::string name)
    : QWidget(nullptr)
    , QtControl(*this, std::move(name))
    , ItemHost(static_cast<QWidget&>(*this))
{
    // The window fills its own background, and only where no opaque item is about to be painted.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void QtForm::SetCaption(const std::string& title) { setWindowTitle(fromUtf8(title)); }

void QtForm::SetClientArea(ui::Rect area)
{
    const QRect client(area.left, area.top, area.width, area.height);
    setFixedSize(client.size());
    // The client area's place, not the frame's: under a window manager the frame lies around it.
    setGeometry(client);
}

void QtForm::SetTabOrder(const std::vector<ui::Control*>& order)
{
    for (std::size_t i = 1; i < order.size(); ++i)
        setTabOrder(qtOf(order[i - 1]), qtOf(order[i]));
}

void QtForm::OnQueryUnload(std::function<void()> handler) { m_queryUnload = std::move(handler); }

void QtForm::OnHidden(std::function<void()> handler) { m_hidden = std::move(handler); }

void QtForm::HoldRepaints() { ++m_repaintHolds; }

void QtForm::ReleaseRepaints()
{
    if (m_repaintHolds == 0 || --m_repaintHolds > 0)
        return;
    for (ItemHost* host : std::exchange(m_waitingHosts, {}))
        host->askWaitingRepaints();
    // Qt posts no further request while it waits for the one swallowed: this one is it.
    if (std::exchange(m_repaintHeld, false))
        QCoreApplication::postEvent(this, new QEvent(QEvent::UpdateRequest), Qt::LowEventPriority);
}

std::string QtForm::DesktopParentHandle() const
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        return {};
    return "x11:" + QString::number(winId(), 16).toStdString();
}

bool QtForm::event(QEvent* event)
{
    if (event->type() == QEvent::UpdateRequest && m_repaintHolds > 0) {
        m_repaintHeld = true;
        return true;
    }
    if (event->type() == QEvent::ToolTip && itemToolTip(static_cast<QHelpEvent*>(event)))
        return true;
    return QWidget::event(event);
}

void QtForm::paintEvent(QPaintEvent* event) { paintItems(event, true); }

void QtForm::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (!itemDoubleClick(event))
        QWidget::mouseDoubleClickEvent(event);
}

void QtForm::changeEvent(QEvent* event)
{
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
    if (m_queryUnload)
        m_queryUnload();
    event->accept();
}

QtTextField::QtTextField(QWidget* parent, std::string name)
    : CodeField(parent)
    , QtControl(*this, std::move(name))
{
    connect(this, &CodeField::textChanged, this, [this] {
        if (m_change)
            m_change();
    });
}

int QtTextField::SelStart() const
{
    return hasSelectedText() ? selectionStart() : cursorPosition();
}

bool QtTextField::HasFocus() const { return window()->focusWidget() == this; }

ui::TextField* QtTextField::Load(const std::string& name)
{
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
    : ImageControl(parent)
    , QtControl(*this, std::move(name))
{
    connect(this, &ImageControl::mouseDown, this, [this](int button) {
        if (m_mouseDown)
            m_mouseDown(button);
    });
    connect(this, &ImageControl::mouseMove, this, [this](int buttons) {
        if (m_mouseMove)
            m_mouseMove(buttons);
    });
    connect(this, &ImageControl::mouseUp, this, [this](int button) {
        if (m_mouseUp)
            m_mouseUp(button);
    });
    connect(this, &ImageControl::keyDown, this, [this](int key, bool shift) {
        if (m_keyDown)
            m_keyDown(keyOf(key), shift);
    });
}

void QtImage::SetPicture(ui::Picture picture)
{
    m_picture = picture;
    setPicture(picture == ui::Picture::Dropper ? dropperPicture() : QPixmap());
}

void QtImage::OnMouseDown(std::function<void(int)> handler) { m_mouseDown = std::move(handler); }

void QtImage::OnMouseMove(std::function<void(int)> handler) { m_mouseMove = std::move(handler); }

void QtImage::OnMouseUp(std::function<void(int)> handler) { m_mouseUp = std::move(handler); }

void QtImage::OnKeyDown(std::function<void(ui::Key, bool)> handler)
{
    m_keyDown = std::move(handler);
}

void QtImage::SetCapture()
{
    grabMouse();
    grabKeyboard();
}

void QtImage::ReleaseCapture()
{
    releaseMouse();
    releaseKeyboard();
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
    default:
        return ui::Key::Other;
    }
}
