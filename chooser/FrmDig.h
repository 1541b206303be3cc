// FrmDig: the hidden window that hosts the colour chooser.
//
// FrmDig is never shown. Its one child, CmDig, is a QColorDialog; where the platform theme offers
// its own colour chooser, the dialog uses it. The host is created by the first ColDig call, stays
// alive and hidden, and is deleted when the main event loop ends or, failing that, when the
// application object is destroyed. Colours cross the interface as colour values (00BBGGRR).
#pragma once

#include "Module1.h"

#include <QWidget>

#include <cstdint>

class QColorDialog;

class FrmDig : public QWidget {
    Q_OBJECT

public:
    ~FrmDig() override;

    // Runs the colour chooser modally, starting on lngCol. Returns true and stores the chosen
    // colour in lngCol when the user accepts; returns false and leaves lngCol alone when the user
    // cancels or closes the chooser, when the application quits while it is open, or when it
    // cannot be run at all (no QApplication, or the chooser is already open). Flg selects chooser
    // options; 0, the only value the palette passes, means the defaults and every bit is ignored.
    static bool ColDig(Module1::Colour& lngCol, std::int32_t Flg);

    // The host, or null before the first ColDig and after the program has taken it down.
    static FrmDig* existing();

    // Whether the chooser offers to pick a colour from the screen: not where the screen cannot
    // be read, since its picker would then take black for a colour it read. Offered by default.
    static void offerScreenPicker(bool offered);

private:
    FrmDig();

    QColorDialog* CmDig = nullptr;
};
