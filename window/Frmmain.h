// Frmmain: the program's one visible window. It holds the palette, the two screen droppers with
// the selected colours A and B and their mix C, the R/G/B readout, and the seven favourite rows.
//
// The window's own controls are placed in pixels; the favourites frame (Fre) and the picture box
// inside it (Pic) place their children in twips. Controls keep the names the design gives them;
// arrays of controls are indexed from 0.
#pragma once

#include "ControlArray.h"
#include "Controls.h"
#include "Screen.h"
#include "mPlFile.h"

#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTimer>
#include <QWidget>

#include <array>
#include <filesystem>
#include <memory>
#include <optional>
#include <vector>

class Magnifier;

class Frmmain : public QWidget {
    Q_OBJECT
public:
    // Builds the window and runs its start-up. The program passes its own directory; tests may
    // pass any directory and a screen of their own.
    explicit Frmmain(std::filesystem::path programDir,
        std::unique_ptr<Screen> screen = makeDesktopScreen(), QWidget* parent = nullptr);
    ~Frmmain() override;

    // Saves the favourites, as any request to close does before the window goes. A save that
    // fails is told on standard error; the close goes on.
    void QueryUnload();

    // How long after the last change to a favourite row the favourites are written.
    static constexpr int kSaveDelayMs = 1000;
    // Whether a write of changed favourites is due.
    bool saveDue() const { return m_saveTimer->isActive(); }
    // The mark beside the favourites caption that shows the last save failed, and why.
    QWidget* unsavedMark() const { return m_unsavedMark; }

    // Whether a lifted dropper shows the magnifier (it does unless told otherwise): without it a
    // sample reads the one pixel under the pointer. For measuring what the magnifier costs.
    void setMagnifierShown(bool shown);

    // Shows a colour's channels in the R/G/B readout.
    void showChannels(int red, int green, int blue);

    // Writes a colour's code into a text field (running its change handling when the text
    // changes), then shows the colour's channels in this window's readout.
    void ColToText(Module1::Colour value, QLineEdit* field);

    // The slots of the pick area: the index of their swatch and code field.
    enum Slot : std::size_t { kSlotA = 0, kSlotB = 1, kSlotC = 2 };

    // The controls, as the design names them. The window owns them.
    QWidget* Fre;
    QWidget* Pic;
    ControlArray<QPushButton> CmdA;
    ControlArray<QPushButton> CmdB;
    ControlArray<QPushButton> CmdC;
    ControlArray<ColourLabel> LblsavCol;
    ControlArray<QLineEdit> TxtsavCol;
    QScrollBar* VScl;
    QLabel* Label1;
    std::array<QFrame*, 2> Line1;
    ControlArray<ColourLabel> Lblcolor;
    ImageControl* Imgbak;
    std::array<ImageControl*, 2> Img;
    std::array<QLabel*, 3> LblCK;
    std::array<ColourLabel*, 3> Lblckcol;
    std::array<QLineEdit*, 3> TxtBGR_WEB;
    std::array<QLabel*, 3> Label2;
    std::array<ReadoutLabel*, 3> LblRGB;

    // The pointer's screen position at the last sample.
    POINT ptCursor;

protected:
    bool event(QEvent* event) override;
    void changeEvent(QEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void createControls();
    void nameControls();
    void wireHandlers();
    void Form_Load();
    void setFocusOrder();

    void Img_MouseDown(int index, int button);
    void Img_MouseMove(int index, int button);
    void Img_MouseUp(int index, int button);
    // A press where the desktop picks: the dropper stays lifted until the desktop answers.
    void pickOnDesktop(int index);
    // The droppers enabled, or disabled with the reason, as the screen allows.
    void showPickWay();
    // One sample of a dropper: the colour goes into its slot through the change chain.
    void takeSample(int index, Module1::Colour colour);
    // Holds repaints and the readout from construction to destruction, nested ones included.
    class SampleHold;
    // Ends a drag the window can no longer finish with a button release (minimised, hidden).
    void dropLiftedDropper();
    // Keys while a dropper is lifted: the arrows move the pointer by one device pixel (with
    // Shift, ten) and sample there; Escape gives the pick up.
    void Img_KeyDown(int index, int key, bool shift);
    // Reads the pixel under the pointer into a lifted dropper's slot, and shows it magnified: a
    // move's sample.
    void sampleAtPointer(int index);
    // A sample that had to wait for the magnifier to leave the pixels it needs.
    void sampleLater();
    // A new pick or a dropper put down: no waiting sample is taken any more.
    void forgetWaitingSample();
    // Puts a lifted dropper down: the default pointer, its picture, the pointer and the keyboard
    // given back.
    void putDown(int index);
    // Gives up the pick: the dropper is put down and A, B, C, their codes and the readout are
    // what they were before the press.
    void cancelDrag(int index);
    // What a cancelled pick restores.
    struct PickArea {
        std::array<Module1::Colour, 3> colours;
        std::array<QString, 3> codes;
        std::array<QString, 3> readout;
    };
    PickArea pickArea() const;
    void restore(const PickArea& area);
    void TxtBGR_WEB_Change(int index);
    void MixUpdate();

    void TxtsavCol_Change(int index);
    void storeSlot(int row, int slot);
    void SelectSavText(int index);
    // Favourites are written soon after they change, so a stored colour survives a crash.
    void favouritesChanged();
    // The favourites record of the rows as they stand; with processEvents, pending events other
    // than the user's input run after each row is read.
    mPlFile::tLiked favouritesRecord(bool processEvents);
    void saveFavourites();
    void showSaveResult(bool saved);

    void Lblcolor_DblClick(int index);

    // Start-up stages that build and use the tables that live only during start-up.
    static std::vector<Module1::Colour> buildPalette();
    static std::vector<Module1::Colour> loadSavedColours(const std::filesystem::path& loadFrom);
    void placePalette(const std::vector<Module1::Colour>& lngPalette);
    void layoutFavourites(const std::vector<Module1::Colour>& lngSaved);
    void fillFavourite(int row, Module1::Colour colour);

    std::unique_ptr<Screen> m_screen;
    // The folder whose Liked.Dat start-up reads; the one saves write to is mPlFile::strAppPath.
    std::filesystem::path m_loadFrom;
    CodeFieldStyle* m_codeFieldStyle;
    QTimer* m_saveTimer;
    Magnifier* m_magnifier;
    // The pixels of the last sample, kept so each sample reads into the same storage.
    PixelBlock m_block;
    QTimer* m_resample;
    // Where the button went up while a sample waited; that pixel is the pick.
    struct ReleasedSample {
        int index;
        POINT at;
    };
    std::optional<ReleasedSample> m_sampleAtRelease;
    QWidget* m_unsavedMark;
    // The dropper lifted by a left press, or -1 while both are at rest.
    int m_lifted = -1;
    // The dropper waiting for the desktop's picker, or -1.
    int m_desktopPick = -1;
    // The pick area as it was when the dropper was lifted, for Escape.
    PickArea m_beforeLift;
    // A pick given up inside a sample is restored once the sample has ended.
    std::optional<PickArea> m_restoreAfterSample;
    // Start-up has filled the rows: from now on a changed row is saved.
    bool m_loaded = false;
    bool m_closed = false;
    bool m_magnifierShown = true;
    // Samples running, nested ones included, and whether a repaint waits for them to end.
    int m_samplesRunning = 0;
    bool m_repaintHeld = false;
    // The readout a sample leaves, written once when the sample ends: within one sample it
    // passes through every code written, which nobody could see.
    std::optional<std::array<int, 3>> m_heldChannels;
};
