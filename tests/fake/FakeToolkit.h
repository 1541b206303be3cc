// A toolkit for the window's tests: controls are plain records, events are what the test says,
// and nothing is drawn. Every control can be found by its name. Queued events are functions the
// test posts; DoEvents runs them, the user's input only when asked to. Time moves only when the
// test advances it.
#pragma once

#include "Toolkit.h"

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

class FakeToolkit;

class FakeControl : public virtual ui::Control {
public:
    FakeControl(FakeToolkit& toolkit, std::string name)
        : m_toolkit(toolkit)
        , m_name(std::move(name))
    {
    }

    const std::string& Name() const override { return m_name; }
    ui::Rect Bounds() const override { return m_bounds; }
    void Move(ui::Rect place) override { m_bounds = place; }
    bool Visible() const override { return m_visible; }
    void SetVisible(bool visible) override { m_visible = visible; }
    bool Enabled() const override { return m_enabled; }
    void SetEnabled(bool enabled) override { m_enabled = enabled; }
    std::string ToolTipText() const override { return m_toolTip; }
    void SetToolTipText(const std::string& text) override { m_toolTip = text; }
    void ZOrder() override;
    void SetAccessibleName(const ui::Words& name) override { accessibleName = name; }
    void SetAccessibleDescription(const ui::Words& description) override
    {
        accessibleDescription = description;
    }
    // The Tab key, or a click, puts the focus here.
    void focus();
    bool focused() const;

    // When the control was last brought to the front, as a count: later is in front.
    int raisedAt = 0;
    ui::Words accessibleName;
    ui::Words accessibleDescription;

protected:
    // Settings a loaded element takes from the element it is loaded from.
    void copyFrom(const FakeControl& first)
    {
        m_bounds = first.m_bounds;
        m_enabled = first.m_enabled;
        m_toolTip = first.m_toolTip;
        m_visible = false;
    }

    FakeToolkit& m_toolkit;

private:
    std::string m_name;
    ui::Rect m_bounds;
    bool m_visible = true;
    bool m_enabled = true;
    std::string m_toolTip;
};

class FakeContainer : public FakeControl, public ui::Container {
public:
    using FakeControl::FakeControl;
};

class FakeLabel : public FakeControl, public ui::Label {
public:
    FakeLabel(FakeToolkit& toolkit, std::string name, ui::LabelStyle style)
        : FakeControl(toolkit, std::move(name))
        , style(style)
    {
    }
    std::string Caption() const override { return m_caption; }
    void SetCaption(const std::string& text) override
    {
        if (text != m_caption)
            ++captionChanges;
        m_caption = text;
    }
    // Six pixels a character.
    int CaptionWidth() const override;

    const ui::LabelStyle style;
    int captionChanges = 0;

private:
    std::string m_caption;
};

class FakeSwatch : public FakeControl, public ui::Swatch {
public:
    FakeSwatch(FakeToolkit& toolkit, std::string name, bool border)
        : FakeControl(toolkit, std::move(name))
        , border(border)
    {
    }
    ui::Colour BackColor() const override { return m_colour; }
    void SetBackColor(ui::Colour value) override { m_colour = value; }
    void OnDblClick(std::function<void()> handler) override { m_dblClick = std::move(handler); }
    void SetTabStop(bool tabStop) override { this->tabStop = tabStop; }
    void OnContextMenu(ui::MenuItems items) override { m_menu = std::move(items); }
    ui::Swatch* Load(const std::string& name) override;

    // The right button: the entries the menu would show.
    std::vector<ui::MenuItem> contextMenu() const
    {
        return m_menu ? m_menu() : std::vector<ui::MenuItem> {};
    }

    void dblClick()
    {
        if (m_dblClick)
            m_dblClick();
    }
    // Enter or Space: reaches the swatch only while it is a tab stop with the focus.
    void enter()
    {
        if (tabStop && focused())
            dblClick();
    }

    const bool border;
    bool tabStop = false;

private:
    ui::Colour m_colour = 0;
    std::function<void()> m_dblClick;
    ui::MenuItems m_menu;
};

class FakeTextField : public FakeControl, public ui::TextField {
public:
    using FakeControl::FakeControl;

    std::string Text() const override { return m_text; }
    void SetText(const std::string& text) override;
    bool Locked() const override { return m_locked; }
    void SetLocked(bool locked) override { m_locked = locked; }
    int SelStart() const override { return m_selStart; }
    int SelLength() const override { return m_selLength; }
    void SetSel(int start, int length) override
    {
        m_selStart = start;
        m_selLength = length;
    }
    void SetFocus() override;
    bool HasFocus() const override;
    void OnChange(std::function<void()> handler) override { m_change = std::move(handler); }
    void OnContextMenu(ui::MenuItems items) override { m_menu = std::move(items); }
    ui::TextField* Load(const std::string& name) override;

    // The entries the window adds to the field's menu.
    std::vector<ui::MenuItem> contextMenu() const
    {
        return m_menu ? m_menu() : std::vector<ui::MenuItem> {};
    }

    // The user types text: each character replaces the selection, or goes in at its end, and
    // raises a Change. A locked field takes nothing.
    void type(const std::string& text);

    int changes = 0;

private:
    std::string m_text;
    bool m_locked = false;
    int m_selStart = 0;
    int m_selLength = 0;
    std::function<void()> m_change;
    ui::MenuItems m_menu;
};

class FakeButton : public FakeControl, public ui::Button {
public:
    using FakeControl::FakeControl;
    void OnClick(std::function<void()> handler) override { m_click = std::move(handler); }
    ui::Button* Load(const std::string& name) override;

    void click()
    {
        if (m_click)
            m_click();
    }

private:
    std::function<void()> m_click;
};

class FakeImage : public FakeControl, public ui::Image {
public:
    using FakeControl::FakeControl;

    ui::Picture GetPicture() const override { return m_picture; }
    void SetPicture(ui::Picture picture) override { m_picture = picture; }
    void OnMouseDown(std::function<void(int)> handler) override { m_down = std::move(handler); }
    void OnMouseMove(std::function<void(int)> handler) override { m_move = std::move(handler); }
    void OnMouseUp(std::function<void(int)> handler) override { m_up = std::move(handler); }
    void OnKeyDown(std::function<void(ui::Key, bool)> handler) override
    {
        m_key = std::move(handler);
    }
    void SetTabStop(bool tabStop) override { this->tabStop = tabStop; }
    void SetCapture() override;
    void ReleaseCapture() override;

    bool tabStop = false;

    // The user's mouse and keys. A disabled image gets no mouse; keys reach it only while it
    // holds the capture or, as a tab stop, the focus.
    void press(int button = ui::kLeftButton)
    {
        if (Enabled() && m_down)
            m_down(button);
    }
    void move(int buttons = ui::kLeftButton)
    {
        if (Enabled() && m_move)
            m_move(buttons);
    }
    void release(int button = ui::kLeftButton)
    {
        if (Enabled() && m_up)
            m_up(button);
    }
    void key(ui::Key key, bool shift = false);

private:
    ui::Picture m_picture = ui::Picture::None;
    std::function<void(int)> m_down;
    std::function<void(int)> m_move;
    std::function<void(int)> m_up;
    std::function<void(ui::Key, bool)> m_key;
};

class FakeForm : public FakeControl, public ui::Form {
public:
    using FakeControl::FakeControl;

    void SetCaption(const std::string& title) override { caption = title; }
    void SetClientArea(ui::Rect area) override { clientArea = area; }
    void SetTabOrder(const std::vector<ui::Control*>& order) override { tabOrder = order; }
    void OnQueryUnload(std::function<void()> handler) override
    {
        m_queryUnload = std::move(handler);
    }
    void OnHidden(std::function<void()> handler) override { m_hidden = std::move(handler); }
    std::string DesktopParentHandle() const override { return "fake:1"; }

    // The close box, or any other request to close.
    void close()
    {
        if (m_queryUnload)
            m_queryUnload();
    }
    // Minimised or hidden.
    void hide()
    {
        if (m_hidden)
            m_hidden();
    }

    std::string caption;
    ui::Rect clientArea;
    std::vector<ui::Control*> tabOrder;
    ui::Control* focus = nullptr;

private:
    std::function<void()> m_queryUnload;
    std::function<void()> m_hidden;
};

class FakeTimer : public ui::Timer {
public:
    FakeTimer(FakeToolkit& toolkit, int milliseconds, std::function<void()> elapsed);
    ~FakeTimer() override;
    void Start() override;
    void Stop() override { m_due.reset(); }
    bool Active() const override { return m_due.has_value(); }

    // Runs the timer if it is due by now.
    void fireIfDue(long now);

    const int interval;

private:
    FakeToolkit& m_toolkit;
    std::function<void()> m_elapsed;
    std::optional<long> m_due;
};

class FakeMagnifier : public ui::Magnifier {
public:
    void ShowBlock(const PixelBlock& block, const ui::MagnifierNote& note) override
    {
        shown = block;
        this->note = note;
        visible = true;
        ++blocksShown;
    }
    bool Covers(const magnifier::Box& pixels) const override
    {
        return coverage && coverage->intersects(pixels);
    }
    void PutAway() override { visible = false; }

    PixelBlock shown;
    ui::MagnifierNote note;
    bool visible = false;
    int blocksShown = 0;
    // Device pixels the test says it stands over, or has just left.
    std::optional<magnifier::Box> coverage;
};

// A cover over every monitor: it keeps what it was given for the test to read and to drive.
class FakeCover : public ui::Cover {
public:
    FakeCover(FakeToolkit& toolkit, const StillPicture& picture, ui::CoverInput input);
    ~FakeCover() override;
    ui::Magnifier& magnifier() override { return ownMagnifier; }

    const StillPicture& picture;
    ui::CoverInput input;
    FakeMagnifier ownMagnifier;

private:
    FakeToolkit& m_toolkit;
};

class FakeToolkit : public ui::Toolkit {
public:
    ui::Form* CreateForm(const std::string& name) override;
    ui::Container* CreateFrame(ui::Container* parent, const std::string& name) override;
    ui::Container* CreatePictureBox(ui::Container* parent, const std::string& name) override;
    ui::Label* CreateLabel(
        ui::Container* parent, const std::string& name, ui::LabelStyle style) override;
    ui::Swatch* CreateSwatch(ui::Container* parent, const std::string& name, bool border) override;
    ui::TextField* CreateTextField(ui::Container* parent, const std::string& name) override;
    ui::Button* CreateButton(
        ui::Container* parent, const std::string& name, const std::string& caption) override;
    ui::Image* CreateImage(ui::Container* parent, const std::string& name) override;
    ui::Control* CreateScrollBar(
        ui::Container* parent, const std::string& name, int maximum) override;
    ui::Control* CreateLine(ui::Container* parent, const std::string& name, bool light) override;
    ui::Control* CreateWarningMark(ui::Container* parent, const std::string& name) override;
    std::unique_ptr<ui::Timer> CreateTimer(
        int milliseconds, std::function<void()> elapsed) override;
    std::unique_ptr<ui::Magnifier> CreateMagnifier() override;
    std::unique_ptr<ui::Cover> CreateCover(
        const StillPicture& picture, ui::CoverInput input) override;

    void DoEvents(ui::PendingEvents which) override;
    void HoldRepaints() override { ++holds; }
    void ReleaseRepaints() override
    {
        if (--holds == 0)
            ++heldRepaints;
    }
    bool ProcessingPendingEvents() const override { return m_processing; }
    void SetApplicationPointer(ui::Picture picture) override { pointer = picture; }
    void ResetApplicationPointer() override { pointer = ui::Picture::None; }
    bool ColDig(ui::Colour& colour) override;
    void OfferScreenPicker(bool offered) override { screenPickerOffered = offered; }
    void SetClipboardText(const std::string& text) override { clipboard = text; }
    void End() override { ++ends; }

    // The control of that name and kind; throws when there is none.
    template <typename T> T& find(const std::string& name) const
    {
        const auto at = m_controls.find(name);
        T* control = at == m_controls.end() ? nullptr : dynamic_cast<T*>(at->second.get());
        if (!control)
            throw std::out_of_range("no control named " + name);
        return *control;
    }
    const std::map<std::string, std::unique_ptr<FakeControl>>& controls() const
    {
        return m_controls;
    }
    FakeForm& form() const { return *m_form; }

    // Queues an event; input is the user's (keys, the mouse), which the close leaves queued.
    void post(std::function<void()> event, bool input = true)
    {
        m_queue.push_back({ std::move(event), input });
    }
    std::size_t queued() const { return m_queue.size(); }
    // Moves time on, running the timers that fall due, in order.
    void advance(long milliseconds);

    ui::Picture pointer = ui::Picture::None;
    // Holds of the window's repaints open now, and the repaints made when the last one ended.
    int holds = 0;
    int heldRepaints = 0;
    ui::Image* captured = nullptr;
    bool screenPickerOffered = true;
    std::string clipboard;
    int ends = 0;
    // What the chooser does: the colour the user accepts, or nullopt for a cancel.
    std::optional<ui::Colour> chooserAnswer;
    std::vector<ui::Colour> chooserStartedOn;
    // The deepest DoEvents has been called while already processing (it returns at once then).
    int nestedDoEvents = 0;
    long now = 0;
    int raises = 0;
    std::vector<FakeTimer*> timers;
    // The magnifier the window made.
    FakeMagnifier* magnifier = nullptr;
    // The cover up now, or nullptr; with canCover false the toolkit makes none.
    FakeCover* cover = nullptr;
    bool canCover = true;
    int coversMade = 0;

private:
    template <typename T, typename... Args> T* make(const std::string& name, Args&&... args);

    struct Queued {
        std::function<void()> run;
        bool input;
    };
    std::map<std::string, std::unique_ptr<FakeControl>> m_controls;
    FakeForm* m_form = nullptr;
    std::deque<Queued> m_queue;
    bool m_processing = false;
};
