#include "Frmmain.h"

#include "Module1.h"
#include "Twips.h"
#include "mPlFile.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <utility>

using Module1::Colour;

namespace {

// The design, in twips.
constexpr TwipsRect kClientArea { 4335, 2910, 5085, 3285 };
constexpr TwipsRect kFre { 2400, 600, 2535, 2175 };
constexpr TwipsRect kPic { 0, 240, 2535, 1815 };
// Row 0 as designed. Start-up lays the row out again side by side from the left edge, so of these
// the widths and heights are used and the lefts are the design's record only.
constexpr TwipsRect kCmdA { 0, 0, 255, 255 };
constexpr TwipsRect kCmdB { 240, 0, 255, 255 };
constexpr TwipsRect kCmdC { 480, 0, 255, 255 };
constexpr TwipsRect kLblsavCol { 720, 0, 255, 255 };
constexpr TwipsRect kTxtsavCol { 960, 0, 1215, 270 };
constexpr TwipsRect kVScl { 2160, 0, 255, 1815 };
// The caption's width is replaced at start-up by its text's, about the same centre.
constexpr TwipsRect kLabel1 { 840, 0, 855, 300 };
constexpr std::array<int, 2> kLine1Y { 135, 120 };
constexpr int kLine1Length = 2520;
constexpr TwipsRect kLblcolor { 120, 120, 150, 150 };
constexpr TwipsRect kImgbak { 5160, 120, 480, 480 };
constexpr std::array<TwipsRect, 2> kImg { { { 1800, 960, 480, 480 }, { 1800, 1800, 480, 480 } } };
constexpr std::array<TwipsRect, 3> kLblCK { { { 120, 1920, 1215, 255 }, { 120, 1200, 1215, 255 },
    { 120, 2640, 1695, 255 } } };
constexpr std::array<TwipsRect, 3> kLblckcol { { { 120, 1440, 375, 255 }, { 120, 2160, 375, 255 },
    { 120, 2880, 375, 255 } } };
constexpr std::array<TwipsRect, 3> kTxtBGR_WEB { { { 600, 1440, 1695, 270 },
    { 600, 2160, 1575, 270 }, { 600, 2880, 1575, 270 } } };
constexpr std::array<TwipsRect, 3> kLabel2 { { { 2400, 2880, 255, 255 }, { 3000, 2880, 255, 255 },
    { 3600, 2880, 255, 255 } } };
constexpr std::array<TwipsRect, 3> kLblRGB { { { 2520, 2880, 450, 240 }, { 3120, 2880, 450, 240 },
    { 3720, 2880, 450, 240 } } };
// Not in the design: the mark right of the favourites caption that shows a failed save, in Fre.
constexpr TwipsRect kUnsavedMark { 1830, 45, 180, 180 };

const char* const kCaption = "Quorvel";
const std::array<const char*, 3> kLblCKCaption { "選択色　Ｂ", "選択色　Ａ", "選択色の合成色　C" };
const std::array<const char*, 3> kLabel2Caption { "R ", "G", "B " };
const char* const kLabel1Caption = "お気に入り";
const char* const kBlackCode = "#000000";

constexpr int kFavouriteRows = mPlFile::kFavouriteCount;
constexpr int kPaletteSwatches = 28;

// Favourites changed but not yet written. Kept apart from the window, so that a program ended by
// exit() (the X server going away) can still write them on its way out.
std::optional<mPlFile::tLiked> s_pendingSave;
// Whether the folder favourites are written to is the user's data directory, made when the first
// save needs it. The program's own folder is never made: one removed while the program runs
// stays removed, and the save says so.
bool s_makeSaveFolder = false;
std::string s_saveFailure;

bool writeFavourites(const mPlFile::tLiked& record)
{
    if (s_makeSaveFolder) {
        std::error_code error;
        if (!Places::makeFavouritesFolder(mPlFile::strAppPath, error)) {
            s_saveFailure
                = "cannot make the folder " + mPlFile::strAppPath.string() + ": " + error.message();
            return false;
        }
    }
    mPlFile::gLiked = record;
    if (mPlFile::SaveLiked(mPlFile::strAppPath))
        return true;
    s_saveFailure = mPlFile::lastSaveError().message;
    return false;
}

// Said on standard error where no window can show it: at the close and on the way out.
void reportUnsaved()
{
    std::fprintf(stderr, "quorvel: favourites not saved: %s\n", s_saveFailure.c_str());
}

void writePendingOnExit()
{
    if (const auto record = std::exchange(s_pendingSave, std::nullopt)) {
        if (!writeFavourites(*record))
            reportUnsaved();
    }
}

// The code points of UTF-8 text, each as one Latin-1 byte, or '?' for any outside Latin-1 (two
// for one beyond the 16-bit range, as a 16-bit string holds it): the fixed positions of the RGB(
// form count characters, and no field accepts '?'.
std::string latin1(std::string_view utf8)
{
    std::string bytes;
    bytes.reserve(utf8.size());
    for (std::size_t i = 0; i < utf8.size();) {
        const auto lead = static_cast<unsigned char>(utf8[i]);
        const std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        char32_t point = lead;
        if (length > 1) {
            point = lead & (0x3F >> (length - 1));
            for (std::size_t k = 1; k < length && i + k < utf8.size(); ++k)
                point = (point << 6) | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
        }
        if (point < 0x100)
            bytes += char(point);
        else
            bytes.append(point > 0xFFFF ? 2 : 1, '?');
        i += length;
    }
    return bytes;
}

// The length of UTF-8 text in characters, as a selection counts them.
int characterCount(std::string_view utf8)
{
    return int(std::count_if(utf8.begin(), utf8.end(),
        [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

// One Change of a colour field: the colour its text parses to, missing channels as zeros.
Colour parsedColour(const ui::TextField& field)
{
    std::int32_t red = 0;
    std::int32_t green = 0;
    std::int32_t blue = 0;
    Module1::ColFromText(latin1(field.Text()), blue, green, red);
    return Module1::RGB(red, green, blue);
}

// The centre column of a place, as the design's controls count it.
int centreX(const ui::Rect& r) { return (2 * r.left + r.width - 1) / 2; }

} // namespace

Frmmain::Frmmain(ui::Toolkit& toolkit, std::unique_ptr<Screen> screen,
    const std::filesystem::path& programDir, const std::filesystem::path& dataDir)
    : Me(toolkit.CreateForm("Frmmain"))
    , Fre(toolkit.CreateFrame(Me, "Fre"))
    , Pic(toolkit.CreatePictureBox(Fre, "Pic"))
    , CmdA(toolkit.CreateButton(Pic, "CmdA0", "A"), "CmdA")
    , CmdB(toolkit.CreateButton(Pic, "CmdB0", "B"), "CmdB")
    , CmdC(toolkit.CreateButton(Pic, "CmdC0", "C"), "CmdC")
    , LblsavCol(toolkit.CreateSwatch(Pic, "LblsavCol0", true), "LblsavCol")
    , TxtsavCol(toolkit.CreateTextField(Pic, "TxtsavCol0"), "TxtsavCol")
    , VScl(toolkit.CreateScrollBar(Pic, "VScl", 3))
    , Label1(toolkit.CreateLabel(Fre, "Label1", ui::LabelStyle::Heading))
    , Line1 { toolkit.CreateLine(Fre, "Line10", true), toolkit.CreateLine(Fre, "Line11", false) }
    , Lblcolor(toolkit.CreateSwatch(Me, "Lblcolor0", false), "Lblcolor")
    , Imgbak(toolkit.CreateImage(Me, "Imgbak"))
    , Img { toolkit.CreateImage(Me, "Img0"), toolkit.CreateImage(Me, "Img1") }
    , LblCK { toolkit.CreateLabel(Me, "LblCK0", ui::LabelStyle::Caption),
        toolkit.CreateLabel(Me, "LblCK1", ui::LabelStyle::Caption),
        toolkit.CreateLabel(Me, "LblCK2", ui::LabelStyle::Caption) }
    , Lblckcol { toolkit.CreateSwatch(Me, "Lblckcol0", true),
        toolkit.CreateSwatch(Me, "Lblckcol1", true), toolkit.CreateSwatch(Me, "Lblckcol2", true) }
    , TxtBGR_WEB { toolkit.CreateTextField(Me, "TxtBGR_WEB0"),
        toolkit.CreateTextField(Me, "TxtBGR_WEB1"), toolkit.CreateTextField(Me, "TxtBGR_WEB2") }
    , Label2 { toolkit.CreateLabel(Me, "Label20", ui::LabelStyle::Plain),
        toolkit.CreateLabel(Me, "Label21", ui::LabelStyle::Plain),
        toolkit.CreateLabel(Me, "Label22", ui::LabelStyle::Plain) }
    , LblRGB { toolkit.CreateLabel(Me, "LblRGB0", ui::LabelStyle::Readout),
        toolkit.CreateLabel(Me, "LblRGB1", ui::LabelStyle::Readout),
        toolkit.CreateLabel(Me, "LblRGB2", ui::LabelStyle::Readout) }
    , unsavedMark(toolkit.CreateWarningMark(Fre, "unsavedMark"))
    , m_toolkit(toolkit)
    , m_screen(std::move(screen))
    , m_saveTimer(toolkit.CreateTimer(kSaveDelayMs, [this] { saveFavourites(); }))
    , m_magnifier(toolkit.CreateMagnifier())
    , m_resample(toolkit.CreateTimer(ui::Magnifier::kSettleMs, [this] { sampleLater(); }))
{
    static const bool exitHook = std::atexit(writePendingOnExit) == 0;
    (void)exitHook;
    const Places::FavouritesPlaces places = Places::favouritesPlaces(programDir, dataDir);
    mPlFile::strAppPath = places.saveTo;
    s_makeSaveFolder = places.saveTo != programDir;
    m_loadFrom = places.loadFrom;
    createControls();
    wireHandlers();
    Form_Load();
    setFocusOrder();
    m_screen->onPickWayChanged([this] { showPickWay(); });
    showPickWay();
    m_loaded = true;
}

Frmmain::~Frmmain() { writePendingOnExit(); }

void Frmmain::writePendingNow() { writePendingOnExit(); }

void Frmmain::createControls()
{
    Me->SetCaption(kCaption);
    // The client area's place, not the frame's: under a window manager the frame lies around it.
    Me->SetClientArea(pixelsFromTwips(kClientArea));

    // Favourites: the frame, the rule under its caption, and the picture box with row 0.
    placeInTwips(*Fre, kFre);
    placeInTwips(*Pic, kPic);
    for (std::size_t i = 0; i < Line1.size(); ++i)
        Line1[i]->Move({ 0, pixelsFromTwips(kLine1Y[i]), pixelsFromTwips(kLine1Length) + 1, 1 });
    Label1->SetCaption(kLabel1Caption);
    placeInTwips(*Label1, kLabel1);
    // Sized to its caption, about the design's centre.
    const ui::Rect designed = Label1->Bounds();
    const int captionWidth = Label1->CaptionWidth() + 4;
    Label1->Move(
        { centreX(designed) - captionWidth / 2, designed.top, captionWidth, designed.height });
    placeInTwips(*unsavedMark, kUnsavedMark);
    unsavedMark->SetVisible(false);

    placeInTwips(*CmdA(0), kCmdA);
    placeInTwips(*CmdB(0), kCmdB);
    placeInTwips(*CmdC(0), kCmdC);
    placeInTwips(*LblsavCol(0), kLblsavCol);
    TxtsavCol(0)->SetText(kBlackCode);
    placeInTwips(*TxtsavCol(0), kTxtsavCol);
    VScl->SetEnabled(false);
    placeInTwips(*VScl, kVScl);

    // The palette's first swatch; the rest are loaded from it at start-up.
    placeInTwips(*Lblcolor(0), kLblcolor);

    // The pick area.
    placeInTwips(*Imgbak, kImgbak);
    Imgbak->SetPicture(ui::Picture::Dropper);
    Imgbak->SetVisible(false);
    for (std::size_t i = 0; i < Img.size(); ++i)
        placeInTwips(*Img[i], kImg[i]);
    for (std::size_t i = 0; i < 3; ++i) {
        LblCK[i]->SetCaption(kLblCKCaption[i]);
        placeInTwips(*LblCK[i], kLblCK[i]);
        placeInTwips(*Lblckcol[i], kLblckcol[i]);
        TxtBGR_WEB[i]->SetText(kBlackCode);
        placeInTwips(*TxtBGR_WEB[i], kTxtBGR_WEB[i]);
        Label2[i]->SetCaption(kLabel2Caption[i]);
        placeInTwips(*Label2[i], kLabel2[i]);
        LblRGB[i]->SetCaption("000");
        placeInTwips(*LblRGB[i], kLblRGB[i]);
    }
    TxtBGR_WEB[kSlotC]->SetLocked(true);

    // Code fields stand above the droppers where they overlap; the readout above its captions.
    for (ui::TextField* field : TxtBGR_WEB)
        field->ZOrder();
    for (ui::Label* readout : LblRGB)
        readout->ZOrder();
    Label1->ZOrder();
    unsavedMark->ZOrder();
}

void Frmmain::setFocusOrder()
{
    // After start-up, so the controls it loads do not land in the middle of the chain.
    Me->SetTabOrder({ TxtBGR_WEB[kSlotA], TxtBGR_WEB[kSlotB], TxtBGR_WEB[kSlotC], Pic, TxtsavCol(0),
        CmdA(0), CmdB(0), CmdC(0) });
    TxtBGR_WEB[kSlotA]->SetFocus();
    // A code typed at once replaces the one shown.
    TxtBGR_WEB[kSlotA]->SetSel(0, characterCount(TxtBGR_WEB[kSlotA]->Text()));
}

void Frmmain::wireHandlers()
{
    Me->OnQueryUnload([this] { Form_QueryUnload(); });
    Me->OnHidden([this] { dropLiftedDropper(); });
    for (int i = 0; i < int(Img.size()); ++i) {
        ui::Image& dropper = *Img[std::size_t(i)];
        dropper.OnKeyDown([this, i](ui::Key key, bool shift) { Img_KeyDown(i, key, shift); });
        dropper.OnMouseDown([this, i](int b) { Img_MouseDown(i, b); });
        dropper.OnMouseMove([this, i](int b) { Img_MouseMove(i, b); });
        dropper.OnMouseUp([this, i](int b) { Img_MouseUp(i, b); });
    }
    for (int i = 0; i < int(TxtBGR_WEB.size()); ++i)
        TxtBGR_WEB[std::size_t(i)]->OnChange([this, i] { TxtBGR_WEB_Change(i); });

    CmdA.wire([this](ui::Button& b, int k) { b.OnClick([this, k] { storeSlot(k, kSlotA); }); });
    CmdB.wire([this](ui::Button& b, int k) { b.OnClick([this, k] { storeSlot(k, kSlotB); }); });
    CmdC.wire([this](ui::Button& b, int k) { b.OnClick([this, k] { storeSlot(k, kSlotC); }); });
    TxtsavCol.wire([this](ui::TextField& field, int k) {
        field.OnChange([this, k] { TxtsavCol_Change(k); });
    });
    Lblcolor.wire([this](ui::Swatch& swatch, int i) {
        swatch.OnDblClick([this, i] { Lblcolor_DblClick(i); });
    });
}

void Frmmain::Form_Load()
{
    // Stage 1, the program's directory, came with the constructor.
    const std::vector<Colour> lngPalette = buildPalette();
    const std::vector<Colour> lngSaved = loadSavedColours(m_loadFrom);
    for (ui::Image* dropper : Img)
        dropper->SetPicture(Imgbak->GetPicture());
    placePalette(lngPalette);
    layoutFavourites(lngSaved);
}

void Frmmain::Form_QueryUnload()
{
    // Further requests (a burst of signals, the session and the close box together) find the
    // favourites saved already.
    if (std::exchange(m_closed, true))
        return;
    QueryUnload();
    // Unloading ends the program, even from inside the colour chooser or a drag.
    m_toolkit.End();
}

// ---- Pick area ---------------------------------------------------------------------------------

void Frmmain::Img_MouseDown(int index, int button)
{
    if (button != ui::kLeftButton)
        return;
    switch (m_screen->pickWay()) {
    case PickWay::None:
        return;
    case PickWay::Desktop:
        pickOnDesktop(index);
        return;
    case PickWay::Live:
        break;
    }
    m_beforeLift = pickArea();
    forgetWaitingSample();
    m_toolkit.SetApplicationPointer(ui::Picture::Dropper);
    Img[std::size_t(index)]->SetPicture(ui::Picture::None);
    Img[std::size_t(index)]->SetCapture();
    m_lifted = index;
}

// A sample processes pending events, which would repaint the window once or more inside every
// sample; the window is painted once, after the sample, instead. The readout is written once
// too, and a pick given up inside the sample is restored after it.
class Frmmain::SampleHold {
public:
    explicit SampleHold(Frmmain& window)
        : m_window(window)
        , m_repaints(*window.Me)
    {
        ++m_window.m_samplesRunning;
    }
    ~SampleHold()
    {
        if (--m_window.m_samplesRunning > 0)
            return;
        if (const auto channels = std::exchange(m_window.m_heldChannels, std::nullopt))
            m_window.showChannels((*channels)[0], (*channels)[1], (*channels)[2]);
        if (const auto area = std::exchange(m_window.m_restoreAfterSample, std::nullopt))
            m_window.restore(*area);
    }
    SampleHold(const SampleHold&) = delete;
    SampleHold& operator=(const SampleHold&) = delete;

private:
    Frmmain& m_window;
    // Released after the readout and a restore are written, so they are in the one repaint.
    ui::RepaintHold m_repaints;
};

void Frmmain::Img_MouseMove(int index, int button)
{
    if (button != ui::kLeftButton)
        return;
    sampleAtPointer(index);
}

void Frmmain::sampleAtPointer(int index)
{
    // Only the lifted dropper samples: not after Escape, though the button is still held.
    if (index != m_lifted || m_screen->pickWay() != PickWay::Live)
        return;
    const SampleHold hold(*this);
    const ScreenDC dc(*m_screen);
    if (!m_screen->GetCursorPos(ptCursor))
        return;
    if (!m_magnifierShown) {
        const Colour colour = m_screen->GetPixel(dc.get(), ptCursor.x, ptCursor.y);
        if (colour != Module1::kInvalidColour)
            takeSample(index, colour);
        return;
    }
    // Pixels under the magnifier, or just left by it, are not yet the screen's own: the
    // magnifier goes, and the sample waits for the windows beneath to paint them again.
    if (m_magnifier->Covers(
            magnifier::shownPixels(ptCursor.x, ptCursor.y, ui::Magnifier::kRadius))) {
        m_magnifier->PutAway();
        m_resample->Start();
        return;
    }
    // One read for the colour and the magnifier's picture: its centre is the sampled pixel.
    if (!m_screen->GetBlock(dc.get(), ptCursor.x, ptCursor.y, ui::Magnifier::kRadius, m_block))
        return;
    m_magnifier->ShowBlock(m_block);
    takeSample(index, m_block.centre());
}

void Frmmain::setMagnifierShown(bool shown)
{
    m_magnifierShown = shown;
    if (!shown)
        m_magnifier->PutAway();
}

void Frmmain::sampleLater()
{
    if (m_lifted >= 0) {
        sampleAtPointer(m_lifted);
        return;
    }
    // Released while the sample waited: the pixel where the button went up.
    const auto last = std::exchange(m_sampleAtRelease, std::nullopt);
    if (!last)
        return;
    const SampleHold hold(*this);
    const ScreenDC dc(*m_screen);
    const Colour colour = m_screen->GetPixel(dc.get(), last->at.x, last->at.y);
    if (colour == Module1::kInvalidColour)
        return;
    ptCursor = last->at;
    takeSample(last->index, colour);
}

void Frmmain::takeSample(int index, Colour colour)
{
    Lblckcol[std::size_t(index)]->SetBackColor(colour);
    ColToText(colour, *TxtBGR_WEB[std::size_t(index)]);
    MixUpdate();
}

void Frmmain::pickOnDesktop(int index)
{
    // One pick at a time: a press on the other dropper while the desktop's picker is up does
    // nothing, a second press on the lifted one gives the pick up.
    if (m_desktopPick >= 0) {
        if (index == m_desktopPick)
            m_screen->cancelDesktopPick();
        return;
    }
    m_desktopPick = index;
    Img[std::size_t(index)]->SetPicture(ui::Picture::None);
    m_screen->pickOnDesktop(Me->DesktopParentHandle(), [this, index](std::optional<Colour> colour) {
        m_desktopPick = -1;
        Img[std::size_t(index)]->SetPicture(Imgbak->GetPicture());
        // Exactly what a drag's last sample does; a cancelled or failed pick changes nothing.
        if (colour) {
            const SampleHold hold(*this);
            takeSample(index, *colour);
        }
    });
}

void Frmmain::showPickWay()
{
    const bool canPick = m_screen->pickWay() != PickWay::None;
    m_toolkit.OfferScreenPicker(m_screen->pickWay() == PickWay::Live);
    const std::string why = m_screen->whyNoPick();
    for (ui::Image* dropper : Img) {
        dropper->SetEnabled(canPick);
        dropper->SetToolTipText(why);
    }
}

void Frmmain::Img_MouseUp(int index, int /*button*/)
{
    // The desktop's picker is up: the dropper stays lifted until it answers.
    if (index == m_desktopPick)
        return;
    const bool waiting = index == m_lifted && m_resample->Active();
    putDown(index);
    POINT at;
    if (waiting && m_screen->GetCursorPos(at)) {
        m_sampleAtRelease = ReleasedSample { index, at };
        m_resample->Start();
    }
}

void Frmmain::forgetWaitingSample()
{
    m_resample->Stop();
    m_sampleAtRelease.reset();
}

void Frmmain::putDown(int index)
{
    m_magnifier->PutAway();
    forgetWaitingSample();
    m_toolkit.ResetApplicationPointer();
    Img[std::size_t(index)]->SetPicture(Imgbak->GetPicture());
    Img[std::size_t(index)]->ReleaseCapture();
    if (index == m_lifted)
        m_lifted = -1;
}

void Frmmain::Img_KeyDown(int index, ui::Key key, bool shift)
{
    if (index != m_lifted)
        return;
    int dx = 0;
    int dy = 0;
    switch (key) {
    case ui::Key::Escape:
        cancelDrag(index);
        return;
    case ui::Key::Left:
        dx = -1;
        break;
    case ui::Key::Right:
        dx = 1;
        break;
    case ui::Key::Up:
        dy = -1;
        break;
    case ui::Key::Down:
        dy = 1;
        break;
    case ui::Key::Other:
        return;
    }
    const int step = shift ? 10 : 1;
    POINT at;
    if (!m_screen->GetCursorPos(at))
        return;
    // The screen's far edges stop the pointer by themselves; the near ones are at 0.
    if (!m_screen->SetCursorPos(std::max(at.x + dx * step, 0), std::max(at.y + dy * step, 0)))
        return;
    sampleAtPointer(index);
}

void Frmmain::cancelDrag(int index)
{
    putDown(index);
    if (m_samplesRunning > 0)
        m_restoreAfterSample = m_beforeLift;
    else
        restore(m_beforeLift);
}

Frmmain::PickArea Frmmain::pickArea() const
{
    PickArea area;
    for (std::size_t i = 0; i < 3; ++i) {
        area.colours[i] = Lblckcol[i]->BackColor();
        area.codes[i] = TxtBGR_WEB[i]->Text();
        area.readout[i] = LblRGB[i]->Caption();
    }
    return area;
}

void Frmmain::restore(const PickArea& area)
{
    // As it was, not as the codes would parse: the fields' Change handling stays out of it.
    const bool restoring = std::exchange(m_restoring, true);
    for (std::size_t i = 0; i < 3; ++i) {
        TxtBGR_WEB[i]->SetText(area.codes[i]);
        Lblckcol[i]->SetBackColor(area.colours[i]);
        LblRGB[i]->SetCaption(area.readout[i]);
    }
    m_restoring = restoring;
}

void Frmmain::dropLiftedDropper()
{
    if (m_lifted >= 0)
        Img_MouseUp(m_lifted, 0);
}

void Frmmain::TxtBGR_WEB_Change(int index)
{
    if (m_restoring)
        return;
    Lblckcol[std::size_t(index)]->SetBackColor(parsedColour(*TxtBGR_WEB[std::size_t(index)]));
    MixUpdate();
}

void Frmmain::MixUpdate()
{
    const auto mix = [this] {
        return Module1::ColMix(Lblckcol[kSlotA]->BackColor(), Lblckcol[kSlotB]->BackColor());
    };
    Lblckcol[kSlotC]->SetBackColor(mix());
    m_toolkit.DoEvents();
    // The events just run may have changed A or B (queued keys, further samples); C's code and
    // the readout follow what they left, not the mix taken before them.
    const Colour c = mix();
    Lblckcol[kSlotC]->SetBackColor(c);
    ColToText(c, *TxtBGR_WEB[kSlotC]);
}

void Frmmain::ColToText(Colour value, ui::TextField& field)
{
    int red = 0;
    int green = 0;
    int blue = 0;
    Module1::ColToRGB(value, red, green, blue);
    // The same text raises no Change; not setting it also spares the field its layout.
    const std::string code = Module1::colourCode(value);
    if (field.Text() != code)
        field.SetText(code);
    // A code written into the field the user types in is selected, so a code typed next
    // replaces it.
    const int length = characterCount(code);
    if (field.HasFocus() && (field.SelStart() != 0 || field.SelLength() != length))
        field.SetSel(0, length);
    showChannels(red, green, blue);
}

void Frmmain::showChannels(int red, int green, int blue)
{
    if (m_samplesRunning > 0) {
        m_heldChannels = { red, green, blue };
        return;
    }
    LblRGB[0]->SetCaption(std::to_string(red));
    LblRGB[1]->SetCaption(std::to_string(green));
    LblRGB[2]->SetCaption(std::to_string(blue));
}

// ---- Favourite rows ----------------------------------------------------------------------------

std::vector<Colour> Frmmain::loadSavedColours(const std::filesystem::path& loadFrom)
{
    std::vector<Colour> lngSaved;
    if (mPlFile::LoadLiked(loadFrom)) {
        // The loader has checked that the first seven entries are colour values.
        for (int k = 0; k < kFavouriteRows; ++k) {
            const std::string& text = mPlFile::gLiked.strCol[std::size_t(k)];
            Colour value = 0;
            std::from_chars(text.data(), text.data() + text.size(), value);
            lngSaved.push_back(value);
        }
        return lngSaved;
    }
    for (int k = 0; k < kFavouriteRows; ++k)
        lngSaved.push_back(Module1::RGB(20 + 2 * k, 255, 128));
    return lngSaved;
}

void Frmmain::layoutFavourites(const std::vector<Colour>& lngSaved)
{
    // Row 0 side by side from the left edge, the scroll bar after the code field, and the picture
    // box around them with room for seven rows.
    for (ui::Control* button : { CmdA(0), CmdB(0), CmdC(0) }) {
        TwipsRect r = twipsBounds(*button);
        r.width = 255;
        placeInTwips(*button, r);
    }
    const std::array<ui::Control*, 6> rowZero { CmdA(0), CmdB(0), CmdC(0), LblsavCol(0),
        TxtsavCol(0), VScl };
    int left = 0;
    for (ui::Control* control : rowZero) {
        TwipsRect r = twipsBounds(*control);
        r.left = left;
        placeInTwips(*control, r);
        left += r.width;
    }
    TwipsRect pic = twipsBounds(*Pic);
    pic.width = left;
    pic.height = kFavouriteRows * twipsBounds(*CmdA(0)).height + 10;
    placeInTwips(*Pic, pic);

    for (int k = 1; k < kFavouriteRows; ++k) {
        const std::array<ui::Control*, 5> row { CmdA.load(), CmdB.load(), CmdC.load(),
            LblsavCol.load(), TxtsavCol.load() };
        const TwipsRect above = twipsBounds(*CmdA(k - 1));
        const int top = above.top + above.height;
        for (ui::Control* control : row) {
            TwipsRect r = twipsBounds(*control);
            r.top = top;
            placeInTwips(*control, r);
        }
        fillFavourite(k - 1, lngSaved[std::size_t(k - 1)]);
        for (ui::Control* control : row)
            control->SetVisible(true);
    }
    fillFavourite(kFavouriteRows - 1, lngSaved[kFavouriteRows - 1]);
}

void Frmmain::fillFavourite(int row, Colour colour)
{
    LblsavCol(row)->SetBackColor(colour);
    ColToText(LblsavCol(row)->BackColor(), *TxtsavCol(row));
}

void Frmmain::TxtsavCol_Change(int index)
{
    LblsavCol(index)->SetBackColor(parsedColour(*TxtsavCol(index)));
    favouritesChanged();
}

void Frmmain::storeSlot(int row, int slot)
{
    SelectSavText(row);
    ColToText(Lblckcol[std::size_t(slot)]->BackColor(), *TxtsavCol(row));
    LblsavCol(row)->SetBackColor(Lblckcol[std::size_t(slot)]->BackColor());
    favouritesChanged();
}

void Frmmain::SelectSavText(int index)
{
    ui::TextField& field = *TxtsavCol(index);
    field.SetSel(0, characterCount(field.Text()));
    field.SetFocus();
}

mPlFile::tLiked Frmmain::favouritesRecord(bool processEvents)
{
    mPlFile::tLiked liked;
    liked.lngMax = kFavouriteRows - 1;
    liked.strVersion = "1.0";
    liked.strCol.assign(std::size_t(liked.lngMax + 1), std::string());
    for (int k = 0; k <= liked.lngMax; ++k) {
        liked.strCol[std::size_t(k)] = std::to_string(LblsavCol(k)->BackColor());
        if (processEvents)
            m_toolkit.DoEvents(ui::PendingEvents::ExceptInput);
    }
    return liked;
}

void Frmmain::favouritesChanged()
{
    if (!m_loaded || m_closed)
        return;
    s_pendingSave = favouritesRecord(false);
    m_saveTimer->Start();
}

void Frmmain::saveFavourites()
{
    // Not in the middle of a drag: the write waits for the dropper to be put down.
    if (m_lifted >= 0 || m_toolkit.ProcessingPendingEvents()) {
        m_saveTimer->Start();
        return;
    }
    if (!s_pendingSave)
        return;
    const bool saved = writeFavourites(*s_pendingSave);
    if (saved)
        s_pendingSave.reset();
    showSaveResult(saved);
}

void Frmmain::showSaveResult(bool saved)
{
    if (saved) {
        unsavedMark->SetVisible(false);
        return;
    }
    unsavedMark->SetToolTipText("Favourites not saved: " + s_saveFailure);
    unsavedMark->SetVisible(true);
}

void Frmmain::QueryUnload()
{
    m_saveTimer->Stop();
    const mPlFile::tLiked liked = favouritesRecord(true);
    s_pendingSave.reset();
    const bool saved = writeFavourites(liked);
    if (!saved)
        reportUnsaved();
    showSaveResult(saved);
}

// ---- Palette -----------------------------------------------------------------------------------

std::vector<Colour> Frmmain::buildPalette()
{
    using Module1::RGB;
    return {
        RGB(0, 0, 0),
        RGB(128, 128, 128),
        RGB(128, 0, 0),
        RGB(128, 128, 0),
        RGB(0, 128, 0),
        RGB(0, 128, 128),
        RGB(0, 0, 128),
        RGB(128, 0, 128),
        RGB(128, 128, 64),
        RGB(0, 64, 64),
        RGB(0, 64, 255),
        RGB(0, 64, 128),
        RGB(64, 0, 255),
        RGB(128, 64, 0),
        RGB(255, 255, 255),
        RGB(192, 192, 192),
        RGB(255, 0, 0),
        RGB(255, 255, 0),
        RGB(0, 255, 0),
        RGB(0, 255, 255),
        RGB(0, 0, 255),
        RGB(255, 0, 255),
        RGB(255, 255, 128),
        RGB(0, 255, 128),
        RGB(128, 255, 255),
        RGB(128, 128, 255),
        RGB(255, 0, 128),
        RGB(255, 128, 64),
    };
}

void Frmmain::placePalette(const std::vector<Colour>& lngPalette)
{
    Lblcolor(0)->SetBackColor(0);
    const ui::Rect first = Lblcolor(0)->Bounds();
    int top = first.top;
    constexpr int kPerRow = kPaletteSwatches / 2;
    for (int i = 1; i < kPaletteSwatches; ++i) {
        ui::Swatch* swatch = Lblcolor.load();
        swatch->SetBackColor(lngPalette[std::size_t(i)]);
        ui::Rect place = first;
        if (i == kPerRow) {
            top += first.height;
        } else {
            place.left = Lblcolor(i - 1)->Bounds().left + first.width;
        }
        place.top = top;
        swatch->Move(place);
        swatch->SetVisible(true);
    }
}

void Frmmain::Lblcolor_DblClick(int index)
{
    // A double-click that was queued behind the close would open the chooser before the
    // favourites are saved, and keep the close waiting for the user.
    if (m_closed)
        return;
    Colour c = Lblcolor(index)->BackColor();
    if (m_toolkit.ColDig(c))
        Lblcolor(index)->SetBackColor(c);
}
