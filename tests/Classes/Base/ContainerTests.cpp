// The base containers: content height of the scrolling controller, the
// box's colours per appearance, the gradient view and the navigation stack.
#include <gtest/gtest.h>

#include <memory>

#include "AppKit/NSAppearance.h"
#include "Base/BackgroudGradientView.h"
#include "Base/BaseBox.h"
#include "Base/BaseNavigationViewController.h"
#include "Base/BaseScrollViewController.h"
#include "NSView/ViewLayer.h"
#include "Support/Drawing/ImageTesting.h"

namespace {

// The tallest bottom edge plus the 40-point margin gives the content height, and the view's height
// of 300 is the floor. A subview at y 400 with height 100 ends at 500, so 540 is expected; one
// that ends at 200 would need 240 and gets 300. The fourth case puts the lowest subview first, so
// a controller that looked at the last subview alone would fail. The last case lands on the
// boundary: 200 + 60 + 40 is exactly 300.
TEST(BaseScrollViewController, ContentIsAsTallAsTheLowestSubviewPlusTheMarginButNeverShorterThanTheView) {
    struct Case {
        const char* name;
        std::vector<CGRect> subviews;
        CGSize content;
    } cases[] = {
        {"empty", {}, {400, 300}},
        {"bottom edge at 500", {{{10, 400}, {50, 100}}}, {400, 540}},
        {"bottom edge at 200", {{{10, 150}, {50, 50}}}, {400, 300}},
        {"lowest of several counts", {{{0, 0}, {10, 620}}, {{0, 100}, {10, 10}}}, {400, 660}},
        {"exactly at the view's height less the margin", {{{0, 200}, {10, 60}}}, {400, 300}},
    };
    for (const auto& c : cases) {
        auto controller = BaseViewController::create<BaseScrollViewController>();
        auto& view = controller->view();
        // The controller's view is the scroll view itself, so the frame set on it below is the
        // visible area that the content has to fill.
        EXPECT_EQ(view, controller->scrollView()) << c.name;
        EXPECT_EQ(controller->scrollView()->documentView(), controller->contentView()) << c.name;
        EXPECT_EQ(controller->bottomMinMargin(), 40);
        for (auto r : c.subviews) controller->contentView()->addSubview(NSView::create(r));
        view->setFrame({{0, 0}, {400, 300}});
        // Layout is called by hand after the frame and the subviews are in place, because the
        // content size is read straight afterwards.
        controller->viewDidLayout();
        CGSize got = controller->contentView()->frame().size;
        EXPECT_EQ(got.width, c.content.width) << c.name;
        EXPECT_EQ(got.height, c.content.height) << c.name;
    }
}

TEST(BaseScrollViewController, MovingASubviewTakesEffectAtTheNextLayout) {
    auto controller = BaseViewController::create<BaseScrollViewController>();
    controller->view()->setFrame({{0, 0}, {400, 300}});
    auto child = NSView::create({{0, 0}, {10, 10}});
    controller->contentView()->addSubview(child);
    controller->viewDidLayout();
    // The child needs 10 + 40 = 50 points, so the view's 300 wins here.
    EXPECT_EQ(controller->contentView()->frame().size.height, 300);
    child->setFrame({{0, 700}, {10, 10}});
    controller->viewDidLayout();
    // 700 + 10 + 40. The content grows past the view once the child has moved down and the layout
    // has run again.
    EXPECT_EQ(controller->contentView()->frame().size.height, 750);
    controller->setBottomMinMargin(0);
    controller->viewDidLayout();
    // Without the margin the same child gives 700 + 10, so the margin is read anew at layout and
    // not kept from the start.
    EXPECT_EQ(controller->contentView()->frame().size.height, 710);
}

// May be null when the content view has no background colour, so callers check the result before
// they use it.
std::shared_ptr<NSColor> contentColor(NSBox& box) { return zr::bgColor(*box.contentView()); }

TEST(BaseBox, ContentFollowsTheAppearanceAtOnce) {
    auto box = BaseBox::create({{0, 0}, {200, 100}});
    EXPECT_EQ(box->boxType(), NSBoxType::custom);
    EXPECT_EQ(box->titlePosition(), NSTitlePosition::noTitle);
    EXPECT_EQ(box->borderWidth(), 0);
    EXPECT_EQ(box->contentViewMargins().width, 0);
    EXPECT_EQ(box->contentViewMargins().height, 0);
    ASSERT_TRUE(std::dynamic_pointer_cast<ZrFlipView>(box->contentView()));
    ASSERT_TRUE(box->contentView()->layer());
    EXPECT_EQ(box->contentView()->layer()->cornerRadius(), 16);
    EXPECT_TRUE(box->contentView()->layer()->masksToBounds());

    // The light step comes twice, so the last one shows that the box also returns from dark to
    // light. The colours are greys, which lets one value stand for both red and blue.
    struct Step {
        const char* appearance;
        CGFloat white, alpha;
    } steps[] = {
        {"NSAppearanceNameAqua", 1, 0.4},
        {"NSAppearanceNameDarkAqua", 0, 0.15},
        {"NSAppearanceNameAqua", 1, 0.4},
    };
    for (const auto& s : steps) {
        box->setAppearance(NSAppearance::appearanceNamed(s.appearance));
        // No layout or drawing runs between the change of appearance and this read: the colour has
        // to be in place as soon as the setter returns.
        auto color = contentColor(*box);
        ASSERT_TRUE(color) << s.appearance;
        CGColor cg = color->CGColor();
        EXPECT_NEAR(cg.red, s.white, 1e-6) << s.appearance;
        EXPECT_NEAR(cg.blue, s.white, 1e-6) << s.appearance;
        EXPECT_NEAR(cg.alpha, s.alpha, 1e-6) << s.appearance;
    }
}

TEST(BaseBox, RendersItsRoundedContentInLightAndDark) {
    for (const char* name : {"NSAppearanceNameAqua", "NSAppearanceNameDarkAqua"}) {
        bool dark = std::string(name).find("Dark") != std::string::npos;
        auto back = NSView::create({{0, 0}, {200, 120}});
        back->setWantsLayer(true);
        back->layer()->setBackgroundColor(CGColor{0.45, 0.5, 0.6, 1});
        back->setAppearance(NSAppearance::appearanceNamed(name));
        auto box = BaseBox::create({{20, 20}, {160, 80}});
        back->addSubview(box);
        back->layoutSubtreeIfNeeded();
        // At scale 2 the 200 by 120 point canvas is 400 by 240 pixels, so the pixel positions
        // below are twice the point positions.
        auto canvas = zrtest::makeCanvas(200, 120, 2);
        back->displayInContext(*canvas, back->frame());
        auto image = canvas->makeImage();
        ASSERT_TRUE(zrtest::savePNG(image, std::string("base-box-") + (dark ? "dark" : "light")));
        // Pixel (200, 120) is point (100, 60), the middle of the box, and (10, 10) is bare
        // background. The background's green is 0.5, about 128. White at 0.4 lifts it to about
        // 179, and black at 0.15 lowers it to about 108, so both differ by more than the 15 asked
        // for.
        auto inside = zrtest::pixelAt(image, 200, 120), outside = zrtest::pixelAt(image, 10, 10);
        // Point (20.5, 20.5) lies within the box's frame but about 22 points from the centre of
        // the corner arc at (36, 36), so the clipped content must leave the background as it was.
        auto corner = zrtest::pixelAt(image, 41, 41);  // outside the 16-point rounding
        if (dark)
            EXPECT_LT(inside.g, outside.g - 15) << name;
        else
            EXPECT_GT(inside.g, outside.g + 15) << name;
        EXPECT_EQ(corner.g, outside.g) << name;
    }
}

TEST(BaseBox, ABoxFromAnInterfaceFileIsSetUpWhenItAwakes) {
    // Built by the constructor and not by create, the box still has the stock type; awakeFromNib
    // does the setup that create otherwise provides.
    auto box = std::make_shared<BaseBox>(CGRect{{0, 0}, {100, 50}});
    EXPECT_EQ(box->boxType(), NSBoxType::primary);
    box->awakeFromNib();
    EXPECT_EQ(box->boxType(), NSBoxType::custom);
    EXPECT_TRUE(contentColor(*box));
}

TEST(BackgroudGradientView, RunsTopToBottomOverTheBoundsAtSevenTenths) {
    std::vector<CGColor> colors{{1, 0, 0, 1}, {0, 0, 1, 1}};
    auto view = BackgroudGradientView::create({{0, 0}, {60, 40}}, colors);
    auto& g = view->gradientLayer();
    EXPECT_EQ(g->startPoint().x, 0);
    EXPECT_EQ(g->startPoint().y, 1);
    EXPECT_EQ(g->endPoint().y, 0);
    // The 0.7 belongs to the view's alphaValue while the gradient layer stays opaque. Setting both
    // would multiply them to 0.49.
    EXPECT_EQ(g->opacity(), 1);
    EXPECT_DOUBLE_EQ(view->alphaValue(), 0.7);
    ASSERT_EQ(g->colors().size(), 2u);
    ASSERT_EQ(view->layer()->sublayers().size(), 1u);
    EXPECT_EQ(view->layer()->sublayers()[0], g);
    // The gradient layer gets its frame from layout, so this has to come before the frame check
    // and the drawing below.
    view->layout();
    EXPECT_TRUE(CGRectEqualToRect(g->frame(), CGRect{{0, 0}, {60, 40}}));
    // Later colours change nothing by themselves.
    view->setColors(std::nullopt);
    EXPECT_EQ(g->colors().size(), 2u);
    EXPECT_TRUE(BackgroudGradientView::create()->gradientLayer()->colors().empty());

    // Red at the top, blue at the bottom, both at 0.7.
    auto canvas = zrtest::makeCanvas(60, 40, 2);
    view->displayInContext(*canvas, view->frame());
    auto image = canvas->makeImage();
    ASSERT_TRUE(zrtest::savePNG(image, "base-gradient"));
    // The image is 120 by 80 pixels, so rows 2 and 77 lie just inside the two ends. Colour values
    // above 200 beside an alpha of 178 (0.7 of 255) mean that pixelAt gives straight colours, not
    // premultiplied ones.
    auto top = zrtest::pixelAt(image, 60, 2), bottom = zrtest::pixelAt(image, 60, 77);
    EXPECT_GT(top.r, 200);
    EXPECT_LT(top.b, 40);
    EXPECT_GT(bottom.b, 200);
    EXPECT_LT(bottom.r, 40);
    EXPECT_NEAR(top.a, 178, 3);
}

TEST(BaseNavigationViewController, StackedViewsCoverTheContainerAndResizeWithIt) {
    auto root = BaseViewController::create<BaseViewController>();
    auto nav = BaseViewController::create<BaseNavigationViewController>(root);
    EXPECT_EQ(nav->rootVc(), root);
    ASSERT_EQ(nav->stack().size(), 1u);
    auto& container = nav->view();
    ASSERT_TRUE(std::dynamic_pointer_cast<ZrFlipView>(container));
    // The root's view is already in the container when the container is first asked for; nobody
    // added it here.
    ASSERT_EQ(container->subviews().size(), 1u);
    EXPECT_EQ(container->subviews()[0], root->view());
    EXPECT_EQ(root->nav(), nav);

    auto second = BaseViewController::create<BaseViewController>();
    // The test adds the second view itself before it hands over the stack; viewDidLayout then
    // gives the stacked views the container's size.
    container->addSubview(second->view());
    nav->setStack({root, second});
    container->setFrame({{0, 0}, {320, 240}});
    nav->viewDidLayout();
    for (auto& vc : nav->stack()) {
        EXPECT_TRUE(CGRectEqualToRect(vc->view()->frame(), CGRect{{0, 0}, {320, 240}}));
        // 18 is 2 + 16, flexible width and flexible height, which the resize below relies on.
        EXPECT_EQ(vc->view()->autoresizingMask(), NSAutoresizingMaskOptions{18});
    }
    container->setFrame({{0, 0}, {400, 300}});
    // No viewDidLayout this time: the autoresizing mask alone carries the view from 320 by 240 to
    // 400 by 300.
    EXPECT_TRUE(CGRectEqualToRect(second->view()->frame(), CGRect{{0, 0}, {400, 300}}));
}

// The statement runs in a child process, which must die with the given text in its error output;
// the test process itself goes on.
TEST(BaseNavigationViewControllerDeathTest, LoadingWithoutARootStops) {
    EXPECT_DEATH(
        {
            auto nav = BaseViewController::create<BaseNavigationViewController>(nullptr);
            nav->loadViewIfNeeded();
        },
        "without a root controller");
}

}  // namespace
