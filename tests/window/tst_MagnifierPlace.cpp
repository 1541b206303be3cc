// The magnifier's place beside the pointer: never over the pixels it shows, on the pointer's
// monitor, below and to the right unless that leaves the monitor.
#include "MagnifierPicture.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using magnifier::Box;

constexpr int kRadius = 7;
constexpr int kClearance = 24;
constexpr int kWidth = 121;
constexpr int kHeight = 140;

struct PlaceCase {
    const char* name;
    int x;
    int y;
    Box monitor;
    bool right; // whether it stands right of the pointer
    bool below; // whether it stands below the pointer
};

class MagnifierPlace : public ::testing::TestWithParam<PlaceCase> { };

TEST_P(MagnifierPlace, StandsClearOfTheShownPixelsOnThePointersMonitor)
{
    const PlaceCase& c = GetParam();
    const Box box = magnifier::place(c.x, c.y, kRadius, kClearance, kWidth, kHeight, c.monitor);
    EXPECT_EQ(box.width, kWidth);
    EXPECT_EQ(box.height, kHeight);
    EXPECT_FALSE(box.intersects(magnifier::shownPixels(c.x, c.y, kRadius)));
    EXPECT_FALSE(box.contains(c.x, c.y));
    EXPECT_GE(box.left, c.monitor.left);
    EXPECT_GE(box.top, c.monitor.top);
    EXPECT_LE(box.right(), c.monitor.right());
    EXPECT_LE(box.bottom(), c.monitor.bottom());
    EXPECT_EQ(box.left > c.x, c.right);
    EXPECT_EQ(box.top > c.y, c.below);
}

constexpr Box kLeftMonitor { 0, 0, 1280, 1024 };
constexpr Box kRightMonitor { 1280, 0, 2560, 2048 };

INSTANTIATE_TEST_SUITE_P(Pointers, MagnifierPlace,
    ::testing::Values(PlaceCase { "MiddleOfTheScreen", 640, 512, kLeftMonitor, true, true },
        PlaceCase { "TopLeftCorner", 0, 0, kLeftMonitor, true, true },
        PlaceCase { "NearTheRightEdge", 1200, 300, kLeftMonitor, false, true },
        PlaceCase { "NearTheBottomEdge", 300, 1000, kLeftMonitor, true, false },
        PlaceCase { "BottomRightCorner", 1279, 1023, kLeftMonitor, false, false },
        PlaceCase { "LeftMonitorNextToTheRightOne", 1270, 500, kLeftMonitor, false, true },
        PlaceCase { "RightMonitorAtItsLeftEdge", 1280, 500, kRightMonitor, true, true },
        PlaceCase { "RightMonitorAtItsBottomRight", 3839, 2047, kRightMonitor, false, false }),
    [](const ::testing::TestParamInfo<PlaceCase>& info) { return std::string(info.param.name); });

} // namespace

// ---- What it shows and where it has been --------------------------------------------------------

namespace {

TEST(MagnifierPicture, EachCellIsItsPixelBetweenGridLinesAndTheCentreIsFramed)
{
    constexpr int kZoom = 4;
    // A 5 x 5 block: each pixel a colour of its own, the top left one off the screen.
    PixelBlock block { 100, 100, 2, {} };
    for (int i = 0; i < 25; ++i)
        block.pixels.push_back(Module1::RGB(10 * i, 255 - 10 * i, 7));
    block.pixels[0] = Module1::kInvalidColour;
    const int side = magnifier::gridPixels(2, kZoom);
    ASSERT_EQ(side, 21);
    std::vector<std::uint32_t> grid(std::size_t(side * side), 0);
    magnifier::drawGrid(block, kZoom, grid.data(), side);
    const auto at = [&](int x, int y) { return grid[std::size_t(y * side + x)]; };
    // Lines on every fourth row and column.
    EXPECT_EQ(at(0, 5), 0xFFC8C8C8u);
    EXPECT_EQ(at(5, 12), 0xFFC8C8C8u);
    // Cell (3, 1) away from the centre's frame: pixel 1 * 5 + 3, as 0xFFRRGGBB.
    EXPECT_EQ(at(3 * kZoom + 2, 1 * kZoom + 2), 0xFF000000u | 80u << 16 | 175u << 8 | 7u);
    EXPECT_EQ(at(2, 2), 0xFF404040u) << "off the screen";
    // The centre pixel, a dark one (120, 135, 7), framed white with black round it.
    EXPECT_EQ(at(2 * kZoom, 2 * kZoom), 0xFFFFFFFFu);
    EXPECT_EQ(at(2 * kZoom - 1, 2 * kZoom), 0xFF000000u);
    EXPECT_EQ(at(2 * kZoom + 2, 2 * kZoom + 2), 0xFF000000u | 120u << 16 | 135u << 8 | 7u);
}

TEST(MagnifierPicture, AnAveragedSampleFramesItsWholeSquare)
{
    constexpr int kZoom = 4;
    PixelBlock block { 100, 100, 2, std::vector<Module1::Colour>(25, Module1::RGB(20, 20, 20)) };
    const int side = magnifier::gridPixels(2, kZoom);
    for (const int square : { 3, 5 }) {
        std::vector<std::uint32_t> grid(std::size_t(side * side), 0);
        magnifier::drawGrid(block, kZoom, grid.data(), side, square);
        const auto at = [&](int x, int y) { return grid[std::size_t(y * side + x)]; };
        // The frame runs round the square's cells, light on a dark centre, dark round that.
        const int first = (2 - square / 2) * kZoom;
        const int last = (3 + square / 2) * kZoom;
        EXPECT_EQ(at(first, kZoom * 2 + 2), 0xFFFFFFFFu) << square;
        EXPECT_EQ(at(last, kZoom * 2 + 2), 0xFFFFFFFFu) << square;
        EXPECT_EQ(at(kZoom * 2 + 2, last), 0xFFFFFFFFu) << square;
        if (first > 0) {
            EXPECT_EQ(at(first - 1, kZoom * 2 + 2), 0xFF000000u) << square;
        }
        // The centre cell itself is no longer framed: it is inside the square.
        EXPECT_EQ(at(2 * kZoom, 2 * kZoom + 2), 0xFFC8C8C8u) << square;
    }
}

TEST(MagnifierTrail, APlaceLeftCoversItsPixelsUntilItHasSettled)
{
    magnifier::Trail trail(60);
    const Box left { 10, 10, 20, 20 };
    trail.leave(left, 1000);
    EXPECT_TRUE(trail.covers({ 29, 29, 1, 1 }, 1059));
    EXPECT_FALSE(trail.covers({ 30, 30, 5, 5 }, 1001)) << "beside it";
    EXPECT_FALSE(trail.covers({ 29, 29, 1, 1 }, 1060)) << "settled";
    // Leaving again keeps the recent place and forgets the settled one.
    trail.leave({ 100, 100, 5, 5 }, 1100);
    EXPECT_TRUE(trail.covers({ 101, 101, 1, 1 }, 1120));
    EXPECT_FALSE(trail.covers({ 11, 11, 1, 1 }, 1120));
}

} // namespace
