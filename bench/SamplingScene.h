// The scene both sampling measurements run in, on a real X server: the main window on the system
// screen with dropper A pressed, two areas of known colours away from it, and the floor, what any
// picker must pay for a sample, on a connection of its own. Points are pixels of the root window.
#pragma once

#include "CountingScreen.h"
#include "Module1.h"
#include "QtControls.h"
#include "QtWindow.h"
#include "Sampling.h"
#include "XInput.h"

#include <QCoreApplication>
#include <QMouseEvent>
#include <QPoint>
#include <QTemporaryDir>

#include <xcb/xcb.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

// The floor: the two round trips a sample cannot do without, on a connection of its own.
class Floor {
public:
    Floor() { m_c = connectToDisplay(m_root); }

    // One sample's round trips: the pointer, and the pixels within radius of it (the one pixel,
    // or the magnifier's block).
    std::uint32_t sample(int radius = 0)
    {
        xcb_connection_t* c = m_c.get();
        auto* pointer = xcb_query_pointer_reply(c, xcb_query_pointer(c, m_root), nullptr);
        std::uint32_t pixel = 0;
        if (pointer) {
            const auto side = static_cast<std::uint16_t>(2 * radius + 1);
            auto* image = xcb_get_image_reply(c,
                xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, m_root,
                    static_cast<std::int16_t>(pointer->root_x - radius),
                    static_cast<std::int16_t>(pointer->root_y - radius), side, side, ~0u),
                nullptr);
            if (image && xcb_get_image_data_length(image) >= 4)
                std::memcpy(&pixel, xcb_get_image_data(image), 4);
            std::free(image);
        }
        std::free(pointer);
        return pixel;
    }

private:
    Connection m_c;
    xcb_window_t m_root = 0;
};

// The samples are inline: what is counted and timed is the dropper's work, not a call into another
// file.
class SamplingScene {
public:
    SamplingScene();
    ~SamplingScene();

    // Empty when the scene is ready, or what went wrong.
    const std::string& error() const { return m_error; }

    // One sample as the event loop runs it: the move, then whatever it left pending (its
    // repaint).
    void sample()
    {
        sendMouse(m_dropperA, QEvent::MouseMove, Qt::NoButton, Qt::LeftButton);
        QCoreApplication::processEvents();
    }
    std::uint32_t floorSample(int radius = 0) { return m_floor.sample(radius); }

    // Puts the real pointer over the first or the second area.
    static void pointAt(bool first)
    {
        const QPoint spot = first ? kFirstSpot : kSecondSpot;
        fakeMotion(spot.x(), spot.y());
    }

    // Whether A's swatch holds the colour the screen shows in the first or the second area.
    bool picked(bool first) const
    {
        return m_swatchA->BackColor() == (first ? m_firstValue : m_secondValue);
    }

    // The colour the screen shows in the first or the second area.
    Module1::Colour shown(bool first) const { return first ? m_firstValue : m_secondValue; }

    long samples() const { return m_screen->gets; }

    void showMagnifier(bool shown) { m_window.logic().setMagnifierShown(shown); }

private:
    static constexpr QPoint kFirstSpot { 725, 625 };
    static constexpr QPoint kSecondSpot { 785, 625 };

    static void sendMouse(
        QWidget* target, QEvent::Type type, Qt::MouseButton button, Qt::MouseButtons held)
    {
        const QPointF local(22, 22);
        QMouseEvent event(type, local, target->mapToGlobal(local), button, held, Qt::NoModifier);
        QCoreApplication::sendEvent(target, &event);
    }

    std::unique_ptr<Screen> countingScreen();

    QTemporaryDir m_dir;
    CountingScreen* m_screen = nullptr;
    QtWindow m_window;
    // Dropper A and A's swatch, found once by their names so no sample pays for the search.
    QtImage* m_dropperA = m_window.toolkit().find<QtImage>("Img0");
    QtSwatch* m_swatchA = m_window.toolkit().find<QtSwatch>("Lblckcol0");
    SolidWindow m_first;
    SolidWindow m_second;
    Floor m_floor;
    Module1::Colour m_firstValue = 0;
    Module1::Colour m_secondValue = 0;
    std::string m_error;
};
