/*
 * Implements the platform toolkit on Win32: it owns the controls it creates, the fonts, icons and
 * cursor, a message-only window that delivers timers, and the message loop. keep records each
 * owned control under its name so find can return it. Timers register themselves in m_timers under
 * an increasing id, and timerProc routes WM_TIMER to them. Repaints can be held: while m_holds is
 * above zero, invalidate defers windows and ReleaseRepaints flushes them on the last release.
 * Every message passes through dispatch, where preTranslate lets a keyboard grab swallow keys and
 * walks the form's own Tab order before normal translation.
 */
#include "Win32Toolkit.h"

#include "Win32Controls.h"
#include "Win32Magnifier.h"
#include "Win32Text.h"
#include "resource.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace win32 {

namespace {

    constexpr const wchar_t* kTimerClass = L"QuorvelTimers";
    // The design's caption and code field fonts, in its pixels.
    constexpr int kCaptionPixels = 12;
    constexpr int kFieldPixels = 11;
    // Design size of the dropper picture and its cursor, scaled to device pixels when loaded.
    constexpr int kPictureSize = 32;

    // Returning 0 leaves every message to the dialog's default handling; the only change is the
    // title, set once when the dialog initialises.
    UINT_PTR CALLBACK chooserHook(HWND dialog, UINT message, WPARAM, LPARAM)
    {
        // The chooser is titled as the design names it, on any system's language.
        if (message == WM_INITDIALOG)
            SetWindowTextW(dialog, toWide("色の選択").c_str());
        return 0;
    }

    // Asking for an explicit size makes LoadImageW pick the icon resource's image closest to that
    // size instead of the default size.
    HICON loadIcon(HINSTANCE instance, int id, int size)
    {
        return static_cast<HICON>(
            LoadImageW(instance, MAKEINTRESOURCEW(id), IMAGE_ICON, size, size, LR_DEFAULTCOLOR));
    }

} // namespace

// A single-shot timer on the toolkit's message window.
class TimerImpl final : public ui::Timer {
public:
    // Negative intervals are clamped to 0. The constructor registers the timer in the toolkit's
    // map and the destructor erases it, so timerProc can only reach timers that still exist.
    TimerImpl(Win32Toolkit& toolkit, UINT_PTR id, int milliseconds, std::function<void()> elapsed)
        : m_toolkit(toolkit)
        , m_id(id)
        , m_milliseconds(UINT(std::max(milliseconds, 0)))
        , m_elapsed(std::move(elapsed))
    {
        m_toolkit.m_timers[m_id] = this;
    }
    ~TimerImpl() override
    {
        Stop();
        m_toolkit.m_timers.erase(m_id);
    }
    TimerImpl(const TimerImpl&) = delete;
    TimerImpl& operator=(const TimerImpl&) = delete;

    void Start() override
    {
        // Setting a timer that runs starts it again from now.
        m_active = SetTimer(m_toolkit.m_timerWindow, m_id, m_milliseconds, nullptr) != 0;
    }
    void Stop() override
    {
        if (m_active)
            KillTimer(m_toolkit.m_timerWindow, m_id);
        m_active = false;
    }
    bool Active() const override { return m_active; }

    // Stopping first makes the timer single-shot, and the callback can call Start to run it again.
    void elapsed()
    {
        Stop();
        if (m_elapsed)
            m_elapsed();
    }

private:
    Win32Toolkit& m_toolkit;
    UINT_PTR m_id;
    UINT m_milliseconds;
    std::function<void()> m_elapsed;
    bool m_active = false;
};

Win32Toolkit::Win32Toolkit(HINSTANCE instance)
    : m_instance(instance)
{
    INITCOMMONCONTROLSEX controls {};
    controls.dwSize = sizeof controls;
    controls.dwICC = ICC_STANDARD_CLASSES | ICC_BAR_CLASSES;
    InitCommonControlsEx(&controls);
    // The custom colour slots begin white and live as long as the toolkit, so the chooser keeps
    // what the user saves between calls.
    m_customColours.fill(RGB(255, 255, 255));

    const Win32Dc screen = GetDC(nullptr);
    if (screen) {
        // Takes the screen's horizontal dpi but never less than 96, so scaling never shrinks the
        // design; if no screen DC is available, m_dpi keeps whatever it held.
        m_dpi = std::max(GetDeviceCaps(screen, LOGPIXELSX), 96);
        ReleaseDC(nullptr, screen);
    }
    // Fonts, icons and the cursor are sized with scaled, so they must come after the dpi query.
    m_fonts = std::make_unique<Fonts>(instance, scaled(kCaptionPixels), scaled(kFieldPixels));
    m_dropperIcon = loadIcon(instance, IDI_DROPPER, scaled(kPictureSize));
    m_windowIcon = loadIcon(instance, IDI_QUORVEL, GetSystemMetrics(SM_CXICON));
    m_smallIcon = loadIcon(instance, IDI_QUORVEL, GetSystemMetrics(SM_CXSMICON));
    // The pointer at the picture's own pixels, enlarged on a scaled screen with its hot spot.
    m_dropperCursor = static_cast<HCURSOR>(LoadImageW(instance, MAKEINTRESOURCEW(IDC_DROPPER),
        IMAGE_CURSOR, scaled(kPictureSize), scaled(kPictureSize), LR_DEFAULTCOLOR));
    registerWindowClasses(instance, m_windowIcon, m_smallIcon);

    WNDCLASSEXW timers {};
    timers.cbSize = sizeof timers;
    timers.lpfnWndProc = timerProc;
    timers.hInstance = instance;
    timers.lpszClassName = kTimerClass;
    RegisterClassExW(&timers);
    // HWND_MESSAGE makes a message-only window that is never shown and exists only to receive the
    // timers' WM_TIMER.
    m_timerWindow = CreateWindowExW(
        0, kTimerClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, instance, nullptr);
    // Stored after creation, so timerProc sees a null toolkit for any earlier message and simply
    // returns.
    SetWindowLongPtrW(m_timerWindow, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
}

Win32Toolkit::~Win32Toolkit()
{
    // The window takes its children and its tooltips with it; the controls go afterwards.
    if (m_form && m_form->window())
        DestroyWindow(m_form->window());
    // Controls are released only after the form's window and its children are destroyed.
    m_controls.clear();
    if (m_timerWindow)
        DestroyWindow(m_timerWindow);
    for (HICON icon : { m_dropperIcon, m_windowIcon, m_smallIcon }) {
        if (icon)
            DestroyIcon(icon);
    }
    if (m_dropperCursor)
        DestroyCursor(m_dropperCursor);
}

// Routes each WM_TIMER by its id to the timer registered under it.
LRESULT CALLBACK Win32Toolkit::timerProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_TIMER) {
        auto* toolkit = reinterpret_cast<Win32Toolkit*>(GetWindowLongPtrW(window, GWLP_USERDATA));
        if (toolkit) {
            const auto timer = toolkit->m_timers.find(wParam);
            if (timer != toolkit->m_timers.end())
                timer->second->elapsed();
            else
                KillTimer(window, wParam);
        }
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

void Win32Toolkit::keep(std::unique_ptr<Win32Control> control)
{
    // A duplicate name replaces the earlier entry in m_names, while both controls stay owned in
    // m_controls.
    m_names[control->Name()] = control.get();
    m_controls.push_back(std::move(control));
}

ui::Control* Win32Toolkit::find(const std::string& name) const
{
    const auto found = m_names.find(name);
    return found == m_names.end() ? nullptr : found->second;
}

HWND Win32Toolkit::containerWindow(ui::Container* container) const
{
    // A null container, or one that is not a Win32Control, gives a null parent window.
    auto* ours = dynamic_cast<Win32Control*>(container);
    return ours ? ours->window() : nullptr;
}

// ---- controls ---------------------------------------------------------------------------------

ui::Form* Win32Toolkit::CreateForm(const std::string& name)
{
    // The latest form becomes m_form, which owns the tooltips, the colour chooser and the
    // clipboard, and is the only window the Tab handling serves.
    m_form = adopt(std::make_unique<Win32Form>(*this, name));
    return m_form;
}

ui::Container* Win32Toolkit::CreateFrame(ui::Container* parent, const std::string& name)
{
    return adopt(std::make_unique<Win32Container>(*this, name, containerWindow(parent), false));
}

ui::Container* Win32Toolkit::CreatePictureBox(ui::Container* parent, const std::string& name)
{
    return adopt(std::make_unique<Win32Container>(*this, name, containerWindow(parent), true));
}

ui::Label* Win32Toolkit::CreateLabel(
    ui::Container* parent, const std::string& name, ui::LabelStyle style)
{
    return adopt(std::make_unique<Win32Label>(*this, name, containerWindow(parent), style));
}

ui::Swatch* Win32Toolkit::CreateSwatch(ui::Container* parent, const std::string& name, bool border)
{
    return adopt(std::make_unique<Win32Swatch>(*this, name, containerWindow(parent), border));
}

ui::TextField* Win32Toolkit::CreateTextField(ui::Container* parent, const std::string& name)
{
    return adopt(std::make_unique<Win32TextField>(*this, name, containerWindow(parent)));
}

ui::Button* Win32Toolkit::CreateButton(
    ui::Container* parent, const std::string& name, const std::string& caption)
{
    return adopt(std::make_unique<Win32Button>(*this, name, containerWindow(parent), caption));
}

ui::Image* Win32Toolkit::CreateImage(ui::Container* parent, const std::string& name)
{
    return adopt(std::make_unique<Win32Image>(*this, name, containerWindow(parent)));
}

ui::Control* Win32Toolkit::CreateScrollBar(
    ui::Container* parent, const std::string& name, int maximum)
{
    return adopt(std::make_unique<Win32ScrollBar>(*this, name, containerWindow(parent), maximum));
}

ui::Control* Win32Toolkit::CreateLine(ui::Container* parent, const std::string& name, bool light)
{
    return adopt(std::make_unique<Win32Decoration>(*this, name, containerWindow(parent),
        light ? Win32Decoration::Kind::LightLine : Win32Decoration::Kind::DarkLine));
}

ui::Control* Win32Toolkit::CreateWarningMark(ui::Container* parent, const std::string& name)
{
    return adopt(std::make_unique<Win32Decoration>(
        *this, name, containerWindow(parent), Win32Decoration::Kind::WarningMark));
}

std::unique_ptr<ui::Timer> Win32Toolkit::CreateTimer(
    int milliseconds, std::function<void()> elapsed)
{
    // Each timer takes the next value of the counter as its id.
    return std::make_unique<TimerImpl>(*this, m_nextTimer++, milliseconds, std::move(elapsed));
}

std::unique_ptr<ui::Magnifier> Win32Toolkit::CreateMagnifier()
{
    return std::make_unique<Win32Magnifier>(*this);
}

void Win32Toolkit::setToolTip(HWND control, const std::wstring& text)
{
    // The tooltip window is created on first use, owned by the form if there is one.
    if (!m_toolTips) {
        m_toolTips = CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr,
            WS_POPUP | TTS_ALWAYSTIP | TTS_NOPREFIX, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT,
            CW_USEDEFAULT, m_form ? m_form->window() : nullptr, nullptr, m_instance, nullptr);
        if (!m_toolTips)
            return;
        // Long reasons wrap rather than run off the screen.
        SendMessageW(m_toolTips, TTM_SETMAXTIPWIDTH, 0, scaled(400));
    }
    TOOLINFOW tool {};
    tool.cbSize = sizeof tool;
    tool.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
    tool.hwnd = GetParent(control);
    tool.uId = reinterpret_cast<UINT_PTR>(control);
    // Any tool already registered for the control is removed first, so a later call replaces the
    // text and an empty text just removes the tooltip.
    SendMessageW(m_toolTips, TTM_DELTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
    if (text.empty())
        return;
    // lpszText takes a writable pointer, hence the copy of the const text.
    std::wstring shown = text;
    tool.lpszText = shown.data();
    SendMessageW(m_toolTips, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
}

// ---- repaints ---------------------------------------------------------------------------------

void Win32Toolkit::invalidate(HWND window)
{
    // While repaints are held the window is queued instead; the set drops duplicates, so each
    // window is invalidated once on release.
    if (m_holds > 0)
        m_deferred.insert(window);
    else
        InvalidateRect(window, nullptr, FALSE);
}

void Win32Toolkit::stopRedraw(HWND window)
{
    // WM_SETREDRAW is sent only the first time a window is stopped; ReleaseRepaints turns
    // redrawing back on.
    if (m_redrawStopped.insert(window).second)
        SendMessageW(window, WM_SETREDRAW, FALSE, 0);
}

void Win32Toolkit::ReleaseRepaints()
{
    // Holds nest: only the last release flushes, and a release with no hold does nothing; with two
    // holds, the first release only brings m_holds down to 1.
    if (m_holds == 0 || --m_holds > 0)
        return;
    for (HWND window : std::exchange(m_redrawStopped, {})) {
        SendMessageW(window, WM_SETREDRAW, TRUE, 0);
        // Erasing is requested here, unlike for deferred windows, because nothing was drawn while
        // redrawing was off.
        InvalidateRect(window, nullptr, TRUE);
    }
    for (HWND window : std::exchange(m_deferred, {}))
        InvalidateRect(window, nullptr, FALSE);
}

// ---- events -----------------------------------------------------------------------------------

bool Win32Toolkit::preTranslate(const MSG& message)
{
    // The lifted dropper has the keyboard: its keys reach it wherever the focus is, and nothing
    // typed meanwhile reaches a field.
    if (m_keyboardGrab) {
        // Key presses go to the grab, while key releases and the characters TranslateMessage would
        // produce are swallowed so they never reach the focused control.
        switch (message.message) {
        case WM_KEYDOWN:
        case WM_SYSKEYDOWN:
            m_keyboardGrab->keyDown(message.wParam);
            return true;
        case WM_KEYUP:
        case WM_SYSKEYUP:
        case WM_CHAR:
        case WM_SYSCHAR:
            return true;
        default:
            break;
        }
    }
    // Only a Tab press aimed at the form or one of its descendants is handled here, and only when
    // a form and a tab order exist.
    if (message.message != WM_KEYDOWN || message.wParam != VK_TAB || !m_form || m_tabOrder.empty())
        return false;
    const HWND form = m_form->window();
    if (message.hwnd != form && !IsChild(form, message.hwnd))
        return false;
    // The Tab key walks the window's own order, skipping what is hidden or disabled.
    const int count = int(m_tabOrder.size());
    // For Shift+Tab, stepping by count-1 is one step back modulo count and keeps at non-negative;
    // with count 5 and at 0, the next index is (0+4)%5 = 4.
    const int step = GetKeyState(VK_SHIFT) < 0 ? count - 1 : 1;
    const HWND focus = GetFocus();
    int at = -1;
    for (int i = 0; i < count; ++i) {
        if (m_tabOrder[std::size_t(i)] == focus)
            at = i;
    }
    // When the focus is outside the order, starting from count-1 makes a forward step land on 0,
    // and starting from 0 makes a backward step land on count-1.
    if (at < 0)
        at = step == 1 ? count - 1 : 0;
    // Each entry is tried at most once, so if nothing is visible and enabled the focus stays put,
    // but the Tab is still consumed.
    for (int tried = 0; tried < count; ++tried) {
        at = (at + step) % count;
        const HWND next = m_tabOrder[std::size_t(at)];
        if (IsWindowVisible(next) && IsWindowEnabled(next)) {
            ::SetFocus(next);
            // The form is told which control has the focus, so it can restore that focus later.
            m_form->rememberFocus(next);
            // A field reached with Tab has its text selected, as in a dialog.
            if (dynamic_cast<Win32TextField*>(Win32Control::of(next)))
                SendMessageW(next, EM_SETSEL, 0, -1);
            break;
        }
    }
    return true;
}

void Win32Toolkit::dispatch(MSG& message)
{
    // A message preTranslate consumed is neither translated nor dispatched.
    if (preTranslate(message))
        return;
    TranslateMessage(&message);
    DispatchMessageW(&message);
}

void Win32Toolkit::DoEvents(ui::PendingEvents which)
{
    // One level only: the queue is worked off here, by the outermost call.
    if (m_pendingDepth > 0)
        return;
    ++m_pendingDepth;
    UINT flags = PM_REMOVE;
    // ExceptInput peeks only posted, paint and sent messages, leaving keyboard and mouse input in
    // the queue.
    if (which == ui::PendingEvents::ExceptInput)
        flags |= PM_QS_POSTMESSAGE | PM_QS_PAINT | PM_QS_SENDMESSAGE;
    MSG message {};
    while (PeekMessageW(&message, nullptr, 0, 0, flags)) {
        // PeekMessageW has already removed the quit message, so it is posted again.
        if (message.message == WM_QUIT) {
            // Left for the message loop, which ends on it.
            PostQuitMessage(int(message.wParam));
            break;
        }
        dispatch(message);
    }
    --m_pendingDepth;
}

int Win32Toolkit::run()
{
    MSG message {};
    while (GetMessageW(&message, nullptr, 0, 0) > 0)
        dispatch(message);
    // GetMessageW returns 0 on WM_QUIT and -1 on error; only WM_QUIT yields the posted exit code.
    return message.message == WM_QUIT ? int(message.wParam) : 0;
}

void Win32Toolkit::End()
{
    // Repeated calls post only one quit.
    if (m_ended)
        return;
    m_ended = true;
    PostQuitMessage(0);
}

// ---- the pointer and the chooser --------------------------------------------------------------

void Win32Toolkit::SetApplicationPointer(ui::Picture picture)
{
    // Any picture other than None shows the dropper; without a loaded dropper cursor the pointer
    // falls back to the arrow.
    if (picture == ui::Picture::None || !m_dropperCursor) {
        ResetApplicationPointer();
        return;
    }
    m_pointer = m_dropperCursor;
    SetCursor(m_pointer);
}

void Win32Toolkit::ResetApplicationPointer()
{
    // Does nothing unless an application pointer is in force.
    if (!m_pointer)
        return;
    m_pointer = nullptr;
    SetCursor(LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW)));
}

bool Win32Toolkit::ColDig(ui::Colour& colour)
{
    CHOOSECOLORW choose {};
    choose.lStructSize = sizeof choose;
    choose.hwndOwner = m_form ? m_form->window() : nullptr;
    // Only the low 24 bits go to the dialog; for example 0xFF102030 is passed as 0x102030.
    choose.rgbResult = COLORREF(colour & 0x00FFFFFF);
    choose.lpCustColors = m_customColours.data();
    choose.Flags = CC_RGBINIT | CC_FULLOPEN | CC_ANYCOLOR | CC_ENABLEHOOK;
    choose.lpfnHook = chooserHook;
    // Cancelling or failing leaves colour unchanged and returns false.
    if (!ChooseColorW(&choose))
        return false;
    colour = ui::Colour(choose.rgbResult & 0x00FFFFFF);
    return true;
}

// ---- the clipboard ----------------------------------------------------------------------------

void Win32Toolkit::SetClipboardText(const std::string& text)
{
    const std::wstring wide = toWide(text);
    // The byte count includes the terminating null, which c_str supplies for the copy.
    const std::size_t bytes = (wide.size() + 1) * sizeof(wchar_t);
    // Another program may hold the clipboard for a moment.
    bool open = false;
    // Up to ten tries, 10 ms apart, then it gives up without reporting anything.
    for (int tries = 0; tries < 10 && !open; ++tries) {
        open = OpenClipboard(m_form ? m_form->window() : nullptr) != FALSE;
        if (!open)
            Sleep(10);
    }
    if (!open)
        return;
    // EmptyClipboard discards the earlier contents and makes the window that opened the clipboard
    // its owner.
    EmptyClipboard();
    // The clipboard owns the memory once it has taken it.
    if (const HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, bytes)) {
        void* data = GlobalLock(memory);
        if (data) {
            std::memcpy(data, wide.c_str(), bytes);
            GlobalUnlock(memory);
        }
        // The memory is freed only when it was never handed over; after a successful
        // SetClipboardData it belongs to the system.
        if (!data || !SetClipboardData(CF_UNICODETEXT, memory))
            GlobalFree(memory);
    }
    CloseClipboard();
}

} // namespace win32
