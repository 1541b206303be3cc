// The main window's behaviour on a fake toolkit and a fake screen: no display, no toolkit, and the
// whole window in milliseconds. Its design, the change chain, the droppers with the magnifier, the
// keys while lifted, the favourite rows and their saving, the palette and the close.
#include "Contrast.h"
#include "FakeScreen.h"
#include "FakeToolkit.h"
#include "Frmmain.h"
#include "mPlFile.h"

#include <gtest/gtest.h>

#include <array>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

using Module1::Colour;
using Module1::RGB;

namespace {

std::string readFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return { std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>() };
}

struct PickArea {
    std::array<Colour, 3> colours;
    std::array<std::string, 3> codes;
    std::string readout;
    friend bool operator==(const PickArea&, const PickArea&) = default;
};

// A, B and C as the window shows them: colours, codes, and the readout as given.
PickArea pickAreaOf(const FakeToolkit& kit, std::string readout)
{
    PickArea area;
    for (std::size_t i = 0; i < 3; ++i) {
        area.colours[i] = kit.find<FakeSwatch>("Lblckcol" + std::to_string(i)).BackColor();
        area.codes[i] = kit.find<FakeTextField>("TxtBGR_WEB" + std::to_string(i)).Text();
    }
    area.readout = std::move(readout);
    return area;
}

class WindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "window-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        m_dir = pattern;
    }
    void TearDown() override
    {
        m_window.reset();
        std::filesystem::remove_all(m_dir);
    }

    Frmmain& open()
    {
        m_window.reset();
        auto screen = std::make_unique<FakeScreen>(m_counters);
        screen->way = m_way;
        screen->why = m_why;
        m_screen = screen.get();
        m_kit = std::make_unique<FakeToolkit>();
        m_window = std::make_unique<Frmmain>(*m_kit, std::move(screen), m_dir, m_dir / "data");
        return *m_window;
    }

    template <typename T> T& control(const std::string& name) { return m_kit->find<T>(name); }
    FakeTextField& field(const std::string& name) { return control<FakeTextField>(name); }
    FakeSwatch& swatch(const std::string& name) { return control<FakeSwatch>(name); }
    FakeButton& button(const std::string& name) { return control<FakeButton>(name); }
    FakeImage& dropper(int index) { return control<FakeImage>("Img" + std::to_string(index)); }
    // The swatch and the code field of a slot of the pick area (Frmmain::Slot).
    FakeSwatch& slotSwatch(std::size_t slot) { return swatch("Lblckcol" + std::to_string(slot)); }
    FakeTextField& codeField(std::size_t slot)
    {
        return field("TxtBGR_WEB" + std::to_string(slot));
    }
    // An element of a control array ("TxtsavCol", 4), and how many elements the array has.
    template <typename T> T& element(const std::string& array, int index)
    {
        return control<T>(ControlArray<ui::Control>::elementName(array, index));
    }
    int count(const std::string& array) const
    {
        int elements = 0;
        while (m_kit->controls().count(ControlArray<ui::Control>::elementName(array, elements)))
            ++elements;
        return elements;
    }
    std::string readout()
    {
        return control<FakeLabel>("LblRGB0").Caption() + ","
            + control<FakeLabel>("LblRGB1").Caption() + ","
            + control<FakeLabel>("LblRGB2").Caption();
    }
    FakeMagnifier& magnifier() { return *m_kit->magnifier; }

    std::filesystem::path m_dir;
    FakeScreen::Counters m_counters;
    PickWay m_way = PickWay::Live;
    std::string m_why;
    FakeScreen* m_screen = nullptr;
    std::unique_ptr<FakeToolkit> m_kit;
    std::unique_ptr<Frmmain> m_window;
};

// ---- Design ------------------------------------------------------------------------------------

struct Place {
    const char* name;
    ui::Rect pixels;
    const char* caption;
};

TEST_F(WindowTest, ControlsStandWhereTheDesignPutsThem)
{
    open();
    const Place places[] = {
        { "Fre", { 160, 40, 169, 145 }, "" },
        { "LblCK1", { 8, 80, 81, 17 }, "選択色　Ａ" },
        { "LblCK0", { 8, 128, 81, 17 }, "選択色　Ｂ" },
        { "LblCK2", { 8, 176, 113, 17 }, "選択色の合成色　C" },
        { "Lblckcol0", { 8, 96, 25, 17 }, "" },
        { "TxtBGR_WEB0", { 40, 96, 113, 18 }, "" },
        { "TxtBGR_WEB1", { 40, 144, 105, 18 }, "" },
        { "TxtBGR_WEB2", { 40, 192, 105, 18 }, "" },
        { "Img0", { 120, 64, 32, 32 }, "" },
        { "Img1", { 120, 120, 32, 32 }, "" },
        { "Label20", { 160, 192, 17, 17 }, "R " },
        { "Label21", { 200, 192, 17, 17 }, "G" },
        { "Label22", { 240, 192, 17, 17 }, "B " },
        { "LblRGB0", { 168, 192, 30, 16 }, "" },
        { "LblRGB2", { 248, 192, 30, 16 }, "" },
        { "Lblcolor0", { 8, 8, 10, 10 }, "" },
        { "unsavedMark", { 122, 3, 12, 12 }, "" },
    };
    for (const Place& place : places) {
        SCOPED_TRACE(place.name);
        const auto& shown = m_kit->find<FakeControl>(place.name);
        EXPECT_EQ(shown.Bounds(), place.pixels);
        if (const auto* label = dynamic_cast<const FakeLabel*>(&shown); label && *place.caption) {
            EXPECT_EQ(label->Caption(), place.caption);
        }
    }
    EXPECT_EQ(m_kit->form().caption, "Quorvel");
    EXPECT_EQ(m_kit->form().clientArea, (ui::Rect { 289, 194, 339, 219 }));
    // The favourites' caption is as wide as its text (five characters of six pixels, and four
    // more), about the design's centre column 84.
    EXPECT_EQ(control<FakeLabel>("Label1").Bounds(), (ui::Rect { 67, 0, 34, 20 }));
    EXPECT_FALSE(m_kit->find<FakeControl>("unsavedMark").Visible());
    EXPECT_FALSE(m_kit->find<FakeControl>("Imgbak").Visible());
    EXPECT_TRUE(field("TxtBGR_WEB2").Locked());
    EXPECT_FALSE(field("TxtBGR_WEB0").Locked());
    EXPECT_FALSE(m_kit->find<FakeControl>("VScl").Enabled());
}

TEST_F(WindowTest, FieldsAndReadoutStandInFrontOfWhatTheyOverlap)
{
    open();
    const auto raised
        = [&](const std::string& name) { return m_kit->find<FakeControl>(name).raisedAt; };
    for (const char* name : { "TxtBGR_WEB0", "TxtBGR_WEB1", "TxtBGR_WEB2" })
        EXPECT_GT(raised(name), raised("Img0")) << name;
    for (const char* name : { "LblRGB0", "LblRGB1", "LblRGB2" })
        EXPECT_GT(raised(name), raised("Label20")) << name;
    EXPECT_GT(raised("Label1"), raised("Line10"));
    EXPECT_GT(raised("Label1"), raised("Line11"));
}

TEST_F(WindowTest, FavouriteRowsAreLoadedFromRowZeroSideBySide)
{
    open();
    ASSERT_EQ(count("CmdA"), 7);
    EXPECT_EQ(control<FakeControl>("Pic").Bounds(), (ui::Rect { 0, 16, 166, 120 }));
    for (int k = 0; k < 7; ++k) {
        SCOPED_TRACE(k);
        const int top = 17 * k;
        EXPECT_EQ(element<FakeButton>("CmdA", k).Bounds(), (ui::Rect { 0, top, 17, 17 }));
        EXPECT_EQ(element<FakeButton>("CmdB", k).Bounds(), (ui::Rect { 17, top, 17, 17 }));
        EXPECT_EQ(element<FakeButton>("CmdC", k).Bounds(), (ui::Rect { 34, top, 17, 17 }));
        EXPECT_EQ(element<FakeSwatch>("LblsavCol", k).Bounds(), (ui::Rect { 51, top, 17, 17 }));
        EXPECT_EQ(element<FakeTextField>("TxtsavCol", k).Bounds(), (ui::Rect { 68, top, 81, 18 }));
        for (ui::Control* control : std::array<ui::Control*, 5> { &element<FakeButton>("CmdA", k),
                 &element<FakeButton>("CmdB", k), &element<FakeButton>("CmdC", k),
                 &element<FakeSwatch>("LblsavCol", k), &element<FakeTextField>("TxtsavCol", k) })
            EXPECT_TRUE(control->Visible()) << control->Name();
        EXPECT_EQ(element<FakeButton>("CmdB", k).Name(), "CmdB" + std::to_string(k));
    }
    EXPECT_EQ(control<FakeControl>("VScl").Bounds(), (ui::Rect { 149, 0, 17, 121 }));
}

TEST_F(WindowTest, FocusStartsOnAsCodeSelectedAndTabFollowsTheDesign)
{
    open();
    EXPECT_TRUE(codeField(Frmmain::kSlotA).HasFocus());
    EXPECT_EQ(codeField(Frmmain::kSlotA).SelStart(), 0);
    EXPECT_EQ(codeField(Frmmain::kSlotA).SelLength(), 7);
    // The design's order, then the droppers, the palette and the mark of a failed save, which
    // the keyboard reaches only this way.
    std::vector<ui::Control*> order { &codeField(0), &codeField(1), &codeField(2),
        &control<FakeControl>("Pic"), &element<FakeTextField>("TxtsavCol", 0),
        &element<FakeButton>("CmdA", 0), &element<FakeButton>("CmdB", 0),
        &element<FakeButton>("CmdC", 0), &dropper(0), &dropper(1) };
    for (int i = 0; i < 28; ++i)
        order.push_back(&element<FakeSwatch>("Lblcolor", i));
    order.push_back(&control<FakeControl>("unsavedMark"));
    EXPECT_EQ(m_kit->form().tabOrder, order);
    for (FakeImage* image : { &dropper(0), &dropper(1) })
        EXPECT_TRUE(image->tabStop) << image->Name();
    for (int i = 0; i < 28; ++i)
        EXPECT_TRUE(element<FakeSwatch>("Lblcolor", i).tabStop) << i;
    // Typing at once replaces the code shown.
    field("TxtBGR_WEB0").type("#FF0000");
    EXPECT_EQ(slotSwatch(Frmmain::kSlotA).BackColor(), RGB(255, 0, 0));
}

// ---- The change chain --------------------------------------------------------------------------

struct Typed {
    const char* what;
    int slot;
    const char* code;
    Colour swatch;
};

TEST_F(WindowTest, ATypedCodeSetsItsSwatchAndCFollowsAsTheMix)
{
    const Typed cases[] = {
        { "red into A", 0, "#FF0000", RGB(255, 0, 0) },
        { "a short code into B, read as left-aligned pairs", 1, "1FF00", RGB(31, 240, 0) },
        { "the RGB notation into A", 0, "RGB(010,020,030)", RGB(10, 20, 30) },
        { "a code that does not parse", 0, "#GG0000", 0 },
        { "a wide character, outside Latin-1", 1, "#１２３４５６", 0 },
    };
    for (const Typed& typed : cases) {
        SCOPED_TRACE(typed.what);
        open();
        codeField(std::size_t(1 - typed.slot)).SetText("#204060");
        codeField(std::size_t(typed.slot)).SetText(typed.code);
        EXPECT_EQ(slotSwatch(std::size_t(typed.slot)).BackColor(), typed.swatch);
        const Colour a = slotSwatch(0).BackColor();
        const Colour b = slotSwatch(1).BackColor();
        const Colour mix = Module1::ColMix(a, b);
        EXPECT_EQ(slotSwatch(2).BackColor(), mix);
        EXPECT_EQ(codeField(2).Text(), Module1::colourCode(mix));
        int red = 0;
        int green = 0;
        int blue = 0;
        Module1::ColToRGB(mix, red, green, blue);
        EXPECT_EQ(readout(),
            std::to_string(red) + "," + std::to_string(green) + "," + std::to_string(blue));
    }
}

TEST_F(WindowTest, AFloodOfTypedKeysIsWorkedOffWithoutNesting)
{
    open();
    // Each key's Change asks for pending events, which hold the next key: worked off one after
    // another, never one inside the other.
    const std::string codes[] = { "#102030", "#A0B0C0" };
    for (int i = 0; i < 2000; ++i) {
        m_kit->post([this, i, &codes] {
            auto& a = field("TxtBGR_WEB0");
            a.SetSel(0, int(a.Text().size()));
            a.type(codes[i % 2]);
        });
    }
    field("TxtBGR_WEB1").SetText("#000000");
    field("TxtBGR_WEB1").type("1");
    EXPECT_EQ(m_kit->queued(), 0u);
    EXPECT_GT(m_kit->nestedDoEvents, 0);
    // The last code typed, and C, its code and the readout after it, not as the first mix left
    // them.
    EXPECT_EQ(slotSwatch(0).BackColor(), RGB(0xA0, 0xB0, 0xC0));
    const Colour mix = Module1::ColMix(RGB(0xA0, 0xB0, 0xC0), slotSwatch(1).BackColor());
    EXPECT_EQ(slotSwatch(2).BackColor(), mix);
    EXPECT_EQ(codeField(2).Text(), Module1::colourCode(mix));
}

// ---- Droppers ----------------------------------------------------------------------------------

TEST_F(WindowTest, ADragPicksThePixelsUnderThePointerAndGivesEverythingBack)
{
    for (int index : { 0, 1 }) {
        SCOPED_TRACE(index);
        Frmmain& w = open();
        codeField(std::size_t(1 - index)).SetText("#204060");
        m_screen->pixelAt = [](std::int32_t x, std::int32_t y) { return RGB(x % 256, y % 256, 9); };
        dropper(index).press();
        EXPECT_EQ(w.drag(), Frmmain::Drag::Lifted);
        EXPECT_EQ(m_kit->captured, &dropper(index));
        EXPECT_EQ(m_kit->pointer, ui::Picture::Dropper);
        EXPECT_EQ(dropper(index).GetPicture(), ui::Picture::None);
        for (POINT at : { POINT { 10, 20 }, POINT { 300, 700 }, POINT { 1, 255 } }) {
            m_screen->cursor = at;
            dropper(index).move();
            const Colour picked = RGB(at.x % 256, at.y % 256, 9);
            EXPECT_EQ(slotSwatch(std::size_t(index)).BackColor(), picked);
            EXPECT_EQ(codeField(std::size_t(index)).Text(), Module1::colourCode(picked));
            const Colour mix = Module1::ColMix(picked, RGB(0x20, 0x40, 0x60));
            EXPECT_EQ(slotSwatch(2).BackColor(), mix);
            EXPECT_EQ(codeField(2).Text(), Module1::colourCode(mix));
            EXPECT_EQ(w.lastSamplePos().x, at.x);
        }
        dropper(index).release();
        EXPECT_EQ(w.drag(), Frmmain::Drag::AtRest);
        EXPECT_EQ(m_kit->captured, nullptr);
        EXPECT_EQ(m_kit->pointer, ui::Picture::None);
        EXPECT_EQ(dropper(index).GetPicture(), ui::Picture::Dropper);
        EXPECT_EQ(m_counters.gets, m_counters.releases);
    }
}

TEST_F(WindowTest, OnlyTheLeftButtonAloneLiftsAndSamples)
{
    struct Buttons {
        int press;
        int held;
        bool samples;
    };
    for (const Buttons& b : { Buttons { ui::kLeftButton, ui::kLeftButton, true },
             Buttons { ui::kRightButton, ui::kRightButton, false },
             Buttons { ui::kMiddleButton, ui::kMiddleButton, false },
             Buttons { ui::kLeftButton, ui::kLeftButton | ui::kRightButton, false } }) {
        SCOPED_TRACE(b.held);
        open();
        m_screen->pixel = RGB(200, 100, 50);
        dropper(0).press(b.press);
        dropper(0).move(b.held);
        EXPECT_EQ(slotSwatch(0).BackColor(), b.samples ? RGB(200, 100, 50) : 0);
        dropper(0).release(b.press);
    }
}

TEST_F(WindowTest, ASampleHoldsRepaintsAndTheReadoutUntilItEnds)
{
    open();
    FakeToolkit& kit = *m_kit;
    int holdsSeen = -1;
    std::string readoutSeen;
    m_screen->pixelAt = [&](std::int32_t, std::int32_t) {
        holdsSeen = kit.holds;
        return RGB(1, 2, 3);
    };
    // An event the sample works off: the readout is not written yet inside the sample.
    dropper(0).press();
    const std::string before = readout();
    m_kit->post([&] { readoutSeen = readout(); }, false);
    const int repaints = kit.heldRepaints;
    dropper(0).move();
    EXPECT_GT(holdsSeen, 0);
    EXPECT_EQ(readoutSeen, before);
    // Released once, the readout written before the one repaint.
    EXPECT_EQ(kit.holds, 0);
    EXPECT_EQ(kit.heldRepaints, repaints + 1);
    const Colour mix = slotSwatch(2).BackColor();
    int red = 0;
    int green = 0;
    int blue = 0;
    Module1::ColToRGB(mix, red, green, blue);
    EXPECT_EQ(
        readout(), std::to_string(red) + "," + std::to_string(green) + "," + std::to_string(blue));
}

TEST_F(WindowTest, TheMagnifierShowsTheBlockWhoseCentreWasPicked)
{
    Frmmain& w = open();
    m_screen->pixelAt = [](std::int32_t x, std::int32_t y) { return RGB(x, y, 0); };
    m_screen->cursor = { 100, 50 };
    dropper(0).press();
    dropper(0).move();
    const PixelBlock& block = magnifier().shown;
    EXPECT_TRUE(magnifier().visible);
    EXPECT_EQ(block.radius, ui::Magnifier::kRadius);
    EXPECT_EQ(block.centre(), slotSwatch(0).BackColor());
    EXPECT_EQ(block.at(-7, 7), RGB(93, 57, 0));
    EXPECT_EQ(block.at(7, -7), RGB(107, 43, 0));
    // Without the magnifier a sample reads the one pixel.
    w.setMagnifierShown(false);
    EXPECT_FALSE(magnifier().visible);
    const int shown = magnifier().blocksShown;
    m_screen->cursor = { 20, 30 };
    dropper(0).move();
    EXPECT_EQ(magnifier().blocksShown, shown);
    EXPECT_EQ(slotSwatch(0).BackColor(), RGB(20, 30, 0));
    dropper(0).release();
}

TEST_F(WindowTest, ASampleUnderTheMagnifierWaitsForItToGo)
{
    Frmmain& w = open();
    m_screen->pixelAt = [](std::int32_t x, std::int32_t y) { return RGB(x, y, 1); };
    m_screen->cursor = { 100, 100 };
    dropper(0).press();
    dropper(0).move();
    // The magnifier stands over the pixels the next sample needs: it goes, and the sample waits.
    magnifier().coverage = magnifier::Box { 110, 110, 50, 50 };
    m_screen->cursor = { 120, 120 };
    dropper(0).move();
    EXPECT_FALSE(magnifier().visible);
    EXPECT_EQ(slotSwatch(0).BackColor(), RGB(100, 100, 1));
    magnifier().coverage.reset();
    m_kit->advance(ui::Magnifier::kSettleMs);
    EXPECT_EQ(slotSwatch(0).BackColor(), RGB(120, 120, 1));
    EXPECT_TRUE(magnifier().visible);

    // Released while a sample waits: the pixel where the button went up is the pick.
    magnifier().coverage = magnifier::Box { 0, 0, 500, 500 };
    m_screen->cursor = { 130, 140 };
    dropper(0).move();
    m_screen->cursor = { 131, 141 };
    dropper(0).release();
    magnifier().coverage.reset();
    m_kit->advance(ui::Magnifier::kSettleMs);
    EXPECT_EQ(slotSwatch(0).BackColor(), RGB(131, 141, 1));
    EXPECT_EQ(w.drag(), Frmmain::Drag::AtRest);
}

// ---- Keys while lifted -------------------------------------------------------------------------

TEST_F(WindowTest, ArrowKeysMoveThePointerByOnePixelOrTenAndSampleThere)
{
    struct Nudge {
        ui::Key key;
        bool shift;
        POINT from;
        POINT to;
    };
    const Nudge nudges[] = {
        { ui::Key::Left, false, { 100, 100 }, { 99, 100 } },
        { ui::Key::Right, false, { 100, 100 }, { 101, 100 } },
        { ui::Key::Up, false, { 100, 100 }, { 100, 99 } },
        { ui::Key::Down, false, { 100, 100 }, { 100, 101 } },
        { ui::Key::Left, true, { 100, 100 }, { 90, 100 } },
        { ui::Key::Down, true, { 100, 100 }, { 100, 110 } },
        // The screen's edges stop the pointer.
        { ui::Key::Left, true, { 4, 100 }, { 0, 100 } },
        { ui::Key::Up, false, { 5, 0 }, { 5, 0 } },
        { ui::Key::Right, true, { 1275, 3 }, { 1279, 3 } },
        { ui::Key::Down, true, { 7, 1020 }, { 7, 1023 } },
    };
    open();
    m_screen->pixelAt
        = [](std::int32_t x, std::int32_t y) { return RGB(x % 256, y % 256, x / 256); };
    dropper(0).press();
    for (const Nudge& nudge : nudges) {
        m_screen->cursor = nudge.from;
        dropper(0).key(nudge.key, nudge.shift);
        EXPECT_EQ(m_screen->cursor.x, nudge.to.x);
        EXPECT_EQ(m_screen->cursor.y, nudge.to.y);
        EXPECT_EQ(
            slotSwatch(0).BackColor(), RGB(nudge.to.x % 256, nudge.to.y % 256, nudge.to.x / 256));
    }
    // Other keys do nothing; keys reach no dropper at rest.
    const Colour before = slotSwatch(0).BackColor();
    dropper(0).key(ui::Key::Other);
    dropper(0).release();
    m_screen->cursor = { 50, 50 };
    dropper(0).key(ui::Key::Left);
    EXPECT_EQ(m_screen->cursor.x, 50);
    EXPECT_EQ(slotSwatch(0).BackColor(), before);
}

TEST_F(WindowTest, EscapeGivesThePickUpAndRestoresThePickArea)
{
    Frmmain& w = open();
    codeField(0).SetText("1FF00");
    codeField(1).SetText("#204060");
    PickArea before;
    const auto capture = [&] { return pickAreaOf(*m_kit, readout()); };
    before = capture();
    m_screen->pixel = RGB(200, 10, 99);
    dropper(0).press();
    dropper(0).move();
    EXPECT_EQ(slotSwatch(0).BackColor(), RGB(200, 10, 99));
    // Put back as it was, not as the codes would parse: no change chain runs, and no queued
    // event with it.
    bool ranDuringEscape = false;
    m_kit->post([&] { ranDuringEscape = true; });
    dropper(0).key(ui::Key::Escape);
    EXPECT_FALSE(ranDuringEscape);
    EXPECT_EQ(m_kit->queued(), 1u);
    m_kit->DoEvents(ui::PendingEvents::All);
    EXPECT_EQ(capture(), before);
    EXPECT_EQ(m_kit->captured, nullptr);
    EXPECT_EQ(m_kit->pointer, ui::Picture::None);
    EXPECT_EQ(dropper(0).GetPicture(), ui::Picture::Dropper);
    EXPECT_FALSE(magnifier().visible);
    // The button still held after Escape samples nothing, and its release changes nothing.
    dropper(0).move();
    dropper(0).release();
    EXPECT_EQ(capture(), before);

    // Escape queued inside a sample: the sample ends, then the area is restored.
    dropper(0).press();
    m_kit->post([&] { dropper(0).key(ui::Key::Escape); });
    dropper(0).move();
    EXPECT_EQ(capture(), before);
    EXPECT_EQ(w.drag(), Frmmain::Drag::AtRest);
}

TEST_F(WindowTest, APickStartsAndEndsFromTheKeyboard)
{
    Frmmain& w = open();
    m_screen->pixelAt = [](std::int32_t x, std::int32_t y) { return RGB(x % 256, y % 256, 7); };
    codeField(1).SetText("#204060");
    const auto areaNow = [&] { return pickAreaOf(*m_kit, readout()); };

    // Keys reach a dropper at rest only while it has the focus.
    m_screen->cursor = { 40, 60 };
    dropper(0).key(ui::Key::Space);
    EXPECT_EQ(w.drag(), Frmmain::Drag::AtRest);

    // Space lifts it where the pointer is: the magnifier shows and A follows at once.
    const PickArea before = areaNow();
    dropper(0).focus();
    dropper(0).key(ui::Key::Space);
    EXPECT_EQ(w.drag(), Frmmain::Drag::Lifted);
    EXPECT_EQ(m_kit->captured, &dropper(0));
    EXPECT_TRUE(magnifier().visible);
    EXPECT_EQ(slotSwatch(0).BackColor(), RGB(40, 60, 7));
    // The arrows nudge it; the pointer moved without a button follows too.
    dropper(0).key(ui::Key::Right, true);
    EXPECT_EQ(slotSwatch(0).BackColor(), RGB(50, 60, 7));
    m_screen->cursor = { 70, 80 };
    dropper(0).move(0);
    EXPECT_EQ(slotSwatch(0).BackColor(), RGB(70, 80, 7));
    // Escape gives it all up.
    dropper(0).key(ui::Key::Escape);
    EXPECT_EQ(w.drag(), Frmmain::Drag::AtRest);
    EXPECT_EQ(areaNow(), before);
    EXPECT_EQ(m_kit->captured, nullptr);

    // Enter lifts it again, and Enter takes the pixel under the pointer.
    m_screen->cursor = { 12, 34 };
    dropper(0).key(ui::Key::Enter);
    dropper(0).key(ui::Key::Down);
    dropper(0).key(ui::Key::Enter);
    EXPECT_EQ(w.drag(), Frmmain::Drag::AtRest);
    EXPECT_EQ(slotSwatch(0).BackColor(), RGB(12, 35, 7));
    EXPECT_EQ(codeField(0).Text(), "#0C2307");
    EXPECT_EQ(slotSwatch(2).BackColor(), Module1::ColMix(RGB(12, 35, 7), RGB(0x20, 0x40, 0x60)));
    EXPECT_EQ(m_kit->captured, nullptr);
    EXPECT_EQ(m_kit->pointer, ui::Picture::None);
    EXPECT_EQ(dropper(0).GetPicture(), ui::Picture::Dropper);
    EXPECT_FALSE(magnifier().visible);
    // A move after the pick samples nothing.
    m_screen->cursor = { 90, 90 };
    dropper(0).move(0);
    EXPECT_EQ(slotSwatch(0).BackColor(), RGB(12, 35, 7));
}

TEST_F(WindowTest, ASecondPressOnTheLiftedDropperGoesOnWithThePick)
{
    // A double-click's second press, or a click after a lift from the keyboard: the pick goes on
    // from where it is, its release takes the pixel, and Escape before it still restores what
    // there was before the first press.
    Frmmain& w = open();
    m_screen->pixelAt = [](std::int32_t x, std::int32_t y) { return RGB(x % 256, y % 256, 1); };
    codeField(0).SetText("#102030");
    const Colour before = slotSwatch(0).BackColor();
    m_screen->cursor = { 5, 6 };
    dropper(0).press();
    dropper(0).move();
    dropper(0).press();
    m_screen->cursor = { 7, 8 };
    dropper(0).move();
    dropper(0).key(ui::Key::Escape);
    EXPECT_EQ(slotSwatch(0).BackColor(), before);
    EXPECT_EQ(w.drag(), Frmmain::Drag::AtRest);

    dropper(0).focus();
    dropper(0).key(ui::Key::Space);
    dropper(0).press();
    m_screen->cursor = { 9, 10 };
    dropper(0).move();
    dropper(0).release();
    EXPECT_EQ(w.drag(), Frmmain::Drag::AtRest);
    EXPECT_EQ(slotSwatch(0).BackColor(), RGB(9, 10, 1));
    EXPECT_EQ(m_kit->captured, nullptr);
}

TEST_F(WindowTest, ADragWhoseReleaseWasLostEndsAtTheNextMove)
{
    // The button is up but no release came: the next move, which the grab still brings, ends the
    // drag with its last sample, and a store waiting for the dropper is written.
    Frmmain& w = open();
    m_screen->pixel = RGB(9, 8, 7);
    button("CmdA0").click();
    dropper(0).press();
    dropper(0).move();
    m_kit->advance(Frmmain::kSaveDelayMs);
    EXPECT_TRUE(w.saveDue());
    m_screen->pixel = RGB(1, 1, 1);
    dropper(0).move(0);
    EXPECT_EQ(w.drag(), Frmmain::Drag::AtRest);
    EXPECT_EQ(m_kit->captured, nullptr);
    EXPECT_FALSE(magnifier().visible);
    EXPECT_EQ(slotSwatch(0).BackColor(), RGB(9, 8, 7));
    m_kit->advance(Frmmain::kSaveDelayMs);
    EXPECT_FALSE(w.saveDue());
    EXPECT_TRUE(std::filesystem::exists(m_dir / "Liked.Dat"));
}

TEST_F(WindowTest, AStoreIsWrittenEvenWhileADropperStaysLifted)
{
    Frmmain& w = open();
    button("CmdB0").click();
    dropper(0).press();
    for (int i = 0; i < Frmmain::kMostSavesPostponed; ++i) {
        m_kit->advance(Frmmain::kSaveDelayMs);
        EXPECT_FALSE(std::filesystem::exists(m_dir / "Liked.Dat")) << i;
    }
    m_kit->advance(Frmmain::kSaveDelayMs);
    EXPECT_TRUE(std::filesystem::exists(m_dir / "Liked.Dat"));
    EXPECT_FALSE(w.saveDue());
    EXPECT_EQ(w.drag(), Frmmain::Drag::Lifted);
}

TEST_F(WindowTest, TheContrastOfAAgainstBFollowsEveryChange)
{
    open();
    const auto shown = [&] {
        return control<FakeLabel>("LblContrast0").Caption() + " | "
            + control<FakeLabel>("LblContrast1").Caption();
    };
    // Black on black at start.
    EXPECT_EQ(shown(), "1.00:1 below 3:1 | Lc 0.0 / Lc 0.0");
    // White A as text on black B, and black B on white A: the published pair.
    field("TxtBGR_WEB0").type("#FFFFFF");
    EXPECT_EQ(shown(), "21.00:1 AAA | Lc -107.9 / Lc 106.0");
    // Each band of levels: AA (4.5) with large AAA, large AA with 3:1 graphics.
    struct Band {
        const char* a;
        const char* b;
    };
    for (const Band& band : { Band { "#767676", "#FFFFFF" }, Band { "#959595", "#FFFFFF" } }) {
        codeField(0).SetText(band.a);
        codeField(1).SetText(band.b);
        const Colour a = slotSwatch(0).BackColor();
        const Colour b = slotSwatch(1).BackColor();
        const double ratio = Contrast::contrastRatio(a, b);
        const char* levels = ratio >= 7 ? "AAA"
            : ratio >= 4.5              ? "AA, large AAA"
            : ratio >= 3                ? "large AA, 3:1"
                                        : "below 3:1";
        EXPECT_EQ(control<FakeLabel>("LblContrast0").Caption(),
            Contrast::ratioText(ratio) + " " + levels);
        EXPECT_EQ(control<FakeLabel>("LblContrast1").Caption(),
            Contrast::lcText(Contrast::apcaContrast(a, b)) + " / "
                + Contrast::lcText(Contrast::apcaContrast(b, a)));
    }
    // 2.995:1 is shown rounded, yet fails 3:1: levels are judged on the ratio itself.
    EXPECT_EQ(control<FakeLabel>("LblContrast0").Caption(), "3.00:1 below 3:1");

    // A drag: written once each sample ends, and put back by Escape.
    codeField(0).SetText("#000000");
    codeField(1).SetText("#FFFFFF");
    const std::string before = shown();
    m_screen->pixel = RGB(0x76, 0x76, 0x76);
    dropper(0).press();
    dropper(0).move();
    // The magnifier shows it at once, against the other colour; the window within a frame.
    EXPECT_EQ(magnifier().note.extra, "4.54:1 AA");
    m_kit->advance(16);
    EXPECT_EQ(control<FakeLabel>("LblContrast0").Caption(), "4.54:1 AA, large AAA");
    dropper(0).key(ui::Key::Escape);
    EXPECT_EQ(shown(), before);
    // Put down, the last sample's contrast shows at once.
    m_screen->pixel = RGB(0x59, 0x59, 0x59);
    dropper(0).press();
    dropper(0).move();
    dropper(0).release();
    EXPECT_EQ(control<FakeLabel>("LblContrast0").Caption(),
        Contrast::ratioText(Contrast::contrastRatio(RGB(0x59, 0x59, 0x59), RGB(255, 255, 255)))
            + " AAA");
}

TEST_F(WindowTest, TheCodeFieldsAndSwatchesCopyAColourInEveryForm)
{
    open();
    codeField(0).SetText("#1A2B3C");
    codeField(1).SetText("#FF0000");
    const std::vector<std::string> forms { "#1A2B3C", "rgb(26, 43, 60)", "hsl(210, 39%, 17%)",
        "&H1A2B3C", "RGB(026,043,060)" };
    const auto copied = [&](const std::vector<ui::MenuItem>& items) {
        std::vector<std::string> texts;
        for (const ui::MenuItem& item : items) {
            EXPECT_EQ(item.text.english, "Copy %1");
            m_kit->clipboard.clear();
            item.run();
            texts.push_back(m_kit->clipboard);
            EXPECT_EQ(item.text.arguments, std::vector<std::string> { m_kit->clipboard });
        }
        return texts;
    };
    EXPECT_EQ(copied(field("TxtBGR_WEB0").contextMenu()), forms);
    EXPECT_EQ(copied(swatch("Lblckcol0").contextMenu()), forms);
    // B's, and C's mix, whose field the user cannot edit.
    EXPECT_EQ(copied(swatch("Lblckcol1").contextMenu()).front(), "#FF0000");
    const std::string mix = Module1::colourCode(slotSwatch(2).BackColor());
    EXPECT_EQ(copied(field("TxtBGR_WEB2").contextMenu()).front(), mix);
    // Each reads back as the same colour in the fields' own notations.
    for (const std::string& text : { forms[0], forms[3], forms[4] }) {
        codeField(1).SetText(text);
        EXPECT_EQ(slotSwatch(1).BackColor(), slotSwatch(0).BackColor()) << text;
    }
    // The rows and the palette keep no such menu.
    EXPECT_TRUE(field("TxtsavCol0").contextMenu().empty());
    EXPECT_TRUE(swatch("Lblcolor3").contextMenu().empty());
}

TEST_F(WindowTest, TheKeys135ChooseAnAveragedSampleThatHolds)
{
    Frmmain& w = open();
    // A pattern whose channels differ pixel by pixel, so each square has its own mean.
    m_screen->pixelAt = [](std::int32_t x, std::int32_t y) {
        return RGB((x * 7 + y * 3) % 256, (x * 2 + y * 11) % 256, (x + y) % 256);
    };
    const auto mean = [&](int side, POINT at) {
        int sums[3] = {};
        for (int dy = -side / 2; dy <= side / 2; ++dy) {
            for (int dx = -side / 2; dx <= side / 2; ++dx) {
                const Colour c = m_screen->pixelAt(at.x + dx, at.y + dy);
                sums[0] += int(c & 0xFF);
                sums[1] += int(c >> 8 & 0xFF);
                sums[2] += int(c >> 16 & 0xFF);
            }
        }
        const int n = side * side;
        return RGB(
            (2 * sums[0] + n) / (2 * n), (2 * sums[1] + n) / (2 * n), (2 * sums[2] + n) / (2 * n));
    };
    m_screen->cursor = { 300, 200 };
    dropper(0).press();
    dropper(0).move();
    EXPECT_EQ(slotSwatch(0).BackColor(), m_screen->pixelAt(300, 200));
    EXPECT_EQ(magnifier().note.sampleSide, 1);
    const int readsBefore = m_counters.gets;
    dropper(0).key(ui::Key::Digit3);
    EXPECT_EQ(w.sampleSide(), 3);
    EXPECT_EQ(slotSwatch(0).BackColor(), mean(3, { 300, 200 }));
    EXPECT_EQ(magnifier().note.sampleSide, 3);
    EXPECT_EQ(magnifier().note.sample, mean(3, { 300, 200 }));
    // The magnifier's block gave the pixels: one read of the screen for the sample.
    EXPECT_EQ(m_counters.gets - readsBefore, 1);
    dropper(0).key(ui::Key::Digit5);
    EXPECT_EQ(slotSwatch(0).BackColor(), mean(5, { 300, 200 }));
    dropper(0).release();

    // The choice holds for the next pick, B's too, until changed.
    m_screen->cursor = { 40, 50 };
    dropper(1).press();
    dropper(1).move();
    EXPECT_EQ(slotSwatch(1).BackColor(), mean(5, { 40, 50 }));
    dropper(1).key(ui::Key::Digit1);
    EXPECT_EQ(slotSwatch(1).BackColor(), m_screen->pixelAt(40, 50));
    dropper(1).release();
    // Digits reach no dropper at rest.
    dropper(1).key(ui::Key::Digit3);
    EXPECT_EQ(w.sampleSide(), 1);

    // Without the magnifier, the square is read on its own.
    w.setMagnifierShown(false);
    dropper(0).press();
    dropper(0).key(ui::Key::Digit3);
    EXPECT_EQ(slotSwatch(0).BackColor(), mean(3, { 40, 50 }));
    dropper(0).release();
}

TEST_F(WindowTest, EveryControlTheKeyboardOrAReaderMeetsIsNamed)
{
    open();
    using Words = ui::Words;
    const auto named
        = [&](const std::string& control) { return m_kit->controls().at(control)->accessibleName; };
    // The code fields by the captions above them; A's caption is LblCK(1).
    EXPECT_EQ(named("TxtBGR_WEB0"), Words { control<FakeLabel>("LblCK1").Caption() });
    EXPECT_EQ(named("TxtBGR_WEB1"), Words { control<FakeLabel>("LblCK0").Caption() });
    EXPECT_EQ(named("TxtBGR_WEB2"), Words { control<FakeLabel>("LblCK2").Caption() });
    EXPECT_EQ(named("TxtsavCol6"), (Words { "Favourite %1", { "7" } }));
    EXPECT_EQ(named("CmdB2"), (Words { "Store B in favourite %1", { "3" } }));
    EXPECT_EQ(named("LblsavCol0"), (Words { "Favourite colour %1", { "1" } }));
    EXPECT_EQ(named("Lblcolor27"), (Words { "Palette colour %1", { "28" } }));
    EXPECT_EQ(named("Img1"), Words { "Pick colour B from the screen" });
    EXPECT_EQ(named("LblRGB2"), Words { "Blue" });
    EXPECT_EQ(named("unsavedMark"), Words { "Favourites not saved" });
    // Every row's buttons, and the palette, say what they do; so do the droppers.
    for (int k = 0; k < 7; ++k) {
        for (const char* store : { "CmdA", "CmdB", "CmdC" }) {
            const std::string name = store + std::to_string(k);
            EXPECT_FALSE(m_kit->controls().at(name)->ToolTipText().empty()) << name;
            EXPECT_EQ(named(name).arguments, std::vector<std::string> { std::to_string(k + 1) })
                << name;
        }
    }
    for (int i = 0; i < 28; ++i)
        EXPECT_FALSE(element<FakeSwatch>("Lblcolor", i).ToolTipText().empty()) << i;
    for (FakeImage* image : { &dropper(0), &dropper(1) })
        EXPECT_FALSE(image->ToolTipText().empty()) << image->Name();
}

TEST_F(WindowTest, EnterOnAFocusedPaletteSwatchOpensTheChooser)
{
    open();
    m_kit->chooserAnswer = RGB(1, 2, 3);
    FakeSwatch& swatch = control<FakeSwatch>("Lblcolor5");
    swatch.enter();
    EXPECT_TRUE(m_kit->chooserStartedOn.empty());
    swatch.focus();
    swatch.enter();
    ASSERT_EQ(m_kit->chooserStartedOn.size(), 1u);
    EXPECT_EQ(element<FakeSwatch>("Lblcolor", 5).BackColor(), RGB(1, 2, 3));
}

TEST_F(WindowTest, AHiddenWindowEndsTheDrag)
{
    Frmmain& w = open();
    dropper(1).press();
    m_kit->form().hide();
    EXPECT_EQ(w.drag(), Frmmain::Drag::AtRest);
    EXPECT_EQ(m_kit->captured, nullptr);
    EXPECT_EQ(dropper(1).GetPicture(), ui::Picture::Dropper);
}

// ---- The desktop's picker ----------------------------------------------------------------------

TEST_F(WindowTest, WhereTheDesktopPicksAPressAsksItOnce)
{
    m_way = PickWay::Desktop;
    open();
    codeField(1).SetText("#204060");
    EXPECT_FALSE(m_kit->screenPickerOffered);
    dropper(0).press();
    dropper(1).press();
    EXPECT_EQ(m_screen->desktopPicks, 1);
    EXPECT_EQ(m_screen->parentAsked, "fake:1");
    EXPECT_EQ(dropper(0).GetPicture(), ui::Picture::None);
    EXPECT_EQ(dropper(1).GetPicture(), ui::Picture::Dropper);
    EXPECT_EQ(m_kit->captured, nullptr);
    dropper(0).release();
    EXPECT_EQ(dropper(0).GetPicture(), ui::Picture::None);
    m_screen->answer(RGB(1, 255, 0));
    EXPECT_EQ(slotSwatch(0).BackColor(), RGB(1, 255, 0));
    EXPECT_EQ(codeField(0).Text(), "#01FF00");
    EXPECT_EQ(slotSwatch(2).BackColor(), Module1::ColMix(RGB(1, 255, 0), RGB(0x20, 0x40, 0x60)));
    EXPECT_EQ(dropper(0).GetPicture(), ui::Picture::Dropper);
    // A cancelled pick changes nothing.
    dropper(0).press();
    m_screen->answer(std::nullopt);
    EXPECT_EQ(slotSwatch(0).BackColor(), RGB(1, 255, 0));
    EXPECT_EQ(m_kit->holds, 0);
}

TEST_F(WindowTest, ASecondPressOnTheLiftedDropperGivesTheDesktopPickUp)
{
    m_way = PickWay::Desktop;
    open();
    codeField(0).SetText("#102030");
    dropper(0).press();
    dropper(0).release();
    EXPECT_EQ(m_screen->cancelledPicks, 0);
    dropper(0).press();
    EXPECT_EQ(m_screen->cancelledPicks, 1);
    EXPECT_EQ(dropper(0).GetPicture(), ui::Picture::Dropper);
    EXPECT_EQ(codeField(0).Text(), "#102030");
    EXPECT_EQ(slotSwatch(0).BackColor(), RGB(0x10, 0x20, 0x30));
    // The dropper is free again: the next press asks the desktop anew.
    dropper(0).press();
    EXPECT_EQ(m_screen->desktopPicks, 2);
    EXPECT_EQ(dropper(0).GetPicture(), ui::Picture::None);
}

TEST_F(WindowTest, WithNoWayToPickTheDroppersAreDisabledAndSayWhy)
{
    m_way = PickWay::Desktop;
    open();
    EXPECT_TRUE(dropper(0).Enabled());
    m_screen->loseThePicker("no colour picker here");
    for (int i : { 0, 1 }) {
        EXPECT_FALSE(dropper(i).Enabled());
        EXPECT_EQ(dropper(i).ToolTipText(), "no colour picker here");
    }
    dropper(0).press();
    EXPECT_EQ(m_screen->desktopPicks, 0);
}

// ---- Picking over a still picture of the screen -------------------------------------------------

// A still picture of two monitors: one of 100 x 50 at the origin, and beside it one of 40 x 40
// (a monitor of twice the scale, whose device pixels start where its top left is placed). Every
// pixel has a colour of its own.
StillPicture twoMonitors()
{
    StillPicture picture;
    for (const StillMonitor& place :
        { StillMonitor { "one", 0, 0, 100, 50, {} }, StillMonitor { "two", 100, 0, 40, 40, {} } }) {
        StillMonitor monitor = place;
        for (int y = 0; y < monitor.height; ++y) {
            for (int x = 0; x < monitor.width; ++x) {
                const int gx = monitor.left + x;
                monitor.pixels.push_back(0xff000000u | std::uint32_t(gx) << 16
                    | std::uint32_t(y) << 8 | (monitor.name == "two" ? 0xc0u : 0x40u));
            }
        }
        picture.monitors.push_back(std::move(monitor));
    }
    return picture;
}

// The colour the picture has at x, y.
Colour stillColour(int x, int y) { return RGB(x, y, x >= 100 ? 0xc0 : 0x40); }

class StillPickTest : public WindowTest {
protected:
    Frmmain& openWithStill()
    {
        m_way = PickWay::Desktop;
        Frmmain& w = open();
        m_screen->offersStill = true;
        m_screen->picture = twoMonitors();
        m_screen->stillStart = { 50, 25 };
        return w;
    }
    // A press on a dropper, its release on the window, and the picture given.
    void liftOverStill(int index)
    {
        dropper(index).press();
        dropper(index).release();
        m_screen->answerStill(Screen::Still::Taken);
        ASSERT_NE(m_kit->cover, nullptr);
    }
    ui::CoverInput& cover() { return m_kit->cover->input; }
    void clickCover(POINT at)
    {
        cover().pressed(ui::kLeftButton, at);
        cover().released(ui::kLeftButton, at);
    }
    Colour slot(int i) { return swatch("Lblckcol" + std::to_string(i)).BackColor(); }
    std::string code(int i) { return field("TxtBGR_WEB" + std::to_string(i)).Text(); }
};

TEST_F(StillPickTest, TheDropperFollowsThePointerOverTheStillPictureAndAClickTakesThePixel)
{
    openWithStill();
    field("TxtBGR_WEB1").SetText("#204060");
    dropper(0).press();
    EXPECT_EQ(m_screen->stillsAsked, 1);
    EXPECT_EQ(m_screen->parentAsked, "fake:1");
    EXPECT_EQ(dropper(0).GetPicture(), ui::Picture::None);
    // Until the picture comes, nothing is covered, sampled or asked of the desktop's picker.
    dropper(0).release();
    EXPECT_EQ(m_kit->cover, nullptr);
    EXPECT_EQ(m_screen->desktopPicks, 0);
    m_screen->answerStill(Screen::Still::Taken);
    ASSERT_NE(m_kit->cover, nullptr);
    EXPECT_EQ(&m_kit->cover->picture, m_screen->still());
    EXPECT_EQ(m_kit->pointer, ui::Picture::Dropper);
    EXPECT_EQ(m_screen->desktopPicks, 0);
    // At once, where the screen put the point: the colour, its code, the mix, and the magnifier
    // over the cover with the mix the window's C would show.
    FakeMagnifier& shown = m_kit->cover->ownMagnifier;
    EXPECT_EQ(slot(0), stillColour(50, 25));
    EXPECT_TRUE(shown.visible);
    EXPECT_FALSE(magnifier().visible);
    EXPECT_EQ(shown.shown.centreX, 50);
    EXPECT_EQ(shown.shown.at(1, -1), stillColour(51, 24));
    EXPECT_EQ(shown.note.mix, Module1::ColMix(stillColour(50, 25), RGB(0x20, 0x40, 0x60)));

    struct Move {
        POINT at;
        Colour expected;
    };
    // Across both monitors; between or beyond them the last pixel stays.
    for (const Move& step :
        { Move { { 3, 4 }, stillColour(3, 4) }, Move { { 99, 49 }, stillColour(99, 49) },
            Move { { 100, 0 }, stillColour(100, 0) }, Move { { 139, 39 }, stillColour(139, 39) },
            Move { { 120, 45 }, stillColour(120, 39) } }) {
        SCOPED_TRACE(testing::Message() << step.at.x << "," << step.at.y);
        cover().moved(0, step.at);
        EXPECT_EQ(slot(0), step.expected);
        EXPECT_EQ(code(0), Module1::colourCode(step.expected));
        EXPECT_EQ(slot(2), Module1::ColMix(step.expected, RGB(0x20, 0x40, 0x60)));
        EXPECT_EQ(shown.note.mix, slot(2));
        // The readout shows the last colour written, C's, as in a drag on a screen read live.
        int r = 0, g = 0, b = 0;
        Module1::ColToRGB(slot(2), r, g, b);
        EXPECT_EQ(readout(), std::to_string(r) + "," + std::to_string(g) + "," + std::to_string(b));
    }
    // A release with no press on the cover is the window's press's: the pick goes on.
    cover().released(ui::kLeftButton, { 10, 10 });
    EXPECT_NE(m_kit->cover, nullptr);
    // The right button does nothing; a click of the left takes the pixel under it.
    cover().pressed(ui::kRightButton, { 10, 10 });
    cover().released(ui::kRightButton, { 10, 10 });
    EXPECT_NE(m_kit->cover, nullptr);
    clickCover({ 30, 40 });
    EXPECT_EQ(m_kit->cover, nullptr);
    EXPECT_EQ(slot(0), stillColour(30, 40));
    EXPECT_EQ(slot(1), RGB(0x20, 0x40, 0x60));
    EXPECT_EQ(m_screen->still(), nullptr);
    EXPECT_EQ(m_screen->stillsDropped, 1);
    EXPECT_EQ(m_kit->pointer, ui::Picture::None);
    EXPECT_EQ(dropper(0).GetPicture(), ui::Picture::Dropper);
    EXPECT_EQ(m_window->drag(), Frmmain::Drag::AtRest);
    EXPECT_EQ(m_screen->desktopPicks, 0);
    EXPECT_EQ(m_kit->holds, 0);
}

TEST_F(StillPickTest, ArrowsNudgeThePickedPointAndEscapeOrALostCoverRestoresEverything)
{
    Frmmain& w = openWithStill();
    field("TxtBGR_WEB0").SetText("1FF00");
    field("TxtBGR_WEB1").SetText("#204060");
    const PickArea before = pickAreaOf(*m_kit, readout());

    liftOverStill(1);
    cover().moved(0, { 10, 10 });
    cover().keyDown(ui::Key::Right, false);
    EXPECT_EQ(slot(1), stillColour(11, 10));
    cover().keyDown(ui::Key::Down, true);
    EXPECT_EQ(slot(1), stillColour(11, 20));
    // A move that leaves the pointer where it stood, and a press and release there: the nudged
    // point is the pick.
    cover().moved(0, { 10, 10 });
    EXPECT_EQ(slot(1), stillColour(11, 20));
    clickCover({ 10, 10 });
    EXPECT_EQ(m_kit->cover, nullptr);
    EXPECT_EQ(slot(1), stillColour(11, 20));

    // The pointer moved after a nudge takes over again; the picture's edges stop a nudge.
    field("TxtBGR_WEB1").SetText("#204060");
    liftOverStill(1);
    cover().moved(0, { 1, 30 });
    cover().keyDown(ui::Key::Left, true);
    EXPECT_EQ(slot(1), stillColour(0, 30));
    cover().moved(0, { 139, 5 });
    cover().keyDown(ui::Key::Right, false);
    EXPECT_EQ(slot(1), stillColour(139, 5));
    // Enter takes the point as a click would.
    cover().keyDown(ui::Key::Enter, false);
    EXPECT_EQ(m_kit->cover, nullptr);
    EXPECT_EQ(slot(1), stillColour(139, 5));

    // Escape, and the cover taken away by the window manager: A, B, C, the codes and the
    // readout are what they were before the press.
    for (const bool escape : { true, false }) {
        SCOPED_TRACE(escape ? "Escape" : "cover lost");
        field("TxtBGR_WEB0").SetText("1FF00");
        field("TxtBGR_WEB1").SetText("#204060");
        const PickArea start = pickAreaOf(*m_kit, readout());
        EXPECT_EQ(start, before);
        liftOverStill(0);
        cover().moved(0, { 70, 7 });
        cover().keyDown(ui::Key::Digit3, false);
        EXPECT_NE(slot(0), before.colours[0]);
        if (escape)
            cover().keyDown(ui::Key::Escape, false);
        else
            cover().lost();
        EXPECT_EQ(m_kit->cover, nullptr);
        EXPECT_EQ(pickAreaOf(*m_kit, readout()), before);
        EXPECT_EQ(m_screen->still(), nullptr);
        EXPECT_EQ(w.drag(), Frmmain::Drag::AtRest);
        EXPECT_EQ(m_kit->pointer, ui::Picture::None);
    }
}

struct NoStillCase {
    const char* name;
    bool offered;
    bool toolkitCovers;
    Screen::Still outcome;
    // Whether the desktop's own picker is asked for this press.
    bool picker;
};

class NoStillTest : public StillPickTest, public testing::WithParamInterface<NoStillCase> { };

TEST_P(NoStillTest, ThePressFallsBackToTheDesktopsPickerOrChangesNothing)
{
    const NoStillCase& c = GetParam();
    openWithStill();
    field("TxtBGR_WEB0").SetText("#102030");
    m_screen->offersStill = c.offered;
    m_kit->canCover = c.toolkitCovers;
    dropper(0).press();
    dropper(0).release();
    m_screen->answerStill(c.outcome);
    EXPECT_EQ(m_kit->cover, nullptr);
    EXPECT_EQ(m_screen->still(), nullptr);
    EXPECT_EQ(m_screen->desktopPicks, c.picker ? 1 : 0);
    EXPECT_EQ(slot(0), RGB(0x10, 0x20, 0x30));
    if (c.picker) {
        EXPECT_EQ(dropper(0).GetPicture(), ui::Picture::None);
        m_screen->answer(RGB(7, 8, 9));
        EXPECT_EQ(slot(0), RGB(7, 8, 9));
    }
    EXPECT_EQ(dropper(0).GetPicture(), ui::Picture::Dropper);
    EXPECT_EQ(m_kit->pointer, ui::Picture::None);
    // The next press asks for a picture again: the choice is made per press.
    dropper(0).press();
    EXPECT_EQ(m_screen->stillsAsked, 2);
}

INSTANTIATE_TEST_SUITE_P(Window, NoStillTest,
    testing::Values(NoStillCase { "the desktop offers no still picture", false, true,
                        Screen::Still::NotOffered, true },
        NoStillCase {
            "the toolkit cannot cover the screen", true, false, Screen::Still::Taken, true },
        NoStillCase {
            "the desktop refuses the picture", true, true, Screen::Still::NotOffered, true },
        NoStillCase {
            "the request is given up or times out", true, true, Screen::Still::Cancelled, false }),
    [](const testing::TestParamInfo<NoStillCase>& info) {
        std::string name;
        for (const char* c = info.param.name; *c; ++c)
            name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
        return name;
    });

TEST_F(StillPickTest, APickOverTheStillPictureStartsAndEndsFromTheKeyboard)
{
    openWithStill();
    dropper(0).focus();
    dropper(0).key(ui::Key::Space);
    EXPECT_EQ(m_screen->stillsAsked, 1);
    m_screen->answerStill(Screen::Still::Taken);
    ASSERT_NE(m_kit->cover, nullptr);
    // From where the screen put the point, with no pointer moved.
    EXPECT_EQ(slot(0), stillColour(50, 25));
    cover().keyDown(ui::Key::Up, false);
    cover().keyDown(ui::Key::Left, true);
    EXPECT_EQ(slot(0), stillColour(40, 24));
    cover().keyDown(ui::Key::Space, false);
    EXPECT_EQ(m_kit->cover, nullptr);
    EXPECT_EQ(slot(0), stillColour(40, 24));
    EXPECT_EQ(m_window->drag(), Frmmain::Drag::AtRest);
}

TEST_F(StillPickTest, ASecondPressWhileThePictureIsAskedForGivesThePressUp)
{
    openWithStill();
    dropper(0).press();
    dropper(0).release();
    dropper(1).press();
    EXPECT_EQ(m_screen->stillsAsked, 1);
    dropper(0).press();
    EXPECT_EQ(m_screen->cancelledStills, 1);
    EXPECT_EQ(m_kit->cover, nullptr);
    EXPECT_EQ(m_screen->desktopPicks, 0);
    EXPECT_EQ(dropper(0).GetPicture(), ui::Picture::Dropper);
}

// ---- Favourite rows ----------------------------------------------------------------------------

TEST_F(WindowTest, WithoutAFileTheRowsHoldTheDefaultGreens)
{
    Frmmain& w = open();
    for (int k = 0; k < 7; ++k) {
        EXPECT_EQ(element<FakeSwatch>("LblsavCol", k).BackColor(), RGB(20 + 2 * k, 255, 128));
        EXPECT_EQ(element<FakeTextField>("TxtsavCol", k).Text(),
            Module1::colourCode(RGB(20 + 2 * k, 255, 128)));
    }
    EXPECT_FALSE(w.saveDue());
}

TEST_F(WindowTest, StoringARowSavesItASecondLaterAndAtTheClose)
{
    {
        Frmmain& w = open();
        codeField(0).SetText("#FF8000");
        codeField(1).SetText("#0000FF");
        button("CmdA4").click();
        EXPECT_EQ(element<FakeSwatch>("LblsavCol", 4).BackColor(), RGB(255, 128, 0));
        EXPECT_EQ(element<FakeTextField>("TxtsavCol", 4).Text(), "#FF8000");
        // The row's field has the focus with its new code selected, so a typed code replaces it.
        EXPECT_TRUE(element<FakeTextField>("TxtsavCol", 4).HasFocus());
        EXPECT_EQ(element<FakeTextField>("TxtsavCol", 4).SelStart(), 0);
        EXPECT_EQ(element<FakeTextField>("TxtsavCol", 4).SelLength(), 7);
        field("TxtsavCol4").type("#0000FF");
        EXPECT_EQ(element<FakeSwatch>("LblsavCol", 4).BackColor(), RGB(0, 0, 255));
        button("CmdA4").click();
        EXPECT_TRUE(w.saveDue());
        EXPECT_FALSE(std::filesystem::exists(m_dir / "Liked.Dat"));
        m_kit->advance(Frmmain::kSaveDelayMs);
        EXPECT_FALSE(w.saveDue());
        ASSERT_TRUE(std::filesystem::exists(m_dir / "Liked.Dat"));
        const std::string saved = readFile(m_dir / "Liked.Dat");
        EXPECT_NE(saved.find(std::to_string(RGB(255, 128, 0))), std::string::npos);

        // Typed into a row, B stored, C stored: the close writes them all and ends the program.
        field("TxtsavCol1").SetText("#010203");
        button("CmdB2").click();
        button("CmdC3").click();
        m_kit->form().close();
        EXPECT_EQ(m_kit->ends, 1);
        EXPECT_FALSE(w.saveDue());
        m_kit->form().close();
        EXPECT_EQ(m_kit->ends, 1);
    }
    open();
    EXPECT_EQ(element<FakeSwatch>("LblsavCol", 1).BackColor(), RGB(1, 2, 3));
    EXPECT_EQ(element<FakeSwatch>("LblsavCol", 2).BackColor(), RGB(0, 0, 255));
    EXPECT_EQ(element<FakeSwatch>("LblsavCol", 3).BackColor(),
        Module1::ColMix(RGB(255, 128, 0), RGB(0, 0, 255)));
    EXPECT_EQ(element<FakeSwatch>("LblsavCol", 4).BackColor(), RGB(255, 128, 0));
}

TEST_F(WindowTest, TheCloseLeavesTheUsersInputQueuedUntilTheFavouritesAreSaved)
{
    Frmmain& w = open();
    bool ranBeforeSave = false;
    // A double-click queued behind the close: it must not open the chooser first.
    m_kit->post([&] {
        ranBeforeSave = !std::filesystem::exists(m_dir / "Liked.Dat");
        swatch("Lblcolor3").dblClick();
    });
    m_kit->form().close();
    EXPECT_TRUE(std::filesystem::exists(m_dir / "Liked.Dat"));
    EXPECT_EQ(m_kit->queued(), 1u);
    m_kit->DoEvents(ui::PendingEvents::All);
    EXPECT_FALSE(ranBeforeSave);
    EXPECT_TRUE(m_kit->chooserStartedOn.empty());
    (void)w;
}

TEST_F(WindowTest, ASaveThatFailsShowsTheMarkUntilOneSucceeds)
{
    open();
    auto& mark = m_kit->find<FakeControl>("unsavedMark");
    // The program's folder gone while it runs: it is not made again, and the save says so.
    std::filesystem::remove_all(m_dir);
    button("CmdA0").click();
    m_kit->advance(Frmmain::kSaveDelayMs);
    EXPECT_TRUE(mark.Visible());
    EXPECT_NE(mark.ToolTipText().find("Favourites not saved: "), std::string::npos);
    std::filesystem::create_directory(m_dir);
    button("CmdB0").click();
    m_kit->advance(Frmmain::kSaveDelayMs);
    EXPECT_FALSE(mark.Visible());
    EXPECT_TRUE(std::filesystem::exists(m_dir / "Liked.Dat"));
}

TEST_F(WindowTest, AFileThatCannotBeReadIsToldAtStartAndKeptBeforeTheFirstSave)
{
    const std::string damaged = "not a favourites file";
    {
        std::ofstream out(m_dir / "Liked.Dat", std::ios::binary);
        out << damaged;
    }
    open();
    auto& mark = m_kit->find<FakeControl>("unsavedMark");
    EXPECT_EQ(element<FakeSwatch>("LblsavCol", 0).BackColor(), RGB(20, 255, 128));
    EXPECT_TRUE(mark.Visible());
    EXPECT_EQ(mark.ToolTipText(),
        "Favourites file unreadable: cannot read " + (m_dir / "Liked.Dat").string()
            + ": it is damaged or cut short. The default colours are shown; the file is kept "
              "beside itself before it is written over.");

    button("CmdA0").click();
    m_kit->advance(Frmmain::kSaveDelayMs);
    const auto kept = m_dir / "Liked.Dat.unreadable";
    EXPECT_EQ(readFile(kept), damaged);
    EXPECT_TRUE(mPlFile::LoadLiked(m_dir));
    EXPECT_TRUE(mark.Visible());
    EXPECT_EQ(mark.ToolTipText(),
        "Favourites file unreadable: " + (m_dir / "Liked.Dat").string()
            + " could not be read (it is damaged or cut short); it was kept as " + kept.string()
            + ".");

    // Told for the rest of the run, beside a failed save's reason while there is one.
    std::filesystem::remove_all(m_dir);
    button("CmdB0").click();
    m_kit->advance(Frmmain::kSaveDelayMs);
    EXPECT_EQ(mark.ToolTipText().rfind("Favourites not saved: ", 0), 0u) << mark.ToolTipText();
    EXPECT_NE(mark.ToolTipText().find("it was kept as " + kept.string()), std::string::npos);
    std::filesystem::create_directory(m_dir);
    button("CmdA0").click();
    m_kit->advance(Frmmain::kSaveDelayMs);
    EXPECT_EQ(mark.ToolTipText().rfind("Favourites file unreadable: ", 0), 0u);

    // The next run reads the file the save wrote, and says nothing.
    m_kit->form().close();
    open();
    EXPECT_FALSE(m_kit->find<FakeControl>("unsavedMark").Visible());
}

TEST_F(WindowTest, AMissingFileShowsNoMark)
{
    open();
    EXPECT_FALSE(m_kit->find<FakeControl>("unsavedMark").Visible());
    button("CmdA0").click();
    m_kit->advance(Frmmain::kSaveDelayMs);
    EXPECT_FALSE(m_kit->find<FakeControl>("unsavedMark").Visible());
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(m_dir), {}), 1);
    EXPECT_TRUE(std::filesystem::exists(m_dir / "Liked.Dat"));
}

TEST_F(WindowTest, NoSaveInTheMiddleOfADrag)
{
    Frmmain& w = open();
    button("CmdA0").click();
    dropper(0).press();
    m_kit->advance(Frmmain::kSaveDelayMs);
    EXPECT_FALSE(std::filesystem::exists(m_dir / "Liked.Dat"));
    EXPECT_TRUE(w.saveDue());
    dropper(0).release();
    m_kit->advance(Frmmain::kSaveDelayMs);
    EXPECT_TRUE(std::filesystem::exists(m_dir / "Liked.Dat"));
}

// ---- Palette -----------------------------------------------------------------------------------

TEST_F(WindowTest, ThePaletteHoldsTwentyEightSwatchesInTwoRows)
{
    open();
    ASSERT_EQ(count("Lblcolor"), 28);
    EXPECT_EQ(element<FakeSwatch>("Lblcolor", 0).BackColor(), RGB(0, 0, 0));
    EXPECT_EQ(element<FakeSwatch>("Lblcolor", 13).BackColor(), RGB(128, 64, 0));
    EXPECT_EQ(element<FakeSwatch>("Lblcolor", 14).BackColor(), RGB(255, 255, 255));
    EXPECT_EQ(element<FakeSwatch>("Lblcolor", 27).BackColor(), RGB(255, 128, 64));
    for (int i = 0; i < 28; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(element<FakeSwatch>("Lblcolor", i).Bounds(),
            (ui::Rect { 8 + 10 * (i % 14), 8 + 10 * (i / 14), 10, 10 }));
        EXPECT_TRUE(element<FakeSwatch>("Lblcolor", i).Visible());
    }
}

TEST_F(WindowTest, ADoubleClickedSwatchTakesTheChoosersColourUnlessCancelled)
{
    Frmmain& w = open();
    m_kit->chooserAnswer = RGB(12, 34, 56);
    swatch("Lblcolor5").dblClick();
    EXPECT_EQ(m_kit->chooserStartedOn, std::vector<Colour> { RGB(0, 128, 128) });
    EXPECT_EQ(element<FakeSwatch>("Lblcolor", 5).BackColor(), RGB(12, 34, 56));
    m_kit->chooserAnswer.reset();
    swatch("Lblcolor6").dblClick();
    EXPECT_EQ(element<FakeSwatch>("Lblcolor", 6).BackColor(), RGB(0, 0, 128));
    // Nothing else changes: the palette is for the session.
    EXPECT_EQ(slotSwatch(0).BackColor(), 0);
    EXPECT_FALSE(w.saveDue());
}

} // namespace
