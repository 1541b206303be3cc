/*
 * Tests the WCAG 2.x side of Contrast: relative luminance, the contrast ratio between two colours,
 * its two-decimal text and the pass flags for each level. It also tests the APCA side: its own
 * luminance, the signed Lc value and its one-decimal text. Table rows hold the expected values for
 * pairs and for values just either side of each threshold. Loops check monotonic luminance and
 * APCA's clip and sign over a grid of greys. The ratio and level rows show that grading uses the
 * unrounded ratio, while the text rounds the stored double.
 */
#include "Contrast.h"

#include "TableRows.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <ostream>
#include <string>

namespace {

using Module1::Colour;

constexpr Colour rgb(int red, int green, int blue)
{
    return Module1::packChannels(red, green, blue);
}
constexpr Colour grey(int level) { return rgb(level, level, level); }

constexpr Colour kBlack = grey(0);
constexpr Colour kWhite = grey(255);

// --- WCAG 2.x contrast ratio -------------------------------------------------------------------

// ratio: the published value, to four decimals. The levels, in order: AA normal, AA large, AAA
// normal, AAA large, non-text.
struct RatioCase {
    const char* name;
    Colour a, b;
    double ratio;
    const char* text;
    Contrast::WcagLevels levels;
};

class ContrastRatioTest : public testing::TestWithParam<RatioCase> { };

TEST_P(ContrastRatioTest, MeasuresWritesAndGradesEitherOrder)
{
    const RatioCase& c = GetParam();
    const double ratio = Contrast::contrastRatio(c.a, c.b);
    // 5e-5 is half a unit in the fourth decimal that the table gives.
    EXPECT_NEAR(ratio, c.ratio, 5e-5);
    // Swapping the colours must give the very same double, not merely a near one.
    EXPECT_EQ(Contrast::contrastRatio(c.b, c.a), ratio);
    EXPECT_EQ(Contrast::ratioText(ratio), c.text);
    EXPECT_EQ(Contrast::wcagLevels(ratio), c.levels);
}

// The flags follow RatioCase's order. kAaAndAaaLarge passes everything but AAA normal, because AAA
// large shares AA normal's 4.5; kLargeAndNonText passes only the two levels set at 3.
constexpr Contrast::WcagLevels kAll { true, true, true, true, true };
constexpr Contrast::WcagLevels kNone {};
constexpr Contrast::WcagLevels kAaAndAaaLarge { true, true, false, true, true };
constexpr Contrast::WcagLevels kLargeAndNonText { false, true, false, false, true };

// Grey 0x95 writes as 3.00:1 yet passes nothing, since the unrounded 2.9953 is graded. 0x7F000000
// grades as black because its top byte is ignored.
INSTANTIATE_TEST_SUITE_P(Contrast, ContrastRatioTest,
    testing::Values(RatioCase { "BlackOnWhiteIs21", kBlack, kWhite, 21.0, "21.00:1", kAll },
        RatioCase { "EqualColoursAre1", rgb(12, 200, 99), rgb(12, 200, 99), 1.0, "1.00:1", kNone },
        // The lightest greys on white that pass AA and AAA, and the next lighter ones.
        RatioCase {
            "Grey767676OnWhitePassesAa", grey(0x76), kWhite, 4.5422, "4.54:1", kAaAndAaaLarge },
        RatioCase {
            "Grey777777OnWhiteFailsAa", grey(0x77), kWhite, 4.4781, "4.48:1", kLargeAndNonText },
        RatioCase { "Grey595959OnWhitePassesAaa", grey(0x59), kWhite, 7.0047, "7.00:1", kAll },
        RatioCase {
            "Grey5A5A5AOnWhiteFailsAaa", grey(0x5A), kWhite, 6.8969, "6.90:1", kAaAndAaaLarge },
        RatioCase { "Grey949494OnWhitePassesLarge", grey(0x94), kWhite, 3.0335, "3.03:1",
            kLargeAndNonText },
        // Written as 3.00:1, yet below 3: WCAG compares the unrounded ratio.
        RatioCase { "Grey959595OnWhiteReadsThreeButFailsLarge", grey(0x95), kWhite, 2.9953,
            "3.00:1", kNone },
        RatioCase {
            "RedOnWhiteJustBelowFour", rgb(255, 0, 0), kWhite, 3.9985, "4.00:1", kLargeAndNonText },
        RatioCase { "BlueOnWhite", rgb(0, 0, 255), kWhite, 8.5925, "8.59:1", kAll },
        RatioCase { "WebGreenOnWhite", rgb(0, 128, 0), kWhite, 5.1374, "5.14:1", kAaAndAaaLarge },
        RatioCase { "YellowOnWhite", rgb(255, 255, 0), kWhite, 1.0738, "1.07:1", kNone },
        RatioCase { "LimeOnBlack", rgb(0, 255, 0), kBlack, 15.3040, "15.30:1", kAll },
        // Pairs just either side of a threshold, written with the threshold's own digits.
        RatioCase { "JustUnderFourAndAHalfReadsFourFifty", rgb(0xD2, 0x48, 0x00), kWhite, 4.4994,
            "4.50:1", kLargeAndNonText },
        RatioCase { "JustUnderSevenReadsSeven", rgb(0xB1, 0x18, 0x00), kWhite, 6.9998, "7.00:1",
            kAaAndAaaLarge },
        RatioCase {
            "JustUnderThreeReadsThree", rgb(0xFC, 0x65, 0x00), kWhite, 2.9998, "3.00:1", kNone },
        RatioCase {
            "TopByteIsIgnored", static_cast<Colour>(0x7F000000), kWhite, 21.0, "21.00:1", kAll }),
    rowName<RatioCase>);

TEST(Contrast, RelativeLuminanceRunsFromBlackToWhite)
{
    // Exactly zero for black, not merely near it.
    EXPECT_EQ(Contrast::relativeLuminance(kBlack), 0.0);
    EXPECT_NEAR(Contrast::relativeLuminance(kWhite), 1.0, 1e-15);
    // The channel weights of sRGB, for full red, green and blue.
    EXPECT_NEAR(Contrast::relativeLuminance(rgb(255, 0, 0)), 0.2126, 1e-15);
    EXPECT_NEAR(Contrast::relativeLuminance(rgb(0, 255, 0)), 0.7152, 1e-15);
    EXPECT_NEAR(Contrast::relativeLuminance(rgb(0, 0, 255)), 0.0722, 1e-15);
    // Below the break the curve is linear: 10/255 / 12.92; above it, the power law.
    EXPECT_NEAR(Contrast::relativeLuminance(grey(10)), 10.0 / 255.0 / 12.92, 1e-15);
    EXPECT_NEAR(Contrast::relativeLuminance(grey(11)),
        std::pow((11.0 / 255.0 + 0.055) / 1.055, 2.4), 1e-15);
}

TEST(Contrast, LuminanceNeverFallsAsAChannelRises)
{
    // EXPECT_LT is strict, so each grey step must raise luminance, not just keep it level.
    for (int level = 1; level <= 255; ++level) {
        EXPECT_LT(
            Contrast::relativeLuminance(grey(level - 1)), Contrast::relativeLuminance(grey(level)))
            << "level " << level;
    }
}

// A ratio exactly at a threshold passes it; the double just below fails.
struct LevelCase {
    const char* name;
    double ratio;
    Contrast::WcagLevels levels;
};

class WcagLevelsTest : public testing::TestWithParam<LevelCase> { };

TEST_P(WcagLevelsTest, ComparesTheUnroundedRatio)
{
    EXPECT_EQ(Contrast::wcagLevels(GetParam().ratio), GetParam().levels);
}

// nextafter toward zero gives the largest double below a positive value.
double justBelow(double value) { return std::nextafter(value, 0.0); }

// Any comparison with NaN is false, so the NaN row passes nothing.
INSTANTIATE_TEST_SUITE_P(Contrast, WcagLevelsTest,
    testing::Values(LevelCase { "OnePassesNothing", 1.0, kNone },
        LevelCase { "JustBelowThreePassesNothing", justBelow(3.0), kNone },
        LevelCase { "ThreePassesLargeAndNonText", 3.0, kLargeAndNonText },
        LevelCase { "JustBelowFourAndAHalf", justBelow(4.5), kLargeAndNonText },
        LevelCase { "FourAndAHalfPassesAaAndAaaLarge", 4.5, kAaAndAaaLarge },
        LevelCase { "JustBelowSeven", justBelow(7.0), kAaAndAaaLarge },
        LevelCase { "SevenPassesAll", 7.0, kAll }, LevelCase { "TwentyOnePassesAll", 21.0, kAll },
        LevelCase { "NotANumberPassesNothing", std::numeric_limits<double>::quiet_NaN(), kNone }),
    rowName<LevelCase>);

TEST(Contrast, ThresholdsAreTheWcagOnes)
{
    // AAA large shares AA normal's 4.5, and non-text shares AA large's 3.0, so only three pass
    // sets occur.
    EXPECT_EQ(Contrast::kAaNormalText, 4.5);
    EXPECT_EQ(Contrast::kAaLargeText, 3.0);
    EXPECT_EQ(Contrast::kAaaNormalText, 7.0);
    EXPECT_EQ(Contrast::kAaaLargeText, 4.5);
    EXPECT_EQ(Contrast::kNonText, 3.0);
}

struct RatioTextCase {
    const char* name;
    double ratio;
    const char* text;
};

class RatioTextTest : public testing::TestWithParam<RatioTextCase> { };

TEST_P(RatioTextTest, WritesTwoDecimals)
{
    EXPECT_EQ(Contrast::ratioText(GetParam().ratio), GetParam().text);
}

// ratioText clamps to the range 1 to 21 and writes NaN as 1. Rounding follows the stored double,
// so 4.545, stored just below the half, writes as 4.54.
INSTANTIATE_TEST_SUITE_P(Contrast, RatioTextTest,
    testing::Values(RatioTextCase { "One", 1.0, "1.00:1" },
        RatioTextCase { "TwentyOneKeepsBothDecimals", 21.0, "21.00:1" },
        RatioTextCase { "RoundsDown", 4.5449, "4.54:1" },
        RatioTextCase { "RoundsUp", 4.5451, "4.55:1" },
        RatioTextCase { "RoundsUpIntoTheNextUnit", 6.996, "7.00:1" },
        // 4.125 and 4.375 are stored exactly: a true half goes up.
        RatioTextCase { "ExactHalfGoesUp", 4.125, "4.13:1" },
        RatioTextCase { "AnotherExactHalfGoesUp", 4.375, "4.38:1" },
        // 4.545 and 2.675 are stored just below the half and 1.005 too; the next doubles up are
        // just above it.
        RatioTextCase { "StoredJustBelowAHalfGoesDown", 4.545, "4.54:1" },
        RatioTextCase { "NextDoubleUpGoesUp", std::nextafter(4.545, 5.0), "4.55:1" },
        RatioTextCase { "AnotherStoredBelowAHalf", 2.675, "2.67:1" },
        RatioTextCase { "JustAboveOneStoredBelowAHalf", 1.005, "1.00:1" },
        RatioTextCase { "JustBelowTwentyOne", 20.996, "21.00:1" },
        RatioTextCase { "BelowOneIsWrittenAsOne", 0.5, "1.00:1" },
        RatioTextCase { "AboveTwentyOneIsWrittenAsTwentyOne", 25.0, "21.00:1" },
        RatioTextCase {
            "NotANumberIsWrittenAsOne", std::numeric_limits<double>::quiet_NaN(), "1.00:1" }),
    rowName<RatioTextCase>);

// --- APCA lightness contrast -------------------------------------------------------------------

// lc: the value APCA's authors publish for the pair (text first), unrounded.
struct ApcaCase {
    // Order matters: text comes first, then background, and the sign of lc carries the polarity.
    const char* name;
    Colour text, background;
    double lc;
    const char* written;
};

class ApcaTest : public testing::TestWithParam<ApcaCase> { };

TEST_P(ApcaTest, MatchesThePublishedValue)
{
    const ApcaCase& c = GetParam();
    const double lc = Contrast::apcaContrast(c.text, c.background);
    // 1e-9 is far tighter than the one decimal that lcText writes.
    EXPECT_NEAR(lc, c.lc, 1e-9);
    EXPECT_EQ(Contrast::lcText(lc), c.written);
}

// Swapping a pair does not just flip the sign: 0x88 on white gives 63.06, but white on 0x88 gives
// -68.54. Grey 0xFA and white are close enough that Lc clips to zero in either order.
INSTANTIATE_TEST_SUITE_P(Contrast, ApcaTest,
    testing::Values(
        ApcaCase { "Grey888OnWhite", grey(0x88), kWhite, 63.056469930209424, "Lc 63.1" },
        ApcaCase { "WhiteOnGrey888", kWhite, grey(0x88), -68.54146436644962, "Lc -68.5" },
        ApcaCase { "BlackOnGreyAaa", kBlack, grey(0xAA), 58.146262578561334, "Lc 58.1" },
        ApcaCase { "GreyAaaOnBlack", grey(0xAA), kBlack, -56.24113336839742, "Lc -56.2" },
        ApcaCase { "Navy123OnPaleDef", rgb(0x11, 0x22, 0x33), rgb(0xDD, 0xEE, 0xFF),
            91.66830811481631, "Lc 91.7" },
        ApcaCase { "PaleDefOnNavy123", rgb(0xDD, 0xEE, 0xFF), rgb(0x11, 0x22, 0x33),
            -93.06770049484275, "Lc -93.1" },
        ApcaCase { "Navy123OnGrey444NearBlack", rgb(0x11, 0x22, 0x33), grey(0x44), 8.32326136957393,
            "Lc 8.3" },
        ApcaCase { "Grey444OnNavy123NearBlack", grey(0x44), rgb(0x11, 0x22, 0x33),
            -7.526878460278154, "Lc -7.5" },
        ApcaCase { "Grey999OnWhite", grey(0x99), kWhite, 54.62184067441377, "Lc 54.6" },
        ApcaCase { "BlackOnWhite", kBlack, kWhite, 106.04067321268862, "Lc 106.0" },
        ApcaCase { "WhiteOnBlack", kWhite, kBlack, -107.88473318309848, "Lc -107.9" },
        ApcaCase { "EqualColoursAreZero", grey(0x77), grey(0x77), 0.0, "Lc 0.0" },
        ApcaCase { "BarelyDarkerTextIsClippedToZero", grey(0xFA), kWhite, 0.0, "Lc 0.0" },
        ApcaCase { "BarelyLighterTextIsClippedToZero", kWhite, grey(0xFA), 0.0, "Lc 0.0" }),
    rowName<ApcaCase>);

TEST(Contrast, ApcaLuminanceUsesThePublishedCoefficients)
{
    EXPECT_EQ(Contrast::apcaLuminance(kBlack), 0.0);
    // The three coefficients sum to 1.0000001, so grey 0x88 is its level to the power 2.4 times
    // that sum, with no linear segment near black.
    EXPECT_NEAR(Contrast::apcaLuminance(rgb(255, 0, 0)), 0.2126729, 1e-15);
    EXPECT_NEAR(Contrast::apcaLuminance(rgb(0, 255, 0)), 0.7151522, 1e-15);
    EXPECT_NEAR(Contrast::apcaLuminance(rgb(0, 0, 255)), 0.0721750, 1e-15);
    EXPECT_NEAR(
        Contrast::apcaLuminance(grey(0x88)), std::pow(0x88 / 255.0, 2.4) * 1.0000001, 1e-15);
}

// Lc is 0 or at least the clip less the offset, 7.3, in size; and dark text on light is positive.
TEST(Contrast, ApcaIsZeroOrBeyondItsClipWithTheSignOfThePolarity)
{
    // Steps of 3 and 5 both land on 255, sampling 86 text levels against 52 backgrounds, extremes
    // included.
    for (int text = 0; text <= 255; text += 3) {
        for (int background = 0; background <= 255; background += 5) {
            const double lc = Contrast::apcaContrast(grey(text), grey(background));
            if (lc != 0.0) {
                // The 1e-12 allowance covers rounding at the clip edge.
                EXPECT_GE(std::fabs(lc), 7.3 - 1e-12) << text << " on " << background;
            }
            if (lc > 0) {
                // A positive Lc is expected only for text darker than its background, and a
                // negative one only for lighter text.
                EXPECT_LT(text, background);
            }
            if (lc < 0) {
                EXPECT_GT(text, background);
            }
        }
    }
}

struct LcTextCase {
    const char* name;
    double lc;
    const char* text;
};

class LcTextTest : public testing::TestWithParam<LcTextCase> { };

TEST_P(LcTextTest, WritesSignAndOneDecimal)
{
    EXPECT_EQ(Contrast::lcText(GetParam().lc), GetParam().text);
}

// Halves go away from zero, as in 7.25 and -7.25. A value that rounds to zero, such as -0.0 or
// -0.04, gets no minus sign, and NaN writes as 0.0. 63.05 is stored just below the half and gives
// 63.0, while 0.05 is stored just above it and gives 0.1.
INSTANTIATE_TEST_SUITE_P(Contrast, LcTextTest,
    testing::Values(LcTextCase { "Zero", 0.0, "Lc 0.0" },
        LcTextCase { "NegativeZeroHasNoSign", -0.0, "Lc 0.0" },
        LcTextCase { "SmallNegativeRoundingToZeroHasNoSign", -0.04, "Lc 0.0" },
        LcTextCase { "PositiveHasNoPlus", 63.056, "Lc 63.1" },
        LcTextCase { "NegativeKeepsItsSign", -68.541, "Lc -68.5" },
        LcTextCase { "ExactHalfGoesAwayFromZero", 7.25, "Lc 7.3" },
        LcTextCase { "NegativeExactHalfGoesAwayFromZero", -7.25, "Lc -7.3" },
        LcTextCase { "StoredJustBelowAHalfGoesDown", 63.05, "Lc 63.0" },
        LcTextCase { "StoredJustAboveAHalfGoesUp", 0.05, "Lc 0.1" },
        LcTextCase { "RoundsUpIntoTheNextUnit", 59.96, "Lc 60.0" },
        LcTextCase { "ThreeDigits", -107.88, "Lc -107.9" },
        LcTextCase { "NotANumberIsZero", std::numeric_limits<double>::quiet_NaN(), "Lc 0.0" }),
    rowName<LcTextCase>);

} // namespace
