// The controls of the Win32 toolkit. Each holds its window, its design name and place; the
// system's controls (EDIT, BUTTON, SCROLLBAR) report to their container, which hands the
// notification to the control, and the program's own controls get their messages directly.
#pragma once

#include "Toolkit.h"
#include "WindowsApi.h"

#include <functional>
#include <string>
#include <vector>

namespace win32 {

class Win32Toolkit;

// The window class of every window the program paints itself.
inline constexpr const wchar_t* kControlClass = L"QuorvelControl";
inline constexpr const wchar_t* kFormClass = L"QuorvelForm";
void registerWindowClasses(HINSTANCE instance, HICON icon, HICON smallIcon);

class Win32Control : public virtual ui::Control {
public:
    Win32Control(Win32Toolkit& toolkit, std::string name);
    ~Win32Control() override;
    Win32Control(const Win32Control&) = delete;
    Win32Control& operator=(const Win32Control&) = delete;

    HWND window() const { return m_window; }
    // The control a window belongs to, or nullptr.
    static Win32Control* of(HWND window);

    const std::string& Name() const override { return m_name; }
    ui::Rect Bounds() const override { return m_place; }
    void Move(ui::Rect place) override;
    bool Visible() const override;
    void SetVisible(bool visible) override;
    bool Enabled() const override;
    void SetEnabled(bool enabled) override;
    std::string ToolTipText() const override { return m_toolTip; }
    void SetToolTipText(const std::string& text) override;
    void ZOrder() override;
    // The name the system's accessibility reads for a window the program paints is its window
    // text, which it never shows; a system control keeps its own (a button its caption).
    void SetAccessibleName(const ui::Words& name) override;
    void SetAccessibleDescription(const ui::Words& description) override;
    const std::string& accessibleName() const { return m_accessibleName; }

    // A message to the program's own window, or a notification from a system control.
    virtual bool handle(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result);
    virtual void notified(WORD /*code*/) { }

protected:
    // Makes the window: a child of parent, placed at the design's place, hidden when asked.
    void create(const wchar_t* windowClass, DWORD style, DWORD exStyle, HWND parent,
        const std::wstring& text = {});
    // Another element of an array: the same settings as this one has now, hidden.
    void copySettingsTo(Win32Control& element) const;
    void invalidate();

    Win32Toolkit& m_toolkit;
    HWND m_window = nullptr;
    std::string m_name;
    ui::Rect m_place;
    std::string m_toolTip;
    std::string m_accessibleName;
    std::string m_accessibleDescription;
    ATOM m_nameAtom = 0;
};

// The words with their arguments put in, in English.
std::string spelledOut(const ui::Words& words);

// An entry of a context menu the toolkit builds: the text (none for a separator), whether it can
// be chosen now, and what it does.
struct PopupEntry {
    std::wstring text;
    bool enabled = true;
    std::function<void()> run;
};

// Shows a context menu on the window at the point WM_CONTEXTMENU gives (at the window when the
// keyboard asked for it), with these entries and then the window's own, and runs the one chosen
// once the menu has gone. False when there was nothing to show.
bool popUpMenu(
    HWND owner, LPARAM where, std::vector<PopupEntry> entries, const ui::MenuItems& items);

// The dotted rectangle that shows a painted control has the focus, when it has.
void paintFocus(HWND window, Win32Dc dc, const RECT& box);

// What the window and its containers answer alike: their children's notifications handed on, and
// the application pointer over them. True when the message is used up.
bool containerMessage(
    Win32Toolkit& toolkit, UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result);

// A frame or a picture box.
class Win32Container final : public Win32Control, public ui::Container {
public:
    Win32Container(Win32Toolkit& toolkit, std::string name, HWND parent, bool tabStop);
    bool handle(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) override;
};

class Win32Form final : public Win32Control, public ui::Form {
public:
    Win32Form(Win32Toolkit& toolkit, std::string name);

    void Move(ui::Rect place) override { SetClientArea(place); }
    void SetVisible(bool visible) override;
    void SetCaption(const std::string& title) override;
    void SetClientArea(ui::Rect area) override;
    void SetTabOrder(const std::vector<ui::Control*>& order) override;
    void OnQueryUnload(std::function<void()> handler) override
    {
        m_queryUnload = std::move(handler);
    }
    void OnHidden(std::function<void()> handler) override { m_hidden = std::move(handler); }
    std::string DesktopParentHandle() const override { return {}; }

    bool handle(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) override;
    // Remembers the control that has the focus, so the window gives it back when activated.
    void rememberFocus(HWND control) { m_lastFocus = control; }
    // The control the window's focus is on, the window active or not.
    HWND focus() const;
    bool closing() const { return m_closing; }

private:
    // The close, from the close box or the session's end: the handler, then the window goes.
    void close(bool endSession);

    std::function<void()> m_queryUnload;
    std::function<void()> m_hidden;
    HWND m_lastFocus = nullptr;
    bool m_closing = false;
};

class Win32Label final : public Win32Control, public ui::Label {
public:
    Win32Label(Win32Toolkit& toolkit, std::string name, HWND parent, ui::LabelStyle style);
    std::string Caption() const override { return m_caption; }
    void SetCaption(const std::string& text) override;
    int CaptionWidth() const override;
    // A caption's window text stays what it shows: the name is kept, the text is not replaced.
    void SetAccessibleName(const ui::Words& name) override;
    bool handle(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) override;

private:
    void paint(Win32Dc dc, const RECT& box) const;
    ui::LabelStyle m_style;
    std::string m_caption;
    std::wstring m_wide;
};

class Win32Swatch final : public Win32Control, public ui::Swatch {
public:
    Win32Swatch(Win32Toolkit& toolkit, std::string name, HWND parent, bool border);
    ui::Colour BackColor() const override { return m_colour; }
    void SetBackColor(ui::Colour value) override;
    void OnDblClick(std::function<void()> handler) override { m_dblClick = std::move(handler); }
    void SetTabStop(bool tabStop) override;
    void OnContextMenu(ui::MenuItems items) override { m_menu = std::move(items); }
    ui::Swatch* Load(const std::string& name) override;
    bool handle(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) override;

private:
    bool m_tabStop = false;
    bool m_border;
    ui::Colour m_colour = 0;
    std::function<void()> m_dblClick;
    ui::MenuItems m_menu;
};

class Win32TextField final : public Win32Control, public ui::TextField {
public:
    Win32TextField(Win32Toolkit& toolkit, std::string name, HWND parent);
    std::string Text() const override;
    void SetText(const std::string& text) override;
    bool Locked() const override;
    void SetLocked(bool locked) override;
    int SelStart() const override;
    int SelLength() const override;
    void SetSel(int start, int length) override;
    void SetFocus() override;
    bool HasFocus() const override;
    void OnChange(std::function<void()> handler) override { m_change = std::move(handler); }
    void OnContextMenu(ui::MenuItems items) override { m_menu = std::move(items); }
    ui::TextField* Load(const std::string& name) override;
    void notified(WORD code) override;

private:
    // The EDIT's own menu cannot take more entries: the field shows one of ours instead, with
    // the same standard entries.
    static LRESULT CALLBACK fieldProc(
        HWND window, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR id, DWORD_PTR data);
    void contextMenu(LPARAM where);

    std::function<void()> m_change;
    ui::MenuItems m_menu;
    // Set while the program writes the text: the field's own EN_CHANGE is not the Change then.
    bool m_writing = false;
};

class Win32Button final : public Win32Control, public ui::Button {
public:
    Win32Button(Win32Toolkit& toolkit, std::string name, HWND parent, const std::string& caption);
    void OnClick(std::function<void()> handler) override { m_click = std::move(handler); }
    ui::Button* Load(const std::string& name) override;
    void notified(WORD code) override;

private:
    std::string m_caption;
    std::function<void()> m_click;
};

class Win32Image final : public Win32Control, public ui::Image {
public:
    Win32Image(Win32Toolkit& toolkit, std::string name, HWND parent);
    ui::Picture GetPicture() const override { return m_picture; }
    void SetPicture(ui::Picture picture) override;
    void OnMouseDown(std::function<void(int)> handler) override { m_down = std::move(handler); }
    void OnMouseMove(std::function<void(int)> handler) override { m_move = std::move(handler); }
    void OnMouseUp(std::function<void(int)> handler) override { m_up = std::move(handler); }
    void OnKeyDown(std::function<void(ui::Key, bool)> handler) override
    {
        m_keyDown = std::move(handler);
    }
    void SetTabStop(bool tabStop) override;
    void SetCapture() override;
    void ReleaseCapture() override;
    bool handle(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) override;
    // A key pressed while the image holds the keyboard or the focus.
    void keyDown(WPARAM virtualKey);

private:
    void pressed(int button);
    void released(int button);

    ui::Picture m_picture = ui::Picture::None;
    std::function<void(int)> m_down;
    std::function<void(int)> m_move;
    std::function<void(int)> m_up;
    std::function<void(ui::Key, bool)> m_keyDown;
    // The capture Windows does not take by itself on a press, taken for the press and its
    // release unless the program takes it for longer.
    bool m_pressCapture = false;
    bool m_captured = false;
};

class Win32ScrollBar final : public Win32Control {
public:
    Win32ScrollBar(Win32Toolkit& toolkit, std::string name, HWND parent, int maximum);
};

// A rule, a one-pixel line, or the warning mark: painted, with nothing to say.
class Win32Decoration final : public Win32Control {
public:
    enum class Kind { LightLine, DarkLine, WarningMark };
    Win32Decoration(Win32Toolkit& toolkit, std::string name, HWND parent, Kind kind);
    bool handle(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) override;

private:
    Kind m_kind;
};

} // namespace win32
