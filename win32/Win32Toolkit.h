// The toolkit on the Windows API: the main window made of the system's own controls (EDIT
// fields, push buttons, a scroll bar, tooltips, the colour dialog) and a few small window classes
// of our own that paint themselves (swatches, captions, droppers, rules, the warning mark, the
// containers and the magnifier).
//
// The design's logical pixels are scaled once to the system's DPI (96 is 1:1). Every control's
// window carries its design name as the window property "quorvel.name" (a global atom), so a test
// program can find a control in the running window by that name. One thread; every handler runs
// inside the message loop, DoEvents or a call of the window's logic.
#pragma once

#include "ControlName.h"
#include "Toolkit.h"
#include "WindowsApi.h"

#include <array>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace win32 {

class Win32Control;
class Win32Form;
class Win32Image;
class Fonts;

class Win32Toolkit final : public ui::Toolkit {
public:
    explicit Win32Toolkit(HINSTANCE instance);
    ~Win32Toolkit() override;
    Win32Toolkit(const Win32Toolkit&) = delete;
    Win32Toolkit& operator=(const Win32Toolkit&) = delete;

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
    // Windows lets the screen be read live: no cover is ever needed.
    std::unique_ptr<ui::Cover> CreateCover(const StillPicture&, ui::CoverInput) override
    {
        return nullptr;
    }

    void DoEvents(ui::PendingEvents which = ui::PendingEvents::All) override;
    bool ProcessingPendingEvents() const override { return m_pendingDepth > 0; }

    void SetApplicationPointer(ui::Picture picture) override;
    void ResetApplicationPointer() override;

    bool ColDig(ui::Colour& colour) override;
    void OfferScreenPicker(bool offered) override { m_screenPickerOffered = offered; }
    void SetClipboardText(const std::string& text) override;

    void End() override;

    // Runs the message loop until End or the window's close; returns the exit code.
    int run();
    // The control of that name, or nullptr.
    ui::Control* find(const std::string& name) const;

    // ---- for the controls ----
    HINSTANCE instance() const { return m_instance; }
    int scaled(int logical) const { return MulDiv(logical, m_dpi, 96); }
    int dpi() const { return m_dpi; }
    const Fonts& fonts() const { return *m_fonts; }
    // The pictures, at the screen's scale.
    HICON dropperIcon() const { return m_dropperIcon; }
    HICON windowIcon() const { return m_windowIcon; }
    HCURSOR applicationPointer() const { return m_pointer; }
    Win32Form* form() const { return m_form; }
    // Adds a made control, names its window and hands it out.
    template <typename T> T* adopt(std::unique_ptr<T> control)
    {
        T* made = control.get();
        keep(std::move(control));
        return made;
    }
    void keep(std::unique_ptr<Win32Control> control);
    HWND containerWindow(ui::Container* container) const;
    void setToolTip(HWND control, const std::wstring& text);
    // Repaints asked for while the window holds them wait until the hold ends.
    bool repaintsHeld() const { return m_holds > 0; }
    void HoldRepaints() override { ++m_holds; }
    void ReleaseRepaints() override;
    void invalidate(HWND window);
    // A system control whose own repaints are stopped until the hold ends.
    void stopRedraw(HWND window);
    // The image that holds the keyboard with the mouse, or nullptr.
    void grabKeyboard(Win32Image* image) { m_keyboardGrab = image; }
    Win32Image* keyboardGrab() const { return m_keyboardGrab; }
    void setTabOrder(std::vector<HWND> order) { m_tabOrder = std::move(order); }
    // Handles the keys the toolkit answers before any window does (Tab, the captured image's
    // keys); true when the message is used up.
    bool preTranslate(const MSG& message);
    void dispatch(MSG& message);

private:
    friend class TimerImpl;
    static LRESULT CALLBACK timerProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

    HINSTANCE m_instance;
    int m_dpi = 96;
    std::unique_ptr<Fonts> m_fonts;
    HICON m_dropperIcon = nullptr;
    HICON m_windowIcon = nullptr;
    HICON m_smallIcon = nullptr;
    HCURSOR m_dropperCursor = nullptr;
    HCURSOR m_pointer = nullptr;
    HWND m_timerWindow = nullptr;
    HWND m_toolTips = nullptr;
    std::vector<std::unique_ptr<Win32Control>> m_controls;
    std::map<std::string, Win32Control*> m_names;
    std::map<UINT_PTR, class TimerImpl*> m_timers;
    UINT_PTR m_nextTimer = 1;
    Win32Form* m_form = nullptr;
    Win32Image* m_keyboardGrab = nullptr;
    std::vector<HWND> m_tabOrder;
    int m_pendingDepth = 0;
    int m_holds = 0;
    std::set<HWND> m_deferred;
    std::set<HWND> m_redrawStopped;
    // The chooser's custom colours, kept from one opening to the next.
    std::array<COLORREF, 16> m_customColours;
    bool m_screenPickerOffered = false;
    bool m_ended = false;
};

} // namespace win32
