/*
 * Gives each control of the ui layer a Windows window: some use the program's own window class and
 * are painted here, while text fields, buttons and the scroll bar use the system's EDIT, BUTTON
 * and SCROLLBAR classes. registerWindowClasses must run first, since every control and the window
 * are made from the classes it registers. create stores two properties on each window, a pointer
 * to the owning object and a global atom of the design name, and the destructor removes both.
 * Messages reach the owning object's handle through controlProc; a system control's notifications
 * come to its container's containerMessage, which passes them to the child's notified. Load makes
 * a hidden copy of a control and hands it to the toolkit, and context menus all go through
 * popUpMenu.
 */
#include "Win32Controls.h"

#include "Win32Text.h"
#include "Win32Toolkit.h"

#include <algorithm>
#include <cmath>
#include <string_view>

namespace win32 {

namespace {

    // The control a window belongs to, kept on the window itself.
    constexpr const wchar_t* kControlProperty = L"quorvel.control";

    // Side of the dropper's picture before scaling; it is drawn as a square at the control's top
    // left.
    constexpr int kPictureSize = 32;
    // The warning mark's red: the Qt window's.
    constexpr COLORREF kWarningRed = RGB(204, 0, 0);

    // Window procedure of both registered classes. Messages sent inside CreateWindowExW arrive
    // before create has set the object property, so `of` gives null for them and they go straight
    // to DefWindowProcW.
    LRESULT CALLBACK controlProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
    {
        // A control whose handle returns false leaves the message to the default processing below.
        if (Win32Control* control = Win32Control::of(window)) {
            LRESULT result = 0;
            if (control->handle(message, wParam, lParam, result))
                return result;
        }
        return DefWindowProcW(window, message, wParam, lParam);
    }

    // Turns the MK_ flags carried by a mouse message into the ui layer's button bits. For example,
    // left and middle held give kLeftButton | kMiddleButton, and keys such as MK_SHIFT are
    // dropped.
    int buttonBits(WPARAM keys)
    {
        int bits = 0;
        if (keys & MK_LBUTTON)
            bits |= ui::kLeftButton;
        if (keys & MK_RBUTTON)
            bits |= ui::kRightButton;
        if (keys & MK_MBUTTON)
            bits |= ui::kMiddleButton;
        return bits;
    }

    void fill(Win32Dc dc, const RECT& box, COLORREF colour)
    {
        // A brush is made and deleted on every call, so no GDI object outlives the fill.
        const HBRUSH brush = CreateSolidBrush(colour);
        FillRect(dc, &box, brush);
        DeleteObject(brush);
    }

    // Paints through a buffer, so a control that changes with every sample never flickers.
    template <typename Paint> void paintBuffered(HWND window, Paint paint)
    {
        PAINTSTRUCT ps;
        const Win32Dc dc = BeginPaint(window, &ps);
        RECT box;
        GetClientRect(window, &box);
        const Win32Dc buffer = CreateCompatibleDC(dc);
        // At least one pixel each way, so a control that has not been sized yet still gets a
        // bitmap to paint into.
        const HBITMAP bitmap = CreateCompatibleBitmap(
            dc, std::max<LONG>(box.right, 1), std::max<LONG>(box.bottom, 1));
        // The old bitmap is put back before the new one is deleted, because GDI does not delete a
        // bitmap that is still selected into a device context.
        const HGDIOBJ before = SelectObject(buffer, bitmap);
        paint(buffer, box);
        // One copy of the finished picture onto the screen, so the background fill and what is
        // drawn over it never show one after the other.
        BitBlt(dc, 0, 0, box.right, box.bottom, buffer, 0, 0, SRCCOPY);
        SelectObject(buffer, before);
        DeleteObject(bitmap);
        DeleteDC(buffer);
        EndPaint(window, &ps);
    }

} // namespace

void registerWindowClasses(HINSTANCE instance, HICON icon, HICON smallIcon)
{
    // The control class takes double-clicks (CS_DBLCLKS), so a second quick press arrives as a
    // ...DBLCLK message rather than a second ...DOWN.
    WNDCLASSEXW controls {};
    controls.cbSize = sizeof controls;
    controls.style = CS_DBLCLKS;
    controls.lpfnWndProc = controlProc;
    controls.hInstance = instance;
    controls.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
    // The system's convention: a system colour index plus one stands for that colour's brush.
    controls.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    controls.lpszClassName = kControlClass;
    RegisterClassExW(&controls);

    // The window class is a copy of the control class with the same procedure, but without
    // double-clicks and with the program's icons.
    WNDCLASSEXW form = controls;
    form.style = 0;
    form.hIcon = icon;
    form.hIconSm = smallIcon;
    form.lpszClassName = kFormClass;
    RegisterClassExW(&form);
}

// ---- every control --------------------------------------------------------------------------

Win32Control::Win32Control(Win32Toolkit& toolkit, std::string name)
    : m_toolkit(toolkit)
    , m_name(std::move(name))
{
}

Win32Control::~Win32Control()
{
    // Both properties come off the window before the object goes, so a later message finds no
    // pointer to a destroyed object.
    if (m_window) {
        RemovePropW(m_window, kControlProperty);
        RemovePropW(m_window, kNameProperty);
    }
    // GlobalAddAtomW counts references, and this drops the one reference create added, so two
    // controls with the same design name share an atom that lasts until both are gone.
    if (m_nameAtom)
        GlobalDeleteAtom(m_nameAtom);
}

Win32Control* Win32Control::of(HWND window)
{
    // Null for any window that never went through create, such as a window of another class.
    return static_cast<Win32Control*>(GetPropW(window, kControlProperty));
}

void Win32Control::create(
    const wchar_t* windowClass, DWORD style, DWORD exStyle, HWND parent, const std::wstring& text)
{
    // WS_CLIPSIBLINGS makes overlapping siblings paint in the z-order that the HWND_TOP step below
    // gives them.
    if (parent)
        style |= WS_CHILD | WS_CLIPSIBLINGS;
    // Made with no size; Move or SetClientArea gives the place later. If creation fails, m_window
    // stays null and no properties are set.
    m_window = CreateWindowExW(exStyle, windowClass, text.c_str(), style, 0, 0, 0, 0, parent,
        nullptr, m_toolkit.instance(), nullptr);
    if (!m_window)
        return;
    SetPropW(m_window, kControlProperty, this);
    // The design name goes in as a global atom so that another process, such as the probe program,
    // can read it back with GlobalGetAtomNameW.
    m_nameAtom = GlobalAddAtomW(toWide(m_name).c_str());
    SetPropW(m_window, kNameProperty, reinterpret_cast<HANDLE>(static_cast<UINT_PTR>(m_nameAtom)));
    // As in the design: a control made later stands in front of those made before it.
    if (parent)
        SetWindowPos(m_window, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
}

void Win32Control::Move(ui::Rect place)
{
    // The unscaled place is kept, so copySettingsTo can give a copy the design place.
    m_place = place;
    // Edges are scaled rather than sizes, so that controls side by side stay side by side.
    const int left = m_toolkit.scaled(place.left);
    // Two controls that touch in the design share an edge value, for example one ending at left
    // 100 and the next starting at left 100, and both scale to the same pixel. Scaling each width
    // separately could round them a pixel apart.
    const int top = m_toolkit.scaled(place.top);
    const int right = m_toolkit.scaled(place.left + place.width);
    const int bottom = m_toolkit.scaled(place.top + place.height);
    SetWindowPos(
        m_window, nullptr, left, top, right - left, bottom - top, SWP_NOZORDER | SWP_NOACTIVATE);
}

bool Win32Control::Visible() const
{
    return (GetWindowLongPtrW(m_window, GWL_STYLE) & WS_VISIBLE) != 0;
}

// SW_SHOWNA shows the control without activating anything, so showing it never takes the focus
// from another control.
void Win32Control::SetVisible(bool visible) { ShowWindow(m_window, visible ? SW_SHOWNA : SW_HIDE); }

bool Win32Control::Enabled() const { return IsWindowEnabled(m_window) != FALSE; }

void Win32Control::SetEnabled(bool enabled)
{
    // EnableWindow is called only on a real change, so setting the same state twice sends nothing.
    if (Enabled() != enabled)
        EnableWindow(m_window, enabled);
}

void Win32Control::SetToolTipText(const std::string& text)
{
    // An unchanged tip goes nowhere near the toolkit.
    if (text == m_toolTip)
        return;
    m_toolTip = text;
    m_toolkit.setToolTip(m_window, toWide(text));
}

// Replaces the first "%1" with the first argument, the first "%2" with the second, and so on; a
// marker that is not in the text is skipped. For example, "Contrast %1 to %2" with {"4.5", "1"}
// gives "Contrast 4.5 to 1".
std::string spelledOut(const ui::Words& words)
{
    std::string text = words.english;
    for (std::size_t i = 0; i < words.arguments.size(); ++i) {
        std::string marker(1, '%');
        marker += std::to_string(i + 1);
        const std::size_t at = text.find(marker);
        if (at != std::string::npos)
            text.replace(at, marker.size(), words.arguments[i]);
    }
    return text;
}

// The dotted focus rectangle is drawn only while this window really holds the focus; callers
// invalidate on WM_SETFOCUS and WM_KILLFOCUS so it appears and goes away.
void paintFocus(HWND window, Win32Dc dc, const RECT& box)
{
    if (GetFocus() == window)
        DrawFocusRect(dc, &box);
}

void Win32Control::SetAccessibleName(const ui::Words& name)
{
    m_accessibleName = spelledOut(name);
    // Only windows of the program's own class take the name as their window text; for EDIT or
    // BUTTON windows the text is what they show, so it is left alone.
    wchar_t className[32] = {};
    GetClassNameW(m_window, className, 32);
    if (std::wstring_view(className) == kControlClass)
        SetWindowTextW(m_window, toWide(m_accessibleName).c_str());
}

void Win32Control::SetAccessibleDescription(const ui::Words& description)
{
    m_accessibleDescription = spelledOut(description);
}

void Win32Control::ZOrder()
{
    SetWindowPos(m_window, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
}

bool Win32Control::handle(UINT, WPARAM, LPARAM, LRESULT&) { return false; }

// The names are copied as fields rather than through SetAccessibleName, so the copy's window text
// is not touched. Visibility is not copied: each Load hides the copy first.
void Win32Control::copySettingsTo(Win32Control& element) const
{
    element.Move(m_place);
    element.SetEnabled(Enabled());
    element.SetToolTipText(m_toolTip);
    element.m_accessibleName = m_accessibleName;
    element.m_accessibleDescription = m_accessibleDescription;
}

void Win32Control::invalidate() { m_toolkit.invalidate(m_window); }

// ---- context menus ----------------------------------------------------------------------------

namespace {

    // A menu takes "&" for the mark of its access key; the window's texts ("&H1A2B3C") mean the
    // character itself.
    std::wstring menuText(const std::string& text)
    {
        // Each "&" is doubled so the menu shows it instead of underlining the next letter. For
        // example, "&H1A2B3C" becomes "&&H1A2B3C".
        std::wstring shown;
        for (const wchar_t c : toWide(text)) {
            if (c == L'&')
                shown += L'&';
            shown += c;
        }
        return shown;
    }

} // namespace

bool popUpMenu(
    HWND owner, LPARAM where, std::vector<PopupEntry> entries, const ui::MenuItems& items)
{
    // The caller's items follow the given entries after a separator; the separator is added only
    // when both lists have something in them.
    if (items) {
        std::vector<ui::MenuItem> added = items();
        if (!added.empty() && !entries.empty())
            entries.push_back({});
        for (ui::MenuItem& item : added)
            entries.push_back({ menuText(spelledOut(item.text)), true, std::move(item.run) });
    }
    // Nothing to show: false tells the caller that no menu was shown, so it can leave the message
    // to default processing.
    if (entries.empty())
        return false;
    const HMENU menu = CreatePopupMenu();
    if (!menu)
        return false;
    // Command ids are index plus one, because TrackPopupMenu returns 0 when the menu is dismissed
    // without a choice. An empty text is a separator.
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const PopupEntry& entry = entries[i];
        if (entry.text.empty())
            AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
        else
            AppendMenuW(menu, MF_STRING | (entry.enabled ? MF_ENABLED : MF_GRAYED), i + 1,
                entry.text.c_str());
    }
    // The coordinates are signed screen positions, so they are cast to short; a monitor left of or
    // above the main one gives negative values.
    int x = short(LOWORD(where));
    int y = short(HIWORD(where));
    // WM_CONTEXTMENU carries -1, -1 when the menu was asked for from the keyboard.
    if (x == -1 && y == -1) {
        // Asked for from the keyboard: at the middle of the control, as the system's own menus.
        RECT box;
        GetWindowRect(owner, &box);
        x = (box.left + box.right) / 2;
        y = (box.top + box.bottom) / 2;
    }
    // The entry comes back rather than as a command to the owner, whose container would take it
    // for a control's notification.
    const int chosen = int(TrackPopupMenu(
        menu, TPM_RETURNCMD | TPM_NONOTIFY | TPM_RIGHTBUTTON, x, y, 0, owner, nullptr));
    DestroyMenu(menu);
    // The returned id is checked against the list before it is used as an index; for example, a
    // choice of 3 runs entries[2].
    if (chosen > 0 && std::size_t(chosen) <= entries.size()) {
        if (const auto& run = entries[std::size_t(chosen) - 1].run)
            run();
    }
    return true;
}

// ---- containers -------------------------------------------------------------------------------

bool containerMessage(
    Win32Toolkit& toolkit, UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result)
{
    // Shared by every container and the window, so messages from system controls reach their
    // owning objects whichever container holds them.
    switch (message) {
    case WM_COMMAND:
        // Only WM_COMMAND with a control handle in lParam is a notification; lParam 0 comes from a
        // menu or an accelerator and goes to default processing.
        if (lParam != 0) {
            if (Win32Control* child = Win32Control::of(reinterpret_cast<HWND>(lParam)))
                child->notified(HIWORD(wParam));
            result = 0;
            return true;
        }
        return false;
    case WM_SETCURSOR:
        // The application pointer stands over every window of the program.
        if (const HCURSOR pointer = toolkit.applicationPointer()) {
            SetCursor(pointer);
            // TRUE stops default processing from putting the class's arrow back.
            result = TRUE;
            return true;
        }
        return false;
    default:
        return false;
    }
}

Win32Container::Win32Container(Win32Toolkit& toolkit, std::string name, HWND parent, bool tabStop)
    : Win32Control(toolkit, std::move(name))
{
    // The program's own class, with children clipped so that painting the container's background
    // never covers them.
    create(kControlClass, WS_VISIBLE | WS_CLIPCHILDREN | (tabStop ? WS_TABSTOP : 0), 0, parent);
}

bool Win32Container::handle(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result)
{
    return containerMessage(m_toolkit, message, wParam, lParam, result);
}

// ---- the window -------------------------------------------------------------------------------

Win32Form::Win32Form(Win32Toolkit& toolkit, std::string name)
    : Win32Control(toolkit, std::move(name))
{
    // No sizing border or maximize box, so the user cannot resize the window.
    create(kFormClass, WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_CLIPCHILDREN,
        0, nullptr);
}

void Win32Form::SetVisible(bool visible)
{
    if (!visible) {
        ShowWindow(m_window, SW_HIDE);
        return;
    }
    // The window is brought to the front and painted at once rather than on the next empty queue.
    ShowWindow(m_window, SW_SHOW);
    SetForegroundWindow(m_window);
    UpdateWindow(m_window);
}

void Win32Form::SetCaption(const std::string& title)
{
    SetWindowTextW(m_window, toWide(title).c_str());
}

void Win32Form::SetClientArea(ui::Rect area)
{
    // area is the client area; AdjustWindowRectEx grows the scaled box by the caption and borders
    // of the window's current styles, so the controls inside get exactly the scaled area.
    m_place = area;
    RECT box { m_toolkit.scaled(area.left), m_toolkit.scaled(area.top),
        m_toolkit.scaled(area.left + area.width), m_toolkit.scaled(area.top + area.height) };
    AdjustWindowRectEx(&box, DWORD(GetWindowLongPtrW(m_window, GWL_STYLE)), FALSE,
        DWORD(GetWindowLongPtrW(m_window, GWL_EXSTYLE)));
    SetWindowPos(m_window, nullptr, box.left, box.top, box.right - box.left, box.bottom - box.top,
        SWP_NOZORDER | SWP_NOACTIVATE);
}

void Win32Form::SetTabOrder(const std::vector<ui::Control*>& order)
{
    // Controls that do not belong to this toolkit are skipped; the order of the rest is kept.
    std::vector<HWND> windows;
    for (ui::Control* control : order) {
        if (auto* ours = dynamic_cast<Win32Control*>(control))
            windows.push_back(ours->window());
    }
    m_toolkit.setTabOrder(std::move(windows));
}

HWND Win32Form::focus() const
{
    // While the window is not active, GetFocus does not name one of its controls, so the control
    // remembered when it was left stands in.
    const HWND focus = GetFocus();
    if (focus && IsChild(m_window, focus))
        return focus;
    return m_lastFocus;
}

void Win32Form::close(bool endSession)
{
    // m_closing makes the unload callback run once, even when WM_CLOSE and WM_ENDSESSION both
    // arrive.
    if (m_closing)
        return;
    m_closing = true;
    if (m_queryUnload)
        m_queryUnload();
    // At the session's end the system ends the process once this message is answered.
    if (endSession)
        return;
    // The window is hidden before the toolkit is ended, so it is not left on the screen.
    ShowWindow(m_window, SW_HIDE);
    m_toolkit.End();
}

bool Win32Form::handle(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result)
{
    // Container messages (control notifications and the pointer) come first, as in any container.
    if (containerMessage(m_toolkit, message, wParam, lParam, result))
        return true;
    switch (message) {
    case WM_CLOSE:
        close(false);
        result = 0;
        return true;
    case WM_QUERYENDSESSION:
        // TRUE lets the session end; the unload work waits for WM_ENDSESSION.
        result = TRUE;
        return true;
    case WM_ENDSESSION:
        if (wParam)
            close(true);
        result = 0;
        return true;
    case WM_SIZE:
        // Minimizing and hiding both report through m_hidden, and both still get default
        // processing.
        if (wParam == SIZE_MINIMIZED && m_hidden)
            m_hidden();
        return false;
    case WM_SHOWWINDOW:
        if (!wParam && m_hidden)
            m_hidden();
        return false;
    case WM_ACTIVATE:
        // The control that had the focus gets it back, as in a dialog.
        if (LOWORD(wParam) == WA_INACTIVE) {
            const HWND focus = GetFocus();
            if (focus && IsChild(m_window, focus))
                m_lastFocus = focus;
            return false;
        }
        // A minimized window gives no control the focus, and a remembered control that has since
        // been destroyed is skipped.
        if (m_lastFocus && IsWindow(m_lastFocus) && !IsIconic(m_window)) {
            SetFocus(m_lastFocus);
            result = 0;
            return true;
        }
        return false;
    case WM_SETFOCUS:
        // The window itself taking the focus, for example after a menu, hands it on to the
        // remembered control.
        if (m_lastFocus && IsWindow(m_lastFocus)) {
            SetFocus(m_lastFocus);
            result = 0;
            return true;
        }
        return false;
    default:
        return false;
    }
}

// ---- labels -----------------------------------------------------------------------------------

Win32Label::Win32Label(Win32Toolkit& toolkit, std::string name, HWND parent, ui::LabelStyle style)
    : Win32Control(toolkit, std::move(name))
    , m_style(style)
{
    // The program's own class: a label paints itself and takes no focus (no WS_TABSTOP).
    create(kControlClass, WS_VISIBLE, 0, parent);
}

void Win32Label::SetCaption(const std::string& text)
{
    // The same caption causes no repaint.
    if (text == m_caption)
        return;
    m_caption = text;
    m_wide = toWide(text);
    // Also the window's text, which screen readers and tests read.
    SetWindowTextW(m_window, m_wide.c_str());
    invalidate();
}

void Win32Label::SetAccessibleName(const ui::Words& name)
{
    // A caption that changes (the contrast) is read for what it says, as the system's own
    // static text is; its name would hide it.
    m_accessibleName = spelledOut(name);
}

int Win32Label::CaptionWidth() const
{
    // The width is measured on the label's own device context, with the same text runs that paint
    // draws.
    const Win32Dc dc = GetDC(m_window);
    const int width = captionRuns(dc, m_toolkit.fonts(), m_wide, 0, 0, false);
    ReleaseDC(m_window, dc);
    // Device pixels back to 96-per-inch units, rounded up. For example, 151 pixels at 144 dpi
    // gives (14496 + 143) / 144 = 101.
    return (width * 96 + m_toolkit.dpi() - 1) / m_toolkit.dpi();
}

void Win32Label::paint(Win32Dc dc, const RECT& box) const
{
    // The whole box is filled first, so the text in the buffer is drawn over the face colour, not
    // over an old picture.
    fill(dc, box, GetSysColor(COLOR_BTNFACE));
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, GetSysColor(Enabled() ? COLOR_BTNTEXT : COLOR_GRAYTEXT));
    int left = 0;
    if (m_style == ui::LabelStyle::Heading)
        left = (box.right - captionRuns(dc, m_toolkit.fonts(), m_wide, 0, 0, false)) / 2;
    captionRuns(dc, m_toolkit.fonts(), m_wide, left, box.bottom / 2, true);
}

bool Win32Label::handle(UINT message, WPARAM, LPARAM, LRESULT& result)
{
    switch (message) {
    case WM_ERASEBKGND:
        // The background is left unerased, since the buffered paint covers every pixel; erasing it
        // would flicker.
        result = 1;
        return true;
    case WM_PAINT:
        paintBuffered(m_window, [this](Win32Dc dc, const RECT& box) { paint(dc, box); });
        result = 0;
        return true;
    case WM_NCHITTEST:
        // A caption is no target: the mouse goes to what lies beneath.
        result = HTTRANSPARENT;
        return true;
    default:
        return false;
    }
}

// ---- swatches ---------------------------------------------------------------------------------

Win32Swatch::Win32Swatch(Win32Toolkit& toolkit, std::string name, HWND parent, bool border)
    : Win32Control(toolkit, std::move(name))
    , m_border(border)
{
    // Made visible and with no tab style; whether it stops Tab is only kept in m_tabStop.
    create(kControlClass, WS_VISIBLE, 0, parent);
}

void Win32Swatch::SetBackColor(ui::Colour value)
{
    // The same colour causes no repaint.
    if (value == m_colour)
        return;
    m_colour = value;
    invalidate();
}

ui::Swatch* Win32Swatch::Load(const std::string& name)
{
    // The copy goes under this swatch's parent, hidden, and the toolkit takes ownership of it.
    // Callbacks are not copied.
    auto element = std::make_unique<Win32Swatch>(m_toolkit, name, GetParent(m_window), m_border);
    element->SetVisible(false);
    copySettingsTo(*element);
    element->SetBackColor(m_colour);
    element->SetTabStop(m_tabStop);
    return m_toolkit.adopt(std::move(element));
}

// Only the flag changes, which decides whether Enter and Space work; the window style is not
// touched.
void Win32Swatch::SetTabStop(bool tabStop) { m_tabStop = tabStop; }

bool Win32Swatch::handle(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result)
{
    switch (message) {
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
        // The focus rectangle comes and goes with the focus, so the swatch is repainted; default
        // processing still runs.
        InvalidateRect(m_window, nullptr, FALSE);
        return false;
    case WM_KEYDOWN:
        // Enter or Space on a swatch that is a tab stop, as a double-click.
        if (m_tabStop && (wParam == VK_RETURN || wParam == VK_SPACE)) {
            if (m_dblClick)
                m_dblClick();
            result = 0;
            return true;
        }
        return false;
    case WM_ERASEBKGND:
        result = 1;
        return true;
    case WM_PAINT: {
        PAINTSTRUCT ps;
        // Painted straight to the screen without a buffer; WM_ERASEBKGND is skipped, so a swatch
        // has nothing to flicker.
        const Win32Dc dc = BeginPaint(m_window, &ps);
        RECT box;
        GetClientRect(m_window, &box);
        // Colour values are laid out as COLORREFs.
        fill(dc, box, COLORREF(m_colour & 0x00FFFFFF));
        if (m_border) {
            // A single sunken border: shadow above and to the left, highlight below and right.
            fill(dc, { 0, 0, box.right, 1 }, GetSysColor(COLOR_BTNSHADOW));
            fill(dc, { 0, 0, 1, box.bottom }, GetSysColor(COLOR_BTNSHADOW));
            fill(dc, { 0, box.bottom - 1, box.right, box.bottom }, GetSysColor(COLOR_BTNHIGHLIGHT));
            fill(dc, { box.right - 1, 1, box.right, box.bottom }, GetSysColor(COLOR_BTNHIGHLIGHT));
        }
        paintFocus(m_window, dc, box);
        EndPaint(m_window, &ps);
        result = 0;
        return true;
    }
    case WM_LBUTTONDBLCLK:
        if (m_dblClick)
            m_dblClick();
        result = 0;
        return true;
    case WM_CONTEXTMENU:
        // A swatch has no menu of its own: the window's entries, or the parent's menu if any.
        if (!m_menu || !popUpMenu(m_window, lParam, {}, m_menu))
            return false;
        result = 0;
        return true;
    default:
        return false;
    }
}

// ---- code fields ------------------------------------------------------------------------------

Win32TextField::Win32TextField(Win32Toolkit& toolkit, std::string name, HWND parent)
    : Win32Control(toolkit, std::move(name))
{
    // A system EDIT that scrolls sideways instead of wrapping; its notifications go to the
    // parent's containerMessage.
    create(L"EDIT", WS_VISIBLE | WS_TABSTOP | WS_BORDER | ES_AUTOHSCROLL, 0, parent);
    SendMessageW(m_window, WM_SETFONT, reinterpret_cast<WPARAM>(toolkit.fonts().field()), FALSE);
    // The margins are zero, so the text starts at the field's edge as in the design.
    SendMessageW(m_window, EM_SETMARGINS, EC_LEFTMARGIN | EC_RIGHTMARGIN, MAKELPARAM(0, 0));
    // The subclass carries this object as its data, because an EDIT window's messages do not pass
    // through controlProc.
    SetWindowSubclass(m_window, fieldProc, 0, reinterpret_cast<DWORD_PTR>(this));
}

// Only the context menu is taken over; every other message goes on to the EDIT's own procedure.
LRESULT CALLBACK Win32TextField::fieldProc(
    HWND window, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR id, DWORD_PTR data)
{
    switch (message) {
    case WM_CONTEXTMENU:
        // The right button, the Menu key or Shift+F10.
        reinterpret_cast<Win32TextField*>(data)->contextMenu(lParam);
        // 0 is returned without passing the message on, so the EDIT's own menu never appears as
        // well.
        return 0;
    case WM_NCDESTROY:
        // The subclass is removed as the window is destroyed, as SetWindowSubclass requires.
        RemoveWindowSubclass(window, fieldProc, id);
        break;
    default:
        break;
    }
    return DefSubclassProc(window, message, wParam, lParam);
}

void Win32TextField::contextMenu(LPARAM where)
{
    // As the field's own menu does: it takes the focus, and offers what it can do now.
    if (GetFocus() != m_window)
        SetFocus();
    // The selection is read after the focus change, and each entry is enabled from it and from the
    // field's state at this moment.
    DWORD start = 0;
    DWORD end = 0;
    SendMessageW(
        m_window, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
    // A selection exists only when end is beyond start; start == end is just the caret.
    const bool selection = end > start;
    const bool writable = !Locked();
    // length is in characters, the same unit as the selection positions, so the Select All test
    // can compare them.
    const auto length = DWORD(GetWindowTextLengthW(m_window));
    const HWND field = m_window;
    // Each entry's action captures only the window handle and the message, not this, and sends the
    // message as a keyboard command would.
    const auto send = [field](UINT message, WPARAM wParam = 0, LPARAM lParam = 0) {
        return [=] { SendMessageW(field, message, wParam, lParam); };
    };
    std::vector<PopupEntry> entries {
        { L"&Undo", writable && SendMessageW(field, EM_CANUNDO, 0, 0) != 0, send(EM_UNDO) },
        {},
        { L"Cu&t", writable && selection, send(WM_CUT) },
        { L"&Copy", selection, send(WM_COPY) },
        { L"&Paste", writable && IsClipboardFormatAvailable(CF_UNICODETEXT) != FALSE,
            send(WM_PASTE) },
        { L"&Delete", writable && selection, send(WM_CLEAR) },
        {},
        { L"Select &All", length > 0 && !(start == 0 && end == length), send(EM_SETSEL, 0, -1) },
    };
    // The window's own items, if any, follow the edit entries after a separator.
    popUpMenu(m_window, where, std::move(entries), m_menu);
}

std::string Win32TextField::Text() const
{
    // One extra character leaves room for the terminator GetWindowTextW writes; the string is then
    // cut to the count it returns. An empty field gives an empty string.
    std::wstring text(std::size_t(GetWindowTextLengthW(m_window)) + 1, L'\0');
    text.resize(std::size_t(GetWindowTextW(m_window, text.data(), int(text.size()))));
    return toUtf8(text);
}

void Win32TextField::SetText(const std::string& text)
{
    // The same text sends no Change and does not touch the field.
    if (Text() == text)
        return;
    // The field tells its container of the new text on its own, at least on some systems; the
    // one Change the logic expects runs here, once, whatever the field does.
    if (m_toolkit.repaintsHeld())
        m_toolkit.stopRedraw(m_window);
    // m_writing is set only while the text is written, so an EN_CHANGE sent during SetWindowTextW
    // is ignored by notified.
    m_writing = true;
    SetWindowTextW(m_window, toWide(text).c_str());
    m_writing = false;
    // m_change runs once, whether the field sent EN_CHANGE or not.
    if (m_change)
        m_change();
}

bool Win32TextField::Locked() const
{
    return (GetWindowLongPtrW(m_window, GWL_STYLE) & ES_READONLY) != 0;
}

void Win32TextField::SetLocked(bool locked)
{
    SendMessageW(m_window, EM_SETREADONLY, locked ? TRUE : FALSE, 0);
}

int Win32TextField::SelStart() const
{
    DWORD start = 0;
    DWORD end = 0;
    SendMessageW(
        m_window, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
    // EM_GETSEL writes the start and end character positions into the two DWORDs.
    return int(start);
}

int Win32TextField::SelLength() const
{
    DWORD start = 0;
    DWORD end = 0;
    SendMessageW(
        m_window, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
    // The end is never before the start, so this is 0 when nothing is selected.
    return int(end - start);
}

void Win32TextField::SetSel(int start, int length)
{
    // EM_SETSEL takes start and end, so start 2 with length 3 selects characters 2 to 5.
    SendMessageW(m_window, EM_SETSEL, WPARAM(start), LPARAM(start + length));
}

bool Win32TextField::HasFocus() const
{
    const Win32Form* form = m_toolkit.form();
    // With a window, the remembered focus counts as well, so a field stays focused to the logic
    // while the window is inactive.
    return form ? form->focus() == m_window : GetFocus() == m_window;
}

void Win32TextField::SetFocus()
{
    // The remembered focus is set first, so WM_ACTIVATE and WM_SETFOCUS on the window give the
    // focus back to this field.
    if (Win32Form* form = m_toolkit.form())
        form->rememberFocus(m_window);
    ::SetFocus(m_window);
}

ui::TextField* Win32TextField::Load(const std::string& name)
{
    // A hidden copy under the same parent, with the text and lock copied as well; the toolkit
    // takes ownership.
    auto element = std::make_unique<Win32TextField>(m_toolkit, name, GetParent(m_window));
    element->SetVisible(false);
    copySettingsTo(*element);
    element->SetText(Text());
    element->SetLocked(Locked());
    return m_toolkit.adopt(std::move(element));
}

void Win32TextField::notified(WORD code)
{
    // Clicking or tabbing into the field reports EN_SETFOCUS; it is remembered like a focus set
    // from code.
    if (code == EN_SETFOCUS) {
        if (Win32Form* form = m_toolkit.form())
            form->rememberFocus(m_window);
        return;
    }
    if (code == EN_CHANGE && !m_writing && m_change)
        m_change();
}

// ---- buttons ----------------------------------------------------------------------------------

Win32Button::Win32Button(
    Win32Toolkit& toolkit, std::string name, HWND parent, const std::string& caption)
    : Win32Control(toolkit, std::move(name))
    , m_caption(caption)
{
    // BS_NOTIFY makes the button also report BN_SETFOCUS, which notified uses to remember the
    // focus.
    create(
        L"BUTTON", WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON | BS_NOTIFY, 0, parent, toWide(caption));
    SendMessageW(m_window, WM_SETFONT, reinterpret_cast<WPARAM>(toolkit.fonts().plain()), FALSE);
}

ui::Button* Win32Button::Load(const std::string& name)
{
    // The copy is built with the same caption; the rest comes from copySettingsTo.
    auto element = std::make_unique<Win32Button>(m_toolkit, name, GetParent(m_window), m_caption);
    element->SetVisible(false);
    copySettingsTo(*element);
    return m_toolkit.adopt(std::move(element));
}

void Win32Button::notified(WORD code)
{
    if (code == BN_SETFOCUS) {
        if (Win32Form* form = m_toolkit.form())
            form->rememberFocus(m_window);
        return;
    }
    // A click reaches the logic only through BN_CLICKED, which the button also sends for Space and
    // Enter as default button.
    if (code == BN_CLICKED && m_click)
        m_click();
}

// ---- the droppers -----------------------------------------------------------------------------

Win32Image::Win32Image(Win32Toolkit& toolkit, std::string name, HWND parent)
    : Win32Control(toolkit, std::move(name))
{
    create(kControlClass, WS_VISIBLE, 0, parent);
}

void Win32Image::SetPicture(ui::Picture picture)
{
    // The same picture causes no repaint.
    if (picture == m_picture)
        return;
    m_picture = picture;
    invalidate();
}

void Win32Image::SetTabStop(bool tabStop)
{
    // The style is edited bit by bit, so the other bits are kept.
    const LONG_PTR style = GetWindowLongPtrW(m_window, GWL_STYLE);
    SetWindowLongPtrW(m_window, GWL_STYLE, tabStop ? style | WS_TABSTOP : style & ~WS_TABSTOP);
}

void Win32Image::SetCapture()
{
    // A capture asked for by the logic: it is marked in m_captured, so released does not end it,
    // and the keyboard goes through the toolkit to this dropper.
    m_captured = true;
    if (GetCapture() != m_window)
        ::SetCapture(m_window);
    m_toolkit.grabKeyboard(this);
}

void Win32Image::ReleaseCapture()
{
    // Both flags are cleared, so neither kind of capture is left held.
    m_captured = false;
    m_pressCapture = false;
    // The keyboard grab is given up only if this dropper holds it.
    if (m_toolkit.keyboardGrab() == this)
        m_toolkit.grabKeyboard(nullptr);
    if (GetCapture() == m_window)
        ::ReleaseCapture();
}

void Win32Image::pressed(int button)
{
    // Windows gives a window the mouse beyond its edges only when asked: asked here for every
    // press, as a dragged picture needs.
    if (GetCapture() != m_window) {
        ::SetCapture(m_window);
        // m_pressCapture marks that this capture belongs to the press and may be ended by
        // released.
        m_pressCapture = true;
    }
    if (m_down)
        m_down(button);
}

void Win32Image::released(int button)
{
    if (m_up)
        m_up(button);
    // GetKeyState is negative while a key or button is down; with several buttons pressed,
    // releasing one keeps the capture while another is held.
    const bool held
        = (GetKeyState(VK_LBUTTON) | GetKeyState(VK_RBUTTON) | GetKeyState(VK_MBUTTON)) < 0;
    // Ends only the capture taken for a press, never one the logic asked for, and only once every
    // button is up.
    if (m_pressCapture && !m_captured && !held && GetCapture() == m_window) {
        m_pressCapture = false;
        ::ReleaseCapture();
    }
}

void Win32Image::keyDown(WPARAM virtualKey)
{
    // Keys other than these become Key::Other; both the top-row digits and the keypad digits map
    // to Digit1, Digit3 and Digit5.
    ui::Key key = ui::Key::Other;
    switch (virtualKey) {
    case VK_LEFT:
        key = ui::Key::Left;
        break;
    case VK_RIGHT:
        key = ui::Key::Right;
        break;
    case VK_UP:
        key = ui::Key::Up;
        break;
    case VK_DOWN:
        key = ui::Key::Down;
        break;
    case VK_ESCAPE:
        key = ui::Key::Escape;
        break;
    case VK_RETURN:
        key = ui::Key::Enter;
        break;
    case VK_SPACE:
        key = ui::Key::Space;
        break;
    case '1':
    case VK_NUMPAD1:
        key = ui::Key::Digit1;
        break;
    case '3':
    case VK_NUMPAD3:
        key = ui::Key::Digit3;
        break;
    case '5':
    case VK_NUMPAD5:
        key = ui::Key::Digit5;
        break;
    default:
        break;
    }
    // Shift is read when the key arrives and passed with it.
    if (m_keyDown)
        m_keyDown(key, GetKeyState(VK_SHIFT) < 0);
}

bool Win32Image::handle(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result)
{
    switch (message) {
    case WM_ERASEBKGND:
        result = 1;
        return true;
    case WM_PAINT:
        paintBuffered(m_window, [this](Win32Dc dc, const RECT& box) {
            fill(dc, box, GetSysColor(COLOR_BTNFACE));
            if (m_picture == ui::Picture::Dropper) {
                // The dropper's icon is drawn at the scaled picture size at the top left, over the
                // face colour.
                const int size = m_toolkit.scaled(kPictureSize);
                DrawIconEx(dc, 0, 0, m_toolkit.dropperIcon(), size, size, 0, nullptr, DI_NORMAL);
            }
            paintFocus(m_window, dc, box);
        });
        result = 0;
        return true;
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
        InvalidateRect(m_window, nullptr, FALSE);
        return false;
    case WM_KEYDOWN:
        // The focused dropper's keys; while it holds the keyboard they come through the toolkit.
        if (m_toolkit.keyboardGrab() != this)
            keyDown(wParam);
        // Handled either way, so the key goes no further.
        break;
    // A second press soon after the first is still a press.
    case WM_LBUTTONDOWN:
    // Because of CS_DBLCLKS, a quick second press arrives as ...DBLCLK instead of ...DOWN and
    // would otherwise be lost as a press.
    case WM_LBUTTONDBLCLK:
        pressed(ui::kLeftButton);
        break;
    case WM_RBUTTONDOWN:
    case WM_RBUTTONDBLCLK:
        pressed(ui::kRightButton);
        break;
    case WM_MBUTTONDOWN:
    case WM_MBUTTONDBLCLK:
        pressed(ui::kMiddleButton);
        break;
    case WM_MOUSEMOVE:
        if (m_move)
            m_move(buttonBits(wParam));
        break;
    case WM_LBUTTONUP:
        released(ui::kLeftButton);
        break;
    case WM_RBUTTONUP:
        released(ui::kRightButton);
        break;
    case WM_MBUTTONUP:
        released(ui::kMiddleButton);
        break;
    case WM_CAPTURECHANGED:
        // Taken away by the system (another window, a menu): the release will not come here.
        if (reinterpret_cast<HWND>(lParam) != m_window) {
            m_pressCapture = false;
            m_captured = false;
            if (m_toolkit.keyboardGrab() == this)
                m_toolkit.grabKeyboard(nullptr);
        }
        return false;
    default:
        return false;
    }
    // Every mouse and key message that breaks out of the switch ends here as handled.
    result = 0;
    return true;
}

// ---- the rest ---------------------------------------------------------------------------------

Win32ScrollBar::Win32ScrollBar(Win32Toolkit& toolkit, std::string name, HWND parent, int maximum)
    : Win32Control(toolkit, std::move(name))
{
    create(L"SCROLLBAR", WS_VISIBLE | SBS_VERT, 0, parent);
    // The range runs from 0 to maximum; FALSE skips a redraw, since the bar has no size yet.
    SetScrollRange(m_window, SB_CTL, 0, maximum, FALSE);
}

Win32Decoration::Win32Decoration(Win32Toolkit& toolkit, std::string name, HWND parent, Kind kind)
    : Win32Control(toolkit, std::move(name))
    , m_kind(kind)
{
    create(kControlClass, WS_VISIBLE, 0, parent);
}

bool Win32Decoration::handle(UINT message, WPARAM, LPARAM, LRESULT& result)
{
    if (message == WM_SETFOCUS || message == WM_KILLFOCUS) {
        // Only the warning mark draws a focus rectangle, but every kind repaints on a focus
        // change.
        InvalidateRect(m_window, nullptr, FALSE);
        return false;
    }
    if (message == WM_ERASEBKGND) {
        result = 1;
        return true;
    }
    if (message != WM_PAINT)
        return false;
    paintBuffered(m_window, [this](Win32Dc dc, const RECT& box) {
        switch (m_kind) {
        case Kind::LightLine:
            fill(dc, box, GetSysColor(COLOR_BTNHIGHLIGHT));
            break;
        case Kind::DarkLine:
            fill(dc, box, GetSysColor(COLOR_BTNSHADOW));
            break;
        case Kind::WarningMark: {
            fill(dc, box, GetSysColor(COLOR_BTNFACE));
            const HBRUSH red = CreateSolidBrush(kWarningRed);
            const HGDIOBJ brushBefore = SelectObject(dc, red);
            const HGDIOBJ penBefore = SelectObject(dc, GetStockObject(NULL_PEN));
            // One pixel past the box on each side, because with the null pen the filled ellipse
            // would otherwise stop a pixel short of the right and bottom edges.
            Ellipse(dc, 0, 0, box.right + 1, box.bottom + 1);
            SelectObject(dc, penBefore);
            SelectObject(dc, brushBefore);
            DeleteObject(red);
            // The exclamation mark: a bar and a dot, in whole pixels.
            const int w = box.right;
            const int h = box.bottom;
            // For example, on an 18 by 20 box: the bar is 3 wide at left 7 and runs from row 4 to
            // row 12, and the dot runs from row 14 to row 17.
            const int barWidth = std::max(1, w / 6);
            const int left = (w - barWidth) / 2;
            fill(dc, { left, h / 5, left + barWidth, h * 3 / 5 }, RGB(255, 255, 255));
            fill(dc, { left, h * 7 / 10, left + barWidth, h * 7 / 10 + barWidth },
                RGB(255, 255, 255));
            paintFocus(m_window, dc, box);
            break;
        }
        }
    });
    result = 0;
    return true;
}

} // namespace win32
