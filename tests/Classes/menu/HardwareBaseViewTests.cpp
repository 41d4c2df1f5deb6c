// The tile base: its three subviews and their places, the hover report, the
// more button's fade on the clock, its click, and the images the panel
// draws with.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "AnimationTesting.h"
#include "AppKit/NSAnimator.h"
#include "AppKit/NSImage.h"
#include "PanelTestSupport.h"
#include "menu/view/HardwareBaseView.h"

namespace {

using TileBase = paneltest::ProgramBundle;

// The comparison is exact, so the expected frames must be numbers the layout hits without
// rounding, such as 12.5.
bool sameRect(CGRect a, CGRect b) { return CGRectEqualToRect(a, b); }

TEST_F(TileBase, SubviewsLandInTheContentViewAndSitWhereTheTileDrawsThem) {
    auto tile = HardwareBoxView::create<HardwareBaseView>({{0, 0}, {206, 94}});
    const auto& content = tile->contentView()->subviews();
    // The edge highlight's own children aside, the three come in order.
    ASSERT_GE(content.size(), 3u);
    // Places are counted from the end, so the check does not depend on how many views the
    // highlight puts in front. The size assertion above keeps size() - 3 from wrapping round, as
    // the size is unsigned.
    EXPECT_EQ(content[content.size() - 3], tile->iconView());
    EXPECT_EQ(content[content.size() - 2], tile->titleLabel());
    EXPECT_EQ(content[content.size() - 1], tile->moreBtn());
    EXPECT_TRUE(tile->moreBtn()->isHidden());
    EXPECT_EQ(tile->iconView()->imageScaling(), NSImageScaling::proportionallyDown);
    EXPECT_EQ(tile->titleLabel()->lineBreakMode(), NSLineBreakMode::byTruncatingTail);
    EXPECT_EQ(tile->titleLabel()->font()->pointSize(), 12);

    tile->setTitle("CPU");
    tile->setIcon("chevron.right");
    EXPECT_EQ(tile->titleLabel()->stringValue(), "CPU");
    EXPECT_EQ(tile->iconView()->image(), NSImage::imageNamed("chevron.right"));
    // A name that matches no image clears the picture; the chevron set before does not linger.
    tile->setIcon("no such image");
    EXPECT_EQ(tile->iconView()->image(), nullptr);

    tile->layoutSubtreeIfNeeded();
    tile->layout();
    EXPECT_TRUE(sameRect(tile->iconView()->frame(), CGRect{{20, 10}, {15, 15}}));
    // The title begins 5 after the icon's right edge (20 + 15 + 5 = 40) and shares its middle line
    // (10 + 7.5 = 17.5). Its width depends on the font, so it need only be positive.
    CGRect title = tile->titleLabel()->frame();
    EXPECT_DOUBLE_EQ(title.origin.x, 40);
    EXPECT_NEAR(CGRectGetMidY(title), 17.5, 0.1);
    EXPECT_GT(title.size.width, 0);
    // The right edge, 181 + 20 = 201, stays 5 inside the tile's 206, and the middle, 12.5 + 5,
    // falls on the same 17.5 line.
    EXPECT_TRUE(sameRect(tile->moreBtn()->frame(), CGRect{{181, 12.5}, {20, 10}}));
}

TEST_F(TileBase, HoverReportsAndFadesTheMoreButtonInAndOutOnTheClock) {
    ScopedManualClock clock;
    auto tile = HardwareBoxView::create<HardwareBaseView>({{0, 0}, {206, 94}});
    std::vector<bool> told;
    tile->setMouseHoverHandler([&](bool hover) { told.push_back(hover); });
    const auto& more = tile->moreBtn();

    tile->mouseHover(true);
    EXPECT_EQ(told, std::vector<bool>{true});
    // The button is unhidden at once but fully transparent, so the fade in starts from nothing.
    EXPECT_FALSE(more->isHidden());
    EXPECT_EQ(more->alphaValue(), 0);
    // The fade lasts 0.6 seconds: this step reaches its middle and the next one its end.
    zrtest::advanceAndTick(clock, 0.3);
    EXPECT_NEAR(more->alphaValue(), 0.5, 1e-6);  // ease in and out is symmetric
    zrtest::advanceAndTick(clock, 0.3);
    EXPECT_EQ(more->alphaValue(), 1);
    EXPECT_FALSE(NSAnimator::isAnimating(more.get(), "alphaValue"));

    tile->mouseHover(false);
    EXPECT_EQ(told, (std::vector<bool>{true, false}));
    // A quarter of the fade has passed. A straight-line fade would stand at 0.75, so a value above
    // 0.8 shows the slow start of the easing. The button stays unhidden until the fade out is
    // complete.
    zrtest::advanceAndTick(clock, 0.15);
    EXPECT_FALSE(more->isHidden());
    double partly = more->alphaValue();
    EXPECT_GT(partly, 0.8);
    EXPECT_LT(partly, 1);
    // Coming back mid-fade turns the fade round from where it stands.
    tile->mouseHover(true);
    EXPECT_NEAR(more->alphaValue(), partly, 1e-9);
    // The full 0.6 seconds carry the clock past the time when the interrupted fade out would have
    // ended. Its ending must not hide a button that is being shown again.
    zrtest::advanceAndTick(clock, 0.6);
    EXPECT_FALSE(more->isHidden());
    EXPECT_EQ(more->alphaValue(), 1);

    tile->mouseHover(false);
    zrtest::advanceAndTick(clock, 0.6);
    EXPECT_TRUE(more->isHidden());
    EXPECT_EQ(more->alphaValue(), 1);  // ready for the next fade in
}

TEST_F(TileBase, ATileWithoutDetailReportsHoverButNeverShowsTheButton) {
    ScopedManualClock clock;
    auto tile = HardwareBoxView::create<HardwareBaseView>({{0, 0}, {206, 94}});
    tile->setIsHideMoreButton(true);
    int told = 0;
    tile->setMouseHoverHandler([&](bool) { ++told; });
    tile->mouseHover(true);
    // One second is longer than the whole 0.6 second fade, so a button that was going to appear
    // would have done so by now.
    zrtest::advanceAndTick(clock, 1);
    EXPECT_EQ(told, 1);
    EXPECT_TRUE(tile->moreBtn()->isHidden());
    EXPECT_FALSE(NSAnimator::isAnimating(tile->moreBtn().get(), "alphaValue"));
}

TEST_F(TileBase, TheMoreButtonCallsTheHandlerWithTheTileWhileBothExist) {
    auto tile = HardwareBoxView::create<HardwareBaseView>({{0, 0}, {206, 94}});
    // A copy of the shared pointer, not a reference, because the button has to outlive the tile
    // further down.
    auto more = tile->moreBtn();
    paneltest::click(*more);  // no handler: nothing happens
    std::vector<HardwareBaseView*> clicked;
    // Only the raw pointer is kept. Storing the shared pointer would hold the tile alive and the
    // reset below would not destroy it.
    tile->setMoreHandler([&](const std::shared_ptr<HardwareBaseView>& t) { clicked.push_back(t.get()); });
    paneltest::click(*more);
    EXPECT_EQ(clicked, std::vector<HardwareBaseView*>{tile.get()});
    tile.reset();
    paneltest::click(*more);
    EXPECT_EQ(clicked.size(), 1u);
}

TEST(TileBaseDeath, AMissingChevronIsAProgrammingError) {
    // A fresh process: this one may have the image cached already.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The threadsafe style runs this test again from its start in the child process, so the child
    // sets the same path before it creates the tile. The image is not found there, and the death
    // message must name it.
    NSBundle::setMainBundlePath(zrtest::binaryDir());
    EXPECT_DEATH(HardwareBoxView::create<HardwareBaseView>(), "chevron.right");
    NSBundle::setMainBundlePath(std::nullopt);
}

// Every image the panel's chrome and bar name, drawn at 2x on the panel's
// dark grey: present, square, and with ink in it.
TEST_F(TileBase, ThePanelsImagesArePresentSquareAndDrawn) {
    struct Case {
        const char* name;
        double side;
    };
    const std::vector<Case> cases = {{"chevron.right", 10}, {"logo", 18},          {"server", 18},
                                     {"more_app", 18},      {"video_tutorial", 18}, {"setting", 18},
                                     {"menu_logo", 18}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto image = NSImage::imageNamed(c.name);
        ASSERT_TRUE(image);
        EXPECT_EQ(image->size().width, c.side);
        EXPECT_EQ(image->size().height, c.side);
        auto canvas = zrtest::makeCanvas(static_cast<int>(c.side), static_cast<int>(c.side), 2);
        canvas->setFillColor(CGColor{0.45, 0.45, 0.5, 1});
        canvas->fill({{0, 0}, {c.side, c.side}});
        // The image draws into the current graphics context, so the canvas is made current for
        // that one call and the former context is put back afterwards.
        NSGraphicsContext::saveGraphicsState();
        NSGraphicsContext::setCurrentContext(NSGraphicsContext::graphicsContextWithCGContext(canvas, false));
        image->drawInRect({{0, 0}, {c.side, c.side}});
        NSGraphicsContext::restoreGraphicsState();
        auto drawn = canvas->makeImage();
        int inked = 0;
        for (int y = 0; y < static_cast<int>(c.side) * 2; ++y)
            for (int x = 0; x < static_cast<int>(c.side) * 2; ++x) {
                auto p = zrtest::pixelAt(drawn, x, y);
                // The background's green is about 115 of 255 (0.45 * 255). Only clearly darker or
                // lighter pixels count as ink, so faint edge smoothing does not.
                inked += p.g < 60 || p.g > 180;
            }
        EXPECT_GT(inked, 10);
        EXPECT_TRUE(zrtest::savePNG(drawn, std::string("panel-image-") + c.name));
    }
}

}  // namespace
