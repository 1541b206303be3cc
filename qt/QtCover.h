// The cover: a still picture of the screen shown over every monitor, one frameless full-screen
// window per screen showing its monitor's part at the screen's own device pixels, unaltered.
// A pick runs over it where the screen cannot be read live; it reports the pointer at the device
// pixel under it and the keys, and its magnifier is drawn inside whichever of its windows the
// pointed pixel is on.
//
// The cover may be destroyed from inside one of its windows' events (Escape, the click that ends
// the pick): its windows are hidden at once and deleted once their events have returned, and
// forward nothing more.
#pragma once

#include "StillPicture.h"
#include "Toolkit.h"

#include <QPointer>
#include <QWidget>

#include <memory>
#include <vector>

class QtMagnifier;
class QScreen;
class CoverWindow;

class QtCover final : public ui::Cover {
public:
    QtCover(const StillPicture& picture, ui::CoverInput input);
    ~QtCover() override;
    QtCover(const QtCover&) = delete;
    QtCover& operator=(const QtCover&) = delete;

    ui::Magnifier& magnifier() override;

    // The window showing a screen, or null; for the magnifier and for tests.
    QWidget* windowOn(const QScreen* screen) const;
    std::vector<QWidget*> windows() const;

private:
    friend class CoverWindow;
    ui::CoverInput m_input;
    std::vector<QPointer<CoverWindow>> m_windows;
    QPointer<QtMagnifier> m_magnifier;
};
