#include "Module1.h"

#include <array>
#include <cstddef>

namespace Module1 {

namespace {

    // Text is read as single-byte characters; only ASCII letters change case.
    char toUpperAscii(char c)
    {
        return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
    }

    int channelOrLimit(int channel) { return channel < 0 ? 0 : (channel > 255 ? 255 : channel); }

    // A field of the text: its characters, possibly none.
    struct Field {
        const char* chars = nullptr;
        std::size_t size = 0;
    };

    // Characters first to last (1-based) of the n characters at text: fewer when the text ends
    // first, none when it ends before first.
    Field field(const char* text, std::size_t n, std::size_t first, std::size_t last)
    {
        if (first > n)
            return {};
        return { text + first - 1, (last < n ? last : n) - first + 1 };
    }

    int hexDigitValue(char c)
    {
        if (c >= '0' && c <= '9')
            return c - '0';
        if (c >= 'A' && c <= 'F')
            return c - 'A' + 10;
        if (c >= 'a' && c <= 'f')
            return c - 'a' + 10;
        return -1;
    }

    // A hexadecimal field is one or two digits and nothing else; it is never empty.
    bool hexField(Field f, std::int32_t& value)
    {
        const int high = hexDigitValue(f.chars[0]);
        const int low = f.size == 2 ? hexDigitValue(f.chars[1]) : 0;
        if (high < 0 || low < 0)
            return false;
        value = f.size == 2 ? high * 16 + low : high;
        return true;
    }

    // A decimal field is at most three characters: optional spaces, one optional sign, digits,
    // optional spaces. Anything else, a parenthesis included, fails it.
    bool decimalField(Field f, std::int32_t& value)
    {
        std::size_t i = 0;
        while (i < f.size && f.chars[i] == ' ')
            ++i;
        bool negative = false;
        if (i < f.size && (f.chars[i] == '+' || f.chars[i] == '-')) {
            negative = f.chars[i] == '-';
            ++i;
        }
        const std::size_t firstDigit = i;
        std::int32_t result = 0;
        while (i < f.size && f.chars[i] >= '0' && f.chars[i] <= '9') {
            result = result * 10 + (f.chars[i] - '0');
            ++i;
        }
        if (i == firstDigit)
            return false;
        while (i < f.size && f.chars[i] == ' ')
            ++i;
        if (i != f.size)
            return false;
        value = negative ? -result : result;
        return true;
    }

} // namespace

void ColToRGB(Colour value, int& red, int& green, int& blue)
{
    red = value & 0xFF;
    green = (value & 0xFF00) / 0x100;
    blue = (value & 0xFF0000) / 0x10000;
}

Colour RGB(int red, int green, int blue)
{
    return packChannels(channelOrLimit(red), channelOrLimit(green), channelOrLimit(blue));
}

void RGBAverage(int& red1, int& green1, int& blue1, int red2, int green2, int blue2)
{
    // Integer arithmetic gives the exact mean, so the tie rule does not depend on the
    // floating-point environment.
    const auto mean = [](int a, int b) {
        const long long sum = static_cast<long long>(a) + b;
        long long half = sum >> 1; // floor of sum / 2, also for negative sums
        if ((sum & 1) != 0 && (half & 1) != 0)
            ++half; // exactly between half and half + 1: take the even one
        return static_cast<int>(half);
    };
    red1 = mean(red1, red2);
    green1 = mean(green1, green2);
    blue1 = mean(blue1, blue2);
}

Colour ColMix(Colour colour1, Colour colour2)
{
    const std::array<Colour, 2> colours { colour1, colour2 };
    std::array<int, 2> red {}, green {}, blue {};
    for (std::size_t i = 0; i < colours.size(); ++i)
        ColToRGB(colours[i], red[i], green[i], blue[i]);
    RGBAverage(red[0], green[0], blue[0], red[1], green[1], blue[1]);
    return RGB(red[0], green[0], blue[0]);
}

std::string colourCode(Colour value)
{
    constexpr char kDigits[] = "0123456789ABCDEF";
    int red = 0, green = 0, blue = 0;
    ColToRGB(value, red, green, blue);
    const char code[7] = { '#', kDigits[red >> 4], kDigits[red & 0xF], kDigits[green >> 4],
        kDigits[green & 0xF], kDigits[blue >> 4], kDigits[blue & 0xF] };
    return std::string(code, sizeof code);
}

bool ColFromText(std::string_view text, std::int32_t& blue, std::int32_t& green, std::int32_t& red)
{
    // Plain pointer and length rather than string operations: reading a code stays cheap in a debug
    // build, where the round-trip test reads every colour's code. Case only matters for the "&H"
    // and "RGB(" prefixes and hexadecimal digits, which compare through toUpperAscii, so the text
    // is never copied.
    const char* t = text.data();
    std::size_t n = text.size();
    if (n == 0)
        return false;
    if (t[0] == '#') {
        ++t;
        --n;
        if (n == 0)
            return false;
    }

    bool rgbForm = false;
    if (n >= 3) {
        if (t[0] == '&') {
            if (toUpperAscii(t[1]) == 'H') {
                t += 2;
                n -= 2;
            }
        } else if (n >= 10 && n <= 16 && toUpperAscii(t[0]) == 'R' && toUpperAscii(t[1]) == 'G'
            && toUpperAscii(t[2]) == 'B' && t[3] == '(') {
            rgbForm = true;
        }
    }

    Field redField, greenField, blueField;
    if (rgbForm) {
        redField = field(t, n, 5, 7);
        greenField = field(t, n, 9, 11);
        blueField = field(t, n, 13, 15);
    } else if (n >= 5) {
        redField = field(t, n, 1, 2);
        greenField = field(t, n, 3, 4);
        blueField = field(t, n, 5, n % 2 == 0 ? 6 : 5);
    } else if (n == 4) {
        greenField = field(t, n, 2, 3);
        blueField = field(t, n, 1, 2);
    } else if (n == 3) {
        greenField = field(t, n, 2, 2);
        blueField = field(t, n, 1, 2);
    } else {
        blueField = field(t, n, 1, n);
    }

    // Blue first, then green, then red; a failure leaves its output and the later ones untouched.
    // A field with no characters is skipped.
    const auto convert = rgbForm ? decimalField : hexField;
    if (blueField.size != 0 && !convert(blueField, blue))
        return false;
    if (greenField.size != 0 && !convert(greenField, green))
        return false;
    if (redField.size != 0 && !convert(redField, red))
        return false;
    return true;
}

} // namespace Module1
