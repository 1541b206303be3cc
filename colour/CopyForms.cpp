#include "CopyForms.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string_view>

namespace CopyForms {

namespace {

    // A form's text, built in place and made a string once: the forms are at most 20
    // characters, and the tests write every colour's forms in debug builds too.
    class ShortText {
    public:
        void add(char c) { m_chars[m_size++] = c; }
        void add(std::string_view text)
        {
            for (char c : text)
                add(c);
        }
        void addHexPair(int channel)
        {
            constexpr char kHexDigits[] = "0123456789ABCDEF";
            add(kHexDigits[channel >> 4]);
            add(kHexDigits[channel & 0xF]);
        }
        // A number 0 to 999, with leading zeros up to minimumDigits.
        void addDecimal(int number, int minimumDigits = 1)
        {
            const int digits = number >= 100 ? 3 : (number >= 10 ? 2 : 1);
            for (int i = digits; i < minimumDigits; ++i)
                add('0');
            if (digits >= 3)
                add(static_cast<char>('0' + number / 100));
            if (digits >= 2)
                add(static_cast<char>('0' + number / 10 % 10));
            add(static_cast<char>('0' + number % 10));
        }
        std::string str() const { return std::string(m_chars, m_size); }

    private:
        char m_chars[24] {};
        std::size_t m_size = 0;
    };

    struct Channels {
        int red = 0;
        int green = 0;
        int blue = 0;
    };

    Channels channelsOf(Module1::Colour colour)
    {
        Channels c;
        Module1::ColToRGB(colour, c.red, c.green, c.blue);
        return c;
    }

    // One channel of the CSS hsl-to-rgb conversion, in integers so that no rounding error can
    // move a channel across a half: with L = l/100, a = s/100 × min(L, 1 - L) and the hue term
    // t = max(-1, min(k - 3, 9 - k, 1)), where k = (n + h/30) mod 12, the channel is L - a × t.
    // Counted in 30ths of t and 300000ths of the channel, every quantity is a whole number.
    // n is 0 for red, 8 for green, 4 for blue. Sets tie when the exact value × 255 is a half.
    int hslChannel(int hue, int saturation, int lightness, int n, bool& tie)
    {
        // Plain comparisons rather than std::min and std::max: the search below calls this
        // often, and the tests call the search for every colour in debug builds too.
        const int k = (30 * n + hue) % 360; // k in 30ths
        int t = k - 90; // t in 30ths
        if (270 - k < t)
            t = 270 - k;
        if (t > 30)
            t = 30;
        if (t < -30)
            t = -30;
        const int reach = lightness < 100 - lightness ? lightness : 100 - lightness;
        const long long a = static_cast<long long>(saturation) * reach;
        const long long value = 255 * (3000LL * lightness - a * t); // channel × 255 × 300000
        constexpr long long kDenominator = 300000;
        const long long twice = 2 * value + kDenominator;
        if (twice % (2 * kDenominator) == 0)
            tie = true;
        return static_cast<int>(twice / (2 * kDenominator));
    }

    Module1::Colour convert(int hue, int saturation, int lightness, bool& tie)
    {
        tie = false;
        const int red = hslChannel(hue, saturation, lightness, 0, tie);
        const int green = hslChannel(hue, saturation, lightness, 8, tie);
        const int blue = hslChannel(hue, saturation, lightness, 4, tie);
        return Module1::packChannels(red, green, blue);
    }

    // The colour's exact hue (degrees), saturation and lightness (percents).
    struct ExactHsl {
        double hue = 0;
        double saturation = 0;
        double lightness = 0;
    };

    ExactHsl exactHsl(const Channels& c)
    {
        const int max = std::max({ c.red, c.green, c.blue });
        const int min = std::min({ c.red, c.green, c.blue });
        const int chroma = max - min;
        const int sum = max + min;
        ExactHsl e;
        e.lightness = sum / 5.1;
        if (chroma == 0)
            return e;
        e.saturation = 100.0 * chroma / (255 - std::abs(sum - 255));
        double sixths = 0;
        if (max == c.red)
            sixths = double(c.green - c.blue) / chroma + (c.green < c.blue ? 6 : 0);
        else if (max == c.green)
            sixths = double(c.blue - c.red) / chroma + 2;
        else
            sixths = double(c.red - c.green) / chroma + 4;
        e.hue = 60.0 * sixths;
        return e;
    }

    int wrapHue(int hue) { return ((hue % 360) + 360) % 360; }

    double hueDistance(int hue, double exact)
    {
        const double d = std::fabs(hue - exact);
        return std::min(d, 360.0 - d);
    }

} // namespace

Module1::Colour colourOfHsl(const Hsl& hsl)
{
    bool tie = false;
    return convert(wrapHue(hsl.hue), std::clamp(hsl.saturation, 0, 100),
        std::clamp(hsl.lightness, 0, 100), tie);
}

Hsl hslOf(Module1::Colour colour)
{
    const Channels c = channelsOf(colour);
    const Module1::Colour target = Module1::packChannels(c.red, c.green, c.blue);
    const ExactHsl exact = exactHsl(c);
    const int max = std::max({ c.red, c.green, c.blue });
    const int min = std::min({ c.red, c.green, c.blue });
    const int chroma = max - min;
    const int sum = max + min;

    // The conversion gives max = 255 (L + a) and min = 255 (L - a) before rounding, so only a
    // lightness with 5.1 l within 1 of max + min and a saturation with 510 a within 1 of the
    // chroma can give this colour; for each, only hues near the exact one can place the middle
    // channel, the nearer the stronger the chroma. Every candidate is checked by converting it.
    Hsl best { wrapHue(static_cast<int>(std::lround(exact.hue))),
        static_cast<int>(std::lround(exact.saturation)),
        static_cast<int>(std::lround(exact.lightness)) };
    bool found = false;
    bool bestTied = true;
    double bestDistance = 0;
    const auto consider = [&](int hue, int saturation, int lightness) {
        bool tie = false;
        if (convert(hue, saturation, lightness, tie) != target)
            return;
        const double distance = hueDistance(hue, exact.hue)
            + std::fabs(saturation - exact.saturation) + std::fabs(lightness - exact.lightness);
        if (!found || (bestTied && !tie) || (bestTied == tie && distance < bestDistance)) {
            best = { hue, saturation, lightness };
            found = true;
            bestTied = tie;
            bestDistance = distance;
        }
    };

    for (int lightness = 0; lightness <= 100; ++lightness) {
        if (std::abs(51 * lightness - 10 * sum) > 10)
            continue;
        const int reach = std::min(lightness, 100 - lightness);
        if (reach == 0 || chroma == 0) {
            // Grey: no saturation and no hue, as CSS writes greys.
            consider(0, 0, lightness);
            if (reach == 0)
                continue;
        }
        // 510 a = 0.051 s × reach must lie within 1 of the chroma.
        const int firstSaturation = std::max(0, (chroma - 1) * 1000 / (51 * reach) - 1);
        const int lastSaturation = std::min(100, (chroma + 1) * 1000 / (51 * reach) + 1);
        for (int saturation = firstSaturation; saturation <= lastSaturation; ++saturation) {
            bool tie = false;
            // The strongest and weakest channels first: t = -1 gives max, t = 1 gives min.
            const int high = hslChannel(0, saturation, lightness, 0, tie);
            const int low = hslChannel(180, saturation, lightness, 0, tie);
            if (high != max || low != min)
                continue;
            if (chroma == 0) {
                consider(0, saturation, lightness);
                continue;
            }
            // The middle channel moves by 510 a / 60 per degree and this candidate starts at
            // most about 1 from the exact middle value.
            const double perDegree = 0.051 * saturation * reach / 60.0;
            const int span
                = perDegree > 0 ? static_cast<int>(std::min(180.0, 1.5 / perDegree)) + 2 : 180;
            const int centre = static_cast<int>(std::lround(exact.hue));
            if (span >= 180) {
                for (int hue = 0; hue < 360; ++hue)
                    consider(hue, saturation, lightness);
            } else {
                for (int hue = centre - span; hue <= centre + span; ++hue)
                    consider(wrapHue(hue), saturation, lightness);
            }
        }
    }
    return best;
}

std::string hexText(Module1::Colour colour)
{
    // The same six-digit code the colour fields show.
    return Module1::colourCode(colour);
}

std::string cssRgbText(Module1::Colour colour)
{
    const Channels c = channelsOf(colour);
    ShortText text;
    text.add("rgb(");
    text.addDecimal(c.red);
    text.add(", ");
    text.addDecimal(c.green);
    text.add(", ");
    text.addDecimal(c.blue);
    text.add(')');
    return text.str();
}

std::string cssHslText(Module1::Colour colour)
{
    const Hsl hsl = hslOf(colour);
    ShortText text;
    text.add("hsl(");
    text.addDecimal(hsl.hue);
    text.add(", ");
    text.addDecimal(hsl.saturation);
    text.add("%, ");
    text.addDecimal(hsl.lightness);
    text.add("%)");
    return text.str();
}

std::string ampersandHText(Module1::Colour colour)
{
    const Channels c = channelsOf(colour);
    ShortText text;
    text.add("&H");
    text.addHexPair(c.red);
    text.addHexPair(c.green);
    text.addHexPair(c.blue);
    return text.str();
}

std::string rgbFieldsText(Module1::Colour colour)
{
    const Channels c = channelsOf(colour);
    ShortText text;
    text.add("RGB(");
    text.addDecimal(c.red, 3);
    text.add(',');
    text.addDecimal(c.green, 3);
    text.add(',');
    text.addDecimal(c.blue, 3);
    text.add(')');
    return text.str();
}

std::string copyText(Module1::Colour colour, Form form)
{
    switch (form) {
    case Form::Hex:
        return hexText(colour);
    case Form::CssRgb:
        return cssRgbText(colour);
    case Form::CssHsl:
        return cssHslText(colour);
    case Form::AmpersandH:
        return ampersandHText(colour);
    case Form::RgbFields:
        return rgbFieldsText(colour);
    }
    return {};
}

} // namespace CopyForms
