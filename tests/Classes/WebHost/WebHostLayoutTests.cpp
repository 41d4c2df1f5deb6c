// The web page host's views: which views it makes, where they go with and
// without a title, and the title bar's own rules.
#include <optional>

#include "Base/WebTitleView.h"
#include "NSView/FrameGeometry.h"
#include "WebHostTesting.h"

namespace {

using webtest::WebHostTest;

class Layout : public WebHostTest {};

// Exact comparison is enough because the expected frames are whole numbers.
bool same(CGRect a, CGRect b) {
    return a.origin.x == b.origin.x && a.origin.y == b.origin.y && a.size.width == b.size.width &&
           a.size.height == b.size.height;
}

// Subviews are drawn in list order, so the progress bar must come last to lie over the web view.
TEST_F(Layout, SubviewsInOrderOnAFlippedViewOfEightHundredBySixHundred) {
    auto view = controller->view();
    EXPECT_TRUE(view->isFlipped());
    EXPECT_TRUE(same(view->frame(), {{0, 0}, {800, 600}}));
    auto subviews = view->subviews();
    ASSERT_EQ(subviews.size(), 4u);
    EXPECT_EQ(subviews[0], controller->effectView());
    EXPECT_EQ(subviews[1], controller->titleView());
    EXPECT_EQ(subviews[2], controller->webView());
    EXPECT_EQ(subviews[3], controller->progressIndicator());
    EXPECT_EQ(static_cast<long>(controller->effectView()->material()), 21);
    EXPECT_EQ(controller->effectView()->blendingMode(), NSVisualEffectBlendingMode::behindWindow);
    auto bar = controller->progressIndicator();
    EXPECT_TRUE(bar->isHidden());
    EXPECT_EQ(bar->style(), NSProgressIndicatorStyle::bar);
    EXPECT_FALSE(bar->isIndeterminate());
    // With a range of 0 to 1 the bar takes a fraction directly.
    EXPECT_EQ(bar->minValue(), 0);
    EXPECT_EQ(bar->maxValue(), 1);
}

// The cases share one controller and run in order: "back to none" has to undo the title set just
// before it. An empty title still counts as a title and shows the bar, leaving the web view 600 -
// 45 = 555 points.
TEST_F(Layout, TitleBarComesAndGoesWithTheTitle) {
    struct Case {
        const char* name;
        std::optional<std::string> title;  // nullopt: set to none; "-": never set
        bool set;
        bool barShown;
        CGRect web;
    } cases[] = {
        {"never set", std::nullopt, false, false, {{0, 0}, {800, 600}}},
        {"empty title", std::string(""), true, true, {{0, 45}, {800, 555}}},
        {"back to none", std::nullopt, true, false, {{0, 0}, {800, 600}}},
        {"a title", std::string("Help"), true, true, {{0, 45}, {800, 555}}},
    };
    auto view = controller->view();
    for (const auto& c : cases) {
        if (c.set) {
            if (c.title) {
                controller->setTitle(*c.title);
            } else {
                controller->setTitle(std::nullopt);
            }
        }
        // Called directly, so the frames are up to date without waiting for a layout pass.
        controller->viewDidLayout();
        EXPECT_EQ(controller->titleView()->isHidden(), !c.barShown) << c.name;
        EXPECT_TRUE(same(controller->webView()->frame(), c.web)) << c.name;
        EXPECT_TRUE(same(controller->effectView()->frame(), {{0, 0}, {800, 600}})) << c.name;
        if (c.barShown) {
            // Checked only while the bar is shown; the frame of a hidden bar is left open.
            EXPECT_TRUE(same(controller->titleView()->frame(), {{0, 0}, {800, 45}})) << c.name;
        }
        // Two points high, the view's width, on the bottom edge.
        EXPECT_TRUE(same(controller->progressIndicator()->frame(), {{0, 598}, {800, 2}})) << c.name;
        // An empty title must come back as empty text, not as none, because the two lay out
        // differently.
        EXPECT_EQ(controller->title(), c.set ? c.title : std::nullopt) << c.name;
    }
}

TEST_F(Layout, ResizedViewKeepsTheRules) {
    auto view = controller->view();
    controller->setTitle("Resized");
    // The new size takes effect on the subviews in viewDidLayout. The bar keeps its 45 points, so
    // the web view gets 200 - 45 = 155, and the progress bar starts at 200 - 2 = 198.
    view->setFrameSize({300, 200});
    controller->viewDidLayout();
    EXPECT_TRUE(same(controller->titleView()->frame(), {{0, 0}, {300, 45}}));
    EXPECT_TRUE(same(controller->webView()->frame(), {{0, 45}, {300, 155}}));
    EXPECT_TRUE(same(controller->progressIndicator()->frame(), {{0, 198}, {300, 2}}));
}

TEST_F(Layout, TitleTextReachesTheBarAndItsCentredLabel) {
    controller->setTitle("Customer Support");
    auto bar = controller->titleView();
    EXPECT_EQ(bar->title(), "Customer Support");
    EXPECT_EQ(bar->titleLabel()->stringValue(), "Customer Support");
    // A new title only marks the bar for layout; the label is placed when layout() runs, which is
    // why the frame is set first below.
    EXPECT_TRUE(bar->needsLayout());
    bar->setFrame({{0, 0}, {800, 45}});
    bar->layout();
    auto label = bar->titleLabel();
    EXPECT_EQ(label->superview(), bar);
    EXPECT_GT(label->frame().size.width, 0);
    // The middle of 800 by 45 is (400, 22.5); half a point of tolerance leaves room for rounding
    // the label's origin.
    EXPECT_NEAR(zr::centerX(*label), 400, 0.5);
    EXPECT_NEAR(zr::centerY(*label), 22.5, 0.5);
    EXPECT_EQ(label->font()->pointSize(), 15);
    // Taking the title away must also clear the old text, so that it cannot reappear with the bar.
    controller->setTitle(std::nullopt);
    EXPECT_EQ(bar->title(), "");
    EXPECT_EQ(bar->titleLabel()->stringValue(), "");
}

// Made without a controller: the label exists from creation, so a title has somewhere to go before
// the first layout.
TEST_F(Layout, FreshTitleBarHasAnEmptyLabel) {
    auto bar = WebTitleView::create();
    EXPECT_TRUE(bar->isFlipped());
    EXPECT_EQ(bar->title(), "");
    ASSERT_EQ(bar->subviews().size(), 1u);
    EXPECT_EQ(bar->subviews()[0], bar->titleLabel());
    EXPECT_EQ(bar->titleLabel()->stringValue(), "");
}

}  // namespace
