/*
 * Drives the shared tooltip manager with synthetic mouse and key events on a manual clock. A test
 * moves the pointer over a scene, advances the clock by the delay and pumps the run loop so that
 * due work runs, then looks at the visible tip window. The manager outlives each test, so the
 * scene resets it when it ends. Tests declare the clock before the scene, so the scene is torn
 * down while the manual clock is still in place.
 */
#include <gtest/gtest.h>

#include "AppKit/NSEvent.h"
#include "AppKit/NSToolTipManager.h"
#include "AppKit/NSToolTipWindow.h"
#include "Dispatch/Clock.h"
#include "ViewTesting.h"

using viewtest::mouse;
using viewtest::pump;
using T = NSEventType;

namespace {

// A window at (100, 200) with a tipped view, a plain child of it (whose
// pointer shows the parent's tip) and a second tipped view.
struct ToolTipScene {
    std::shared_ptr<NSWindow> window = NSWindow::create({{100, 200}, {200, 100}});
    std::shared_ptr<NSView> tipped = NSView::create({{0, 0}, {100, 100}});
    std::shared_ptr<NSView> plainChild = NSView::create({{10, 10}, {20, 20}});
    std::shared_ptr<NSView> other = NSView::create({{100, 0}, {100, 100}});
    ToolTipScene() {
        // plainChild gets no tip of its own, so a pointer over it has to find this one through its
        // superview.
        tipped->setToolTip("Free memory");
        other->setToolTip("Other");
        window->contentView()->addSubview(tipped);
        tipped->addSubview(plainChild);
        window->contentView()->addSubview(other);
        window->orderFront();
    }
    ~ToolTipScene() {
        // The manager is shared by the whole process; a tip or a wait left in it would carry over
        // into the next test.
        NSToolTipManager::shared().reset();
        window->orderOut();
    }
    // p is in window coordinates. Nothing is pumped here, so checks right after a move see only
    // what the event did at once.
    void move(CGPoint p) { window->sendEvent(mouse(T::mouseMoved, p, window)); }
    static std::shared_ptr<NSToolTipWindow> tip() { return NSToolTipManager::shared().visibleToolTipWindow(); }
};

std::shared_ptr<NSEvent> key(const std::shared_ptr<NSWindow>& w) {
    return NSEvent::keyEvent(T::keyDown, {0, 0}, 0, 0, w, "a", "a", false, 0);
}

TEST(ToolTips, ShowAfterThePointerRestsAndBelowIt) {
    ScopedManualClock clock;
    ToolTipScene s;
    s.move({15, 15});  // over the child: the parent's tip
    // Stops 0.1 short of the delay to show that no tip comes early; the next advance completes it.
    clock.advance(NSToolTipManager::kInitialDelay - 0.1);
    pump();
    EXPECT_EQ(ToolTipScene::tip(), nullptr);
    clock.advance(0.1);
    pump();
    auto tip = ToolTipScene::tip();
    ASSERT_NE(tip, nullptr);
    EXPECT_EQ(tip->text(), "Free memory");
    EXPECT_EQ(tip->level(), NSPopUpMenuWindowLevel);
    EXPECT_TRUE(tip->ignoresMouseEvents());
    CGSize size = NSToolTipWindow::sizeForText("Free memory");
    // The pointer at (15, 15) in a window at (100, 200) is at (115, 215) on the screen. With y
    // growing upwards, the tip's top edge lies the clearance below that, and its origin lower by
    // its own height.
    EXPECT_EQ(tip->frame(), (CGRect{{115, 215 - NSToolTipManager::kPointerClearance - size.height}, size}));
    // Moving over the same view keeps it.
    s.move({40, 40});
    EXPECT_EQ(ToolTipScene::tip(), tip);
}

TEST(ToolTips, MovementBeforeTheDelayStartsTheWaitAgain) {
    ScopedManualClock clock;
    ToolTipScene s;
    // The times work for a delay above 0.6 and up to 1.0. By the second check 1.2 has passed since
    // this move but only 0.6 since the next one, so a tip there would mean the wait was not
    // restarted.
    s.move({15, 15});
    clock.advance(0.6);
    pump();
    s.move({50, 50});
    clock.advance(0.6);
    pump();
    EXPECT_EQ(ToolTipScene::tip(), nullptr);
    clock.advance(0.4);
    pump();
    EXPECT_NE(ToolTipScene::tip(), nullptr);
}

// One way to make a shown tip go away. The name becomes the suffix of the test's name, so it must
// be unique and hold only letters, digits or underscores.
struct Dismissal {
    const char* name;
    std::function<void(ToolTipScene&)> act;
    bool backAfterRest;  // the tip returns while the pointer stays on the view
};

class ToolTipDismissal : public ::testing::TestWithParam<Dismissal> {};

TEST_P(ToolTipDismissal, HidesTheShownTip) {
    ScopedManualClock clock;
    ToolTipScene s;
    s.move({15, 15});
    clock.advance(NSToolTipManager::kInitialDelay);
    pump();
    auto tip = ToolTipScene::tip();
    ASSERT_NE(tip, nullptr);
    GetParam().act(s);
    // There is no pump after the action: the tip must be gone by the time the action returns.
    EXPECT_EQ(ToolTipScene::tip(), nullptr);
    EXPECT_FALSE(tip->isVisible());
    // A fresh move on the same view gives the manager a reason to wait again; twice the delay then
    // leaves ample time for a tip to return, or to prove that it does not.
    s.move({16, 16});
    clock.advance(NSToolTipManager::kInitialDelay * 2);
    pump();
    EXPECT_EQ(ToolTipScene::tip() != nullptr, GetParam().backAfterRest);
}

INSTANTIATE_TEST_SUITE_P(
    Views, ToolTipDismissal,
    ::testing::Values(
        Dismissal{"MoveOutOfTheWindow", [](ToolTipScene& s) { s.move({-5, 50}); }, true},
        Dismissal{"LeftClick", [](ToolTipScene& s) { s.window->sendEvent(mouse(T::leftMouseDown, {15, 15}, s.window)); },
                  false},
        Dismissal{"RightClick", [](ToolTipScene& s) { s.window->sendEvent(mouse(T::rightMouseDown, {15, 15}, s.window)); },
                  false},
        Dismissal{"Key", [](ToolTipScene& s) { s.window->sendEvent(key(s.window)); }, false},
        Dismissal{"WindowOrderedOut",
                  [](ToolTipScene& s) {
                      s.window->orderOut();
                      // Shown again so that the later move happens in a window on the screen.
                      s.window->orderFront();
                  },
                  true},
        Dismissal{"TipRemoved",
                  [](ToolTipScene& s) {
                      // The empty text takes the tip away; the second call gives the view one
                      // again, so there is something to show after the next rest.
                      s.tipped->setToolTip("");
                      s.tipped->setToolTip("Back");
                  },
                  true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ToolTips, OneTipAtATimeAndTheNextViewWaitsAfresh) {
    ScopedManualClock clock;
    ToolTipScene s;
    s.move({15, 15});
    clock.advance(NSToolTipManager::kInitialDelay);
    pump();
    auto first = ToolTipScene::tip();
    ASSERT_NE(first, nullptr);
    s.move({150, 50});
    EXPECT_FALSE(first->isVisible());
    // The manager already follows the new view although its tip has yet to wait its full delay.
    EXPECT_EQ(NSToolTipManager::shared().toolTipView(), s.other);
    clock.advance(NSToolTipManager::kInitialDelay);
    pump();
    ASSERT_NE(ToolTipScene::tip(), nullptr);
    EXPECT_EQ(ToolTipScene::tip()->text(), "Other");
    // Counted over all windows of the process, so a first tip left visible would be found even
    // though the manager no longer returns it.
    std::size_t tips = 0;
    for (auto& w : NSWindow::allWindows())
        if (w->isVisible() && dynamic_cast<NSToolTipWindow*>(w.get())) ++tips;
    EXPECT_EQ(tips, 1u);
}

TEST(ToolTips, AShownTipFollowsItsText) {
    ScopedManualClock clock;
    ToolTipScene s;
    s.move({15, 15});
    clock.advance(NSToolTipManager::kInitialDelay);
    pump();
    ASSERT_NE(ToolTipScene::tip(), nullptr);
    // The top edge is what must stay: a tip that changes height has to move its origin, since y
    // grows upwards.
    CGFloat top = CGRectGetMaxY(ToolTipScene::tip()->frame());
    s.tipped->setToolTip("A much longer text than before");
    EXPECT_EQ(ToolTipScene::tip()->text(), "A much longer text than before");
    EXPECT_EQ(ToolTipScene::tip()->frame().size, NSToolTipWindow::sizeForText("A much longer text than before"));
    EXPECT_EQ(CGRectGetMaxY(ToolTipScene::tip()->frame()), top);
}

TEST(ToolTips, LongTextsWrapAtTheMaximumWidth) {
    std::string text(400, 'x');
    // Puts a space at every sixth character, making words of five letters, so the text has places
    // to break.
    for (std::size_t i = 5; i < text.size(); i += 6) text[i] = ' ';
    CGSize one = NSToolTipWindow::sizeForText("x");
    CGSize wrapped = NSToolTipWindow::sizeForText(text);
    EXPECT_LE(wrapped.width, NSToolTipWindow::kMaximumTextWidth + 2 * NSToolTipWindow::kHorizontalPadding);
    // Taking the padding off the one-line size leaves the height of a line; the wrapped text must
    // be taller than three of them.
    EXPECT_GT(wrapped.height, 3 * (one.height - 2 * NSToolTipWindow::kVerticalPadding));
}

}  // namespace
