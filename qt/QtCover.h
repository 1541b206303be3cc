// The cover: a still picture of the screen shown over every monitor, one frameless full-screen
// window per screen showing its monitor's part at the screen's own device pixels, unaltered.
// A pick runs over it where the screen cannot be read live; it reports the pointer at the device
// pixel under it and the keys. Each window has a magnifier of its own, drawn inside it; the
// window showing the pointed pixel shows the block.
//
// The windows are not deleted with the cover but hidden and kept for the next one (CoverWindows,
// owned by the toolkit): a window deleted while Qt tracks the pointer over it can be touched by
// the enter event that follows on Wayland. The cover may go from inside one of its windows'
// events (Escape, the click that ends the pick); the window forwards nothing more after it.
#pragma once

#include "StillPicture.h"
#include "Toolkit.h"

#include <QPointer>
#include <QWidget>

#include <memory>
#include <vector>

class CoverWindow;

// The windows covers show themselves in, one a screen, made when first needed.
class CoverWindows {
public:
    CoverWindows();
    ~CoverWindows();
    CoverWindows(const CoverWindows&) = delete;
    CoverWindows& operator=(const CoverWindows&) = delete;

    // A window no cover shows itself in, made if there is none.
    CoverWindow& unused();
    // The windows shown now; for tests.
    std::vector<QWidget*> shown() const;

private:
    std::vector<std::unique_ptr<CoverWindow>> m_windows;
};

class QtCover final : public ui::Cover, private ui::Magnifier {
public:
    QtCover(CoverWindows& windows, const StillPicture& picture, ui::CoverInput input);
    ~QtCover() override;
    QtCover(const QtCover&) = delete;
    QtCover& operator=(const QtCover&) = delete;

    ui::Magnifier& magnifier() override;
    bool empty() const { return m_windows.empty(); }

private:
    friend class CoverWindow;
    // The magnifier, to the windows': each shows the blocks of its own screen.
    void ShowBlock(const PixelBlock& block, const ui::MagnifierNote& note) override;
    bool Covers(const magnifier::Box& pixels) const override;
    void PutAway() override;

    ui::CoverInput m_input;
    std::vector<CoverWindow*> m_windows;
    QPointer<QWidget> m_wasActive;
};
