#include "Frmmain.h"

#include "BlockMean.h"
#include "CodeText.h"
#include "Contrast.h"
#include "CopyForms.h"
#include "FavouritesSaver.h"
#include "Module1.h"
#include "Twips.h"
#include "mPlFile.h"

#include <algorithm>
#include <charconv>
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
// Not in the design: the contrast's two lines, in the window's pixels, right of the palette and
// above the favourites, where the design leaves the window empty.
constexpr std::array<ui::Rect, 2> kLblContrast { { { 156, 3, 178, 17 }, { 156, 20, 178, 17 } } };

const char* const kCaption = "Quorvel";
const std::array<const char*, 3> kLblCKCaption { "選択色　Ｂ", "選択色　Ａ", "選択色の合成色　C" };
const std::array<const char*, 3> kLabel2Caption { "R ", "G", "B " };
const char* const kLabel1Caption = "お気に入り";
const char* const kBlackCode = "#000000";

// What the controls beyond the captions are called and what their tooltips say, for assistive
// technology and for a user new to the window. English: the toolkit translates them.
const std::array<const char*, 3> kSlotLetter { "A", "B", "C" };
const std::array<const char*, 3> kSwatchName { "Colour A", "Colour B",
    "Colour C, the mix of A and B" };
const std::array<const char*, 3> kReadoutName { "Red", "Green", "Blue" };
const std::array<const char*, 2> kDropperName { "Pick colour A from the screen",
    "Pick colour B from the screen" };
const char* const kDropperTip = "Drag over the screen to pick a colour, or press Space and move "
                                "with the arrow keys; Enter takes the colour, Escape gives it up";
const std::array<const char*, 3> kStoreName { "Store A in favourite %1", "Store B in favourite %1",
    "Store C in favourite %1" };
const std::array<const char*, 3> kStoreTip { "Store colour A in this favourite",
    "Store colour B in this favourite", "Store colour C in this favourite" };
const char* const kRowFieldName = "Favourite %1";
const char* const kRowSwatchName = "Favourite colour %1";
const char* const kPaletteName = "Palette colour %1";
const char* const kPaletteTip = "Double-click, or press Enter, to change this colour";

constexpr int kFavouriteRows = mPlFile::kFavouriteCount;
constexpr int kPaletteSwatches = 28;

// One Change of a colour field: the colour its text parses to, missing channels as zeros.
Colour parsedColour(const ui::TextField& field)
{
    std::int32_t red = 0;
    std::int32_t green = 0;
    std::int32_t blue = 0;
    Module1::ColFromText(CodeText::latin1(field.Text()), blue, green, red);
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
    , LblContrast { toolkit.CreateLabel(Me, "LblContrast0", ui::LabelStyle::Readout),
        toolkit.CreateLabel(Me, "LblContrast1", ui::LabelStyle::Readout) }
    , m_toolkit(toolkit)
    , m_screen(std::move(screen))
    , m_magnifier(toolkit.CreateMagnifier())
    , m_resample(toolkit.CreateTimer(ui::Magnifier::kSettleMs, [this] { sampleLater(); }))
    , m_contrastTimer(toolkit.CreateTimer(kContrastFrameMs, [this] { showContrast(); }))
{
    const Places::FavouritesPlaces places = Places::favouritesPlaces(programDir, dataDir);
    // The program's own folder is never made: one removed while the program runs stays removed.
    m_saver = std::make_unique<FavouritesSaver>(
        toolkit, places.saveTo, places.saveTo != programDir, [this] { showSaveResult(); });
    m_loadFrom = places.loadFrom;
    createControls();
    wireHandlers();
    Form_Load();
    describeControls();
    showSaveResult();
    setFocusOrder();
    m_screen->onPickWayChanged([this] { showPickWay(); });
    showPickWay();
    m_loaded = true;
}

Frmmain::~Frmmain() = default;

void Frmmain::writePendingNow() { FavouritesSaver::writePendingNow(); }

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
    for (std::size_t i = 0; i < LblContrast.size(); ++i)
        LblContrast[i]->Move(kLblContrast[i]);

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

void Frmmain::describeControls()
{
    // The code fields by the captions above them; A's caption is LblCK(1), B's LblCK(0).
    TxtBGR_WEB[kSlotA]->SetAccessibleName({ kLblCKCaption[1] });
    TxtBGR_WEB[kSlotB]->SetAccessibleName({ kLblCKCaption[0] });
    TxtBGR_WEB[kSlotC]->SetAccessibleName({ kLblCKCaption[2] });
    for (std::size_t i = 0; i < 3; ++i) {
        Lblckcol[i]->SetAccessibleName({ kSwatchName[i] });
        LblRGB[i]->SetAccessibleName({ kReadoutName[i] });
    }
    for (std::size_t i = 0; i < Img.size(); ++i) {
        Img[i]->SetAccessibleName({ kDropperName[i] });
        Img[i]->SetTabStop(true);
    }
    Pic->SetAccessibleName({ kLabel1Caption });
    LblContrast[0]->SetAccessibleName({ "Contrast of A and B" });
    LblContrast[0]->SetToolTipText("Contrast of A and B by WCAG 2, with the levels it passes");
    LblContrast[1]->SetAccessibleName({ "APCA contrast, A on B and B on A" });
    LblContrast[1]->SetToolTipText("APCA lightness contrast: A as text on B, then B as text on A");
    unsavedMark->SetAccessibleName({ "Favourites not saved" });
    for (int k = 0; k < kFavouriteRows; ++k) {
        const std::string row = std::to_string(k + 1);
        std::array<ui::Button*, 3> store { CmdA(k), CmdB(k), CmdC(k) };
        for (std::size_t s = 0; s < store.size(); ++s) {
            store[s]->SetAccessibleName({ kStoreName[s], { row } });
            store[s]->SetToolTipText(kStoreTip[s]);
        }
        LblsavCol(k)->SetAccessibleName({ kRowSwatchName, { row } });
        TxtsavCol(k)->SetAccessibleName({ kRowFieldName, { row } });
    }
    for (int i = 0; i < kPaletteSwatches; ++i) {
        ui::Swatch& swatch = *Lblcolor(i);
        swatch.SetAccessibleName({ kPaletteName, { std::to_string(i + 1) } });
        swatch.SetToolTipText(kPaletteTip);
        swatch.SetTabStop(true);
    }
}

void Frmmain::setFocusOrder()
{
    // After start-up, so the controls it loads do not land in the middle of the chain. The
    // design's order first; then the droppers, the palette and the mark of a failed save, which
    // only the keyboard's users need to reach this way.
    std::vector<ui::Control*> order { TxtBGR_WEB[kSlotA], TxtBGR_WEB[kSlotB], TxtBGR_WEB[kSlotC],
        Pic, TxtsavCol(0), CmdA(0), CmdB(0), CmdC(0), Img[0], Img[1] };
    for (int i = 0; i < kPaletteSwatches; ++i)
        order.push_back(Lblcolor(i));
    order.push_back(unsavedMark);
    Me->SetTabOrder(order);
    TxtBGR_WEB[kSlotA]->SetFocus();
    // A code typed at once replaces the one shown.
    TxtBGR_WEB[kSlotA]->SetSel(0, CodeText::characterCount(TxtBGR_WEB[kSlotA]->Text()));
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
    for (int i = 0; i < int(TxtBGR_WEB.size()); ++i) {
        TxtBGR_WEB[std::size_t(i)]->OnChange([this, i] { TxtBGR_WEB_Change(i); });
        TxtBGR_WEB[std::size_t(i)]->OnContextMenu([this, i] { return copyItems(i); });
        Lblckcol[std::size_t(i)]->OnContextMenu([this, i] { return copyItems(i); });
    }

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
    showContrast();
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
    // Already lifted (from the keyboard, or a double-click's second press before its first
    // release was seen): the pick goes on, and what Escape restores stays what it was.
    if (index == m_lifted) {
        m_liftedByKeyboard = false;
        sampleAtPointer(index);
        return;
    }
    switch (m_screen->pickWay()) {
    case PickWay::None:
        return;
    case PickWay::Desktop:
        pickOnDesktop(index);
        return;
    case PickWay::Live:
        break;
    }
    lift(index);
    Img[std::size_t(index)]->SetCapture();
}

void Frmmain::lift(int index)
{
    m_beforeLift = pickArea();
    forgetWaitingSample();
    m_toolkit.SetApplicationPointer(ui::Picture::Dropper);
    Img[std::size_t(index)]->SetPicture(ui::Picture::None);
    m_lifted = index;
    m_saver->setHeld(true);
}

// A sample processes pending events, which would repaint the window once or more inside every
// sample; the window is painted once, after the sample, instead. The readout is written once
// too, and a pick given up inside the sample is restored after it.
void Frmmain::beginSample()
{
    ++m_samplesRunning;
    m_toolkit.HoldRepaints();
}

void Frmmain::endSample()
{
    // Written before the hold ends, so they are in the one repaint it then asks for.
    if (--m_samplesRunning == 0) {
        if (const auto channels = std::exchange(m_heldChannels, std::nullopt))
            showChannels((*channels)[0], (*channels)[1], (*channels)[2]);
        if (std::exchange(m_contrastDue, false))
            contrastChanged();
        if (const auto area = std::exchange(m_restoreAfterSample, std::nullopt))
            restore(*area);
    }
    m_toolkit.ReleaseRepaints();
}

void Frmmain::Img_MouseMove(int index, int button)
{
    // Over a cover the pointer is the cover's.
    if (m_cover)
        return;
    // A dropper lifted by the mouse whose button is up again has missed its release (the second
    // press of a double-click can lose it on X11): the drag ends here, with its last sample.
    if (index == m_lifted && !m_liftedByKeyboard && !(button & ui::kLeftButton)) {
        Img_MouseUp(index, ui::kLeftButton);
        return;
    }
    // Lifted from the keyboard, the dropper follows the pointer with no button held.
    if (button != ui::kLeftButton && !(m_liftedByKeyboard && button == 0))
        return;
    sampleAtPointer(index);
}

void Frmmain::sampleAtPointer(int index)
{
    // Only the lifted dropper samples: not after Escape, though the button is still held.
    if (index != m_lifted || (m_screen->pickWay() != PickWay::Live && !m_cover))
        return;
    beginSample();
    readSampleAtPointer(index);
    endSample();
}

void Frmmain::readSampleAtPointer(int index)
{
    const ScreenDC dc(*m_screen);
    if (!m_screen->GetCursorPos(ptCursor))
        return;
    if (!m_magnifierShown) {
        if (m_sampleSide == 1) {
            const Colour colour = m_screen->GetPixel(dc.get(), ptCursor.x, ptCursor.y);
            if (colour != Module1::kInvalidColour)
                takeSample(index, colour);
        } else if (m_screen->GetBlock(
                       dc.get(), ptCursor.x, ptCursor.y, m_sampleSide / 2, m_block)) {
            const Colour colour = sampleOf(m_block);
            if (colour != Module1::kInvalidColour)
                takeSample(index, colour);
        }
        return;
    }
    // Pixels under the magnifier, or just left by it, are not yet the screen's own: the
    // magnifier goes, and the sample waits for the windows beneath to paint them again.
    if (magnifier().Covers(
            magnifier::shownPixels(ptCursor.x, ptCursor.y, ui::Magnifier::kRadius))) {
        magnifier().PutAway();
        m_resample->Start();
        return;
    }
    // One read for the colour and the magnifier's picture: its centre is the sampled pixel.
    if (!m_screen->GetBlock(dc.get(), ptCursor.x, ptCursor.y, ui::Magnifier::kRadius, m_block))
        return;
    const Colour sample = sampleOf(m_block);
    magnifier().ShowBlock(m_block, magnifierNote(index, sample));
    if (sample != Module1::kInvalidColour)
        takeSample(index, sample);
}

Colour Frmmain::sampleOf(const PixelBlock& block) const
{
    if (m_sampleSide == 1)
        return block.centre();
    // The magnifier's block holds the square already: no second read of the screen.
    return BlockMean::meanColour(block.pixels, block.size(), m_sampleSide)
        .value_or(Module1::kInvalidColour);
}

ui::MagnifierNote Frmmain::magnifierNote(int index, Colour sample) const
{
    ui::MagnifierNote note;
    note.sampleSide = m_sampleSide;
    note.sample = sample;
    if (sample == Module1::kInvalidColour)
        return note;
    // A against B, as the window shows it, with the sample in its slot.
    const Colour other = Lblckcol[std::size_t(1 - index)]->BackColor();
    const Colour a = index == kSlotA ? sample : other;
    const Colour b = index == kSlotA ? other : sample;
    // The ratio and the best level it reaches: short, as the magnifier redraws it every sample.
    const double ratio = Contrast::contrastRatio(a, b);
    const Contrast::WcagLevels passed = Contrast::wcagLevels(ratio);
    note.extra = Contrast::ratioText(ratio)
        + (passed.aaaNormalText       ? " AAA"
                : passed.aaNormalText ? " AA"
                : passed.aaLargeText  ? " 3:1"
                                      : "");
    // The cover hides the window's C: the magnifier shows it.
    if (m_cover)
        note.mix = Module1::ColMix(a, b);
    return note;
}

void Frmmain::setMagnifierShown(bool shown)
{
    m_magnifierShown = shown;
    if (!shown)
        magnifier().PutAway();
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
    Colour colour = Module1::kInvalidColour;
    {
        const ScreenDC dc(*m_screen);
        colour = m_screen->GetPixel(dc.get(), last->at.x, last->at.y);
    }
    if (colour == Module1::kInvalidColour)
        return;
    beginSample();
    ptCursor = last->at;
    takeSample(last->index, colour);
    endSample();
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
        if (index == m_desktopPick) {
            m_screen->cancelStill();
            m_screen->cancelDesktopPick();
        }
        return;
    }
    m_desktopPick = index;
    Img[std::size_t(index)]->SetPicture(ui::Picture::None);
    // A still picture of the screen first, to pick from as on a screen read live; the desktop's
    // own picker where there is none.
    m_screen->takeStill(Me->DesktopParentHandle(), [this, index](Screen::Still outcome) {
        switch (outcome) {
        case Screen::Still::Taken:
            if (liftOverStill(index))
                return;
            m_screen->dropStill();
            askDesktopPicker(index);
            return;
        case Screen::Still::NotOffered:
            askDesktopPicker(index);
            return;
        case Screen::Still::Cancelled:
            m_desktopPick = -1;
            Img[std::size_t(index)]->SetPicture(Imgbak->GetPicture());
            return;
        }
    });
}

void Frmmain::askDesktopPicker(int index)
{
    m_screen->pickOnDesktop(Me->DesktopParentHandle(), [this, index](std::optional<Colour> colour) {
        m_desktopPick = -1;
        Img[std::size_t(index)]->SetPicture(Imgbak->GetPicture());
        // Exactly what a drag's last sample does; a cancelled or failed pick changes nothing.
        if (colour) {
            beginSample();
            takeSample(index, *colour);
            endSample();
        }
    });
}

bool Frmmain::liftOverStill(int index)
{
    const StillPicture* picture = m_screen->still();
    if (!picture)
        return false;
    m_cover = m_toolkit.CreateCover(*picture, coverInput(index));
    if (!m_cover)
        return false;
    m_desktopPick = -1;
    lift(index);
    // The press that asked for the picture has gone to the window: over the cover the dropper
    // follows the pointer with no button held, until a click there.
    m_liftedByKeyboard = true;
    m_coverPressed = false;
    // Where the pointer is, the window cannot always know: the picture's point starts where the
    // screen put it, and the magnifier shows it at once.
    m_screen->GetCursorPos(m_coverPointer);
    sampleAtPointer(index);
    return true;
}

ui::CoverInput Frmmain::coverInput(int index)
{
    ui::CoverInput input;
    input.moved = [this, index](int /*buttons*/, POINT at) {
        if (index == m_lifted)
            coverPointerAt(index, at);
    };
    input.pressed = [this, index](int button, POINT at) {
        if (index != m_lifted || button != ui::kLeftButton)
            return;
        m_coverPressed = true;
        coverPointerAt(index, at);
    };
    input.released = [this, index](int button, POINT at) {
        // Only a click on the cover takes the pixel: the release of the press on the window that
        // brought the cover up does not.
        if (index != m_lifted || button != ui::kLeftButton || !m_coverPressed)
            return;
        coverPointerAt(index, at);
        putDown(index);
    };
    input.keyDown = [this, index](ui::Key key, bool shift) { Img_KeyDown(index, key, shift); };
    input.lost = [this, index] {
        if (index == m_lifted)
            cancelDrag(index);
    };
    return input;
}

void Frmmain::coverPointerAt(int index, POINT at)
{
    // The pointer still where it was (a compositor's own move before a click, a click without a
    // move): a point the arrows nudged from there stays the pick.
    if (at.x == m_coverPointer.x && at.y == m_coverPointer.y)
        return;
    m_coverPointer = at;
    m_screen->SetCursorPos(at.x, at.y);
    sampleAtPointer(index);
}

ui::Magnifier& Frmmain::magnifier() { return m_cover ? m_cover->magnifier() : *m_magnifier; }

void Frmmain::showPickWay()
{
    const bool canPick = m_screen->pickWay() != PickWay::None;
    m_toolkit.OfferScreenPicker(m_screen->pickWay() == PickWay::Live);
    const std::string why = m_screen->whyNoPick();
    for (ui::Image* dropper : Img) {
        dropper->SetEnabled(canPick);
        dropper->SetToolTipText(canPick && why.empty() ? kDropperTip : why);
    }
}

void Frmmain::Img_MouseUp(int index, int /*button*/)
{
    // A pick over the cover ends with a click on it; the window's release is the press's that
    // brought the cover up.
    if (m_cover)
        return;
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
    magnifier().PutAway();
    if (m_cover) {
        m_cover.reset();
        m_screen->dropStill();
    }
    forgetWaitingSample();
    m_toolkit.ResetApplicationPointer();
    Img[std::size_t(index)]->SetPicture(Imgbak->GetPicture());
    Img[std::size_t(index)]->ReleaseCapture();
    if (index == m_lifted) {
        m_lifted = -1;
        m_liftedByKeyboard = false;
        m_saver->setHeld(false);
    }
    if (m_contrastTimer->Active()) {
        m_contrastTimer->Stop();
        showContrast();
    }
}

void Frmmain::Img_KeyDown(int index, ui::Key key, bool shift)
{
    if (index != m_lifted) {
        // Space or Enter on a dropper at rest lifts it where the pointer is, as a press would.
        if (m_lifted < 0 && (key == ui::Key::Space || key == ui::Key::Enter))
            liftFromKeyboard(index);
        return;
    }
    int dx = 0;
    int dy = 0;
    switch (key) {
    case ui::Key::Escape:
        cancelDrag(index);
        return;
    case ui::Key::Enter:
    case ui::Key::Space:
        // The pixel under the pointer is the pick, as where a button goes up.
        if (m_cover)
            putDown(index);
        else
            Img_MouseUp(index, 0);
        return;
    case ui::Key::Digit1:
    case ui::Key::Digit3:
    case ui::Key::Digit5:
        // The square a sample averages, taken again at once.
        m_sampleSide = key == ui::Key::Digit1 ? 1 : key == ui::Key::Digit3 ? 3 : 5;
        sampleAtPointer(index);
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

void Frmmain::liftFromKeyboard(int index)
{
    Img_MouseDown(index, ui::kLeftButton);
    if (index != m_lifted)
        return;
    m_liftedByKeyboard = true;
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
    showContrast();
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
    contrastChanged();
}

void Frmmain::contrastChanged()
{
    // A dragged dropper can sample far faster than a screen shows frames: its contrast is shown
    // at most once a frame, the last sample's, and at once when the dropper is put down.
    if (m_lifted >= 0) {
        if (!m_contrastTimer->Active())
            m_contrastTimer->Start();
    } else if (m_samplesRunning > 0) {
        m_contrastDue = true;
    } else {
        showContrast();
    }
}

void Frmmain::showContrast()
{
    const Colour a = Lblckcol[kSlotA]->BackColor();
    const Colour b = Lblckcol[kSlotB]->BackColor();
    const double ratio = Contrast::contrastRatio(a, b);
    const Contrast::WcagLevels passed = Contrast::wcagLevels(ratio);
    // The levels nest: AAA text passes everything, AA text also AAA large, and large AA is also
    // the graphics' 3:1.
    const char* levels = passed.aaaNormalText ? "AAA"
        : passed.aaNormalText                 ? "AA, large AAA"
        : passed.aaLargeText                  ? "large AA, 3:1"
                                              : "below 3:1";
    LblContrast[0]->SetCaption(Contrast::ratioText(ratio) + " " + levels);
    LblContrast[1]->SetCaption(Contrast::lcText(Contrast::apcaContrast(a, b)) + " / "
        + Contrast::lcText(Contrast::apcaContrast(b, a)));
}

std::vector<ui::MenuItem> Frmmain::copyItems(int slot)
{
    const Colour colour = Lblckcol[std::size_t(slot)]->BackColor();
    std::vector<ui::MenuItem> items;
    for (const CopyForms::Form form : CopyForms::kForms) {
        std::string text = CopyForms::copyText(colour, form);
        items.push_back(
            { { "Copy %1", { text } }, [this, text] { m_toolkit.SetClipboardText(text); } });
    }
    return items;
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
    const int length = CodeText::characterCount(code);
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
        // Saves write only the rows this copy changes from these, so another copy running
        // beside it keeps the rows it stores.
        mPlFile::setKnownRows(
            { mPlFile::gLiked.strCol.begin(), mPlFile::gLiked.strCol.begin() + kFavouriteRows });
        return lngSaved;
    }
    if (const std::string& problem = mPlFile::lastLoadProblem(); !problem.empty())
        m_saver->loadFailed(problem, loadFrom);
    std::vector<std::string> known;
    for (int k = 0; k < kFavouriteRows; ++k) {
        lngSaved.push_back(Module1::RGB(20 + 2 * k, 255, 128));
        known.push_back(std::to_string(lngSaved.back()));
    }
    mPlFile::setKnownRows(std::move(known));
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
    field.SetSel(0, CodeText::characterCount(field.Text()));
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
    m_saver->changed(favouritesRecord(false));
}

void Frmmain::showSaveResult()
{
    const std::string text = m_saver->notice();
    unsavedMark->SetToolTipText(text);
    unsavedMark->SetVisible(!text.empty());
}

void Frmmain::QueryUnload()
{
    m_saver->saveNow([this] { return favouritesRecord(true); });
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
