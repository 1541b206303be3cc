// The toolkit the main window runs on: the controls it is made of, their events, and the few
// operations of the application it needs (pending events, the application pointer, pointer
// capture, the colour chooser, timers, the magnifier).
//
// Frmmain is written against this interface only, so it knows nothing of the system it runs on:
// qt/ implements it with Qt Widgets, win32/ with the Windows API, and the window's tests use a
// fake (tests/fake/). Each implementation names a role after its toolkit: ui::Label is QtLabel,
// Win32Label and FakeLabel. The toolkit owns every control it makes; a control lives as long as
// the toolkit.
//
// Places are in pixels of the window's design (logical pixels: the toolkit scales them to the
// screen), within the control's container. Text is UTF-8. Colours are colour values (00BBGGRR).
// Event handlers run synchronously on the toolkit's one thread.
#pragma once

#include "MagnifierPlace.h"
#include "Module1.h"
#include "Screen.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ui {

using Module1::Colour;

// A control's place within its container, in the design's pixels.
struct Rect {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;

    friend bool operator==(const Rect&, const Rect&) = default;
};

// Mouse button state as the handlers read it: 1 left, 2 right, 4 middle, summed when several are
// held.
enum MouseButtonBit : int { kLeftButton = 1, kRightButton = 2, kMiddleButton = 4 };

// The keys a dropper answers; every other key is Other. Enter stands for both Return and the
// keypad's Enter; the digits for those of the main keys and of the keypad.
enum class Key { Left, Right, Up, Down, Escape, Enter, Space, Digit1, Digit3, Digit5, Other };

// Words the program says to the user beyond the design's captions: English, with %1, %2, ... for
// the arguments, which are put in as they are. The toolkit says them in the user's language where
// it has a translation.
struct Words {
    std::string english;
    std::vector<std::string> arguments = {};

    friend bool operator==(const Words&, const Words&) = default;
};

// Which queued events DoEvents runs.
enum class PendingEvents {
    All,
    // Everything but the user's input, which stays queued: for the close, so that nothing the
    // user queued behind it can open a window or change a colour before the favourites are saved.
    ExceptInput,
};

// The pictures an image control shows.
enum class Picture { None, Dropper };

// An entry the window adds to a control's context menu: what it says and what it does.
struct MenuItem {
    Words text;
    std::function<void()> run;
};
// The entries, asked for each time the menu opens.
using MenuItems = std::function<std::vector<MenuItem>()>;

// What the magnifier says below its grid besides the block: the side of the square a sample
// averages (1, 3 or 5 pixels, framed on the grid), the colour sampled, whose code it shows, and a
// line more (the contrast with the other colour).
struct MagnifierNote {
    int sampleSide = 1;
    Colour sample = 0;
    std::string extra;
    // While a cover hides the window: the mix the sample makes, shown with its code, and the
    // sample's and the mix's colours beside their codes.
    std::optional<Colour> mix = std::nullopt;
};

// What every control has. Names are the design's, an array's element with its index
// ("TxtsavCol3"), so a test finds a control by the name a reader knows it by.
class Control {
public:
    virtual ~Control() = default;

    virtual const std::string& Name() const = 0;
    virtual Rect Bounds() const = 0;
    virtual void Move(Rect place) = 0;
    // The control's own visibility (shown when its window is).
    virtual bool Visible() const = 0;
    virtual void SetVisible(bool visible) = 0;
    virtual bool Enabled() const = 0;
    virtual void SetEnabled(bool enabled) = 0;
    virtual std::string ToolTipText() const = 0;
    // The tooltip, in English; the toolkit shows it in the user's language where it can.
    virtual void SetToolTipText(const std::string& text) = 0;
    // Brings the control in front of its siblings.
    virtual void ZOrder() = 0;
    // What assistive technology calls the control where its caption does not say it (a code
    // field by the caption above it, a store button by its row), and what it adds about it.
    virtual void SetAccessibleName(const Words& name) = 0;
    virtual void SetAccessibleDescription(const Words& description) = 0;
};

// A frame or a picture box: a container of other controls.
class Container : public virtual Control { };

enum class LabelStyle {
    // Plain Latin text in the window's font.
    Plain,
    // A caption that may hold the window's Japanese characters.
    Caption,
    // A caption centred on its box, which it fills, standing over a rule (the favourites' title).
    Heading,
    // A few digits that change with every sample: opaque, left-aligned, drawn on the fastest path.
    Readout,
};

class Label : public virtual Control {
public:
    virtual std::string Caption() const = 0;
    virtual void SetCaption(const std::string& text) = 0;
    // The width of the caption in the label's font, in the design's pixels.
    virtual int CaptionWidth() const = 0;
};

// A label painted in one colour value, with a single sunken border or none. An element of a control
// array loads further elements from itself.
class Swatch : public virtual Control {
public:
    virtual Colour BackColor() const = 0;
    virtual void SetBackColor(Colour value) = 0;
    virtual void OnDblClick(std::function<void()> handler) = 0;
    // A swatch that is a tab stop takes the focus and shows it; Enter or Space on it, and
    // assistive technology's press, run its DblClick handler.
    virtual void SetTabStop(bool tabStop) = 0;
    // A menu opened on the swatch by the right button, with these entries.
    virtual void OnContextMenu(MenuItems items) = 0;
    // A new element of this control's array, made from this one as it stands, hidden.
    virtual Swatch* Load(const std::string& name) = 0;
};

class TextField : public virtual Control {
public:
    virtual std::string Text() const = 0;
    // Change runs inside the assignment, before it returns, when the text differs; the same text
    // raises nothing.
    virtual void SetText(const std::string& text) = 0;
    virtual bool Locked() const = 0;
    virtual void SetLocked(bool locked) = 0;
    // The selection, in characters.
    virtual int SelStart() const = 0;
    virtual int SelLength() const = 0;
    virtual void SetSel(int start, int length) = 0;
    virtual void SetFocus() = 0;
    // Whether the window's focus is on this field, whether or not the window is active.
    virtual bool HasFocus() const = 0;
    // A change of the text, by the user or by the program.
    virtual void OnChange(std::function<void()> handler) = 0;
    // Entries added after the field's own in its context menu (the right button, the Menu key).
    virtual void OnContextMenu(MenuItems items) = 0;
    virtual TextField* Load(const std::string& name) = 0;
};

class Button : public virtual Control {
public:
    virtual void OnClick(std::function<void()> handler) = 0;
    virtual Button* Load(const std::string& name) = 0;
};

// A picture that reports the mouse, and the keyboard while it holds the capture or the focus.
class Image : public virtual Control {
public:
    virtual Picture GetPicture() const = 0;
    virtual void SetPicture(Picture picture) = 0;
    // The button that went down or up, and for moves the buttons held, as MouseButtonBit sums.
    virtual void OnMouseDown(std::function<void(int button)> handler) = 0;
    virtual void OnMouseMove(std::function<void(int buttons)> handler) = 0;
    virtual void OnMouseUp(std::function<void(int button)> handler) = 0;
    // A key pressed while the image holds the capture or the focus, with Shift held or not.
    // Assistive technology's press of an image that is a tab stop comes as Enter.
    virtual void OnKeyDown(std::function<void(Key key, bool shift)> handler) = 0;
    // An image that is a tab stop takes the focus from the Tab key and shows it.
    virtual void SetTabStop(bool tabStop) = 0;
    // The image keeps receiving the mouse wherever the pointer goes, and the keyboard, until
    // ReleaseCapture. Both are taken and given back together.
    virtual void SetCapture() = 0;
    virtual void ReleaseCapture() = 0;
};

// The window itself.
class Form : public Container {
public:
    virtual void SetCaption(const std::string& title) = 0;
    // The client area's place on the screen and its fixed size; a window manager's frame goes
    // around it.
    virtual void SetClientArea(Rect area) = 0;
    // The order the Tab key moves the focus in: text fields, buttons, picture boxes, and the
    // images and swatches that are tab stops.
    virtual void SetTabOrder(const std::vector<Control*>& order) = 0;
    // Any request to close the window: the close box, the session or the system ending. The
    // window closes after the handler returns; a second request finds it closing.
    virtual void OnQueryUnload(std::function<void()> handler) = 0;
    // The window is minimised or hidden: a dragged dropper will not see its button go up.
    virtual void OnHidden(std::function<void()> handler) = 0;
    // The handle the desktop's colour picker is parented to ("x11:3a00007"), or empty.
    virtual std::string DesktopParentHandle() const = 0;
};

// A single-shot timer.
class Timer {
public:
    virtual ~Timer() = default;
    // Starts it, or starts it again from now.
    virtual void Start() = 0;
    virtual void Stop() = 0;
    virtual bool Active() const = 0;
};

// The magnifier: while a dropper is lifted, a small window beside the pointer shows the screen's
// device pixels around it, enlarged, the sampled pixel framed, and its code. It never stands over
// the pixels it shows, and it remembers where it stood a moment ago: pixels it has just left may
// not be painted again yet by the window beneath, so a sample there has to wait (Covers).
class Magnifier {
public:
    // The pixels shown: 15 x 15, each 8 x 8 device pixels.
    static constexpr int kRadius = 7;
    static constexpr int kZoom = 8;
    // How long pixels the magnifier has left stay doubtful.
    static constexpr int kSettleMs = 60;

    virtual ~Magnifier() = default;
    // Shows the block, the note's square framed, and the note's colour code and line, beside the
    // block's centre, on that pixel's monitor.
    virtual void ShowBlock(const PixelBlock& block, const MagnifierNote& note) = 0;
    // Whether it stands over any of these device pixels, or stood over them less than kSettleMs
    // ago.
    virtual bool Covers(const magnifier::Box& pixels) const = 0;
    // Takes it off the screen, remembering where it stood.
    virtual void PutAway() = 0;
};

// What a cover reports: the pointer over it, at the device pixel of the still picture under it,
// with the buttons as MouseButtonBit sums (held, for moves; the one that went down or up), and the
// keys. lost runs when the cover is taken away by anything but its owner (the window manager
// closing it).
struct CoverInput {
    std::function<void(int buttons, POINT at)> moved;
    std::function<void(int button, POINT at)> pressed;
    std::function<void(int button, POINT at)> released;
    std::function<void(Key key, bool shift)> keyDown;
    std::function<void()> lost;
};

// A still picture of the screen shown full screen on every monitor, unaltered, with the
// application pointer: a pick runs over it where the screen cannot be read live. It holds the
// keyboard while it is up, and a magnifier of its own that stands above it. It goes when it is
// destroyed.
class Cover {
public:
    virtual ~Cover() = default;
    virtual Magnifier& magnifier() = 0;
};

// The application: it makes the window and its controls and runs what is not a control's.
class Toolkit {
public:
    virtual ~Toolkit() = default;

    virtual Form* CreateForm(const std::string& name) = 0;
    virtual Container* CreateFrame(Container* parent, const std::string& name) = 0;
    // A picture box: a container that takes the focus from the Tab key.
    virtual Container* CreatePictureBox(Container* parent, const std::string& name) = 0;
    virtual Label* CreateLabel(Container* parent, const std::string& name, LabelStyle style) = 0;
    virtual Swatch* CreateSwatch(Container* parent, const std::string& name, bool border) = 0;
    // A colour code field: a small font, no margins.
    virtual TextField* CreateTextField(Container* parent, const std::string& name) = 0;
    virtual Button* CreateButton(
        Container* parent, const std::string& name, const std::string& caption)
        = 0;
    virtual Image* CreateImage(Container* parent, const std::string& name) = 0;
    // A vertical scroll bar from 0 to maximum.
    virtual Control* CreateScrollBar(Container* parent, const std::string& name, int maximum) = 0;
    // A one-pixel horizontal rule; light or dark, so two make an etched line.
    virtual Control* CreateLine(Container* parent, const std::string& name, bool light) = 0;
    // A small red disc with a white exclamation mark: something the user should know about,
    // told by its tooltip. It takes the focus from the Tab key, so the keyboard reaches it too.
    virtual Control* CreateWarningMark(Container* parent, const std::string& name) = 0;
    virtual std::unique_ptr<Timer> CreateTimer(int milliseconds, std::function<void()> elapsed) = 0;
    virtual std::unique_ptr<Magnifier> CreateMagnifier() = 0;
    // Shows the picture over every monitor, or gives nullptr where this toolkit cannot. The
    // picture must outlive the cover.
    virtual std::unique_ptr<Cover> CreateCover(const StillPicture& picture, CoverInput input) = 0;

    // Runs every queued window event to completion before returning. A handler that runs inside
    // this processing and asks for it again returns at once, leaving the rest of the queue to the
    // outer call: however many keys or moves are queued, they are worked off one after another at
    // the same depth of the stack, never one inside the other.
    virtual void DoEvents(PendingEvents which = PendingEvents::All) = 0;
    // Whether DoEvents is working off the queue right now.
    virtual bool ProcessingPendingEvents() const = 0;

    // The window's repaints asked for while held wait until the hold ends, and then happen once.
    // Holds nest.
    virtual void HoldRepaints() = 0;
    virtual void ReleaseRepaints() = 0;

    // The application pointer: the picture with its hot spot on the arrow's tip, or the default.
    virtual void SetApplicationPointer(Picture picture) = 0;
    virtual void ResetApplicationPointer() = 0;

    // Runs the colour chooser, titled "色の選択", modally, starting on colour. True with the chosen
    // colour stored when the user accepts; false, colour left alone, otherwise.
    virtual bool ColDig(Colour& colour) = 0;
    // Whether the chooser offers to pick from the screen: not where the screen cannot be read.
    virtual void OfferScreenPicker(bool offered) = 0;
    // Puts text on the clipboard, as a copy does.
    virtual void SetClipboardText(const std::string& text) = 0;

    // Ends the program once the current event has been handled.
    virtual void End() = 0;
};

} // namespace ui
