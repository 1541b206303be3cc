// The magnifier's place beside the pointer: never over the pixels it shows, on the pointer's
// monitor, below and to the right unless that leaves the monitor.
#include "MagnifierPlace.h"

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
