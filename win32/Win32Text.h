// Text for the Win32 front-end: UTF-8 as the window's logic holds it, UTF-16 as Windows takes
// it, and the fonts the controls draw in.
//
// Captions mix Latin letters with Japanese characters. The window's font draws the former; the
// characters it may lack come from the first of the system's Japanese UI fonts that is installed,
// or else from the program's own captions font, which the executable carries as a resource.
// Sizes are in device pixels.
#pragma once

#include "WindowsApi.h"

#include <string>
#include <string_view>

namespace win32 {

std::wstring toWide(std::string_view utf8);
std::string toUtf8(std::wstring_view wide);

// The fonts of one window at one scale; made once, released with it.
class Fonts {
public:
    // pixels: the captions' font height in device pixels; fieldPixels the code fields'.
    Fonts(HINSTANCE instance, int pixels, int fieldPixels);
    ~Fonts();
    Fonts(const Fonts&) = delete;
    Fonts& operator=(const Fonts&) = delete;

    HFONT plain() const { return m_plain; }
    HFONT field() const { return m_field; }
    // The font for characters beyond ASCII in captions.
    HFONT japanese() const { return m_japanese; }
    const std::wstring& japaneseFamily() const { return m_japaneseFamily; }

private:
    HANDLE m_embedded = nullptr;
    HFONT m_plain = nullptr;
    HFONT m_field = nullptr;
    HFONT m_japanese = nullptr;
    std::wstring m_japaneseFamily;
};

// A caption drawn in runs: ASCII in the plain font, everything else in the Japanese one. Returns
// the width in device pixels; draws only when draw is true, with its left edge at x and its
// vertical centre at centreY.
int captionRuns(
    Win32Dc dc, const Fonts& fonts, std::wstring_view text, int x, int centreY, bool draw);

} // namespace win32
