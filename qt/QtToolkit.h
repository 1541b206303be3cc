// The window's toolkit on Qt Widgets: it makes the controls as the design sets them (fonts,
// frames, the code fields' style), runs pending events, sets the application pointer, and opens
// the colour chooser. Needs a QApplication for as long as it lives.
//
// The toolkit owns the window and through it every control; it outlives the logic built on it.
#pragma once

#include "Items.h"
#include "Toolkit.h"

#include <QFont>
#include <QPixmap>
#include <QPoint>

#include <memory>
#include <string>
#include <vector>

class CoverWindows;
class QtForm;

class QtToolkit final : public ui::Toolkit {
public:
    QtToolkit();
    ~QtToolkit() override;
    QtToolkit(const QtToolkit&) = delete;
    QtToolkit& operator=(const QtToolkit&) = delete;

    // The windows of the cover shown now, or none; for tests.
    std::vector<QWidget*> coverWindows() const;
    // The window, once CreateForm has made it.
    QtForm* form() const { return m_form.get(); }
    // Every control made, the window first, widgets and windowless ones alike, for tests and
    // tools; and the one of a design name ("Lblcolor5"), or null.
    std::vector<ui::Control*> controls() const;
    ui::Control* find(const std::string& name) const;
    // The control of that name as the Qt class it is made of ("Img0" as QtImage), or null.
    template <typename T> T* find(const std::string& name) const
    {
        return dynamic_cast<T*>(find(name));
    }

    ui::Form* CreateForm(const std::string& name) override;
    ui::Container* CreateFrame(ui::Container* parent, const std::string& name) override;
    ui::Container* CreatePictureBox(ui::Container* parent, const std::string& name) override;
    ui::Label* CreateLabel(
        ui::Container* parent, const std::string& name, ui::LabelStyle style) override;
    ui::Swatch* CreateSwatch(ui::Container* parent, const std::string& name, bool border) override;
    ui::TextField* CreateTextField(ui::Container* parent, const std::string& name) override;
    ui::Button* CreateButton(
        ui::Container* parent, const std::string& name, const std::string& caption) override;
    ui::Image* CreateImage(ui::Container* parent, const std::string& name) override;
    ui::Control* CreateScrollBar(
        ui::Container* parent, const std::string& name, int maximum) override;
    ui::Control* CreateLine(ui::Container* parent, const std::string& name, bool light) override;
    ui::Control* CreateWarningMark(ui::Container* parent, const std::string& name) override;
    std::unique_ptr<ui::Timer> CreateTimer(
        int milliseconds, std::function<void()> elapsed) override;
    std::unique_ptr<ui::Magnifier> CreateMagnifier() override;
    std::unique_ptr<ui::Cover> CreateCover(
        const StillPicture& picture, ui::CoverInput input) override;

    void DoEvents(ui::PendingEvents which = ui::PendingEvents::All) override;
    void HoldRepaints() override { m_repaints.hold(); }
    void ReleaseRepaints() override { m_repaints.release(); }
    bool ProcessingPendingEvents() const override { return m_pendingDepth > 0; }

    void SetApplicationPointer(ui::Picture picture) override;
    void ResetApplicationPointer() override;

    bool ColDig(Module1::Colour& colour) override;
    void OfferScreenPicker(bool offered) override;
    void SetClipboardText(const std::string& text) override;

    void End() override;

private:
    // Declared first, so it outlives the window and its containers.
    RepaintHolds m_repaints;
    std::unique_ptr<QtForm> m_form;
    // Kept from one cover to the next, and gone before the window.
    std::unique_ptr<CoverWindows> m_coverWindows;
    int m_pendingDepth = 0;
};

// Makes the application pointer the picture, with the hot spot at the given picture pixel, drawn
// at the given scale (the screen's device pixels per logical pixel).
void setApplicationPointer(const QPixmap& picture, QPoint hotSpot, qreal scale = 1.0);
// Returns the application pointer to the default shape.
void resetApplicationPointer();

// The font of the Japanese captions: the given font for the characters it has, and for the
// others the captions' own font built into the program, which holds exactly the Japanese
// characters they use, so no system CJK font is ever opened.
QFont captionFont(const QFont& base);
