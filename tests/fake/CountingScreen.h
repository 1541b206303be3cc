// A screen that hands every read to another one and counts the device contexts: how many were
// handed out and given back, which was given back last, how many were held at once and how deep
// in the stack, and how many had been given back when a pixel was read. A sample holds its
// context from before the pointer read until after its processing of pending events, so a
// context taken while another is held is a sample running inside another one.
#pragma once

#include "Screen.h"

#include <algorithm>
#include <cstdint>
#include <memory>

class CountingScreen final : public Screen {
public:
    explicit CountingScreen(std::unique_ptr<Screen> inner)
        : m_inner(std::move(inner))
    {
    }

    HDC GetDC() override
    {
        char here = 0;
        const auto address = reinterpret_cast<std::uintptr_t>(&here);
        if (running == 0)
            outermost = address;
        else if (outermost > address)
            deepestStack = std::max(deepestStack, outermost - address);
        ++running;
        mostRunning = std::max(mostRunning, running);
        ++gets;
        return m_inner->GetDC();
    }
    void ReleaseDC(HDC dc) override
    {
        --running;
        ++releases;
        released = dc;
        m_inner->ReleaseDC(dc);
    }
    bool GetCursorPos(POINT& point) override { return m_inner->GetCursorPos(point); }
    Module1::Colour GetPixel(HDC dc, std::int32_t x, std::int32_t y) override
    {
        releasesWhileReading = releases;
        return m_inner->GetPixel(dc, x, y);
    }
    bool GetBlock(HDC dc, std::int32_t x, std::int32_t y, int radius, PixelBlock& block) override
    {
        releasesWhileReading = releases;
        return m_inner->GetBlock(dc, x, y, radius, block);
    }
    bool SetCursorPos(std::int32_t x, std::int32_t y) override
    {
        return m_inner->SetCursorPos(x, y);
    }

    // Contexts held at most inside another one: the most held at once, less the outermost.
    int deepestNesting() const { return std::max(0, mostRunning - 1); }

    long gets = 0;
    long releases = 0;
    // The context given back last.
    HDC released = nullptr;
    // Contexts given back before the last read of a pixel, or -1 before any read.
    long releasesWhileReading = -1;
    int running = 0;
    int mostRunning = 0;
    std::uintptr_t outermost = 0;
    std::uintptr_t deepestStack = 0;

private:
    std::unique_ptr<Screen> m_inner;
};
