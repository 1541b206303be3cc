// A screen for tests: the pointer position and the pixel under it are whatever the test says, and
// every device context handed out is counted so a test can see each one given back.
#pragma once

#include "Screen.h"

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
        return reinterpret_cast<HDC>(this);
    }
    void ReleaseDC(HDC dc) override
    {
        if (dc)
            ++m_counters.releases;
    }
    bool GetCursorPos(POINT& point) override
    {
        point = cursor;
        return true;
    }
    Module1::Colour GetPixel(HDC dc, std::int32_t, std::int32_t) override
    {
        return dc ? pixel : Module1::kInvalidColour;
    }

    POINT cursor;
    Module1::Colour pixel = 0;

private:
    Counters& m_counters;
};
