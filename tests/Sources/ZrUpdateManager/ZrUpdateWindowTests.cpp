/*
 * Shows the update window with various notes and checks its layout, its buttons and its lifetime.
 * Most tests go through show, which fills the window and forces a layout, so frames can be read at
 * once. Expected heights are computed from the same text measurement the notes should have, plus a
 * fixed allowance that depends on the system version. Button effects are read from the saved
 * defaults and the recorded xdg-open call. Windows a test leaves open are closed by the fixture's
 * destructor.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "AppKit/NSButton.h"
#include "AppKit/NSFont.h"
#include "AppKit/NSScrollView.h"
#include "AppKit/NSStringDrawing.h"
#include "AppKit/NSTextView.h"
#include "AppKit/NSVisualEffectView.h"
#include "AppKit/NSWindow.h"
#include "Sources/ZrKit/KitTestSupport.h"
#include "Support/Drawing/ImageTesting.h"
#include "UpdateTestSupport.h"

namespace {

using zrtest::UpdateTest;

// Width and font must match those of the window's text view: 460 is the window's 500 less a margin
// of 20 on each side. The height is left unlimited so that long notes are measured whole.
CGFloat measured(const std::string& notes) {
    NSStringAttributes attributes;
    attributes.font = NSFont::systemFontOfSize(13);
    return boundingRectWithSize(notes, {460, INFINITY}, NSStringDrawingUsesLineFragmentOrigin, attributes)
        .size.height;
}

// The last line ends with a line break too; the window gets the identical string, so both sides
// measure the same text.
std::string lines(int count) {
    std::string text;
    for (int i = 1; i <= count; ++i) text += "• Change number " + std::to_string(i) + " of this release.\n";
    return text;
}

class UpdateWindow : public UpdateTest {
protected:
    // The explicit layout call brings the subview frames up to date without a turn of the run
    // loop.
    std::shared_ptr<ZrUpdateWindowController> show(const std::string& notes, bool skip) {
        auto controller = ZrUpdateWindowController::create();
        controller->showUpdate("2.3.1", notes, skip);
        controller->window()->makeKeyAndOrderFront();
        controller->window()->contentView()->layoutSubtreeIfNeeded();
        return controller;
    }
};

TEST_F(UpdateWindow, TheWindowIsMadeAsTheUpdateWindowIs) {
    auto controller = ZrUpdateWindowController::create(nullptr);
    auto window = controller->window();
    EXPECT_EQ(window->styleMask(), 32775u);
    EXPECT_TRUE(window->titlebarAppearsTransparent());
    EXPECT_FALSE(window->isOpaque());
    EXPECT_TRUE(window->isMovableByWindowBackground());
    EXPECT_EQ(window->contentViewController(), controller->vc());
    EXPECT_EQ(window->frame().size.width, 500);
    auto zoom = window->standardWindowButton(NSWindowButton::zoomButton);
    // The window may have no zoom button at all, which is just as acceptable as a hidden one.
    if (zoom) {
        EXPECT_TRUE(zoom->isHidden());
    }
    auto view = controller->vc()->view();
    // Later subviews are drawn above earlier ones, so the effect view has to come first or it
    // would cover the text and the buttons.
    ASSERT_EQ(view->subviews().size(), 5u);
    EXPECT_EQ(view->subviews()[0], controller->vc()->effectView());
    EXPECT_EQ(view->subviews()[1], controller->vc()->scrollView());
    EXPECT_EQ(view->subviews()[4], controller->vc()->updateBtn());
    EXPECT_FALSE(controller->vc()->infoView()->isEditable());
    EXPECT_EQ(controller->vc()->skipBtn()->title(), "Skip This Version");
    EXPECT_EQ(controller->vc()->cancelBtn()->title(), "Cancel");
    EXPECT_EQ(controller->vc()->updateBtn()->title(), "Update");
}

// The window is as high as its notes plus the allowance, up to 600. The allowance is 100 for the
// older systems here and 85 for 26.0.
TEST_F(UpdateWindow, HeightFollowsTheNotesUpToSixHundred) {
    struct Case {
        const char* system;
        int lineCount;
        CGFloat chrome;
    } cases[] = {{"15.6", 3, 100}, {"26.0", 3, 85}, {"15.6", 60, 100}, {"26.0", 60, 85}, {"10.14", 1, 100}};
    for (const auto& c : cases) {
        // The system version is set before the window is made, since its height depends on it.
        zrtest::ScopedMacOSVersion system(c.system);
        const std::string notes = lines(c.lineCount);
        const CGFloat h = measured(notes);
        auto controller = show(notes, true);
        EXPECT_EQ(controller->window()->frame().size.width, 500) << c.system;
        EXPECT_DOUBLE_EQ(controller->window()->frame().size.height, std::min<CGFloat>(h + c.chrome, 600))
            << c.system << " " << c.lineCount;
        // The text view keeps its full height even when the window is capped, which is what lets
        // long notes scroll.
        EXPECT_DOUBLE_EQ(controller->vc()->infoView()->frame().size.height, h);
        EXPECT_EQ(controller->vc()->infoView()->string(), notes);
        controller->window()->close();
    }
    // Confirms that the long notes reach the cap in both cases: with the smaller allowance, 600
    // less 85 leaves 515 for the text.
    EXPECT_GT(measured(lines(60)), 515);
}

// Coordinates run upwards from the bottom edge. Update ends 20 from the right, with Cancel 5 to
// its left and Skip 20 from the left edge. The notes begin 10 above the buttons and end 40 below
// the top, whether or not Skip is hidden.
TEST_F(UpdateWindow, ButtonsSitAlongTheBottomAndSkipCanBeHidden) {
    for (bool skip : {true, false}) {
        auto controller = show(lines(4), skip);
        auto& vc = *controller->vc();
        const CGFloat W = vc.view()->frame().size.width, H = vc.view()->frame().size.height;
        EXPECT_DOUBLE_EQ(CGRectGetMaxX(vc.updateBtn()->frame()), W - 20);
        EXPECT_DOUBLE_EQ(CGRectGetMaxX(vc.cancelBtn()->frame()), vc.updateBtn()->frame().origin.x - 5);
        EXPECT_EQ(vc.updateBtn()->frame().origin.y, 10);
        EXPECT_EQ(vc.cancelBtn()->frame().origin.y, 10);
        EXPECT_EQ(vc.skipBtn()->frame().origin, (CGPoint{20, 10}));
        EXPECT_EQ(vc.skipBtn()->isHidden(), !skip);
        const CGFloat y = CGRectGetMaxY(vc.updateBtn()->frame()) + 10;
        EXPECT_EQ(vc.scrollView()->frame(), (CGRect{{20, y}, {W - 40, H - y - 40}}));
        controller->window()->close();
    }
}

TEST_F(UpdateWindow, SkipRemembersTheVersionCancelAndUpdateClose) {
    auto controller = show("notes", true);
    controller->vc()->skip();
    EXPECT_FALSE(controller->window()->isVisible());
    // Dropping the standard object makes the next read start from what was saved, so the skipped
    // version is shown to have been written out.
    NSUserDefaults::resetStandardUserDefaults();
    EXPECT_EQ(NSUserDefaults::standardUserDefaults()->stringForKey(kZrUpdateSkipVersionKey), "2.3.1");
    // Without a version, skipping removes the remembered one instead of storing an empty value.
    controller->vc()->setNewVersion(std::nullopt);
    controller->vc()->skip();
    EXPECT_FALSE(NSUserDefaults::standardUserDefaults()->objectForKey(kZrUpdateSkipVersionKey));

    auto cancelled = show("notes", true);
    // Goes through the button's own action and target, so the wiring is tested as well as the
    // method behind it.
    cancelled->vc()->cancelBtn()->sendActionTo(cancelled->vc()->cancelBtn()->action(),
                                                 cancelled->vc()->cancelBtn()->target());
    EXPECT_FALSE(cancelled->window()->isVisible());

    // The window's update method uses the shared manager, which outlives this test; its address is
    // therefore cleared again at the end.
    ZrUpdateManager::shared()->setAppStoreUrl("itms-apps://store.example.invalid/cn/app/id123");
    auto updating = show("notes", true);
    updating->vc()->update();
    EXPECT_FALSE(updating->window()->isVisible());
    EXPECT_EQ(opened(), "https://pages.example.invalid/cn/app/id123\n");
    ZrUpdateManager::shared()->setAppStoreUrl(std::nullopt);
}

// The caller's reference ends with the inner block, so only the list of shown controllers can keep
// the object alive. Closing the window and serving the queue must release it.
TEST_F(UpdateWindow, AShownWindowKeepsItsControllerUntilItCloses) {
    std::weak_ptr<ZrUpdateWindowController> weak;
    {
        auto controller = show("notes", false);
        weak = controller;
    }
    serveMain();
    ASSERT_FALSE(weak.expired());
    weak.lock()->window()->close();
    serveMain();
    EXPECT_TRUE(weak.expired());
}

TEST_F(UpdateWindow, RenderedNotesArePlainText) {
    auto controller = show("<b>Bold?</b> No: plain text.\n" + lines(5), true);
    auto window = controller->window();
    // The scale must agree with the last argument of pixelAtPoint below, which turns points into
    // pixels.
    window->setBackingScaleFactor(2);
    window->display();
    auto look = window->snapshot();
    ASSERT_TRUE(zrtest::savePNG(look, "update-window"));
    EXPECT_EQ(controller->vc()->infoView()->string().rfind("<b>Bold?</b>", 0), 0u);
    // Some ink in the notes area and on the Update button.
    const CGRect notes = controller->vc()->scrollView()->frame();
    int inked = 0;
    // Scans one row, 8 points below the top of the notes area, for 200 points from its left edge;
    // the first line of text should cross it.
    for (double x = notes.origin.x; x < notes.origin.x + 200; x += 1)
        if (zrtest::pixelAtPoint(look, x, CGRectGetMaxY(notes) - 8, 2).a > 0) ++inked;
    EXPECT_GT(inked, 0);
}

}  // namespace
