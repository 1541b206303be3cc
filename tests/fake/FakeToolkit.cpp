#include "FakeToolkit.h"

#include <algorithm>
#include <utility>

namespace fake {

void Control::ZOrder() { raisedAt = ++m_toolkit.raises; }

int Label::CaptionWidth() const
{
    // Six pixels for each character, not each byte.
    return 6 * int(std::count_if(m_caption.begin(), m_caption.end(), [](char c) {
        return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    }));
}

ui::Swatch* Swatch::Load(const std::string& name)
{
    auto* swatch = static_cast<Swatch*>(m_toolkit.CreateSwatch(nullptr, name, border));
    swatch->copyFrom(*this);
    swatch->m_colour = m_colour;
    return swatch;
}

void TextField::SetText(const std::string& text)
{
    if (text == m_text)
        return;
    m_text = text;
    m_selStart = int(m_text.size());
    m_selLength = 0;
    ++changes;
    if (m_change)
        m_change();
}

void Control::focus() { m_toolkit.form().focus = this; }

bool Control::focused() const { return m_toolkit.form().focus == this; }

void TextField::SetFocus() { m_toolkit.form().focus = this; }

bool TextField::HasFocus() const { return m_toolkit.form().focus == this; }

ui::TextField* TextField::Load(const std::string& name)
{
    auto* field = static_cast<TextField*>(m_toolkit.CreateTextField(nullptr, name));
    field->copyFrom(*this);
    field->m_text = m_text;
    field->m_locked = m_locked;
    return field;
}

void TextField::type(const std::string& text)
{
    if (m_locked)
        return;
    for (const char c : text) {
        std::string typed = m_text;
        const auto start = std::size_t(std::clamp(m_selStart, 0, int(typed.size())));
        typed.replace(start, std::size_t(m_selLength), 1, c);
        SetText(typed);
        m_selStart = int(start) + 1;
        m_selLength = 0;
    }
}

ui::Button* Button::Load(const std::string& name)
{
    auto* button = static_cast<Button*>(m_toolkit.CreateButton(nullptr, name, ""));
    button->copyFrom(*this);
    return button;
}

void Image::SetCapture() { m_toolkit.captured = this; }

void Image::ReleaseCapture()
{
    if (m_toolkit.captured == this)
        m_toolkit.captured = nullptr;
}

void Image::key(ui::Key key, bool shift)
{
    if ((m_toolkit.captured == this || (tabStop && focused())) && m_key)
        m_key(key, shift);
}

Timer::Timer(Toolkit& toolkit, int milliseconds, std::function<void()> elapsed)
    : interval(milliseconds)
    , m_toolkit(toolkit)
    , m_elapsed(std::move(elapsed))
{
    m_toolkit.timers.push_back(this);
}

Timer::~Timer() { std::erase(m_toolkit.timers, this); }

void Timer::Start() { m_due = m_toolkit.now + interval; }

void Timer::fireIfDue(long now)
{
    if (m_due && *m_due <= now) {
        m_due.reset();
        m_elapsed();
    }
}

template <typename T, typename... Args> T* Toolkit::make(const std::string& name, Args&&... args)
{
    auto control = std::make_unique<T>(*this, name, std::forward<Args>(args)...);
    T* made = control.get();
    if (!m_controls.emplace(name, std::move(control)).second)
        throw std::logic_error("two controls named " + name);
    return made;
}

ui::Form* Toolkit::CreateForm(const std::string& name)
{
    m_form = make<Form>(name);
    return m_form;
}

ui::Container* Toolkit::CreateFrame(ui::Container*, const std::string& name)
{
    return make<Container>(name);
}

ui::Container* Toolkit::CreatePictureBox(ui::Container*, const std::string& name)
{
    return make<Container>(name);
}

ui::Label* Toolkit::CreateLabel(ui::Container*, const std::string& name, ui::LabelStyle style)
{
    return make<Label>(name, style);
}

ui::Swatch* Toolkit::CreateSwatch(ui::Container*, const std::string& name, bool border)
{
    return make<Swatch>(name, border);
}

ui::TextField* Toolkit::CreateTextField(ui::Container*, const std::string& name)
{
    return make<TextField>(name);
}

ui::Button* Toolkit::CreateButton(ui::Container*, const std::string& name, const std::string&)
{
    return make<Button>(name);
}

ui::Image* Toolkit::CreateImage(ui::Container*, const std::string& name)
{
    return make<Image>(name);
}

ui::Control* Toolkit::CreateScrollBar(ui::Container*, const std::string& name, int)
{
    return make<Control>(name);
}

ui::Control* Toolkit::CreateLine(ui::Container*, const std::string& name, bool)
{
    return make<Control>(name);
}

ui::Control* Toolkit::CreateWarningMark(ui::Container*, const std::string& name)
{
    return make<Control>(name);
}

std::unique_ptr<ui::Timer> Toolkit::CreateTimer(int milliseconds, std::function<void()> elapsed)
{
    return std::make_unique<Timer>(*this, milliseconds, std::move(elapsed));
}

std::unique_ptr<ui::Magnifier> Toolkit::CreateMagnifier()
{
    auto made = std::make_unique<Magnifier>();
    magnifier = made.get();
    return made;
}

void Toolkit::DoEvents(ui::PendingEvents which)
{
    if (m_processing) {
        ++nestedDoEvents;
        return;
    }
    m_processing = true;
    std::deque<Queued> kept;
    while (!m_queue.empty()) {
        Queued event = std::move(m_queue.front());
        m_queue.pop_front();
        if (event.input && which == ui::PendingEvents::ExceptInput)
            kept.push_back(std::move(event));
        else
            event.run();
    }
    m_queue = std::move(kept);
    m_processing = false;
}

bool Toolkit::ColDig(ui::Colour& colour)
{
    chooserStartedOn.push_back(colour);
    if (!chooserAnswer)
        return false;
    colour = *chooserAnswer;
    return true;
}

void Toolkit::advance(long milliseconds)
{
    now += milliseconds;
    // A timer started again by its own handler waits for a later advance.
    const std::vector<Timer*> due = timers;
    for (Timer* timer : due) {
        if (std::find(timers.begin(), timers.end(), timer) != timers.end())
            timer->fireIfDue(now);
    }
}

} // namespace fake
