/*
 * Tests Module1's colour helpers: ColToRGB splitting a packed colour into channels, RGB composing
 * them, RGBAverage and ColMix blending, colourCode writing a six-digit code, and ColFromText
 * reading codes back. Most cases sit in named table rows, each table driving a parameterised test
 * through rowName. The tables fix the packed layout: red in the low byte, green in the second,
 * blue in the third, and the top byte ignored. Two loops over all 16,777,216 colours check that
 * splitting then composing, and writing then reading, each give the colour back. ColFromText takes
 * its outputs in the order blue, green, red.
 */
#include "Module1.h"

#include "TableRows.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>

using namespace std::string_view_literals;

namespace {

using Module1::Colour;

// --- Splitting and composing -------------------------------------------------------------------

struct SplitCase {
    const char* name;
    Colour value;
    int red, green, blue;
};

class ColToRGBTest : public testing::TestWithParam<SplitCase> { };

TEST_P(ColToRGBTest, SplitsIntoChannels)
{
    const SplitCase& c = GetParam();
    // Starting at -7 rather than 0 makes a channel that ColToRGB left unwritten fail instead of
    // passing by chance.
    int red = -7, green = -7, blue = -7;
    Module1::ColToRGB(c.value, red, green, blue);
    EXPECT_EQ(red, c.red);
    EXPECT_EQ(green, c.green);
    EXPECT_EQ(blue, c.blue);
}

// DistinctChannels traces the layout: 0x123456 splits into red 0x56 from the low byte, green 0x34
// and blue 0x12.
INSTANTIATE_TEST_SUITE_P(Module1, ColToRGBTest,
    testing::Values(SplitCase { "Zero", 0, 0, 0, 0 }, SplitCase { "LowByteIsRed", 0xFF, 255, 0, 0 },
        SplitCase { "SecondByteIsGreen", 0xFF00, 0, 255, 0 },
        SplitCase { "ThirdByteIsBlue", 0xFF0000, 0, 0, 255 },
        SplitCase { "DistinctChannels", 0x123456, 0x56, 0x34, 0x12 },
        SplitCase { "TopByteIsIgnored", 0x7F010203, 3, 2, 1 },
        SplitCase { "UnreadablePixelSplitsAsWhite", Module1::kInvalidColour, 255, 255, 255 }),
    rowName<SplitCase>);

struct ComposeCase {
    const char* name;
    int red, green, blue;
    Colour value;
};

class RGBTest : public testing::TestWithParam<ComposeCase> { };

TEST_P(RGBTest, ComposesChannels)
{
    const ComposeCase& c = GetParam();
    EXPECT_EQ(Module1::RGB(c.red, c.green, c.blue), c.value);
}

// RGB clamps each channel into 0..255 before packing, so INT_MAX, INT_MIN, 128 become 255, 0, 128
// and pack as 0x8000FF.
INSTANTIATE_TEST_SUITE_P(Module1, RGBTest,
    testing::Values(ComposeCase { "Black", 0, 0, 0, 0 },
        ComposeCase { "RedGoesToLowByte", 255, 0, 0, 0x0000FF },
        ComposeCase { "GreenGoesToSecondByte", 0, 255, 0, 0x00FF00 },
        ComposeCase { "BlueGoesToThirdByte", 0, 0, 255, 0xFF0000 },
        ComposeCase { "DistinctChannels", 0x56, 0x34, 0x12, 0x123456 },
        ComposeCase { "RedAbove255CountsAs255", 300, 0, 0, 0x0000FF },
        ComposeCase { "GreenAbove255CountsAs255", 0, 300, 7, 0x07FF00 },
        ComposeCase { "BlueAbove255CountsAs255", 1, 2, 999, 0xFF0201 },
        ComposeCase { "JustAbove255CountsAs255", 256, 256, 256, 0xFFFFFF },
        ComposeCase { "BelowZeroCountsAsZero", -1, -99, -32768, 0 },
        ComposeCase { "IntegerExtremesAreClamped", INT_MAX, INT_MIN, 128, 0x8000FF }),
    rowName<ComposeCase>);

TEST(Module1, SplitThenComposeGivesBackEveryColour)
{
    // Only the low 24 bits are walked; a value with a top byte would split to the same channels
    // and compose without it. FAIL returns from the test at the first mismatch, so a broken layout
    // reports once rather than millions of times.
    for (Colour value = 0; value <= 0xFFFFFF; ++value) {
        int red = 0, green = 0, blue = 0;
        Module1::ColToRGB(value, red, green, blue);
        if (Module1::RGB(red, green, blue) != value) {
            FAIL() << "colour " << value << " split into " << red << ", " << green << ", " << blue
                   << " composes to " << Module1::RGB(red, green, blue);
        }
    }
}

// --- Averaging and mixing ----------------------------------------------------------------------

struct AverageCase {
    const char* name;
    int red1, green1, blue1;
    int red2, green2, blue2;
    int red, green, blue;
};

class RGBAverageTest : public testing::TestWithParam<AverageCase> { };

TEST_P(RGBAverageTest, ReplacesFirstTripleByRoundedMean)
{
    const AverageCase& c = GetParam();
    // The first triple is both input and output: RGBAverage overwrites it with the mean and reads
    // the second triple only.
    int red = c.red1, green = c.green1, blue = c.blue1;
    Module1::RGBAverage(red, green, blue, c.red2, c.green2, c.blue2);
    EXPECT_EQ(red, c.red);
    EXPECT_EQ(green, c.green);
    EXPECT_EQ(blue, c.blue);
}

// Halves go to the even neighbour: 1 and 2 give 1.5, so 2; 2 and 3 give 2.5, so 2; 253 and 254
// give 253.5, so 254. In the last row INT_MAX + INT_MIN has mean -0.5 and gives 0, and two equal
// extremes stay themselves, sums that would overflow an int.
INSTANTIATE_TEST_SUITE_P(Module1, RGBAverageTest,
    testing::Values(AverageCase { "BlackAndWhiteGive128", 0, 0, 0, 255, 255, 255, 128, 128, 128 },
        AverageCase { "HalvesGoToEvenNeighbour", 1, 2, 253, 2, 3, 254, 2, 2, 254 },
        AverageCase { "HalvesGoDownOrUpPerChannel", 0, 1, 2, 1, 2, 3, 0, 2, 2 },
        AverageCase { "ExactMeansAreKept", 10, 100, 200, 20, 50, 100, 15, 75, 150 },
        AverageCase { "EqualChannelsAreKept", 7, 8, 9, 7, 8, 9, 7, 8, 9 },
        AverageCase { "NegativeHalvesGoToEven", -1, -3, -2, 0, 0, -3, 0, -2, -2 },
        AverageCase { "ExtremeChannelsDoNotOverflow", INT_MAX, INT_MIN, INT_MAX, INT_MAX, INT_MIN,
            INT_MIN, INT_MAX, INT_MIN, 0 }),
    rowName<AverageCase>);

struct MixCase {
    const char* name;
    Colour colour1, colour2;
    Colour mix;
};

class ColMixTest : public testing::TestWithParam<MixCase> { };

TEST_P(ColMixTest, MixesChannelByChannelInEitherOrder)
{
    const MixCase& c = GetParam();
    // Both orders are checked, so a tie must not favour whichever colour came first.
    EXPECT_EQ(Module1::ColMix(c.colour1, c.colour2), c.mix);
    EXPECT_EQ(Module1::ColMix(c.colour2, c.colour1), c.mix);
}

// Ties round to even as in RGBAverage: red 1 and 2 give 2, and red 2 and 3 also give 2. Each
// channel rounds on its own, so 0x020100 and 0x030201 give 0x020200.
INSTANTIATE_TEST_SUITE_P(Module1, ColMixTest,
    testing::Values(MixCase { "BlackAndWhite", 0x000000, 0xFFFFFF, 0x808080 },
        MixCase { "ColourWithItself", 0x123456, 0x123456, 0x123456 },
        MixCase { "Red1AndRed2GiveRed2", 0x404001, 0x404002, 0x404002 },
        MixCase { "Red2AndRed3GiveRed2", 0x404002, 0x404003, 0x404002 },
        MixCase { "ChannelsStaySeparate", 0x0000FF, 0xFF0000, 0x800080 },
        MixCase { "EachChannelRoundsOnItsOwn", 0x020100, 0x030201, 0x020200 },
        MixCase { "TopByteIsIgnored", static_cast<Colour>(0xFF102030u), 0x102030, 0x102030 },
        MixCase { "UnreadablePixelMixesAsWhite", Module1::kInvalidColour, 0x000000, 0x808080 }),
    rowName<MixCase>);

// --- Colour code text --------------------------------------------------------------------------

struct CodeCase {
    const char* name;
    Colour value;
    const char* code;
};

class ColourCodeTest : public testing::TestWithParam<CodeCase> { };

TEST_P(ColourCodeTest, WritesHashAndSixUpperCaseDigitsRedFirst)
{
    const CodeCase& c = GetParam();
    EXPECT_EQ(Module1::colourCode(c.value), c.code);
}

// The code is written red first although red is the low byte, so 0xEFCDAB is written "#ABCDEF".
INSTANTIATE_TEST_SUITE_P(Module1, ColourCodeTest,
    testing::Values(CodeCase { "Black", 0x000000, "#000000" },
        CodeCase { "BlueOnly", 0xFF0000, "#0000FF" }, CodeCase { "RedOnly", 0x0000FF, "#FF0000" },
        CodeCase { "White", 0xFFFFFF, "#FFFFFF" },
        CodeCase { "RedBelowSixteenKeepsLeadingZero", 0x00FF01, "#01FF00" },
        CodeCase { "GreenAndBlueOnly", 0x808000, "#008080" },
        CodeCase { "LettersAreUpperCase", 0xEFCDAB, "#ABCDEF" },
        CodeCase { "TopByteIsIgnored", 0x7F123456, "#563412" }),
    rowName<CodeCase>);

// --- Reading codes -----------------------------------------------------------------------------

// red, green, blue: what a caller composes after starting every output at 0. written: the outputs
// ColFromText writes, as letters r, g, b; each written one holds the listed channel.
struct ParseCase {
    const char* name;
    std::string_view text;
    bool ok;
    int red, green, blue;
    std::string_view written;
};

class ColFromTextTest : public testing::TestWithParam<ParseCase> { };

TEST_P(ColFromTextTest, ComposesFromZeros)
{
    const ParseCase& c = GetParam();
    // Every output starts at 0, so a channel ColFromText does not write composes as 0, as the
    // colour fields' callers would see it.
    std::int32_t blue = 0, green = 0, red = 0;
    EXPECT_EQ(Module1::ColFromText(c.text, blue, green, red), c.ok);
    EXPECT_EQ(Module1::RGB(red, green, blue), Module1::RGB(c.red, c.green, c.blue))
        << "read as " << red << ", " << green << ", " << blue;
}

TEST_P(ColFromTextTest, WritesOnlyTheFieldsItConverts)
{
    const ParseCase& c = GetParam();
    // Any output still holding kUntouched afterwards was never written; a row's written letters
    // list the outputs that must differ from it.
    constexpr std::int32_t kUntouched = -12345;
    std::int32_t blue = kUntouched, green = kUntouched, red = kUntouched;
    EXPECT_EQ(Module1::ColFromText(c.text, blue, green, red), c.ok);
    // Maps a channel to its expected output value: the row's value if its letter is in written,
    // kUntouched otherwise.
    const auto expected = [&](char letter, int channel) {
        return c.written.find(letter) != std::string_view::npos ? channel : kUntouched;
    };
    EXPECT_EQ(red, expected('r', c.red));
    EXPECT_EQ(green, expected('g', c.green));
    EXPECT_EQ(blue, expected('b', c.blue));
}

// Short codes read as the rows show: one or two digits are blue alone, and with three or four
// digits blue takes the first two while green takes the pair starting at the second, so "#12AB"
// gives blue 0x12 = 18 and green 0x2A = 42. The "RGB(" form uses three-character fields at fixed
// places, so in "RGB(255,128,64)" the blue field is "64)" and fails. Fields are converted blue,
// green, red and stop at the first failure, which is why "#GG0000" still writes blue and green.
INSTANTIATE_TEST_SUITE_P(DocumentedEdgeCases, ColFromTextTest,
    testing::Values(ParseCase { "Empty", "", false, 0, 0, 0, "" },
        ParseCase { "HashOnly", "#", false, 0, 0, 0, "" },
        ParseCase { "SingleZero", "0", true, 0, 0, 0, "b" },
        ParseCase { "SingleDigitIsBlue", "F", true, 0, 0, 15, "b" },
        ParseCase { "TwoLowerCaseDigitsAreBlue", "ff", true, 0, 0, 255, "b" },
        ParseCase { "ThreeDigitsShareTheSecond", "#1FF", true, 0, 15, 31, "bg" },
        ParseCase { "FourDigitsShareTheSecond", "#12AB", true, 0, 42, 18, "bg" },
        ParseCase { "FiveDigitsGiveOneBlueDigit", "#1FF00", true, 31, 240, 0, "bgr" },
        ParseCase { "SixDigits", "#FF00FF", true, 255, 0, 255, "bgr" },
        ParseCase { "DigitsAfterTheSixthAreIgnored", "#FF00FF00", true, 255, 0, 255, "bgr" },
        ParseCase { "AmpersandHPrefix", "&HFF", true, 0, 0, 255, "b" },
        ParseCase { "AmpersandHThenThreeDigits", "&H1F0", true, 0, 15, 31, "bg" },
        ParseCase { "HashThenAmpersandH", "#&HFF", true, 0, 0, 255, "b" },
        ParseCase { "AmpersandWithoutHFailsOnBlue", "&12", false, 0, 0, 0, "" },
        ParseCase { "RgbForm", "RGB(255,000,128)", true, 255, 0, 128, "bgr" },
        ParseCase { "RgbFormLowerCase", "rgb(012,034,056)", true, 12, 34, 56, "bgr" },
        ParseCase { "RgbUnpaddedBlueTakesTheParenthesis", "RGB(255,128,64)", false, 0, 0, 0, "" },
        ParseCase { "RgbMissingBlueIsSkipped", "RGB(010,020", true, 10, 20, 0, "gr" },
        ParseCase { "RgbTooShortIsReadAsHex", "RGB(1,2)", false, 0, 0, 0, "" },
        ParseCase { "InvalidRedAfterBlueAndGreen", "#GG0000", false, 0, 0, 0, "bg" },
        ParseCase { "InvalidGreenStopsBeforeRed", "#00GG00", false, 0, 0, 0, "b" },
        ParseCase { "Letters", "xyz", false, 0, 0, 0, "" }),
    rowName<ParseCase>);

// Whether a text is read as the "RGB(" form depends on its length: with nine or seventeen
// characters it falls back to hex and fails on the "R". Signs and spaces inside a decimal field
// are accepted, but in a hex field they fail, as does a NUL before the sixth character.
INSTANTIATE_TEST_SUITE_P(MoreForms, ColFromTextTest,
    testing::Values(
        ParseCase { "SevenDigitsGiveOneBlueDigit", "1234567", true, 0x12, 0x34, 5, "bgr" },
        ParseCase { "SeventhCharacterLeavesOneBlueDigit", "#FF00FFZ", true, 255, 0, 15, "bgr" },
        ParseCase {
            "InvalidCharactersAfterTheSixthIgnored", "#FF00FFZZ", true, 255, 0, 255, "bgr" },
        ParseCase { "ThreeCharactersNeverReadTheThird", "10G", true, 0, 0, 16, "bg" },
        ParseCase { "FourCharactersNeverReadTheFourth", "12AG", true, 0, 42, 18, "bg" },
        ParseCase { "FiveCharactersFailOnBlueFirst", "#1FF0G", false, 0, 0, 0, "" },
        ParseCase { "LowerCaseAmpersandH", "&h1f0", true, 0, 15, 31, "bg" },
        ParseCase { "AmpersandHAloneIsReadAsDigits", "&H", false, 0, 0, 0, "" },
        ParseCase { "AmpersandHThenOneDigit", "&HA", true, 0, 0, 10, "b" },
        ParseCase { "AmpersandHDoesNotIntroduceRgb", "&HRGB(001,002,003)", false, 0, 0, 0, "b" },
        ParseCase { "SecondHashIsNotRemoved", "##FF", false, 0, 0, 0, "" },
        ParseCase { "HashThenRgbForm", "#RGB(255,000,128)", true, 255, 0, 128, "bgr" },
        ParseCase { "RgbSeparatorsAreNotExamined", "RGB(001x002y003z", true, 1, 2, 3, "bgr" },
        ParseCase { "RgbShortBlueField", "RGB(000,000,7", true, 0, 0, 7, "bgr" },
        ParseCase { "RgbSpacesAroundFields", "RGB( 12,34 ,  5)", true, 12, 34, 5, "bgr" },
        ParseCase { "RgbSignsAllowed", "RGB(+12,-00,+05)", true, 12, 0, 5, "bgr" },
        ParseCase { "RgbTenCharactersFailOnGreen", "RGB(1,2,3)", false, 0, 0, 0, "" },
        ParseCase { "RgbNineCharactersIsHex", "RGB(1,2,3", false, 0, 0, 1, "b" },
        ParseCase { "RgbSeventeenCharactersIsHex", "RGB(001,002,003))", false, 0, 0, 0, "b" },
        ParseCase { "SpaceInHexFieldFails", "F F", false, 0, 0, 0, "" },
        ParseCase { "LeadingSpaceInHexFieldFails", "# FF", false, 0, 0, 0, "" },
        ParseCase { "SignInHexFieldFails", "+F", false, 0, 0, 0, "" },
        ParseCase { "EmbeddedNulFails", "F\0"sv, false, 0, 0, 0, "" },
        ParseCase { "NulsAfterTheSixthAreIgnored", "#0A0B0C\0\0"sv, true, 10, 11, 12, "bgr" },
        ParseCase { "HighBytesFail", "\xC9\xE9", false, 0, 0, 0, "" }),
    rowName<ParseCase>);

// A decimal field of the "RGB(" form, placed as the red field of a sixteen-character text whose
// other fields are valid.
struct DecimalCase {
    const char* name;
    const char* field; // exactly three characters
    // Empty means ColFromText must fail and leave red unwritten; otherwise the field converts to
    // this value.
    std::optional<int> value;
};

class DecimalFieldTest : public testing::TestWithParam<DecimalCase> { };

TEST_P(DecimalFieldTest, ConvertsOrFailsRed)
{
    const DecimalCase& c = GetParam();
    // "RGB(" plus a three-character field plus ",001,002)" makes sixteen characters, so only red
    // changes between rows.
    const std::string text = std::string("RGB(") + c.field + ",001,002)";
    // A field of another width would shift green and blue out of their fixed places, and other
    // lengths can change which form the text is read as, so the row would test something else.
    ASSERT_EQ(text.size(), 16u);
    constexpr std::int32_t kUntouched = -12345;
    std::int32_t blue = kUntouched, green = kUntouched, red = kUntouched;
    EXPECT_EQ(Module1::ColFromText(text, blue, green, red), c.value.has_value());
    // Blue and green are converted before red, so they must hold 2 and 1 even in rows where red
    // fails.
    EXPECT_EQ(blue, 2);
    EXPECT_EQ(green, 1);
    // A failing row expects red to keep kUntouched, so the conversion must not write a partial
    // value.
    EXPECT_EQ(red, c.value.value_or(kUntouched));
}

INSTANTIATE_TEST_SUITE_P(Module1, DecimalFieldTest,
    testing::Values(DecimalCase { "ZeroPadded", "007", 7 }, DecimalCase { "Largest", "999", 999 },
        DecimalCase { "LeadingSpaces", "  7", 7 }, DecimalCase { "TrailingSpaces", "7  ", 7 },
        DecimalCase { "SpacesBothSides", " 7 ", 7 }, DecimalCase { "PlusSign", "+12", 12 },
        DecimalCase { "MinusSign", "-99", -99 }, DecimalCase { "SpaceThenSign", " -5", -5 },
        DecimalCase { "MinusZero", "-0 ", 0 }, DecimalCase { "OnlySpaces", "   ", std::nullopt },
        DecimalCase { "OnlySign", " + ", std::nullopt },
        DecimalCase { "SpaceBetweenSignAndDigits", "+ 1", std::nullopt },
        DecimalCase { "TwoSigns", "--1", std::nullopt },
        DecimalCase { "SpaceBetweenDigits", "1 2", std::nullopt },
        DecimalCase { "DecimalPoint", "1.5", std::nullopt },
        DecimalCase { "Exponent", "1E2", std::nullopt },
        DecimalCase { "GroupSeparator", "1,0", std::nullopt },
        DecimalCase { "HexPrefix", "&HF", std::nullopt },
        DecimalCase { "HexDigit", "0A1", std::nullopt },
        DecimalCase { "ClosingParenthesis", "12)", std::nullopt },
        DecimalCase { "OpeningParenthesis", "(12", std::nullopt },
        DecimalCase { "Tab", "\t12", std::nullopt }),
    rowName<DecimalCase>);

// Every code written reads back as the colour it was written for.
TEST(Module1, EveryColourCodeReadsBackAsItsColour)
{
    // Each written code goes through ColFromText and RGB and must give back its colour, so the
    // writer and the reader agree on channel order and digit case for every colour.
    for (Colour value = 0; value <= 0xFFFFFF; ++value) {
        const std::string code = Module1::colourCode(value);
        std::int32_t blue = 0, green = 0, red = 0;
        const bool ok = Module1::ColFromText(code, blue, green, red);
        if (!ok || Module1::RGB(red, green, blue) != value) {
            FAIL() << "colour " << value << " written as \"" << code << "\" reads back "
                   << (ok ? "" : "(failing) ") << "as red " << red << ", green " << green
                   << ", blue " << blue;
        }
    }
}

} // namespace
