#include "FrmDig.h"

#include "ColourValue.h"
#include "Twips.h"

#include <QApplication>
#include <QColorDialog>
#include <QPointer>
#include <QPushButton>

namespace {

// The host's place and size as designed, in twips. It is never shown, so this only matters to a
// platform that places the chooser over its owner.
constexpr TwipsRect kDesignGeometry { 5115, 3390, 4020, 1620 };

FrmDig* s_host = nullptr;
bool s_screenPickerOffered = true;

void hideScreenPicker(QColorDialog* dialog)
{
    const QString caption = QColorDialog::tr("&Pick Screen Color");
    for (QPushButton* button : dialog->findChildren<QPushButton*>()) {
        if (button->text() == caption)
            button->hide();
    }
}

void deleteHost() { delete s_host; }

} // namespace

FrmDig::FrmDig()
{
    CmDig = new QColorDialog(this);
    CmDig->setObjectName(QStringLiteral("CmDig"));
    const ui::Rect place = pixelsFromTwips(kDesignGeometry);
    setGeometry(place.left, place.top, place.width, place.height);

    // The main loop's end is the program's end. An application that is destroyed without
    // running its loop still calls the post routines first thing, while every widget is alive.
    connect(qApp, &QCoreApplication::aboutToQuit, this, &QObject::deleteLater);
    qAddPostRoutine(deleteHost);
}

FrmDig::~FrmDig()
{
    s_host = nullptr;
    qRemovePostRoutine(deleteHost);
}

FrmDig* FrmDig::existing() { return s_host; }

void FrmDig::offerScreenPicker(bool offered) { s_screenPickerOffered = offered; }

bool FrmDig::ColDig(Module1::Colour& lngCol, [[maybe_unused]] std::int32_t Flg)
{
    // A failure anywhere below is reported as false; nothing escapes to the caller's handler.
    try {
        if (qobject_cast<QApplication*>(QCoreApplication::instance()) == nullptr
            || QCoreApplication::closingDown()) {
            return false;
        }
        if (s_host == nullptr)
            s_host = new FrmDig;
        QPointer<QColorDialog> dialog = s_host->CmDig;
        if (dialog->isVisible())
            return false;

        dialog->setOptions({});
        if (!s_screenPickerOffered)
            hideScreenPicker(dialog);
        dialog->setCurrentColor(qColorFromValue(lngCol));
        dialog->setWindowTitle(QStringLiteral("色の選択"));

        const int result = dialog->exec();
        if (dialog.isNull())
            return false;
        if (result != QDialog::Accepted) {
            // When the application quits, exec() returns with the chooser still up.
            dialog->hide();
            return false;
        }
        const QColor chosen = dialog->selectedColor();
        if (!chosen.isValid())
            return false;
        lngCol = valueFromQColor(chosen);
        return true;
    } catch (...) {
        return false;
    }
}
