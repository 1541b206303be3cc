/*
 * Keeps one topmost popup that shows an enlarged block of screen pixels beside the pointer, with
 * one or two strips of text beneath. ShowBlock is the entry point: it records the note, finds the
 * pointer's monitor, places the box with magnifier::place, redraws the DIB grid only when the
 * pixels or note changed, then moves and shows the window and paints it at once. paint only copies
 * the prepared DIB and draws the cached code and extra line, so drawGrid must run before a repaint
 * can show new pixels. Each spot the window leaves goes to the trail, which Covers checks along
 * with the live box.
 */
#include "Win32Magnifier.h"

#include "Win32Text.h"
#include "Win32Toolkit.h"

#include <algorithm>

namespace win32 {

namespace {

    // The grid in device pixels: every shown pixel kZoom across, lines between and around them.
    constexpr int kGridPixels = magnifier::gridPixels(ui::Magnifier::kRadius, ui::Magnifier::kZoom);
    // A strip under the grid for a line of text (the code, the contrast), in the design's pixels.
    constexpr int kCodeStrip = 16;
    // How far beyond the shown pixels it keeps, in the design's pixels: past the dropper arrow,
    // which hangs 16 pixels below and to the right of its tip.
    constexpr int kClearance = 24;

    // Background of the text strips under the grid; paint draws white text on it.
    constexpr COLORREF kStrip = RGB(32, 32, 32);

} // namespace

Win32Magnifier::Win32Magnifier(Win32Toolkit& toolkit)
    : m_toolkit(toolkit)
{
    // The class is registered once per instance; a second magnifier finds it already known and
    // reuses it instead of registering it again.
    WNDCLASSEXW known {};
    known.cbSize = sizeof known;
    if (!GetClassInfoExW(toolkit.instance(), kClass, &known)) {
        WNDCLASSEXW windowClass {};
        windowClass.cbSize = sizeof windowClass;
        windowClass.lpfnWndProc = proc;
        windowClass.hInstance = toolkit.instance();
        windowClass.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
        windowClass.lpszClassName = kClass;
        RegisterClassExW(&windowClass);
    }
    // Created zero-sized and hidden until ShowBlock sizes it; the extended styles keep it above
    // other windows, off the taskbar, never activated and letting the mouse pass through, and this
    // is passed as the creation parameter for proc to store.
    m_window
        = CreateWindowExW(WS_EX_TOPMOST | WS_EX_TOOLWINDOW | WS_EX_NOACTIVATE | WS_EX_TRANSPARENT,
            kClass, L"magnifier", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr, toolkit.instance(), this);

    BITMAPINFO info {};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = kGridPixels;
    // The negative height makes the DIB top-down, so row 0 of m_bits is the grid's top row.
    info.bmiHeader.biHeight = -kGridPixels;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    // A memory DC holds the DIB for paint to copy with BitBlt; if the DIB cannot be made, m_bits
    // stays null and ShowBlock returns without doing anything.
    m_gridDc = CreateCompatibleDC(nullptr);
    m_grid = CreateDIBSection(m_gridDc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    m_bits = static_cast<std::uint32_t*>(bits);
    if (m_grid)
        m_gridBefore = SelectObject(m_gridDc, m_grid);
}

Win32Magnifier::~Win32Magnifier()
{
    if (m_window)
        DestroyWindow(m_window);
    // The DC's original bitmap is put back before the DIB is deleted, because a bitmap still
    // selected into a DC cannot be deleted.
    if (m_gridBefore)
        SelectObject(m_gridDc, m_gridBefore);
    if (m_grid)
        DeleteObject(m_grid);
    if (m_gridDc)
        DeleteDC(m_gridDc);
}

LRESULT CALLBACK Win32Magnifier::proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    // WM_NCCREATE arrives before CreateWindowExW returns and carries the constructor's this;
    // storing it lets later messages find the object, while earlier ones see null and go to the
    // default procedure.
    if (message == WM_NCCREATE) {
        const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lParam);
        SetWindowLongPtrW(
            window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    }
    auto* self = reinterpret_cast<Win32Magnifier*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    switch (message) {
    case WM_PAINT:
        if (self) {
            self->paint();
            return 0;
        }
        break;
    // The grid and strips cover the whole client area, so erasing first would only cause flicker.
    case WM_ERASEBKGND:
        return 1;
    // Together with WS_EX_TRANSPARENT, this makes clicks and hovering fall through to whatever
    // lies below the magnifier.
    case WM_NCHITTEST:
        return HTTRANSPARENT;
    case WM_MOUSEACTIVATE:
        return MA_NOACTIVATE;
    default:
        break;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

bool Win32Magnifier::shown() const { return IsWindowVisible(m_window) != FALSE; }

void Win32Magnifier::ShowBlock(const PixelBlock& block, const ui::MagnifierNote& note)
{
    // A block of another radius would not fit the fixed-size DIB, so it is ignored, and so is
    // every call if the window or DIB could not be created.
    if (block.radius != kRadius || !m_window || !m_bits)
        return;
    const std::wstring extra = toWide(note.extra);
    const bool sameNote
        = note.sampleSide == m_sampleSide && note.sample == m_sample && extra == m_extra;
    // The pointer still over the same pixels, saying the same: nothing to move or paint.
    if (shown() && block.centreX == m_centreX && block.centreY == m_centreY
        && block.pixels == m_shown && sameNote)
        return;
    // Clearing m_shown forces newPicture below even when the pixels are identical, because the
    // frame and the code depend on the note.
    if (!sameNote) {
        m_sampleSide = note.sampleSide;
        m_sample = note.sample;
        m_extra = extra;
        // Drawn again below, with its square and code.
        m_shown.clear();
    }
    m_centreX = block.centreX;
    m_centreY = block.centreY;
    const HMONITOR monitor
        = MonitorFromPoint(Win32Point { block.centreX, block.centreY }, MONITOR_DEFAULTTONULL);
    MONITORINFO info {};
    info.cbSize = sizeof info;
    // When the centre lies on no monitor, the magnifier is hidden rather than placed somewhere
    // arbitrary.
    if (!monitor || !GetMonitorInfoW(monitor, &info)) {
        PutAway();
        return;
    }
    const RECT& area = info.rcMonitor;
    const magnifier::Box screen { area.left, area.top, area.right - area.left,
        area.bottom - area.top };
    const int width = kGridPixels;
    // Each strip is kCodeStrip scaled to the screen, so with an extra line the window is
    // kGridPixels plus two scaled strips tall, and paint fills exactly that area.
    const int strips = m_extra.empty() ? 1 : 2;
    const int height = kGridPixels + strips * m_toolkit.scaled(kCodeStrip);
    const magnifier::Box box = magnifier::place(
        block.centreX, block.centreY, kRadius, m_toolkit.scaled(kClearance), width, height, screen);
    // Moving away leaves the old box in the trail stamped with the current tick, so Covers still
    // counts those pixels as covered until the trail lets them go.
    if (shown() && !(box == m_box))
        m_trail.leave(m_box, static_cast<long long>(GetTickCount64()));
    m_box = box;
    // Only a new picture redraws the DIB and invalidates the window; a pure move just repositions
    // a window whose contents are already right.
    const bool newPicture = block.pixels != m_shown;
    if (newPicture) {
        m_shown = block.pixels;
        drawGrid(block);
        InvalidateRect(m_window, nullptr, FALSE);
    }
    SetWindowPos(m_window, HWND_TOPMOST, box.left, box.top, box.width, box.height,
        SWP_NOACTIVATE | SWP_SHOWWINDOW);
    // Painted now: the next sample may come before the message loop would get to it.
    UpdateWindow(m_window);
}

// Fills the DIB from the block, framing a square of m_sampleSide pixels, then rebuilds the code
// text; an invalid sample leaves the code strip blank.
void Win32Magnifier::drawGrid(const PixelBlock& block)
{
    // The DIB's pixels are xRRGGBB, as the grid draws them.
    magnifier::drawGrid(block, kZoom, m_bits, kGridPixels, m_sampleSide);
    // The sample's code, which is the mean of the square rather than its centre's.
    m_code = m_sample == Module1::kInvalidColour ? std::wstring()
                                                 : toWide(Module1::colourCode(m_sample));
}

void Win32Magnifier::paint()
{
    PAINTSTRUCT ps;
    const Win32Dc dc = BeginPaint(m_window, &ps);
    RECT box;
    GetClientRect(m_window, &box);
    // Only the grid's square is copied; the client area below it is the strip area filled next.
    BitBlt(dc, 0, 0, kGridPixels, kGridPixels, m_gridDc, 0, 0, SRCCOPY);
    RECT strips { 0, kGridPixels, box.right, box.bottom };
    const HBRUSH brush = CreateSolidBrush(kStrip);
    FillRect(dc, &strips, brush);
    DeleteObject(brush);
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, RGB(255, 255, 255));
    // The previous font is selected back before EndPaint, so the DC is returned as it was
    // received.
    const HGDIOBJ before = SelectObject(dc, m_toolkit.fonts().plain());
    const int stripHeight = m_toolkit.scaled(kCodeStrip);
    // The first strip holds the code; the second, one strip lower, is drawn only when there is an
    // extra line, which matches the height ShowBlock gave the window.
    RECT line { 0, kGridPixels, box.right, kGridPixels + stripHeight };
    DrawTextW(dc, m_code.c_str(), int(m_code.size()), &line,
        DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
    if (!m_extra.empty()) {
        OffsetRect(&line, 0, stripHeight);
        DrawTextW(dc, m_extra.c_str(), int(m_extra.size()), &line,
            DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
    }
    SelectObject(dc, before);
    EndPaint(m_window, &ps);
}

bool Win32Magnifier::Covers(const magnifier::Box& pixels) const
{
    // True while the shown box overlaps the pixels, or while the trail still holds a recent box
    // that overlaps them at the current tick.
    return (shown() && m_box.intersects(pixels))
        || m_trail.covers(pixels, static_cast<long long>(GetTickCount64()));
}

void Win32Magnifier::PutAway()
{
    // Hiding an already hidden window would add its old box to the trail a second time.
    if (!shown())
        return;
    m_trail.leave(m_box, static_cast<long long>(GetTickCount64()));
    ShowWindow(m_window, SW_HIDE);
}

} // namespace win32
