#include "CopyForms.h"

#include "TableRows.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace {

using CopyForms::Form;
using Module1::Colour;

constexpr Colour rgb(int red, int green, int blue)
{
    return Module1::packChannels(red, green, blue);
}

// --- A reader of the CSS forms, written from CSS Color 4 -----------------------------------------

// One channel of hsl(), as CSS Color 4's sample conversion computes it, in double precision, times
// 255. hue in degrees, saturation and lightness in percents.
double cssHslChannel(double hue, double saturation, double lightness, int n)
{
    hue = std::fmod(hue, 360.0);
    if (hue < 0)
        hue += 360.0;
    saturation = std::clamp(saturation / 100.0, 0.0, 1.0);
    lightness = std::clamp(lightness / 100.0, 0.0, 1.0);
    const double k = std::fmod(n + hue / 30.0, 12.0);
    const double a = saturation * std::min(lightness, 1.0 - lightness);
    return 255.0 * (lightness - a * std::max(-1.0, std::min({ k - 3.0, 9.0 - k, 1.0 })));
}

// To the nearest 8-bit value, a half going up, as browsers show hsl(0, 0%, 50%) as 128.
int toByte(double scaled) { return static_cast<int>(std::floor(scaled + 0.5)); }

// Whether a scaled channel sits on a half, where readers may round either way. Exact channels
// are multiples of 1/300000 apart from any half unless on it, far beyond double error.
bool onAHalf(double scaled) { return std::fabs(scaled - std::floor(scaled) - 0.5) < 1e-7; }

struct CssHsl {
    Colour colour = 0;
    bool onAHalf = false;
};

CssHsl cssHsl(double hue, double saturation, double lightness)
{
    const double red = cssHslChannel(hue, saturation, lightness, 0);
    const double green = cssHslChannel(hue, saturation, lightness, 8);
    const double blue = cssHslChannel(hue, saturation, lightness, 4);
    return { rgb(toByte(red), toByte(green), toByte(blue)),
        onAHalf(red) || onAHalf(green) || onAHalf(blue) };
}

class CssReader {
public:
    explicit CssReader(std::string_view text)
        : m_text(text)
    {
    }

    // "#rrggbb", "rgb(r, g, b)" with channels 0 to 255, "hsl(h, s%, l%)"; spaces around numbers
    // are allowed, anything else is not a colour.
    std::optional<Colour> colour()
    {
        if (eat("#"))
            return hexColour();
        const bool isRgb = eat("rgb(");
        if (!isRgb && !eat("hsl("))
            return std::nullopt;
        double values[3] {};
        for (int i = 0; i < 3; ++i) {
            if (i > 0 && !eat(","))
                return std::nullopt;
            const auto value = number();
            if (!value)
                return std::nullopt;
            values[i] = *value;
            const bool percent = eat("%");
            if (percent != (!isRgb && i > 0))
                return std::nullopt;
            skipSpaces();
        }
        if (!eat(")") || m_pos != m_text.size())
            return std::nullopt;
        if (!isRgb)
            return cssHsl(values[0], values[1], values[2]).colour;
        for (double v : values) {
            if (v < 0 || v > 255 || v != std::floor(v))
                return std::nullopt;
        }
        return rgb(int(values[0]), int(values[1]), int(values[2]));
    }

private:
    bool eat(std::string_view what)
    {
        if (m_text.substr(m_pos, what.size()) != what)
            return false;
        m_pos += what.size();
        return true;
    }

    void skipSpaces()
    {
        while (m_pos < m_text.size() && m_text[m_pos] == ' ')
            ++m_pos;
    }

    std::optional<double> number()
    {
        skipSpaces();
        const std::size_t start = m_pos;
        double value = 0;
        while (m_pos < m_text.size() && m_text[m_pos] >= '0' && m_text[m_pos] <= '9')
            value = value * 10 + (m_text[m_pos++] - '0');
        if (m_pos < m_text.size() && m_text[m_pos] == '.') {
            ++m_pos;
            for (double scale = 0.1;
                 m_pos < m_text.size() && m_text[m_pos] >= '0' && m_text[m_pos] <= '9'; scale /= 10)
                value += (m_text[m_pos++] - '0') * scale;
        }
        if (m_pos == start)
            return std::nullopt;
        return value;
    }

    std::optional<Colour> hexColour()
    {
        const std::string_view digits = m_text.substr(m_pos);
        if (digits.size() != 6)
            return std::nullopt;
        int channels[3] {};
        for (std::size_t i = 0; i < 6; ++i) {
            const char c = digits[i];
            int value = -1;
            if (c >= '0' && c <= '9')
                value = c - '0';
            else if (c >= 'A' && c <= 'F')
                value = c - 'A' + 10;
            else if (c >= 'a' && c <= 'f')
                value = c - 'a' + 10;
            if (value < 0)
                return std::nullopt;
            channels[i / 2] = channels[i / 2] * 16 + value;
        }
        return rgb(channels[0], channels[1], channels[2]);
    }

    std::string_view m_text;
    std::size_t m_pos = 0;
};

std::optional<Colour> readCss(std::string_view text) { return CssReader(text).colour(); }

// The colour the colour fields take from a code: ColFromText's channels composed from zeros.
Colour readByColFromText(std::string_view text, bool& ok)
{
    std::int32_t blue = 0, green = 0, red = 0;
    ok = Module1::ColFromText(text, blue, green, red);
    return Module1::RGB(red, green, blue);
}

TEST(CopyForms, TheCssReaderReadsWhatItShould)
{
    EXPECT_EQ(readCss("#0A0b0C"), rgb(10, 11, 12));
    EXPECT_EQ(readCss("rgb(1,2, 3 )"), rgb(1, 2, 3));
    EXPECT_EQ(readCss("hsl(0, 100%, 50%)"), rgb(255, 0, 0));
    EXPECT_EQ(readCss("hsl(120, 100%, 25%)"), rgb(0, 128, 0));
    EXPECT_EQ(readCss("hsl(480, 100%, 50%)"), rgb(0, 255, 0));
    EXPECT_EQ(readCss("hsl(210, 50%, 40%)"), rgb(51, 102, 153));
    EXPECT_EQ(readCss("hsl(0, 0%, 50%)"), rgb(128, 128, 128));
    EXPECT_EQ(readCss("rgb(256, 0, 0)"), std::nullopt);
    EXPECT_EQ(readCss("hsl(0, 100, 50%)"), std::nullopt);
    EXPECT_EQ(readCss("#12345"), std::nullopt);
}

// --- Each form of a table of colours -------------------------------------------------------------

// hslReadsBack: whether any integer hsl() names the colour exactly.
struct FormCase {
    const char* name;
    Colour colour;
    const char* hex;
    const char* cssRgb;
    const char* cssHsl;
    const char* ampersandH;
    const char* rgbFields;
    bool hslReadsBack;
};

class CopyFormsTest : public testing::TestWithParam<FormCase> { };

TEST_P(CopyFormsTest, WritesEachForm)
{
    const FormCase& c = GetParam();
    EXPECT_EQ(CopyForms::hexText(c.colour), c.hex);
    EXPECT_EQ(CopyForms::cssRgbText(c.colour), c.cssRgb);
    EXPECT_EQ(CopyForms::cssHslText(c.colour), c.cssHsl);
    EXPECT_EQ(CopyForms::ampersandHText(c.colour), c.ampersandH);
    EXPECT_EQ(CopyForms::rgbFieldsText(c.colour), c.rgbFields);
}

TEST_P(CopyFormsTest, CopyTextGivesTheSameTextPerForm)
{
    const FormCase& c = GetParam();
    EXPECT_EQ(CopyForms::copyText(c.colour, Form::Hex), c.hex);
    EXPECT_EQ(CopyForms::copyText(c.colour, Form::CssRgb), c.cssRgb);
    EXPECT_EQ(CopyForms::copyText(c.colour, Form::CssHsl), c.cssHsl);
    EXPECT_EQ(CopyForms::copyText(c.colour, Form::AmpersandH), c.ampersandH);
    EXPECT_EQ(CopyForms::copyText(c.colour, Form::RgbFields), c.rgbFields);
}

TEST_P(CopyFormsTest, EachFormReadsBackAsTheColour)
{
    const FormCase& c = GetParam();
    int red = 0, green = 0, blue = 0;
    Module1::ColToRGB(c.colour, red, green, blue);
    const Colour colour = rgb(red, green, blue);
    bool ok = false;
    EXPECT_EQ(readByColFromText(c.ampersandH, ok), colour);
    EXPECT_TRUE(ok);
    EXPECT_EQ(readByColFromText(c.rgbFields, ok), colour);
    EXPECT_TRUE(ok);
    EXPECT_EQ(readByColFromText(c.hex, ok), colour);
    EXPECT_TRUE(ok);
    EXPECT_EQ(readCss(c.hex), colour);
    EXPECT_EQ(readCss(c.cssRgb), colour);
    const std::optional<Colour> hsl = readCss(c.cssHsl);
    ASSERT_TRUE(hsl.has_value());
    EXPECT_EQ(*hsl == colour, c.hslReadsBack) << "reads back as " << std::hex << *hsl;
    EXPECT_EQ(CopyForms::colourOfHsl(CopyForms::hslOf(c.colour)) == colour, c.hslReadsBack);
}

INSTANTIATE_TEST_SUITE_P(CopyForms, CopyFormsTest,
    testing::Values(FormCase { "Black", rgb(0, 0, 0), "#000000", "rgb(0, 0, 0)", "hsl(0, 0%, 0%)",
                        "&H000000", "RGB(000,000,000)", true },
        FormCase { "White", rgb(255, 255, 255), "#FFFFFF", "rgb(255, 255, 255)", "hsl(0, 0%, 100%)",
            "&HFFFFFF", "RGB(255,255,255)", true },
        FormCase { "Red", rgb(255, 0, 0), "#FF0000", "rgb(255, 0, 0)", "hsl(0, 100%, 50%)",
            "&HFF0000", "RGB(255,000,000)", true },
        FormCase { "Green", rgb(0, 255, 0), "#00FF00", "rgb(0, 255, 0)", "hsl(120, 100%, 50%)",
            "&H00FF00", "RGB(000,255,000)", true },
        FormCase { "Blue", rgb(0, 0, 255), "#0000FF", "rgb(0, 0, 255)", "hsl(240, 100%, 50%)",
            "&H0000FF", "RGB(000,000,255)", true },
        FormCase { "Yellow", rgb(255, 255, 0), "#FFFF00", "rgb(255, 255, 0)", "hsl(60, 100%, 50%)",
            "&HFFFF00", "RGB(255,255,000)", true },
        FormCase { "Cyan", rgb(0, 255, 255), "#00FFFF", "rgb(0, 255, 255)", "hsl(180, 100%, 50%)",
            "&H00FFFF", "RGB(000,255,255)", true },
        FormCase { "Magenta", rgb(255, 0, 255), "#FF00FF", "rgb(255, 0, 255)",
            "hsl(300, 100%, 50%)", "&HFF00FF", "RGB(255,000,255)", true },
        // 50% of 255 is 127.5, which rounds up.
        FormCase { "Grey128", rgb(128, 128, 128), "#808080", "rgb(128, 128, 128)",
            "hsl(0, 0%, 50%)", "&H808080", "RGB(128,128,128)", true },
        FormCase { "Grey127HasNoHslOfItsOwn", rgb(127, 127, 127), "#7F7F7F", "rgb(127, 127, 127)",
            "hsl(0, 0%, 50%)", "&H7F7F7F", "RGB(127,127,127)", false },
        FormCase { "Maroon", rgb(128, 0, 0), "#800000", "rgb(128, 0, 0)", "hsl(0, 100%, 25%)",
            "&H800000", "RGB(128,000,000)", true },
        FormCase { "Orange", rgb(255, 128, 0), "#FF8000", "rgb(255, 128, 0)", "hsl(30, 100%, 50%)",
            "&HFF8000", "RGB(255,128,000)", true },
        FormCase { "SalmonHasNoHslOfItsOwn", rgb(250, 128, 114), "#FA8072", "rgb(250, 128, 114)",
            "hsl(6, 93%, 71%)", "&HFA8072", "RGB(250,128,114)", false },
        FormCase { "SmallChannelsKeepTheirZeros", rgb(1, 2, 3), "#010203", "rgb(1, 2, 3)",
            "hsl(210, 50%, 1%)", "&H010203", "RGB(001,002,003)", false },
        FormCase { "RedOneIsTooDarkForHsl", rgb(1, 0, 0), "#010000", "rgb(1, 0, 0)",
            "hsl(0, 100%, 0%)", "&H010000", "RGB(001,000,000)", false },
        FormCase { "LettersAreUpperCase", rgb(0xAB, 0xCD, 0xEF), "#ABCDEF", "rgb(171, 205, 239)",
            "hsl(210, 68%, 80%)", "&HABCDEF", "RGB(171,205,239)", false },
        // The nearest triple hsl(0, 100%, 7%) gives 36, 0, 0; one step away reads back.
        FormCase { "NeighbourOfTheNearestReadsBack", rgb(35, 1, 0), "#230100", "rgb(35, 1, 0)",
            "hsl(1, 98%, 7%)", "&H230100", "RGB(035,001,000)", true },
        // The nearest triple hsl(50, 100%, 6%) puts green on 25.5 exactly; hue 51 gives 26 clear
        // of any half.
        FormCase { "ANeighbourClearOfAHalfWins", rgb(31, 26, 0), "#1F1A00", "rgb(31, 26, 0)",
            "hsl(51, 100%, 6%)", "&H1F1A00", "RGB(031,026,000)", true },
        FormCase { "TopByteIsIgnored", static_cast<Colour>(0x7F0000FF), "#FF0000", "rgb(255, 0, 0)",
            "hsl(0, 100%, 50%)", "&HFF0000", "RGB(255,000,000)", true }),
    rowName<FormCase>);

TEST(CopyForms, ListsEveryFormOnce)
{
    const Colour colour = rgb(1, 2, 3);
    std::vector<std::string> texts;
    for (Form form : CopyForms::kForms)
        texts.push_back(CopyForms::copyText(colour, form));
    std::sort(texts.begin(), texts.end());
    EXPECT_EQ(std::adjacent_find(texts.begin(), texts.end()), texts.end());
    EXPECT_EQ(texts.size(), 5u);
}

// Every digit in every place: each channel alone, greys and mixed channels through all 256
// values, and a spread of other colours.
std::vector<Colour> sampleColours()
{
    std::vector<Colour> colours;
    for (int v = 0; v <= 255; ++v) {
        for (Colour c : { rgb(v, 0, 0), rgb(0, v, 0), rgb(0, 0, v), rgb(v, v, v),
                 rgb(v, 255 - v, v / 2), rgb(255 - v, v / 3, v) })
            colours.push_back(c);
    }
    for (Colour c = 0; c <= 0xFFFFFF; c += 4099)
        colours.push_back(c);
    return colours;
}

TEST(CopyForms, ExactFormsReadBackForSampledColours)
{
    for (Colour colour : sampleColours()) {
        bool ok = false;
        const std::string ampersandH = CopyForms::ampersandHText(colour);
        const std::string rgbFields = CopyForms::rgbFieldsText(colour);
        ASSERT_EQ(readByColFromText(ampersandH, ok), colour) << ampersandH;
        ASSERT_TRUE(ok) << ampersandH;
        ASSERT_EQ(readByColFromText(rgbFields, ok), colour) << rgbFields;
        ASSERT_TRUE(ok) << rgbFields;
        ASSERT_EQ(readCss(CopyForms::hexText(colour)), colour) << CopyForms::hexText(colour);
        ASSERT_EQ(readCss(CopyForms::cssRgbText(colour)), colour) << CopyForms::cssRgbText(colour);
        // The six-digit code the fields show is this same text.
        ASSERT_EQ(CopyForms::hexText(colour), Module1::colourCode(colour));
    }
}

// --- hsl() over every colour ---------------------------------------------------------------------

// The integer triples reach 2,037,749 colours by the exact conversion. The CSS reader above works
// in doubles, which can round a channel that lies exactly on a half either way; 2,028,900
// colours can be reached without a half, and those must all read back in any reader. The other
// 14,739,467 colours have no hsl() of their own, whatever the writer does.
constexpr long kReachable = 2037749;
constexpr long kReachableWithoutAHalf = 2028900;
constexpr long kColours = 0x1000000;

TEST(CopyForms, HslReadsBackForEveryColourThatHasAnHsl)
{
    // Every triple, converted exactly and as CSS does in doubles.
    // Bytes rather than bits: the flags are set and read millions of times in debug builds too.
    std::vector<std::uint8_t> reached(std::size_t(kColours), 0);
    std::vector<std::uint8_t> withoutAHalf(std::size_t(kColours), 0);
    long disagreements = 0;
    for (int h = 0; h < 360; ++h) {
        for (int s = 0; s <= 100; ++s) {
            for (int l = 0; l <= 100; ++l) {
                const Colour exact = CopyForms::colourOfHsl({ h, s, l });
                reached[std::size_t(exact)] = 1;
                const CssHsl css = cssHsl(h, s, l);
                if (!css.onAHalf)
                    withoutAHalf[std::size_t(css.colour)] = 1;
                if (css.colour != exact) {
                    // Only a half can be rounded differently.
                    ++disagreements;
                    ASSERT_TRUE(css.onAHalf) << "hsl(" << h << ", " << s << "%, " << l << "%)";
                }
            }
        }
    }
    ASSERT_EQ(std::count(reached.begin(), reached.end(), 1), kReachable);
    ASSERT_EQ(std::count(withoutAHalf.begin(), withoutAHalf.end(), 1), kReachableWithoutAHalf);
    // Some triples do land on a half, and the doubles round a few of them down.
    EXPECT_GT(disagreements, 0);

    // A colour no triple reaches cannot read back; every other one must. The text is read for
    // a sample: it only spells the triple, which the table checks digit by digit.
    long exactMisses = 0;
    long cssMisses = 0;
    long textMisses = 0;
    for (Colour colour = 0; colour < kColours; ++colour) {
        if (!reached[std::size_t(colour)])
            continue;
        const CopyForms::Hsl hsl = CopyForms::hslOf(colour);
        if (CopyForms::colourOfHsl(hsl) != colour && ++exactMisses <= 10)
            ADD_FAILURE() << "colour " << std::hex << colour << " has an hsl() that reads back";
        if (!withoutAHalf[std::size_t(colour)])
            continue;
        if (cssHsl(hsl.hue, hsl.saturation, hsl.lightness).colour != colour && ++cssMisses <= 10)
            ADD_FAILURE() << "colour " << std::hex << colour << " reads back otherwise in CSS";
        if (colour % 61 == 0 && readCss(CopyForms::cssHslText(colour)) != colour
            && ++textMisses <= 10)
            ADD_FAILURE() << "colour " << std::hex << colour << " written \""
                          << CopyForms::cssHslText(colour) << '"';
    }
    EXPECT_EQ(exactMisses, 0);
    EXPECT_EQ(cssMisses, 0);
    EXPECT_EQ(textMisses, 0);
}

} // namespace
