// Frmmain: the program's one visible window. It holds the palette, the two screen droppers with
// the selected colours A and B and their mix C, the R/G/B readout, and the seven favourite rows.
//
// This is the window's behaviour, written once over the toolkit interface (Toolkit.h): it does not
// know which toolkit draws it. Controls keep the names the design gives them; arrays of controls
// are indexed from 0. The design places the favourites frame's children in twips (Twips.h).
#pragma once

#include "ControlArray.h"
#include "FavouritesSaver.h"
#include "Screen.h"
#include "Toolkit.h"
#include "mPlFile.h"

#include "Places.h"

#include <array>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class Frmmain {
public:
    // Builds the window on the toolkit and runs its start-up; the toolkit shows it afterwards.
    // Favourites live beside the program in programDir when it may write there, else in the
    // user's data directory dataDir (Places::favouritesPlaces); the screen is the droppers'.
    Frmmain(ui::Toolkit& toolkit, std::unique_ptr<Screen> screen,
        const std::filesystem::path& programDir, const std::filesystem::path& dataDir);
    // A window that goes without a close still writes what the user stored.
    ~Frmmain();
    Frmmain(const Frmmain&) = delete;
    Frmmain& operator=(const Frmmain&) = delete;

    // Saves the favourites, as any request to close does before the window goes. A save that
    // fails is told on standard error; the close goes on.
    void QueryUnload();

    // Writes favourites whose write is still due, at once: for ways out of the program that skip
    // the exit hooks. Callers on other threads take turns, while the window thread is stuck.
    static void writePendingNow();

    // How long after the last change to a favourite row the favourites are written.
    static constexpr int kSaveDelayMs = FavouritesSaver::kSaveDelayMs;
    // How many times in a row a write waits for a lifted dropper to be put down.
    static constexpr int kMostSavesPostponed = FavouritesSaver::kMostSavesPostponed;
    // Whether a write of changed favourites is due.
    bool saveDue() const { return m_saver->saveDue(); }

    // Whether a lifted dropper shows the magnifier (it does unless told otherwise): without it a
    // sample reads the one pixel under the pointer. For measuring what the magnifier costs.
    void setMagnifierShown(bool shown);

    // Shows a colour's channels in the R/G/B readout.
    void showChannels(int red, int green, int blue);

    // Writes a colour's code into a text field (running its change handling when the text
    // changes), then shows the colour's channels in this window's readout.
    void ColToText(Module1::Colour value, ui::TextField& field);

    // The slots of the pick area: the index of their swatch and code field.
    enum Slot : std::size_t { kSlotA = 0, kSlotB = 1, kSlotC = 2 };

    // The pointer's screen position at the last sample.
    POINT lastSamplePos() const { return ptCursor; }

    // The side of the square a sample averages, in device pixels: 1 (the pixel), 3 or 5. Chosen
    // with the keys 1, 3 and 5 while a dropper is lifted; it holds for the rest of the run.
    int sampleSide() const { return m_sampleSide; }

    // Whether a dropper is lifted and following the pointer, and which.
    enum class Drag { AtRest, Lifted };
    Drag drag() const { return m_lifted < 0 ? Drag::AtRest : Drag::Lifted; }

private:
    void createControls();
    void wireHandlers();
    void Form_Load();
    // Names and tooltips beyond the design's captions, and the tab stops it lacks.
    void describeControls();
    void setFocusOrder();
    void Form_QueryUnload();

    void Img_MouseDown(int index, int button);
    void Img_MouseMove(int index, int button);
    void Img_MouseUp(int index, int button);
    // Keys on a dropper: Space or Enter lifts one at rest where the pointer is. While it is
    // lifted the arrows move the pointer by one device pixel (with Shift, ten) and sample there,
    // Enter or Space takes the pixel, and Escape gives the pick up.
    void Img_KeyDown(int index, ui::Key key, bool shift);
    void liftFromKeyboard(int index);
    // Lifts a dropper at rest: what Escape restores is kept, the picture goes to the pointer, and
    // favourites wait to be written until it is put down.
    void lift(int index);
    // A press where the screen cannot be read live: the dropper stays lifted while the desktop
    // gives a still picture of the screen, and is then dragged over it (liftOverStill), or while
    // the desktop's own picker is up (askDesktopPicker).
    void pickOnDesktop(int index);
    void askDesktopPicker(int index);
    // Shows the screen's still picture over every monitor and lifts the dropper over it; false
    // when there is no picture or no cover.
    bool liftOverStill(int index);
    // The cover's pointer and keys, for a dropper lifted over it.
    ui::CoverInput coverInput(int index);
    // The pointer seen over the cover at a device pixel: the picked point follows it there.
    void coverPointerAt(int index, POINT at);
    // The magnifier shown now: the cover's while one is up.
    ui::Magnifier& magnifier();
    // The droppers enabled, or disabled with the reason, as the screen allows.
    void showPickWay();
    // A lifted dropper's one sample routine, for moves and key nudges alike: reads the pixel under
    // the pointer into its slot, and shows it magnified.
    void sampleAtPointer(int index);
    // One sample of a dropper: the colour goes into its slot through the change chain.
    void takeSample(int index, Module1::Colour colour);
    // A sample's start and end: repaints are held between them, and the readout, the contrast
    // and a restore that the sample's events asked for are written at the outermost end.
    void beginSample();
    void endSample();
    // The body of sampleAtPointer, between the two.
    void readSampleAtPointer(int index);
    // A sample that had to wait for the magnifier to leave the pixels it needs.
    void sampleLater();
    // A new pick or a dropper put down: no waiting sample is taken any more.
    void forgetWaitingSample();
    // Puts a lifted dropper down: the default pointer, its picture, the capture given back.
    void putDown(int index);
    // Ends a drag the window can no longer finish with a button release (minimised, hidden).
    void dropLiftedDropper();
    // Gives up the pick: the dropper is put down and A, B, C, their codes and the readout are
    // what they were before the press.
    void cancelDrag(int index);
    // What a cancelled pick restores.
    struct PickArea {
        std::array<Module1::Colour, 3> colours;
        std::array<std::string, 3> codes;
        std::array<std::string, 3> readout;
    };
    PickArea pickArea() const;
    void restore(const PickArea& area);
    void TxtBGR_WEB_Change(int index);
    void MixUpdate();
    // A's or B's colour changed: their contrast is shown, within a sample once it ends, and
    // during a drag at most once a frame.
    void contrastChanged();
    void showContrast();
    // The entries that copy a colour in the forms other tools take.
    std::vector<ui::MenuItem> copyItems(int slot);
    // The colour a sample takes from a block: its centre, or the mean of the square chosen.
    Module1::Colour sampleOf(const PixelBlock& block) const;
    // What the magnifier says of a sample: the square, the colour, and its contrast with the
    // other selected colour.
    ui::MagnifierNote magnifierNote(int index, Module1::Colour sample) const;

    void TxtsavCol_Change(int index);
    void storeSlot(int row, int slot);
    void SelectSavText(int index);
    // Favourites are written soon after they change, so a stored colour survives a crash.
    void favouritesChanged();
    // The favourites record of the rows as they stand; with processEvents, pending events other
    // than the user's input run after each row is read.
    mPlFile::tLiked favouritesRecord(bool processEvents);
    // Shows or hides the mark beside the favourites caption: a failed save, or a favourites file
    // that could not be read and was kept aside.
    void showSaveResult();

    void Lblcolor_DblClick(int index);

    // Start-up stages that build and use the tables that live only during start-up.
    static std::vector<Module1::Colour> buildPalette();
    std::vector<Module1::Colour> loadSavedColours(const std::filesystem::path& loadFrom);
    void placePalette(const std::vector<Module1::Colour>& lngPalette);
    void layoutFavourites(const std::vector<Module1::Colour>& lngSaved);
    void fillFavourite(int row, Module1::Colour colour);

    // The controls, as the design names them. The toolkit owns them; code outside the window
    // finds them by these names.
    ui::Form* Me;
    ui::Container* Fre;
    ui::Container* Pic;
    ControlArray<ui::Button> CmdA;
    ControlArray<ui::Button> CmdB;
    ControlArray<ui::Button> CmdC;
    ControlArray<ui::Swatch> LblsavCol;
    ControlArray<ui::TextField> TxtsavCol;
    ui::Control* VScl;
    ui::Label* Label1;
    std::array<ui::Control*, 2> Line1;
    ControlArray<ui::Swatch> Lblcolor;
    ui::Image* Imgbak;
    std::array<ui::Image*, 2> Img;
    // LblCK(1) stands above A's swatch and LblCK(0) above B's.
    std::array<ui::Label*, 3> LblCK;
    std::array<ui::Swatch*, 3> Lblckcol;
    std::array<ui::TextField*, 3> TxtBGR_WEB;
    std::array<ui::Label*, 3> Label2;
    std::array<ui::Label*, 3> LblRGB;
    // Not in the design: the mark beside the favourites caption that shows the last save failed,
    // or that the favourites file could not be read and was kept aside, its tooltip saying why.
    ui::Control* unsavedMark;
    // Not in the design: A's contrast against B, above the favourites, by the WCAG 2 ratio with
    // the levels it passes (0) and by APCA, A as text on B and B as text on A (1).
    std::array<ui::Label*, 2> LblContrast;

    // The pointer's screen position at the last sample.
    POINT ptCursor;

    ui::Toolkit& m_toolkit;
    std::unique_ptr<Screen> m_screen;
    // The folder whose Liked.Dat start-up reads; the one saves write to is mPlFile::strAppPath.
    std::filesystem::path m_loadFrom;
    // Writes the rows soon after they change, and on every way out of the program.
    std::unique_ptr<FavouritesSaver> m_saver;
    std::unique_ptr<ui::Magnifier> m_magnifier;
    // The still picture shown while a dropper is lifted over it; before the screen in the
    // members' order of destruction, as it shows the screen's picture.
    std::unique_ptr<ui::Cover> m_cover;
    // Where the cover last had the pointer, and whether the left button has gone down on it.
    POINT m_coverPointer;
    bool m_coverPressed = false;
    // The pixels of the last sample, kept so each sample reads into the same storage.
    PixelBlock m_block;
    std::unique_ptr<ui::Timer> m_resample;
    // How often a drag shows the contrast at most: a frame of a 60 Hz screen.
    static constexpr int kContrastFrameMs = 16;
    std::unique_ptr<ui::Timer> m_contrastTimer;
    // Where the button went up while a sample waited; that pixel is the pick.
    struct ReleasedSample {
        int index;
        POINT at;
    };
    std::optional<ReleasedSample> m_sampleAtRelease;
    // The dropper lifted by a left press or from the keyboard, or -1 while both are at rest.
    int m_lifted = -1;
    // Lifted from the keyboard: it follows the pointer with no button held, until Enter, Space,
    // Escape or a click.
    bool m_liftedByKeyboard = false;
    int m_sampleSide = 1;
    // A's or B's colour changed within a sample: the contrast is shown when it ends.
    bool m_contrastDue = false;
    // The dropper waiting for the desktop's picker, or -1.
    int m_desktopPick = -1;
    // The pick area as it was when the dropper was lifted, for Escape.
    PickArea m_beforeLift;
    // A pick given up inside a sample is restored once the sample has ended.
    std::optional<PickArea> m_restoreAfterSample;
    // Codes written back by a restore raise no Change.
    bool m_restoring = false;
    // Start-up has filled the rows: from now on a changed row is saved.
    bool m_loaded = false;
    bool m_closed = false;
    bool m_magnifierShown = true;
    // Samples running, nested ones included.
    int m_samplesRunning = 0;
    // The readout a sample leaves, written once when the sample ends: within one sample it
    // passes through every code written, which nobody could see.
    std::optional<std::array<int, 3>> m_heldChannels;
};
