/*
 * Builds the fake controls and runs the fake toolkit. Each Create call goes through make, which
 * files the control in the toolkit's map under its name so a test can find it, and throws on a
 * second control with that name. Loaded copies come from the same Create calls and take their
 * settings through copyFrom. Focus and mouse capture live in the toolkit's form and captured
 * field, which controls read back. Timers register with the toolkit while they exist and fire only
 * when advance moves the clock. DoEvents drains the posted queue and refuses to nest.
 */
#include "FakeToolkit.h"

#include <algorithm>
#include <utility>

void FakeControl::ZOrder() { raisedAt = ++m_toolkit.raises; }

int FakeLabel::CaptionWidth() const
{
    // Six pixels for each character, not each byte.
    return 6 * int(std::count_if(m_caption.begin(), m_caption.end(), [](char c) {
        // A byte counts unless it is a UTF-8 continuation byte (10xxxxxx): "aé" is three bytes but
        // two characters, so 12 pixels.
        return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    }));
}

ui::Swatch* FakeSwatch::Load(const std::string& name)
{
    // The copy is made under the given name, so a name already taken throws; the border comes from
    // this swatch.
    auto* swatch = static_cast<FakeSwatch*>(m_toolkit.CreateSwatch(nullptr, name, border));
    swatch->copyFrom(*this);
    swatch->m_colour = m_colour;
    return swatch;
}

void FakeTextField::SetText(const std::string& text)
{
    // An unchanged text raises no Change and leaves the selection alone.
    if (text == m_text)
        return;
    m_text = text;
    // Any new text puts the caret at its end with nothing selected.
    m_selStart = int(m_text.size());
    m_selLength = 0;
    ++changes;
    if (m_change)
        m_change();
}

void FakeControl::focus() { m_toolkit.form().focus = this; }

bool FakeControl::focused() const { return m_toolkit.form().focus == this; }

void FakeTextField::SetFocus() { m_toolkit.form().focus = this; }

bool FakeTextField::HasFocus() const { return m_toolkit.form().focus == this; }

ui::TextField* FakeTextField::Load(const std::string& name)
{
    auto* field = static_cast<FakeTextField*>(m_toolkit.CreateTextField(nullptr, name));
    field->copyFrom(*this);
    field->m_text = m_text;
    field->m_locked = m_locked;
    return field;
}

void FakeTextField::type(const std::string& text)
{
    if (m_locked)
        return;
    for (const char c : text) {
        std::string typed = m_text;
        // A start past the end is clamped, so the character is appended; replace itself cuts a
        // length running past the end. Example: "ab" with start 1 and length 1, typing "x", gives
        // "ax" with the caret at 2.
        const auto start = std::size_t(std::clamp(m_selStart, 0, int(typed.size())));
        typed.replace(start, std::size_t(m_selLength), 1, c);
        SetText(typed);
        // Set after SetText, which moved the caret to the end, so the next character goes in just
        // after this one.
        m_selStart = int(start) + 1;
        m_selLength = 0;
    }
}

ui::Button* FakeButton::Load(const std::string& name)
{
    auto* button = static_cast<FakeButton*>(m_toolkit.CreateButton(nullptr, name, ""));
    button->copyFrom(*this);
    return button;
}

void FakeImage::SetCapture() { m_toolkit.captured = this; }

void FakeImage::ReleaseCapture()
{
    if (m_toolkit.captured == this)
        m_toolkit.captured = nullptr;
}

void FakeImage::key(ui::Key key, bool shift)
{
    if ((m_toolkit.captured == this || (tabStop && focused())) && m_key)
        m_key(key, shift);
}

FakeTimer::FakeTimer(FakeToolkit& toolkit, int milliseconds, std::function<void()> elapsed)
    : interval(milliseconds)
    , m_toolkit(toolkit)
    , m_elapsed(std::move(elapsed))
{
    // Registration lets advance reach the timer, and the destructor removes it, so a destroyed
    // timer is never fired.
    m_toolkit.timers.push_back(this);
}

FakeTimer::~FakeTimer() { std::erase(m_toolkit.timers, this); }

// Starting again while running only moves the due time, counted from the toolkit's current time.
void FakeTimer::Start() { m_due = m_toolkit.now + interval; }

void FakeTimer::fireIfDue(long now)
{
    if (m_due && *m_due <= now) {
        // Cleared before the handler runs, so a handler that calls Start arms the timer again
        // rather than having it cleared.
        m_due.reset();
        m_elapsed();
    }
}

template <typename T, typename... Args>
T* FakeToolkit::make(const std::string& name, Args&&... args)
{
    auto control = std::make_unique<T>(*this, name, std::forward<Args>(args)...);
    T* made = control.get();
    // On a duplicate name emplace keeps the first control, and the new one is destroyed as the
    // exception leaves.
    if (!m_controls.emplace(name, std::move(control)).second)
        throw std::logic_error("two controls named " + name);
    return made;
}

ui::Form* FakeToolkit::CreateForm(const std::string& name)
{
    // The last form created is the one that form() and focus use.
    m_form = make<FakeForm>(name);
    return m_form;
}

ui::Container* FakeToolkit::CreateFrame(ui::Container*, const std::string& name)
{
    return make<FakeContainer>(name);
}

ui::Container* FakeToolkit::CreatePictureBox(ui::Container*, const std::string& name)
{
    return make<FakeContainer>(name);
}

ui::Label* FakeToolkit::CreateLabel(ui::Container*, const std::string& name, ui::LabelStyle style)
{
    return make<FakeLabel>(name, style);
}

ui::Swatch* FakeToolkit::CreateSwatch(ui::Container*, const std::string& name, bool border)
{
    return make<FakeSwatch>(name, border);
}

ui::TextField* FakeToolkit::CreateTextField(ui::Container*, const std::string& name)
{
    return make<FakeTextField>(name);
}

ui::Button* FakeToolkit::CreateButton(ui::Container*, const std::string& name, const std::string&)
{
    return make<FakeButton>(name);
}

ui::Image* FakeToolkit::CreateImage(ui::Container*, const std::string& name)
{
    return make<FakeImage>(name);
}

ui::Control* FakeToolkit::CreateScrollBar(ui::Container*, const std::string& name, int)
{
    return make<FakeControl>(name);
}

ui::Control* FakeToolkit::CreateLine(ui::Container*, const std::string& name, bool)
{
    return make<FakeControl>(name);
}

ui::Control* FakeToolkit::CreateWarningMark(ui::Container*, const std::string& name)
{
    return make<FakeControl>(name);
}

std::unique_ptr<ui::Timer> FakeToolkit::CreateTimer(int milliseconds, std::function<void()> elapsed)
{
    return std::make_unique<FakeTimer>(*this, milliseconds, std::move(elapsed));
}

std::unique_ptr<ui::Magnifier> FakeToolkit::CreateMagnifier()
{
    auto made = std::make_unique<FakeMagnifier>();
    magnifier = made.get();
    return made;
}

FakeCover::FakeCover(FakeToolkit& toolkit, const StillPicture& picture, ui::CoverInput input)
    : picture(picture)
    , input(std::move(input))
    , m_toolkit(toolkit)
{
    // The newest cover becomes current; the destructor clears it only while it still is, so an
    // older cover going later leaves a newer one in place.
    m_toolkit.cover = this;
    ++m_toolkit.coversMade;
}

FakeCover::~FakeCover()
{
    if (m_toolkit.cover == this)
        m_toolkit.cover = nullptr;
}

std::unique_ptr<ui::Cover> FakeToolkit::CreateCover(
    const StillPicture& picture, ui::CoverInput input)
{
    if (!canCover)
        return nullptr;
    return std::make_unique<FakeCover>(*this, picture, std::move(input));
}

void FakeToolkit::DoEvents(ui::PendingEvents which)
{
    // A call from inside a running event only counts itself; the outer loop goes on, running
    // events posted meanwhile too.
    if (m_processing) {
        ++nestedDoEvents;
        return;
    }
    m_processing = true;
    std::deque<Queued> kept;
    while (!m_queue.empty()) {
        Queued event = std::move(m_queue.front());
        m_queue.pop_front();
        // With ExceptInput the user's input is set aside in order and put back after the loop, to
        // wait for a later call.
        if (event.input && which == ui::PendingEvents::ExceptInput)
            kept.push_back(std::move(event));
        else
            event.run();
    }
    m_queue = std::move(kept);
    m_processing = false;
}

bool FakeToolkit::ColDig(ui::Colour& colour)
{
    // The starting colour is recorded even on a cancel; with no answer set the colour is left as
    // it was.
    chooserStartedOn.push_back(colour);
    if (!chooserAnswer)
        return false;
    colour = *chooserAnswer;
    return true;
}

void FakeToolkit::advance(long milliseconds)
{
    now += milliseconds;
    // A timer started again by its own handler waits for a later advance.
    const std::vector<FakeTimer*> due = timers;
    for (FakeTimer* timer : due) {
        if (std::find(timers.begin(), timers.end(), timer) != timers.end())
            timer->fireIfDue(now);
    }
}
