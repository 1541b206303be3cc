/*
 * Builds the window's controls on Qt Widgets: the form is made first and owns the rest, widget
 * controls are parented to their container's widget, and windowless ones (labels, swatches, lines)
 * are added to the container's item host. The form and every frame or picture box made here are
 * given m_repaints, so HoldRepaints and ReleaseRepaints reach them all. Covers share one
 * CoverWindows, made with the first cover. controls() and find() walk the form's widget tree and
 * each host's items, so they see nothing before CreateForm.
 */
#include "QtToolkit.h"

#include "Accessible.h"
#include "ColourValue.h"
#include "FrmDig.h"
#include "Pictures.h"
#include "QtControls.h"
#include "QtCover.h"
#include "QtMagnifier.h"
#include "WarningMark.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QCursor>
#include <QFontDatabase>
#include <QFontInfo>
#include <QGuiApplication>
#include <QPalette>
#include <QScrollBar>
#include <QTimer>

namespace {

// Font sizes, in pixels, that keep every caption and code legible in its box.
constexpr int kWindowFontPixels = 12;
constexpr int kFieldPixels = 11;

// Reaches the container's widget through its ui::Control base, so the parent must be a control
// made by this toolkit.
QWidget* widgetOf(ui::Container* container) { return qtOf(static_cast<ui::Control*>(container)); }

// One-shot: after elapsed runs the timer stays stopped until Start is called again, and Start on a
// running timer restarts the count.
class QtTimer final : public ui::Timer {
public:
    QtTimer(int milliseconds, std::function<void()> elapsed)
        : m_elapsed(std::move(elapsed))
    {
        m_timer.setSingleShot(true);
        m_timer.setInterval(milliseconds);
        // The timer is the connection's context, so the connection is dropped when the timer is
        // destroyed.
        QObject::connect(&m_timer, &QTimer::timeout, &m_timer, [this] { m_elapsed(); });
    }

    void Start() override { m_timer.start(); }
    void Stop() override { m_timer.stop(); }
    bool Active() const override { return m_timer.isActive(); }

private:
    QTimer m_timer;
    std::function<void()> m_elapsed;
};

} // namespace

QtToolkit::QtToolkit() { installAccessibility(); }

QtToolkit::~QtToolkit() = default;

ui::Form* QtToolkit::CreateForm(const std::string& name)
{
    // A second call replaces the window, destroying the first one and the widgets parented to it.
    m_form = std::make_unique<QtForm>(name, m_repaints);
    m_form->setWindowIcon(windowIcon());
    m_form->setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint
        | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    QFont font = m_form->font();
    // Set on the form, so child widgets inherit this size unless they set their own, as text
    // fields do.
    font.setPixelSize(kWindowFontPixels);
    // Captions and codes need no shaping, and a drag redraws some of them on every sample;
    // unhinted glyphs also keep most of the CJK font file out of memory.
    font.setStyleStrategy(QFont::PreferNoShaping);
    font.setHintingPreference(QFont::PreferNoHinting);
    m_form->setFont(font);
    return m_form.get();
}

ui::Container* QtToolkit::CreateFrame(ui::Container* parent, const std::string& name)
{
    // Parented to the container's widget, so Qt deletes it with the window; the caller does not
    // own the pointer.
    return new QtContainer(widgetOf(parent), name, m_repaints);
}

ui::Container* QtToolkit::CreatePictureBox(ui::Container* parent, const std::string& name)
{
    auto* box = new QtContainer(widgetOf(parent), name, m_repaints);
    // Tab reaches the picture box, but a click does not focus it.
    box->setFocusPolicy(Qt::TabFocus);
    return box;
}

ui::Label* QtToolkit::CreateLabel(
    ui::Container* parent, const std::string& name, ui::LabelStyle style)
{
    // Windowless controls live in the parent's item host, so the parent must be a container that
    // has one.
    ItemHost& host = *hostOf(parent);
    // Captions and headings take the built-in caption font for the characters the base font lacks;
    // other styles keep the host widget's font.
    const QFont font = style == ui::LabelStyle::Caption || style == ui::LabelStyle::Heading
        ? captionFont(host.widget().font())
        : host.widget().font();
    return host.add(std::make_unique<QtLabel>(host, name, style, font));
}

ui::Swatch* QtToolkit::CreateSwatch(ui::Container* parent, const std::string& name, bool border)
{
    ItemHost& host = *hostOf(parent);
    return host.add(std::make_unique<QtSwatch>(host, name, border));
}

ui::TextField* QtToolkit::CreateTextField(ui::Container* parent, const std::string& name)
{
    auto* field = new QtTextField(widgetOf(parent), name);
    QFont font = field->font();
    // Smaller than the window's 12 pixels.
    font.setPixelSize(kFieldPixels);
    field->setFont(font);
    // The field fills all of itself, so nothing beneath needs painting when its code changes.
    field->setTextMargins(0, 0, 0, 0);
    // The field paints all of itself, the window's background in its frame's corners included.
    field->setAttribute(Qt::WA_OpaquePaintEvent);
    return field;
}

ui::Button* QtToolkit::CreateButton(
    ui::Container* parent, const std::string& name, const std::string& caption)
{
    auto* button = new QtButton(widgetOf(parent), name);
    button->setText(QString::fromStdString(caption));
    // Reached both by Tab and by a click.
    button->setFocusPolicy(Qt::StrongFocus);
    return button;
}

ui::Image* QtToolkit::CreateImage(ui::Container* parent, const std::string& name)
{
    auto* image = new QtImage(widgetOf(parent), name);
    image->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    return image;
}

ui::Control* QtToolkit::CreateScrollBar(ui::Container* parent, const std::string& name, int maximum)
{
    auto* bar = new QtPlainControl<QScrollBar>(widgetOf(parent), name);
    bar->setOrientation(Qt::Vertical);
    // The minimum stays at QScrollBar's default of 0, so the range is 0 to maximum.
    bar->setMaximum(maximum);
    return bar;
}

ui::Control* QtToolkit::CreateLine(ui::Container* parent, const std::string& name, bool light)
{
    ItemHost& host = *hostOf(parent);
    const QColor colour
        = host.widget().palette().color(QPalette::Active, light ? QPalette::Light : QPalette::Mid);
    return host.add(std::make_unique<QtLine>(host, name, colour));
}

ui::Control* QtToolkit::CreateWarningMark(ui::Container* parent, const std::string& name)
{
    auto* mark = new QtPlainControl<WarningMark>(widgetOf(parent), name);
    // Tab reaches the mark, but a click does not focus it.
    mark->setFocusPolicy(Qt::TabFocus);
    return mark;
}

std::unique_ptr<ui::Timer> QtToolkit::CreateTimer(int milliseconds, std::function<void()> elapsed)
{
    return std::make_unique<QtTimer>(milliseconds, std::move(elapsed));
}

std::unique_ptr<ui::Magnifier> QtToolkit::CreateMagnifier()
{
    // Null before CreateForm.
    return std::make_unique<QtMagnifier>(m_form.get());
}

std::unique_ptr<ui::Cover> QtToolkit::CreateCover(const StillPicture& picture, ui::CoverInput input)
{
    // Made with the first cover and kept for the ones after it.
    if (!m_coverWindows)
        m_coverWindows = std::make_unique<CoverWindows>();
    auto cover = std::make_unique<QtCover>(*m_coverWindows, picture, std::move(input));
    // A cover with nothing to show is dropped, so callers get either a usable cover or null.
    if (cover->empty())
        return nullptr;
    return cover;
}

std::vector<QWidget*> QtToolkit::coverWindows() const
{
    // Empty until a cover has been made.
    return m_coverWindows ? m_coverWindows->shown() : std::vector<QWidget*> {};
}

std::vector<ui::Control*> QtToolkit::controls() const
{
    std::vector<ui::Control*> all;
    if (!m_form)
        return all;
    all.push_back(m_form.get());
    // The form is a host too, so its own items are gathered with the others.
    std::vector<ItemHost*> hosts { m_form.get() };
    // findChildren searches recursively, so every descendant widget is listed, not only direct
    // children.
    for (QWidget* widget : m_form->findChildren<QWidget*>()) {
        if (auto* control = dynamic_cast<ui::Control*>(widget))
            all.push_back(control);
        if (auto* host = dynamic_cast<ItemHost*>(widget))
            hosts.push_back(host);
    }
    // Items come after all widgets, host by host: the form's first, then the others in
    // findChildren order.
    for (ItemHost* host : hosts) {
        for (const auto& item : host->items())
            all.push_back(item.get());
    }
    return all;
}

ui::Control* QtToolkit::find(const std::string& name) const
{
    // Builds the whole list on each call; when two controls share a name, the first in that order
    // wins.
    for (ui::Control* control : controls()) {
        if (control->Name() == name)
            return control;
    }
    return nullptr;
}

void QtToolkit::DoEvents(ui::PendingEvents which)
{
    // A nested call, such as one from a handler run by processEvents, returns at once without
    // processing anything.
    if (m_pendingDepth > 0)
        return;
    ++m_pendingDepth;
    QCoreApplication::processEvents(which == ui::PendingEvents::All
            ? QEventLoop::AllEvents
            : QEventLoop::ExcludeUserInputEvents);
    --m_pendingDepth;
}

void QtToolkit::SetApplicationPointer(ui::Picture picture)
{
    // Any picture but the dropper gives the default pointer back.
    if (picture != ui::Picture::Dropper) {
        ResetApplicationPointer();
        return;
    }
    setApplicationPointer(
        dropperPicture(), kDropperHotSpot, m_form ? m_form->devicePixelRatioF() : 1.0);
}

void QtToolkit::ResetApplicationPointer() { resetApplicationPointer(); }

bool QtToolkit::ColDig(Module1::Colour& colour) { return FrmDig::ColDig(colour, 0); }

void QtToolkit::SetClipboardText(const std::string& text)
{
    QGuiApplication::clipboard()->setText(QString::fromStdString(text));
}

void QtToolkit::OfferScreenPicker(bool offered) { FrmDig::offerScreenPicker(offered); }

void QtToolkit::End() { QCoreApplication::quit(); }

void setApplicationPointer(const QPixmap& picture, QPoint hotSpot, qreal scale)
{
    // The pointer is shown at the picture's own pixels, so on a scaled screen it is enlarged
    // here, pixel by pixel, with the hot spot moved to the same picture pixel.
    QPixmap shown = picture;
    if (scale > 1.0) {
        // Example: a 16×16 picture with hot spot (7,7) at scale 1.5 becomes 24×24 with hot spot
        // (10,10), because int(10.5) truncates.
        shown
            = picture.scaled(picture.size() * scale, Qt::IgnoreAspectRatio, Qt::FastTransformation);
        hotSpot = QPoint(int(hotSpot.x() * scale), int(hotSpot.y() * scale));
    }
    const QCursor pointer(shown, hotSpot.x(), hotSpot.y());
    // Replacing the current override instead of pushing another keeps the override stack one deep.
    if (QGuiApplication::overrideCursor())
        QGuiApplication::changeOverrideCursor(pointer);
    else
        QGuiApplication::setOverrideCursor(pointer);
}

void resetApplicationPointer()
{
    // Pops every override on the stack, including any pushed elsewhere, not only the one set
    // above.
    while (QGuiApplication::overrideCursor())
        QGuiApplication::restoreOverrideCursor();
}

QFont captionFont(const QFont& base)
{
    // Loaded once, on the first call; when the font cannot be added the family list is empty and
    // the base font is left as it is.
    static const QStringList families = QFontDatabase::applicationFontFamilies(
        QFontDatabase::addApplicationFont(QStringLiteral(":/fonts/quorvel-captions.ttf")));
    // The base font first, so Latin letters look as in every other caption; the characters it
    // lacks come from the captions' font.
    QFont font = base;
    // QFontInfo gives the family actually matched for base, so the list starts with a real family
    // rather than a requested one.
    font.setFamilies(QStringList(QFontInfo(base).family()) + families);
    return font;
}
