// The panel's bottom bar: where its buttons sit, their tips and pictures,
// what each click and each settings-menu item sends, and the buttons'
// growth under the pointer on the clock.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "AnimationTesting.h"
#include "AppKit/NSColor.h"
#include "AppKit/NSImage.h"
#include "AppKit/NSWindow.h"
#include "NSString/StringLocal.h"
#include "PanelTestSupport.h"
#include "QuartzCore/CAAnimation.h"
#include "menu/view/MenuBottomBarView.h"
#include "ZrTipButton/ZrTipWindow.h"

namespace {

using BottomBar = paneltest::ProgramBundle;

// Lays the bar out by hand, as there is no window to do it. The buttons' frames are relative to
// the content view, so the bar's own origin of 15, 552 does not show in them.
std::shared_ptr<MenuBottomBarView> laidOutBar() {
    auto bar = MenuBottomBarView::create({{15, 552}, {420, 40}});
    bar->layoutSubtreeIfNeeded();
    bar->layout();
    return bar;
}

TEST_F(BottomBar, ButtonsSitInARowWithTheSettingsButtonAtTheRight) {
    auto bar = laidOutBar();
    struct Case {
        const char* name;
        std::shared_ptr<NSView> button;
        CGRect frame;
    };
    // The four tip buttons are 26 wide and repeat every 56, which leaves 30 between them. The
    // settings button ends at 381 + 24 = 405, keeping the same margin of 15 on the right as the
    // first has on the left. All are centred in the height of 40: 7 + 26 + 7 and 8 + 24 + 8.
    const std::vector<Case> cases = {
        {"clean", bar->cleanBtn(), {{15, 7}, {26, 26}}},     {"service", bar->serviceBtn(), {{71, 7}, {26, 26}}},
        {"apps", bar->appBtn(), {{127, 7}, {26, 26}}},       {"video", bar->videoBtn(), {{183, 7}, {26, 26}}},
        {"setting", bar->settingBtn(), {{381, 8}, {24, 24}}},
    };
    // Filled in the table's order, which therefore has to match the order of the subviews compared
    // below.
    std::vector<std::shared_ptr<NSView>> order;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(CGRectEqualToRect(c.button->frame(), c.frame));
        EXPECT_EQ(c.button->superview(), bar->contentView());
        order.push_back(c.button);
    }
    // In the content view above the edge highlight's own children.
    const auto& content = bar->contentView()->subviews();
    // Also keeps end() - 5 from pointing before the start of the list.
    ASSERT_GE(content.size(), 5u);
    EXPECT_EQ(std::vector<std::shared_ptr<NSView>>(content.end() - 5, content.end()), order);
}

TEST_F(BottomBar, TipButtonsCarryTheirTipsAndTintablePictures) {
    auto bar = laidOutBar();
    struct Case {
        std::shared_ptr<MenuBottomButtom> button;
        const char* image;
        const char* tip;
    };
    const std::vector<Case> cases = {
        {bar->cleanBtn(), "logo", "Open Main Window"},      {bar->serviceBtn(), "server", "Customer Support"},
        {bar->appBtn(), "more_app", "More Apps"},           {bar->videoBtn(), "video_tutorial", "Video Tutorials"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tip);
        // Tips are compared in their translated form, so the test holds in whatever language it
        // runs.
        EXPECT_EQ(c.button->tip(), zr::local(c.tip));
        EXPECT_FALSE(c.button->alternateTip());
        EXPECT_TRUE(c.button->adjustAlternateImage());
        EXPECT_FALSE(c.button->isBordered());
        ASSERT_TRUE(c.button->image());
        EXPECT_EQ(c.button->image(), NSImage::imageNamed(c.image));
        // Only a template image takes on the button's tint, and the change of colour on hover
        // depends on that.
        EXPECT_TRUE(c.button->image()->isTemplate());
    }
    ASSERT_TRUE(bar->settingBtn()->image());
    EXPECT_EQ(bar->settingBtn()->image(), NSImage::imageNamed("setting"));
    EXPECT_EQ(bar->settingBtn()->imageScaling(), NSImageScaling::proportionallyDown);
    EXPECT_FALSE(bar->settingBtn()->isBordered());
}

TEST_F(BottomBar, ClicksOpenTheMainApplicationAndTheMakersPages) {
    // Records commands and pages in place of the real workspace, so it must exist before the first
    // click.
    paneltest::RecordingWorkspace workspace;
    auto bar = laidOutBar();
    for (const auto& button : {bar->cleanBtn(), bar->serviceBtn(), bar->appBtn(), bar->videoBtn()})
        paneltest::click(*button);
    ASSERT_EQ(workspace.commands.size(), 1u);
    // The second value says that the application is brought to the front, unlike the commands of
    // the settings menu.
    EXPECT_EQ(workspace.commands[0], (std::pair<std::string, bool>{"velmoraoffline://app/start?", true}));
    EXPECT_EQ(workspace.pages, (std::vector<std::string>{MenuBottomBarView::makerPageURL("/cn/support.html", 79),
                                                          MenuBottomBarView::makerPageURL("/cn/apps.html", 78),
                                                          MenuBottomBarView::makerPageURL("/cn/tv.html", 80)}));
    // Searching backwards from position 0 can only match at the very start, so this is a test of
    // the prefix.
    EXPECT_EQ(MenuBottomBarView::makerPageURL("/cn/tv.html", 80).rfind("https://", 0), 0u);
    EXPECT_NE(MenuBottomBarView::makerPageURL("/cn/tv.html", 80).find("/cn/tv.html?statId=80"), std::string::npos);

    // The main window's button does nothing once its bar is gone.
    auto clean = bar->cleanBtn();
    bar.reset();
    paneltest::click(*clean);
    EXPECT_EQ(workspace.commands.size(), 1u);
}

// The settings menu as popped up, with the item at `choose` chosen.
struct ChosenMenu {
    // One entry for each menu item, separators included, at the same index as in `separators`.
    std::vector<std::string> titles;
    std::vector<bool> separators;
    // Kept so that the test can look at the menu and its position after the choice has been made.
    NSMenuPopUpRequest request;
};
// Clicks the settings button while a handler takes the place of the real pop-up. The handler notes
// every item, then passes the request on to a chooser that picks the item at index `choose`. All
// of this happens inside the click, so the result is complete on return.
ChosenMenu popUpAndChoose(MenuBottomBarView& bar, long choose) {
    ChosenMenu seen;
    auto chooser = NSMenu::choosingItemAtIndex(choose);
    auto previous = NSMenu::setPopUpHandler([&](const NSMenuPopUpRequest& request) {
        seen.request = request;
        for (long i = 0; i < request.menu->numberOfItems(); ++i) {
            auto item = request.menu->itemAtIndex(i);
            seen.titles.push_back(item->title());
            seen.separators.push_back(item->isSeparatorItem());
        }
        return chooser(request);
    });
    paneltest::click(*bar.settingBtn());
    // The handler refers to locals of this function, so the former one is put back before they go
    // out of scope.
    NSMenu::setPopUpHandler(previous);
    return seen;
}

TEST_F(BottomBar, TheSettingsMenuSendsItsCommandsWithoutActivating) {
    // The index counts the separator, so Quit is 3 and not 2. When the main application is
    // running, Quit first sends it a quit command and then ends this program; when it is not, only
    // "terminate" is recorded.
    struct Case {
        long item;
        bool running;
        std::vector<std::pair<std::string, bool>> commands;
    };
    const std::vector<Case> cases = {
        {0, false, {{"velmoraoffline://app/setting?index=0", false}}},
        {1, false, {{"velmoraoffline://app/checkUpdate?", false}}},
        {3, true, {{"velmoraoffline://app/quit?", false}, {"terminate", false}}},
        {3, false, {{"terminate", false}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.item);
        // New for each case, so the commands of one choice do not mix with those of the next.
        paneltest::RecordingWorkspace workspace;
        workspace.running = c.running;
        auto bar = laidOutBar();
        auto window = NSWindow::create({{0, 0}, {450, 600}});
        window->contentView()->addSubview(bar);
        auto menu = popUpAndChoose(*bar, c.item);
        // The separator's title is compared with itself, so any text passes there. The size check
        // avoids reading beyond the end of a menu that came out too short, which then fails the
        // comparison.
        EXPECT_EQ(menu.titles, (std::vector<std::string>{zr::local("Preferences Setting"), zr::local("Check Update"),
                                                          menu.titles.size() > 2 ? menu.titles[2] : "",
                                                          zr::local("Quit")}));
        EXPECT_EQ(menu.separators, (std::vector<bool>{false, false, true, false}));
        EXPECT_FALSE(menu.request.positioningItem);
        EXPECT_EQ(menu.request.view, bar->settingBtn());
        // The point belongs to the settings button, the request's view: 20, 20 lies within its 24
        // by 24.
        EXPECT_EQ(menu.request.location.x, 20);
        EXPECT_EQ(menu.request.location.y, 20);
        EXPECT_TRUE(menu.request.screenLocation);
        for (long i = 0; i < menu.request.menu->numberOfItems(); ++i)
            EXPECT_EQ(menu.request.menu->itemAtIndex(i)->keyEquivalent(), "");
        EXPECT_EQ(workspace.commands, c.commands);
        if (c.item == 3) {
            // Quit asks exactly once, by identifier, whether the main application is running.
            EXPECT_EQ(workspace.asked, std::vector<std::string>{"com.Quarnix.VelmoraOffline"});
        }
    }
}

// The layer's transform applied to a point of the button's bounds (y up, as
// the layer sees it), anchor included.
CGPoint transformed(const CALayer& layer, const CATransform3D& t, CGPoint p) {
    CGRect b = layer.bounds();
    // The anchor is a fraction of the bounds. At the middle, 0.5, it is 13, 13 for a button of 26.
    CGPoint a{layer.anchorPoint().x * b.size.width, layer.anchorPoint().y * b.size.height};
    // A layer's transform works about its anchor, so the point is measured from there,
    // transformed, and moved back. With a scale of 1.1 the corner 0 becomes -13, then -14.3, and
    // ends at -1.3.
    CGFloat x = p.x - a.x, y = p.y - a.y;
    return {t.m11 * x + t.m21 * y + t.m41 + a.x, t.m12 * x + t.m22 * y + t.m42 + a.y};
}

TEST_F(BottomBar, HoverGrowsATipButtonAboutItsCentreAndLeavingShrinksIt) {
    ScopedManualClock clock;
    auto bar = laidOutBar();
    const auto& button = bar->serviceBtn();
    auto window = NSWindow::create({{0, 0}, {450, 600}});
    window->contentView()->addSubview(bar);
    // The handlers are called directly without an event, so the test does not depend on tracking
    // the pointer.
    button->mouseEntered(nullptr);
    // The tip button's own part: the tip shows and the picture takes the
    // accent colour.
    ASSERT_TRUE(button->contentTintColor());
    EXPECT_TRUE(button->contentTintColor()->CGColor() == NSColor::controlAccentColor()->CGColor());
    ASSERT_TRUE(button->tipWindow());
    EXPECT_EQ(button->tipWindow()->tip(), zr::local("Customer Support"));
    auto layer = button->layer();
    ASSERT_TRUE(layer);
    auto animation = std::dynamic_pointer_cast<CABasicAnimation>(layer->animationForKey("hoverScale"));
    ASSERT_TRUE(animation);
    EXPECT_EQ(animation->keyPath(), "transform");
    EXPECT_DOUBLE_EQ(animation->duration(), 0.2);
    ASSERT_TRUE(animation->fromValue());
    // The growth starts from the normal size, as the button had not been touched before.
    EXPECT_TRUE(CATransform3DIsIdentity(std::get<CATransform3D>(*animation->fromValue())));
    // The centre stays put; the corners move out by 5 percent of the size.
    CATransform3D grown = layer->transform();
    CGPoint centre = transformed(*layer, grown, {13, 13});
    EXPECT_NEAR(centre.x, 13, 1e-9);
    EXPECT_NEAR(centre.y, 13, 1e-9);
    CGPoint corner = transformed(*layer, grown, {0, 0});
    // 5 percent of 26 is 1.3. Growth from a corner would leave one corner in place and move the
    // centre instead.
    EXPECT_NEAR(corner.x, -1.3, 1e-9);
    EXPECT_NEAR(corner.y, -1.3, 1e-9);

    // Leaving half-way turns round from the size shown then.
    zrtest::advanceAndTick(clock, 0.1);
    // Half of the 0.2 seconds has passed. The exact size depends on the easing, so it is only
    // bounded here and then used as the expected start of the way back.
    auto shown = layer->presentationLayer();
    ASSERT_TRUE(shown);
    double halfway = shown->transform().m11;
    EXPECT_GT(halfway, 1.0);
    EXPECT_LT(halfway, 1.1);
    button->mouseExited(nullptr);
    EXPECT_FALSE(button->tipWindow());
    ASSERT_TRUE(button->contentTintColor());
    EXPECT_TRUE(button->contentTintColor()->CGColor() == NSColor::secondaryLabelColor()->CGColor());
    // The new animation has replaced the old one under the same key, so it has to be fetched
    // again. Starting from the size on screen avoids a visible jump.
    animation = std::dynamic_pointer_cast<CABasicAnimation>(layer->animationForKey("hoverScale"));
    ASSERT_TRUE(animation);
    EXPECT_NEAR(std::get<CATransform3D>(*animation->fromValue()).m11, halfway, 1e-9);
    EXPECT_TRUE(CATransform3DIsIdentity(layer->transform()));
    // Longer than the 0.2 seconds of the animation, which is removed from the layer once it has
    // run out.
    zrtest::advanceAndTick(clock, 0.3);
    EXPECT_FALSE(layer->animationForKey("hoverScale"));

    button->mouseEntered(nullptr);
    // A cancelled pointer counts as leaving: without it the button would stay enlarged, as no exit
    // follows here.
    button->mouseCancelled(nullptr);
    EXPECT_TRUE(CATransform3DIsIdentity(layer->transform()));
}

}  // namespace
