// The mark shown beside the favourites while they could not be saved, and the contrast measure
// that picks its colour against the window's.
#pragma once

#include <QColor>
#include <QWidget>

// A small red disc with a white exclamation mark, drawn without a font: shown while the
// favourites could not be saved, its tooltip saying where and why.
class WarningMark : public QWidget {
    Q_OBJECT
public:
    explicit WarningMark(QWidget* parent = nullptr);

    // Its red on a light window; on a dark one a lighter red keeps it as plain to see.
    static constexpr QRgb kColour = 0xFFCC0000;
    static constexpr QRgb kColourOnDark = 0xFFFF6B6B;
    // The disc's colour against this window colour: at least 3:1, as graphics need.
    static QColor colourOn(const QColor& window);

protected:
    void paintEvent(QPaintEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
};
