// A still picture of the whole screen, one part per monitor: where the desktop does not let the
// program read the screen live, a pick runs over one picture taken when it starts. No toolkit
// here: the screen layer makes it, the window reads it through the screen and a toolkit shows it.
#pragma once

#include "Module1.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

// One monitor's part: its place in device pixels, as the screen layer counts them (each monitor's
// top left as the toolkit places it, its size in the monitor's own pixels), and its pixels.
struct StillMonitor {
    // The monitor's name, as the toolkit knows it.
    std::string name;
    std::int32_t left = 0;
    std::int32_t top = 0;
    int width = 0;
    int height = 0;
    // Row by row from the top left, 0xffRRGGBB words (the layout of a Qt RGB32 image).
    std::vector<std::uint32_t> pixels;

    bool contains(std::int32_t x, std::int32_t y) const
    {
        return x >= left && y >= top && x - left < width && y - top < height;
    }
    // The colour value of a pixel of this monitor's part, which must contain it.
    Module1::Colour at(std::int32_t x, std::int32_t y) const
    {
        const std::uint32_t word
            = pixels[std::size_t(y - top) * std::size_t(width) + std::size_t(x - left)];
        return Module1::RGB(int(word >> 16 & 0xff), int(word >> 8 & 0xff), int(word & 0xff));
    }
};

struct StillPicture {
    std::vector<StillMonitor> monitors;

    // The monitor holding a device pixel, or nullptr between and beyond them.
    const StillMonitor* monitorAt(std::int32_t x, std::int32_t y) const
    {
        for (const StillMonitor& monitor : monitors) {
            if (monitor.contains(x, y))
                return &monitor;
        }
        return nullptr;
    }
    // The colour value of a device pixel, or kInvalidColour off every monitor.
    Module1::Colour pixel(std::int32_t x, std::int32_t y) const
    {
        const StillMonitor* monitor = monitorAt(x, y);
        return monitor ? monitor->at(x, y) : Module1::kInvalidColour;
    }
    // A point moved onto the picture: kept within the monitor nearest to it.
    void clamp(std::int32_t& x, std::int32_t& y) const
    {
        const StillMonitor* nearest = nullptr;
        std::int64_t best = 0;
        for (const StillMonitor& monitor : monitors) {
            if (monitor.width <= 0 || monitor.height <= 0)
                continue;
            const std::int64_t dx
                = x - std::clamp(x, monitor.left, monitor.left + monitor.width - 1);
            const std::int64_t dy
                = y - std::clamp(y, monitor.top, monitor.top + monitor.height - 1);
            const std::int64_t distance = dx * dx + dy * dy;
            if (!nearest || distance < best) {
                nearest = &monitor;
                best = distance;
            }
        }
        if (!nearest)
            return;
        x = std::clamp(x, nearest->left, nearest->left + nearest->width - 1);
        y = std::clamp(y, nearest->top, nearest->top + nearest->height - 1);
    }
};
