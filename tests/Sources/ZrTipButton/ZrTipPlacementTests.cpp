/*
 * Checks the horizontal clamping of a tip's origin, with the tip's width and the screen given as
 * plain numbers, so no window is needed.
 */
#include <gtest/gtest.h>

#include "ZrTipButton/ZrTipPlacement.h"

namespace {

struct PlacementCase {
    const char* name;
    CGFloat x;
    CGFloat expectedX;
};

class TipPlacement : public ::testing::TestWithParam<PlacementCase> {};

// The left limit is 100 + 5 = 105 and the right one 1100 - 5 - 80 = 1015, so 1050 becomes 1015.
// The y value passes through.
TEST_P(TipPlacement, StaysFivePointsInsideTheScreen) {
    // A screen from x 100 to 1100 and a tip 80 wide.
    const CGRect screen{{100, 0}, {1000, 700}};
    CGPoint p = zr::clampTipOrigin({GetParam().x, 300}, 80, screen);
    EXPECT_DOUBLE_EQ(p.x, GetParam().expectedX);
    EXPECT_DOUBLE_EQ(p.y, 300);
}

INSTANTIATE_TEST_SUITE_P(Cases, TipPlacement,
                         ::testing::Values(PlacementCase{"Inside", 500, 500},
                                           PlacementCase{"NearTheRightEdge", 1050, 1015},
                                           PlacementCase{"RightEdgeExactly", 1015, 1015},
                                           PlacementCase{"NearTheLeftEdge", 101, 105},
                                           PlacementCase{"LeftOfTheScreen", -40, 105}),
                         [](const auto& info) { return std::string(info.param.name); });

// The right limit would be 1000 - 5 - 2000 = -1005, so the left limit has to win.
TEST(TipPlacement, ATipWiderThanTheScreenKeepsItsLeftEdgeInside) {
    CGPoint p = zr::clampTipOrigin({500, 0}, 2000, {{0, 0}, {1000, 700}});
    EXPECT_DOUBLE_EQ(p.x, 5);
}

}  // namespace
