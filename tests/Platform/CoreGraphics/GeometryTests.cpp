/*
 * Checks rectangle arithmetic and affine transforms against values worked out by hand. Rectangle
 * cases cover negative sizes, the difference between null and empty, and edges that merely touch.
 * Transform cases map a point forward and then back through the inverse, so the order of
 * composition and the inversion are checked together.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "CoreGraphics/CGAffineTransform.h"

namespace {

// A negative size extends towards smaller values: x 10 with width -30 spans -20 to 10, so its
// middle is -5 and its width reads as 30.
TEST(CGGeometry, AccessorsReadTheStandardisedRectangle) {
    struct Case {
        CGRect r;
        CGFloat minX, midX, maxX, minY, midY, maxY, w, h;
    } cases[] = {
        {CGRectMake(10, 20, 30, 40), 10, 25, 40, 20, 40, 60, 30, 40},
        {CGRectMake(10, 20, -30, -40), -20, -5, 10, -20, 0, 20, 30, 40},
        {CGRectMake(0, 0, 0, 0), 0, 0, 0, 0, 0, 0, 0, 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CGRectGetMinX(c.r), c.minX);
        EXPECT_EQ(CGRectGetMidX(c.r), c.midX);
        EXPECT_EQ(CGRectGetMaxX(c.r), c.maxX);
        EXPECT_EQ(CGRectGetMinY(c.r), c.minY);
        EXPECT_EQ(CGRectGetMidY(c.r), c.midY);
        EXPECT_EQ(CGRectGetMaxY(c.r), c.maxY);
        EXPECT_EQ(CGRectGetWidth(c.r), c.w);
        EXPECT_EQ(CGRectGetHeight(c.r), c.h);
    }
}

TEST(CGGeometry, InsetIntersectionUnionIntegral) {
    // The inset comes off both sides: 10 - 2 * 2 = 6 wide and 10 - 2 * 3 = 4 high. Taking 6 from
    // each side in the next check would leave -2, which gives the null rectangle.
    EXPECT_EQ(CGRectInset(CGRectMake(0, 0, 10, 10), 2, 3), CGRectMake(2, 3, 6, 4));
    EXPECT_TRUE(CGRectIsNull(CGRectInset(CGRectMake(0, 0, 10, 10), 6, 0)));
    EXPECT_EQ(CGRectIntersection(CGRectMake(0, 0, 10, 10), CGRectMake(5, 5, 10, 10)), CGRectMake(5, 5, 5, 5));
    EXPECT_TRUE(CGRectIsNull(CGRectIntersection(CGRectMake(0, 0, 1, 1), CGRectMake(2, 2, 1, 1))));
    // Touching edges meet in an empty rectangle, not in the null one.
    CGRect touch = CGRectIntersection(CGRectMake(0, 0, 1, 1), CGRectMake(1, 0, 1, 1));
    EXPECT_FALSE(CGRectIsNull(touch));
    EXPECT_TRUE(CGRectIsEmpty(touch));
    // An empty overlap does not count as intersecting, although the intersection itself is not
    // null.
    EXPECT_FALSE(CGRectIntersectsRect(CGRectMake(0, 0, 1, 1), CGRectMake(1, 0, 1, 1)));
    // The null rectangle adds nothing to a union, so it can serve as the starting value when
    // collecting bounds.
    EXPECT_EQ(CGRectUnion(CGRectNull, CGRectMake(1, 2, 3, 4)), CGRectMake(1, 2, 3, 4));
    EXPECT_EQ(CGRectUnion(CGRectMake(0, 0, 1, 1), CGRectMake(4, 4, 1, 1)), CGRectMake(0, 0, 5, 5));
    // Edges move outwards, not the size alone: x 0.5 to 2.6 becomes 0 to 3, and y 1.2 to 4.1
    // becomes 1 to 5, a height of 4.
    EXPECT_EQ(CGRectIntegral(CGRectMake(0.5, 1.2, 2.1, 2.9)), CGRectMake(0, 1, 3, 4));
    EXPECT_TRUE(CGRectContainsPoint(CGRectMake(0, 0, 2, 2), {0, 0}));
    // Minimum edges belong to the rectangle and maximum edges do not, so neighbours that share an
    // edge do not both contain a point on it.
    EXPECT_FALSE(CGRectContainsPoint(CGRectMake(0, 0, 2, 2), {2, 1}));
    // The insets are top, left, bottom, right. The origin's y moves by the bottom inset, 3, as y
    // points up; the size becomes 100 - 2 - 4 = 94 by 50 - 1 - 3 = 46.
    EXPECT_EQ(NSEdgeInsetsInsetRect(CGRectMake(0, 0, 100, 50), NSEdgeInsetsMake(1, 2, 3, 4)), CGRectMake(2, 3, 94, 46));
}

// Concat applies its first argument first: x 1 goes to (1 + 1) * 2 = 4. The Scale and Rotate forms
// act before the transform they are given: x 1 goes to 1 * 2 + 1 = 3.
TEST(CGAffineTransform, AppliesAndComposesInPlatformOrder) {
    struct Case {
        CGAffineTransform t;
        CGPoint in, out;
    } cases[] = {
        {CGAffineTransformMakeTranslation(3, 4), {1, 1}, {4, 5}},
        {CGAffineTransformMakeScale(2, -1), {1, 1}, {2, -1}},
        {CGAffineTransformMakeRotation(M_PI / 2), {1, 0}, {0, 1}},
        // Translate then scale: the scale applies to the translated point.
        {CGAffineTransformConcat(CGAffineTransformMakeTranslation(1, 0), CGAffineTransformMakeScale(2, 2)), {1, 1}, {4, 2}},
        // Scaling an existing translation happens before it.
        {CGAffineTransformScale(CGAffineTransformMakeTranslation(1, 0), 2, 2), {1, 1}, {3, 2}},
        {CGAffineTransformRotate(CGAffineTransformMakeTranslation(10, 0), M_PI), {1, 0}, {9, 0}},
    };
    for (const auto& c : cases) {
        CGPoint p = CGPointApplyAffineTransform(c.in, c.t);
        // M_PI is rounded, so the rotations leave tiny remainders where the exact answer is 0.
        EXPECT_NEAR(p.x, c.out.x, 1e-12);
        EXPECT_NEAR(p.y, c.out.y, 1e-12);
        CGPoint back = CGPointApplyAffineTransform(p, CGAffineTransformInvert(c.t));
        EXPECT_NEAR(back.x, c.in.x, 1e-12);
        EXPECT_NEAR(back.y, c.in.y, 1e-12);
    }
    // A zero scale has determinant 0 and no inverse; the transform comes back unchanged.
    auto singular = CGAffineTransformMakeScale(0, 1);
    EXPECT_EQ(CGAffineTransformInvert(singular), singular);
    EXPECT_NEAR(CGRectApplyAffineTransform(CGRectMake(0, 0, 2, 1), CGAffineTransformMakeRotation(M_PI / 2)).size.width, 1, 1e-12);
}

}  // namespace
