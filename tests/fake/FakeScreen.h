// A screen for tests: the pointer position and the pixel under it are whatever the test says, and
// every device context handed out is counted so a test can see each one given back. It can also
// stand for a desktop that picks by itself: the test answers each pick.
#pragma once

#include "Screen.h"

#include <algorithm>
#include <functional>
#include <utility>

struct FakeScreen : Screen {
    struct Counters {
        int gets = 0;
        int releases = 0;
    };

    explicit FakeScreen(Counters& counters)
        : m_counters(counters)
    {
    }

    HDC GetDC() override
    {
        ++m_counters.gets;
        return givesContext ? context() : nullptr;
    }
    // The one device context this screen hands out.
    HDC context() { return reinterpret_cast<HDC>(this); }
    void ReleaseDC(HDC dc) override
    {
        if (dc)
            ++m_counters.releases;
    }
    bool GetCursorPos(POINT& point) override
    {
        point = holdingStill ? stillPoint : cursor;
        return true;
    }
    Module1::Colour GetPixel(HDC dc, std::int32_t x, std::int32_t y) override
    {
        if (!dc)
            return Module1::kInvalidColour;
        if (holdingStill)
            return picture.pixel(x, y);
        return pixelAt ? pixelAt(x, y) : pixel;
    }
    bool SetCursorPos(std::int32_t x, std::int32_t y) override
    {
        if (holdingStill) {
            picture.clamp(x, y);
            stillPoint = { x, y };
            return true;
        }
        // A screen of 1280 x 1024 pixels, whose edges stop the pointer as a real one's do.
        cursor = { std::clamp(x, 0, 1279), std::clamp(y, 0, 1023) };
        return true;
    }

    // A still picture: given only when the test says the desktop offers one, and then when the
    // test answers.
    void takeStill(const std::string& parentWindow, Stilled done) override
    {
        ++stillsAsked;
        parentAsked = parentWindow;
        if (!offersStill) {
            done(Still::NotOffered);
            return;
        }
        pendingStill = std::move(done);
    }
    void cancelStill() override
    {
        if (pendingStill)
            ++cancelledStills;
        answerStill(Still::Cancelled);
    }
    // Answers the pending request; from Taken on the screen reads the picture.
    void answerStill(Still outcome)
    {
        Stilled done = std::exchange(pendingStill, nullptr);
        if (!done)
            return;
        if (outcome == Still::Taken) {
            holdingStill = true;
            stillPoint = stillStart;
        }
        done(outcome);
    }
    const StillPicture* still() const override { return holdingStill ? &picture : nullptr; }
    void dropStill() override
    {
        if (holdingStill)
            ++stillsDropped;
        holdingStill = false;
    }

    PickWay pickWay() const override { return way; }
    std::string whyNoPick() const override { return why; }
    void pickOnDesktop(const std::string& parentWindow, Picked done) override
    {
        ++desktopPicks;
        parentAsked = parentWindow;
        pending = std::move(done);
    }
    // The window gives the pick up: the desktop puts its picker away and answers nothing.
    void cancelDesktopPick() override
    {
        if (pending)
            ++cancelledPicks;
        answer(std::nullopt);
    }
    // Answers the pending desktop pick, as the desktop would.
    void answer(std::optional<Module1::Colour> colour)
    {
        if (Picked done = std::exchange(pending, nullptr))
            done(colour);
    }
    // The desktop turns out to have no picker.
    void loseThePicker(std::string reason)
    {
        way = PickWay::None;
        why = std::move(reason);
        pickWayChanged();
    }

    // Without, GetDC gives none, as a screen that cannot be read.
    bool givesContext = true;
    POINT cursor;
    Module1::Colour pixel = 0;
    // When set, the pixel at each position instead.
    std::function<Module1::Colour(std::int32_t, std::int32_t)> pixelAt;
    PickWay way = PickWay::Live;
    std::string why;
    int desktopPicks = 0;
    int cancelledPicks = 0;
    std::string parentAsked;
    Picked pending;
    // The still picture the desktop gives when offersStill, and where its point starts.
    bool offersStill = false;
    StillPicture picture;
    POINT stillStart;
    POINT stillPoint;
    bool holdingStill = false;
    Stilled pendingStill;
    int stillsAsked = 0;
    int cancelledStills = 0;
    int stillsDropped = 0;

private:
    Counters& m_counters;
};
