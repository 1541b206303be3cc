/*
 * Tests BlockMean::meanColour, which averages an odd square centred in a block of pixels given row
 * by row, taking each channel on its own and rounding to the nearest value with halves going up.
 * Off-screen pixels and values with a top byte are left out of the mean. The result is nullopt
 * when no pixel is a colour, when a one-pixel centre is off screen, or when the square side is
 * even or below one, the width is zero, or the pixels do not fill whole rows. A table of named
 * rows covers these cases, a sweep checks every channel sum for each block shape, and a last test
 * ties the function to PixelBlock's centre and offsets.
 */
#include "BlockMean.h"
#include "Screen.h"

#include "TableRows.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace {

using Module1::Colour;
using Module1::kInvalidColour;

constexpr Colour rgb(int red, int green, int blue)
{
    return Module1::packChannels(red, green, blue);
}
constexpr Colour grey(int level) { return rgb(level, level, level); }
constexpr Colour kX = kInvalidColour; // off the screen

// A block of reds, green and blue zero: the rounding cases of one channel.
std::vector<Colour> reds(std::initializer_list<int> values)
{
    std::vector<Colour> pixels;
    for (int v : values)
        pixels.push_back(v < 0 ? kX : rgb(v, 0, 0));
    return pixels;
}

// mean is nullopt where no mean exists: no colour pixel, an off-screen centre, a bad square or a
// pixel list that does not fill whole rows of width.
struct MeanCase {
    const char* name;
    std::vector<Colour> pixels;
    int width;
    int n;
    std::optional<Colour> mean;
};

class BlockMeanTest : public testing::TestWithParam<MeanCase> { };

TEST_P(BlockMeanTest, AveragesTheSquareAroundTheCentre)
{
    const MeanCase& c = GetParam();
    EXPECT_EQ(BlockMean::meanColour(c.pixels, c.width, c.n), c.mean);
}

// Worked rows: in ChannelsRoundEachOnTheirOwn, green sums to 2040, and 2040/9 = 226.7 gives 227,
// while blue 5/9 gives 1 and red 4/9 gives 0. In ThreeOfFive the inner nine sum to 30, and 30/9 =
// 3.3 gives 3. In EdgeOfFive, 15 pixels sum to 153, giving 10.2 and so 10. A square of five on a
// width of three takes all nine, 9/9 = 1. In the ValuesWithATopByte row, 6 survives only because
// the top-byte pixel is left out rather than counted as black.
INSTANTIATE_TEST_SUITE_P(BlockMean, BlockMeanTest,
    testing::Values(MeanCase { "OnePixel", { rgb(1, 2, 3) }, 1, 1, rgb(1, 2, 3) },
        MeanCase { "OneByOneOfThreeIsTheCentre", reds({ 9, 9, 9, 9, 40, 9, 9, 9, 9 }), 3, 1,
            rgb(40, 0, 0) },
        MeanCase { "UniformBlockKeepsItsColour", std::vector<Colour>(9, rgb(10, 200, 77)), 3, 3,
            rgb(10, 200, 77) },
        // Nine pixels never average to a half: sums 9k + 4 round down, 9k + 5 up.
        MeanCase {
            "NineSumFourRoundsDown", reds({ 4, 0, 0, 0, 0, 0, 0, 0, 0 }), 3, 3, rgb(0, 0, 0) },
        MeanCase { "NineSumFiveRoundsUp", reds({ 5, 0, 0, 0, 0, 0, 0, 0, 0 }), 3, 3, rgb(1, 0, 0) },
        MeanCase { "NineJustBelowAHalfRoundsDown",
            reds({ 127, 127, 127, 127, 127, 127, 127, 127, 131 }), 3, 3, rgb(127, 0, 0) },
        MeanCase { "NineJustAboveAHalfRoundsUp",
            reds({ 127, 127, 127, 127, 127, 127, 127, 127, 132 }), 3, 3, rgb(128, 0, 0) },
        // Twenty-five pixels: 25k + 12 is k.48, 25k + 13 is k.52.
        MeanCase { "TwentyFiveSumTwelveRoundsDown",
            reds({ 12, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0 }), 5,
            5, rgb(0, 0, 0) },
        MeanCase { "TwentyFiveSumThirteenRoundsUp",
            reds({ 13, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0 }), 5,
            5, rgb(1, 0, 0) },
        MeanCase { "ThreeOfFiveLeavesTheOuterRingOut",
            reds({ 255, 255, 255, 255, 255, 255, 3, 3, 3, 255, 255, 3, 6, 3, 255, 255, 3, 3, 3, 255,
                255, 255, 255, 255, 255 }),
            5, 3, rgb(3, 0, 0) },
        MeanCase { "OneOfFiveIsTheCentre",
            reds({ 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 77, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0 }), 5,
            1, rgb(77, 0, 0) },
        MeanCase { "ChannelsRoundEachOnTheirOwn",
            { rgb(0, 255, 5), rgb(0, 255, 0), rgb(0, 255, 0), rgb(0, 255, 0), rgb(4, 0, 0),
                rgb(0, 255, 0), rgb(0, 255, 0), rgb(0, 255, 0), rgb(0, 255, 0) },
            3, 3, rgb(0, 227, 1) },
        MeanCase { "BlackAndWhite",
            { grey(0), grey(255), grey(0), grey(255), grey(0), grey(255), grey(0), grey(255),
                grey(0) },
            3, 3, grey(113) },
        // At the screen's corner only four pixels of nine exist, so a true half can occur: up.
        MeanCase {
            "CornerHalfGoesUp", reds({ -1, -1, -1, -1, 1, 0, -1, 1, 0 }), 3, 3, rgb(1, 0, 0) },
        MeanCase {
            "CornerQuarterGoesDown", reds({ -1, -1, -1, -1, 1, 0, -1, 0, 0 }), 3, 3, rgb(0, 0, 0) },
        MeanCase {
            "EdgeSixPixelsHalfGoesUp", reds({ -1, -1, -1, 0, 2, 0, 1, 0, 0 }), 3, 3, rgb(1, 0, 0) },
        MeanCase { "EdgeOfFiveLeavesOutTheMissingColumns",
            reds({ -1, -1, 10, 10, 10, -1, -1, 10, 10, 10, -1, -1, 10, 10, 13, -1, -1, 10, 10, 10,
                -1, -1, 10, 10, 10 }),
            5, 5, rgb(10, 0, 0) },
        MeanCase { "SquareLargerThanTheBlockTakesTheWholeBlock",
            reds({ 0, 0, 0, 0, 8, 0, 0, 0, 1 }), 3, 5, rgb(1, 0, 0) },
        MeanCase { "ValuesWithATopByteAreNotColours",
            { static_cast<Colour>(0x01000000), rgb(6, 6, 6), rgb(6, 6, 6), rgb(6, 6, 6),
                rgb(6, 6, 6), rgb(6, 6, 6), rgb(6, 6, 6), rgb(6, 6, 6), rgb(6, 6, 6) },
            3, 3, grey(6) },
        MeanCase {
            "NoColourAtAll", reds({ -1, -1, -1, -1, -1, -1, -1, -1, -1 }), 3, 3, std::nullopt },
        MeanCase { "OffScreenCentreWithNeighbours", reds({ 3, 3, 3, 3, -1, 3, 3, 3, 3 }), 3, 1,
            std::nullopt },
        MeanCase {
            "EvenSquareHasNoCentre", reds({ 1, 1, 1, 1, 1, 1, 1, 1, 1 }), 3, 2, std::nullopt },
        MeanCase { "ZeroSquare", reds({ 1 }), 1, 0, std::nullopt },
        MeanCase { "NegativeSquare", reds({ 1 }), 1, -3, std::nullopt },
        MeanCase { "ZeroWidth", reds({ 1 }), 0, 1, std::nullopt },
        MeanCase { "RowsNotWhole", reds({ 1, 1, 1, 1, 1 }), 3, 1, std::nullopt },
        MeanCase { "NoPixels", {}, 3, 1, std::nullopt }),
    rowName<MeanCase>);

// Every sum of one channel over the nine, twenty-five, four and six pixels that a block or a
// block at the screen's edge or corner can give, against the nearest integer to sum / count.
TEST(BlockMean, EveryChannelSumRoundsToTheNearest)
{
    // present marks, row by row, which cells are on the screen.
    struct Shape {
        int width;
        int n;
        std::vector<bool> present;
    };
    // The shapes are a full 3x3 block, a full 5x5 block, a corner keeping the bottom-right 2x2
    // (four pixels) and an edge keeping the bottom two rows (six pixels).
    const std::vector<Shape> shapes {
        { 3, 3, std::vector<bool>(9, true) },
        { 5, 5, std::vector<bool>(25, true) },
        { 3, 3, { false, false, false, false, true, true, false, true, true } },
        { 3, 3, { false, false, false, true, true, true, true, true, true } },
    };
    for (const Shape& shape : shapes) {
        const int count
            = static_cast<int>(std::count(shape.present.begin(), shape.present.end(), true));
        // Runs every reachable sum, from all pixels 0 to all pixels 255.
        for (int sum = 0; sum <= 255 * count; ++sum) {
            // Spread the sum over the present pixels in the green channel.
            std::vector<Colour> pixels;
            int left = sum;
            for (bool present : shape.present) {
                if (!present) {
                    pixels.push_back(kX);
                    continue;
                }
                // Filled 255 at a time, so a sum of 600 over nine gives 255, 255, 90 and then
                // zeros; the mean depends only on the sum.
                const int green = left > 255 ? 255 : left;
                left -= green;
                pixels.push_back(rgb(0, green, 0));
            }
            // The nearest integer: twice the distance is below count, or exactly count going up.
            int expected = sum / count;
            const int twiceRest = 2 * (sum - expected * count);
            // Halves go up: a sum of 2 over four gives 0 with twiceRest 4, which is not below 4,
            // so the expected value is 1.
            if (twiceRest >= count)
                ++expected;
            const auto mean = BlockMean::meanColour(pixels, shape.width, shape.n);
            // ASSERT stops at the first wrong sum instead of reporting thousands of them.
            ASSERT_EQ(mean, rgb(0, expected, 0)) << "sum " << sum << " over " << count;
        }
    }
}

// The block is the magnifier's: its pixels and side give the same centre as its own at().
TEST(BlockMean, AgreesWithThePixelBlockLayout)
{
    PixelBlock block { 100, 200, 2, {} };
    // Channels built from multiples mod 256 make neighbouring pixels differ, so a wrong centre or
    // offset would show.
    for (int i = 0; i < block.size() * block.size(); ++i)
        block.pixels.push_back(rgb(i * 7 % 256, i * 31 % 256, i * 101 % 256));
    // A square of one is the centre pixel alone.
    EXPECT_EQ(BlockMean::meanColour(block.pixels, block.size(), 1), block.centre());

    int red = 0, green = 0, blue = 0;
    // at takes offsets from the centre, so these nine are the 3x3 square around it.
    for (int dy = -1; dy <= 1; ++dy) {
        for (int dx = -1; dx <= 1; ++dx) {
            int r = 0, g = 0, b = 0;
            Module1::ColToRGB(block.at(dx, dy), r, g, b);
            red += r;
            green += g;
            blue += b;
        }
    }
    // (2 * sum + 9) / 18 is sum / 9 rounded with halves up: a sum of 13 gives 35 / 18 = 1, and 14
    // gives 37 / 18 = 2.
    const auto nearest = [](int sum) { return (2 * sum + 9) / 18; };
    EXPECT_EQ(BlockMean::meanColour(block.pixels, block.size(), 3),
        rgb(nearest(red), nearest(green), nearest(blue)));
}

} // namespace
