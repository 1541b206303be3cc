/*
 * Converts between UTF-8 and UTF-16 with the Win32 code-page calls and builds the GDI fonts a
 * window draws with. Fonts uses the system message font's face for plain and field text, then
 * picks the first installed system Japanese UI face for characters beyond ASCII, or else loads the
 * embedded captions font privately into the process. captionRuns splits a caption into ASCII and
 * non-ASCII runs, switches between those two fonts run by run, and measures each run, drawing it
 * too when asked.
 */
#include "Win32Text.h"

#include "resource.h"

#include <array>

namespace win32 {

std::wstring toWide(std::string_view utf8)
{
    // Empty input returns at once, since the sizing call treats a zero length as an error rather
    // than reporting zero.
    if (utf8.empty())
        return {};
    // The first call measures the UTF-16 length and the second fills a string of exactly that
    // size; because explicit lengths are passed, no terminator is counted.
    const int length = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), int(utf8.size()), nullptr, 0);
    std::wstring wide(std::size_t(length), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), int(utf8.size()), wide.data(), length);
    return wide;
}

std::string toUtf8(std::wstring_view wide)
{
    if (wide.empty())
        return {};
    const int length = WideCharToMultiByte(
        CP_UTF8, 0, wide.data(), int(wide.size()), nullptr, 0, nullptr, nullptr);
    std::string utf8(std::size_t(length), '\0');
    WideCharToMultiByte(
        CP_UTF8, 0, wide.data(), int(wide.size()), utf8.data(), length, nullptr, nullptr);
    return utf8;
}

namespace {

    // The Japanese UI fonts Windows ships, best first; the captions' own font is the last resort.
    constexpr std::array<const wchar_t*, 3> kJapaneseFamilies { L"Yu Gothic UI", L"Meiryo UI",
        L"MS UI Gothic" };
    constexpr const wchar_t* kCaptionsFamily = L"Quorvel Captions";

    // Any match is enough: it sets the flag and returns 0, which stops the enumeration after the
    // first face found.
    int CALLBACK noteFamily(const LOGFONTW*, const TEXTMETRICW*, DWORD, LPARAM found)
    {
        *reinterpret_cast<bool*>(found) = true;
        return 0;
    }

    // Asks the screen DC to list faces with exactly this name in any character set; found stays
    // false when there are none.
    bool installed(const wchar_t* family)
    {
        LOGFONTW wanted {};
        wanted.lfCharSet = DEFAULT_CHARSET;
        lstrcpynW(wanted.lfFaceName, family, LF_FACESIZE);
        bool found = false;
        const Win32Dc screen = GetDC(nullptr);
        EnumFontFamiliesExW(screen, &wanted, noteFamily, reinterpret_cast<LPARAM>(&found), 0);
        ReleaseDC(nullptr, screen);
        return found;
    }

    HFONT makeFont(const std::wstring& family, int pixels)
    {
        LOGFONTW font {};
        // A negative height asks for a character height of that many pixels, leaving out internal
        // leading.
        font.lfHeight = -pixels;
        font.lfWeight = FW_NORMAL;
        font.lfCharSet = DEFAULT_CHARSET;
        font.lfQuality = DEFAULT_QUALITY;
        lstrcpynW(font.lfFaceName, family.c_str(), LF_FACESIZE);
        return CreateFontIndirectW(&font);
    }

} // namespace

Fonts::Fonts(HINSTANCE instance, int pixels, int fieldPixels)
{
    NONCLIENTMETRICSW metrics {};
    metrics.cbSize = sizeof metrics;
    // Used only when the system will not report its message font.
    std::wstring family = L"MS Shell Dlg 2";
    if (SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0))
        family = metrics.lfMessageFont.lfFaceName;
    m_plain = makeFont(family, pixels);
    m_field = makeFont(family, fieldPixels);

    for (const wchar_t* candidate : kJapaneseFamilies) {
        if (installed(candidate)) {
            m_japaneseFamily = candidate;
            break;
        }
    }
    // AddFontMemResourceEx makes the embedded font visible only to this process; the captions
    // family name is used even if the resource cannot be found or loaded.
    if (m_japaneseFamily.empty()) {
        // Private to this process: the font is not installed for anyone.
        if (const HRSRC resource
            = FindResourceW(instance, MAKEINTRESOURCEW(IDR_CAPTIONS_FONT), MAKEINTRESOURCEW(10))) {
            const HGLOBAL data = LoadResource(instance, resource);
            DWORD count = 0;
            if (void* bytes = data ? LockResource(data) : nullptr)
                m_embedded = AddFontMemResourceEx(
                    bytes, SizeofResource(instance, resource), nullptr, &count);
        }
        m_japaneseFamily = kCaptionsFamily;
    }
    m_japanese = makeFont(m_japaneseFamily, pixels);
}

Fonts::~Fonts()
{
    // m_embedded is removed only after the fonts that may use it are deleted.
    for (HFONT font : { m_plain, m_field, m_japanese }) {
        if (font)
            DeleteObject(font);
    }
    if (m_embedded)
        RemoveFontMemResourceEx(m_embedded);
}

int captionRuns(
    Win32Dc dc, const Fonts& fonts, std::wstring_view text, int x, int centreY, bool draw)
{
    const HGDIOBJ before = SelectObject(dc, fonts.plain());
    int width = 0;
    std::size_t start = 0;
    while (start < text.size()) {
        // A run is the longest stretch of characters on the same side of 0x80; for example "ab",
        // then one non-ASCII character, then "c" gives three runs that alternate fonts.
        const bool ascii = text[start] < 0x80;
        std::size_t end = start;
        while (end < text.size() && (text[end] < 0x80) == ascii)
            ++end;
        SelectObject(dc, ascii ? fonts.plain() : fonts.japanese());
        const std::wstring_view run = text.substr(start, end - start);
        SIZE size {};
        // Each run is measured even when nothing is drawn, so the returned width equals the drawn
        // width.
        GetTextExtentPoint32W(dc, run.data(), int(run.size()), &size);
        if (draw) {
            TEXTMETRICW metrics {};
            // Each run is centred on centreY using its own font's height, so runs in fonts of
            // different heights share a middle rather than a top edge.
            GetTextMetricsW(dc, &metrics);
            TextOutW(dc, x + width, centreY - metrics.tmHeight / 2, run.data(), int(run.size()));
        }
        width += size.cx;
        start = end;
    }
    // The caller's font is put back so the DC leaves in the state it arrived in.
    SelectObject(dc, before);
    return width;
}

} // namespace win32
