// Feeds arbitrary bytes to ColFromText and checks what must hold for any text a user can type.
#include "Module1.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

// Values no field can produce, so an output that still holds one was not written.
constexpr std::int32_t kBlueUntouched = INT32_MIN;
constexpr std::int32_t kGreenUntouched = INT32_MIN + 1;
constexpr std::int32_t kRedUntouched = INT32_MIN + 2;

struct Reading {
    bool ok = false;
    std::int32_t blue = kBlueUntouched;
    std::int32_t green = kGreenUntouched;
    std::int32_t red = kRedUntouched;

    bool blueWritten() const { return blue != kBlueUntouched; }
    bool greenWritten() const { return green != kGreenUntouched; }
    bool redWritten() const { return red != kRedUntouched; }
    bool operator==(const Reading&) const = default;
};

Reading read(std::string_view text)
{
    Reading r;
    r.ok = Module1::ColFromText(text, r.blue, r.green, r.red);
    return r;
}

void require(bool condition, const char* what)
{
    if (!condition) {
        std::fprintf(stderr, "ColFromText property broken: %s\n", what);
        std::abort();
    }
}

char asciiLower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }
char asciiUpper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

// Text that starts, after one optional "#", with "RGB(" in any case: only then can a field be
// decimal.
bool mayBeRgbForm(std::string_view text)
{
    if (!text.empty() && text.front() == '#')
        text.remove_prefix(1);
    if (text.size() < 4)
        return false;
    return asciiUpper(text[0]) == 'R' && asciiUpper(text[1]) == 'G' && asciiUpper(text[2]) == 'B'
        && text[3] == '(';
}

bool inRange(std::int32_t value, std::int32_t low, std::int32_t high)
{
    return value >= low && value <= high;
}

void checkReading(std::string_view text, const Reading& r)
{
    if (text.empty())
        require(!r.ok && !r.blueWritten() && !r.greenWritten() && !r.redWritten(),
            "empty text fails and writes nothing");

    const bool decimal = mayBeRgbForm(text);
    const std::int32_t low = decimal ? -99 : 0;
    const std::int32_t high = decimal ? 999 : 255;
    require(!r.blueWritten() || inRange(r.blue, low, high), "blue within its field's range");
    require(!r.greenWritten() || inRange(r.green, low, high), "green within its field's range");
    require(!r.redWritten() || inRange(r.red, low, high), "red within its field's range");

    // Blue converts first, then green, then red, and the first failure stops; only the "RGB("
    // form can skip a missing blue field.
    require(!r.redWritten() || r.greenWritten(), "red written only after green");
    require(!r.greenWritten() || r.blueWritten() || decimal, "green written only after blue");
    require(!r.ok || r.blueWritten() || r.greenWritten() || r.redWritten(),
        "success converts at least one field");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    const Reading reading = read(text);
    checkReading(text, reading);
    require(read(text) == reading, "same text, same reading");

    // Only ASCII letters change case, and case never matters.
    std::string lower = text, upper = text;
    for (char& c : lower)
        c = asciiLower(c);
    for (char& c : upper)
        c = asciiUpper(c);
    require(read(lower) == reading, "lower-case text reads the same");
    require(read(upper) == reading, "upper-case text reads the same");

    // One leading "#" is optional.
    if (!text.empty() && text.front() != '#')
        require(read("#" + text) == reading, "a leading # changes nothing");

    // The first bytes as a colour: its code reads back as it, and mixing behaves.
    if (size >= 3) {
        const Module1::Colour colour = Module1::RGB(data[0], data[1], data[2]);
        int red = -1, green = -1, blue = -1;
        Module1::ColToRGB(colour, red, green, blue);
        require(red == data[0] && green == data[1] && blue == data[2], "split undoes compose");

        const std::string code = Module1::colourCode(colour);
        require(code.size() == 7 && code.front() == '#', "code is # and six digits");
        std::int32_t b = 0, g = 0, r = 0;
        require(Module1::ColFromText(code, b, g, r), "a written code reads without failure");
        require(Module1::RGB(r, g, b) == colour, "a written code reads back as its colour");

        require(Module1::ColMix(colour, colour) == colour, "a colour mixed with itself is itself");
        if (size >= 6) {
            const Module1::Colour other = Module1::RGB(data[3], data[4], data[5]);
            const Module1::Colour mix = Module1::ColMix(colour, other);
            require(mix == Module1::ColMix(other, colour), "mixing is symmetric");
            int mixRed = -1, mixGreen = -1, mixBlue = -1;
            Module1::ColToRGB(mix, mixRed, mixGreen, mixBlue);
            const auto between
                = [](int m, int a, int b) { return 2 * m >= a + b - 1 && 2 * m <= a + b + 1; };
            require(between(mixRed, data[0], data[3]) && between(mixGreen, data[1], data[4])
                    && between(mixBlue, data[2], data[5]),
                "each mixed channel is within a half of the mean");
        }
    }
    return 0;
}
