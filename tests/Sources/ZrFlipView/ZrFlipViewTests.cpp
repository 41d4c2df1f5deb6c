/*
 * Checks that ZrFlipView and ZrControl place subviews from their top edge down, and that a
 * ZrControl turns a press and release into one action call. Positions are converted to window
 * coordinates, where y grows upwards, so a flipped container shows up as a child near its top. The
 * click cases build mouse events by hand and pass them through the window's deliverEvent, so
 * finding the view, moving the focus and sending the action are tested together. A Target object
 * records what the action saw.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "AppKit/NSWindow.h"
#include "ZrFlipView/ZrControl.h"
#include "ZrFlipView/ZrFlipView.h"

namespace {

using T = NSEventType;

std::shared_ptr<NSEvent> mouse(T type, CGPoint p, const std::shared_ptr<NSWindow>& w) {
    return NSEvent::mouseEvent(type, p, 0, 0, w);
}

// The vector takes one entry per click, written while the action runs, so the test can check the
// focus of that moment after the release is over.
struct Target : NSObject {
    int clicks = 0;
    std::vector<bool> controlWasFirstResponder;
};

TEST(ZrFlipView, StartsWithTagZeroAndKeepsTheTagSet) {
    auto view = ZrFlipView::create({{0, 0}, {10, 10}});
    EXPECT_EQ(view->tag(), 0);
    view->setTag(7);
    EXPECT_EQ(view->tag(), 7);
    auto parent = NSView::create({{0, 0}, {50, 50}});
    parent->addSubview(view);
    EXPECT_EQ(parent->viewWithTag(7), view);
}

TEST(ZrFlipView, ASubviewAtYZeroSitsAtTheTopEdge) {
    auto window = NSWindow::create({{0, 0}, {200, 200}});
    std::vector<std::shared_ptr<NSView>> containers{ZrFlipView::create({{0, 0}, {100, 100}}),
                                                    ZrControl::create({{0, 0}, {100, 100}})};
    for (auto& container : containers) {
        // Replaces the former container, so both are measured alone at the window's origin,
        // covering window y 0 to 100.
        window->contentView()->setSubviews({container});
        auto child = NSView::create({{0, 0}, {10, 10}});
        container->addSubview(child);
        // The child's top-left corner, in window coordinates (y up), is the
        // container's top edge.
        CGPoint topLeft = child->convertPointToView({0, 10}, nullptr);
        // The child is a plain NSView whose own y runs upwards, so its local y 10 is its top and 0
        // its bottom. In an unflipped container the two results would be 10 and 0.
        EXPECT_DOUBLE_EQ(topLeft.y, 100) << container->className();
        EXPECT_DOUBLE_EQ(child->convertPointToView({0, 0}, nullptr).y, 90) << container->className();
    }
}

struct ClickCase {
    const char* name;
    bool enabled;
    bool hasAction;
    // Both points are in window coordinates, not the control's.
    CGPoint press;
    CGPoint release;
    int clicks;
    bool becomesFirstResponder;
};

class ZrControlClick : public ::testing::TestWithParam<ClickCase> {};

TEST_P(ZrControlClick, SendsTheActionOnceOnAReleaseInside) {
    const auto& c = GetParam();
    auto window = NSWindow::create({{0, 0}, {200, 100}});
    auto target = std::make_shared<Target>();
    // Window (10..90, 10..40): flipped, so the top edge is window y 40.
    auto control = ZrControl::create({{10, 10}, {80, 30}});
    control->setTarget(target);
    if (c.hasAction)
        control->setAction([](NSObject& t, const std::shared_ptr<NSControl>& sender) {
            // The cast is unchecked and relies on the Target passed to setTarget above.
            auto& target = static_cast<Target&>(t);
            ++target.clicks;
            target.controlWasFirstResponder.push_back(sender->window()->firstResponder() == sender);
        });
    control->setEnabled(c.enabled);
    window->contentView()->addSubview(control);
    window->deliverEvent(mouse(T::leftMouseDown, c.press, window));
    // Checked between the two events: the press alone moves the focus, and it does so for a
    // disabled control too.
    EXPECT_EQ(window->firstResponder() == control, c.becomesFirstResponder);
    window->deliverEvent(mouse(T::leftMouseUp, c.release, window));
    EXPECT_EQ(target->clicks, c.clicks);
    // Runs zero times in the cases that expect no click.
    for (bool wasFirst : target->controlWasFirstResponder) EXPECT_TRUE(wasFirst);
}

// Each press at window (20, 20) is local (10, 20), well inside, so the outcome depends on the
// release point, the enabled flag and the action. A release at x 90 is local x 80, equal to the
// width and so outside.
INSTANTIATE_TEST_SUITE_P(
    Cases, ZrControlClick,
    ::testing::Values(ClickCase{"Inside", true, true, {20, 20}, {50, 30}, 1, true},
                      ClickCase{"ReleasedOutside", true, true, {20, 20}, {150, 30}, 0, true},
                      ClickCase{"Disabled", false, true, {20, 20}, {50, 30}, 0, true},
                      ClickCase{"NoAction", true, false, {20, 20}, {50, 30}, 0, true},
                      // The left edge counts as inside, the right edge does not.
                      ClickCase{"ReleasedOnLeftEdge", true, true, {20, 20}, {10, 30}, 1, true},
                      ClickCase{"ReleasedOnRightEdge", true, true, {20, 20}, {90, 30}, 0, true},
                      // Flipped: window y 40 is the top edge (inside), y 10 the bottom edge.
                      ClickCase{"ReleasedOnTopEdge", true, true, {20, 20}, {50, 40}, 1, true},
                      ClickCase{"ReleasedOnBottomEdge", true, true, {20, 20}, {50, 10}, 0, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ZrControl, AcceptsFocus) {
    auto control = ZrControl::create();
    EXPECT_TRUE(control->acceptsFirstResponder());
    EXPECT_TRUE(control->becomeFirstResponder());
    EXPECT_TRUE(control->isFlipped());
}

}  // namespace
