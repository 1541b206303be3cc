/*
 * Turns UTF-8 field text into one byte per code point, and counts characters by skipping
 * continuation bytes.
 */
#include "CodeText.h"

#include <algorithm>

namespace CodeText {

std::string latin1(std::string_view utf8)
{
    std::string bytes;
    bytes.reserve(utf8.size());
    for (std::size_t i = 0; i < utf8.size();) {
        const auto lead = static_cast<unsigned char>(utf8[i]);
        // The length comes from the lead byte alone. A sequence cut short at the end reads only
        // the bytes that are there, and i then passes the end.
        const std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        char32_t point = lead;
        if (length > 1) {
            // Keeps the lead byte's payload bits. For 0xC3 0xA9 this gives (0x03 << 6) | 0x29 =
            // 0xE9.
            point = lead & (0x3F >> (length - 1));
            for (std::size_t k = 1; k < length && i + k < utf8.size(); ++k)
                point = (point << 6) | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
        }
        if (point < 0x100)
            bytes += char(point);
        else
            bytes.append(point > 0xFFFF ? 2 : 1, '?');
        i += length;
    }
    return bytes;
}

int characterCount(std::string_view utf8)
{
    // Counts each byte that is not of the form 10xxxxxx.
    return int(std::count_if(utf8.begin(), utf8.end(),
        [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

} // namespace CodeText
