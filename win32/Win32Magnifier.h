// The magnifier on Windows: a topmost popup that takes neither the focus nor the mouse, showing
// the block of screen pixels around the pointer at 8 x 8 device pixels each, with a light grid,
// the sampled square framed, the sample's code in a strip beneath and, when the window has more
// to say (the contrast), a second strip under that. Placed by magnifier::place on the pointer's
// monitor, in device pixels.
#pragma once

#include "MagnifierPicture.h"
#include "Toolkit.h"
#include "WindowsApi.h"

#include <string>
#include <vector>

namespace win32 {

class Win32Toolkit;

class Win32Magnifier final : public ui::Magnifier {
public:
    explicit Win32Magnifier(Win32Toolkit& toolkit);
    ~Win32Magnifier() override;
    Win32Magnifier(const Win32Magnifier&) = delete;
    Win32Magnifier& operator=(const Win32Magnifier&) = delete;

    void ShowBlock(const PixelBlock& block, const ui::MagnifierNote& note) override;
    bool Covers(const magnifier::Box& pixels) const override;
    void PutAway() override;

    static constexpr const wchar_t* kClass = L"QuorvelMagnifier";

private:
    static LRESULT CALLBACK proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    void drawGrid(const PixelBlock& block);
    void paint();
    bool shown() const;

    Win32Toolkit& m_toolkit;
    HWND m_window = nullptr;
    // The grid, drawn pixel by pixel into a DIB the window copies as it is.
    Win32Dc m_gridDc = nullptr;
    HBITMAP m_grid = nullptr;
    HGDIOBJ m_gridBefore = nullptr;
    std::uint32_t* m_bits = nullptr;
    std::vector<Module1::Colour> m_shown;
    std::wstring m_code;
    // The note as last shown: the square framed, the colour whose code shows, the second line.
    int m_sampleSide = 1;
    Module1::Colour m_sample = 0;
    std::wstring m_extra;
    std::int32_t m_centreX = 0;
    std::int32_t m_centreY = 0;
    magnifier::Box m_box;
    magnifier::Trail m_trail { kSettleMs };
};

} // namespace win32
