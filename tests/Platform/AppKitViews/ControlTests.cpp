/*
 * Checks how controls turn mouse events into actions, and how buttons place and paint their images
 * and titles. The click tests send a press, usually a drag, and a release through the window, then
 * read the counters of a ClickTarget that countClick() fills in. Two of them are parameterised,
 * with one row per situation and the expected counts in the row. The remaining tests compare image
 * rectangles by arithmetic and probe a snapshot taken at two pixels per point.
 */
#include <gtest/gtest.h>

#include "AppKit/NSButton.h"
#include "AppKit/NSTextField.h"
#include "Support/Drawing/ImageTesting.h"
#include "ViewTesting.h"

using viewtest::mouse;
using viewtest::pump;
using T = NSEventType;

namespace {

struct ClickTarget : NSObject {
    int clicks = 0;
    std::vector<NSControlStateValue> states;
};

// The cast to ClickTarget is unchecked, so the action may only be paired with a target of that
// type. The state is recorded when the sender is a button; for a plain control or a text field
// only the click count grows.
NSControlAction countClick() {
    return [](NSObject& target, const std::shared_ptr<NSControl>& sender) {
        auto& t = static_cast<ClickTarget&>(target);
        ++t.clicks;
        if (auto b = std::dynamic_pointer_cast<NSButton>(sender)) t.states.push_back(b->state());
    };
}

struct ControlClickCase {
    const char* name;
    bool enabled;
    // The button covers x from 10 to 90 and y from 10 to 40, so a release at (50, 30) is inside
    // and one at (150, 30) is outside.
    CGPoint release;
    int clicks;
};

class ControlClick : public ::testing::TestWithParam<ControlClickCase> {};

TEST_P(ControlClick, ActionFiresOnAReleaseInsideAnEnabledControlOnly) {
    const auto& c = GetParam();
    auto window = NSWindow::create({{0, 0}, {200, 100}});
    auto target = std::make_shared<ClickTarget>();
    auto button = NSButton::buttonWithTitle("OK", target, countClick());
    button->setFrame({{10, 10}, {80, 30}});
    button->setEnabled(c.enabled);
    window->contentView()->addSubview(button);
    window->deliverEvent(mouse(T::leftMouseDown, {20, 20}, window));
    // A disabled button must not even light up on the press, which is why the expected value is
    // the enabled flag itself.
    EXPECT_EQ(button->isHighlighted(), c.enabled);
    // The drag comes before the release, as it would from a real mouse, so the control can follow
    // the pointer out before the button goes up.
    window->deliverEvent(mouse(T::leftMouseDragged, c.release, window));
    window->deliverEvent(mouse(T::leftMouseUp, c.release, window));
    EXPECT_EQ(target->clicks, c.clicks);
    EXPECT_FALSE(button->isHighlighted());
}

INSTANTIATE_TEST_SUITE_P(Views, ControlClick,
                         ::testing::Values(ControlClickCase{"Inside", true, {50, 30}, 1},
                                           ControlClickCase{"DraggedOutside", true, {150, 30}, 0},
                                           ControlClickCase{"Disabled", false, {50, 30}, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

// A title label on a control, as a button built from a plain control and a
// label has it: a press on the words goes to the control, unless the label
// selects its text or acts on presses itself.
struct LabelCase {
    const char* name;
    bool selectable;
    bool labelActs;
    // Moves the release to (190, 90), clear of the control, which ends at (140, 60).
    bool draggedOff;
    int controlClicks;
    int labelClicks;
};

class LabelOnControl : public ::testing::TestWithParam<LabelCase> {};

TEST_P(LabelOnControl, APressOnTheWordsReachesTheControlUnlessTheLabelTakesIt) {
    const auto& c = GetParam();
    auto window = NSWindow::create({{0, 0}, {200, 100}});
    auto target = std::make_shared<ClickTarget>();
    auto control = std::make_shared<NSControl>(CGRect{{20, 20}, {120, 40}});
    control->setTarget(target);
    control->setAction(countClick());
    // A separate target for the label lets the test tell which of the two views sent the action.
    auto labelTarget = std::make_shared<ClickTarget>();
    auto label = NSTextField::labelWithString("Free Up >");
    label->setFrameOrigin({10, 10});
    label->setSelectable(c.selectable);
    if (c.labelActs) {
        label->setTarget(labelTarget);
        label->setAction(countClick());
    }
    control->addSubview(label);
    window->contentView()->addSubview(control);

    // A null destination converts to window coordinates, the space in which events are delivered
    // and hitTest is asked here.
    CGRect words = label->convertRectToView(label->bounds(), nullptr);
    CGPoint centre{CGRectGetMidX(words), CGRectGetMidY(words)};
    // Makes sure that the press really lands on the label. Without this the control could receive
    // it directly and the case would prove nothing about passing it on.
    ASSERT_EQ(window->hitTest(centre), label);
    window->deliverEvent(mouse(T::leftMouseDown, centre, window));
    // The control lights up only when the label neither selects its text nor has an action; in
    // those two cases the press stays with the label.
    EXPECT_EQ(control->isHighlighted(), !c.selectable && !c.labelActs);
    CGPoint release = c.draggedOff ? CGPoint{190, 90} : centre;
    window->deliverEvent(mouse(T::leftMouseDragged, release, window));
    window->deliverEvent(mouse(T::leftMouseUp, release, window));
    EXPECT_EQ(target->clicks, c.controlClicks);
    EXPECT_EQ(labelTarget->clicks, c.labelClicks);
    EXPECT_FALSE(control->isHighlighted());
}

INSTANTIATE_TEST_SUITE_P(Views, LabelOnControl,
                         ::testing::Values(LabelCase{"PlainLabel", false, false, false, 1, 0},
                                           LabelCase{"PlainLabelDraggedOff", false, false, true, 0, 0},
                                           LabelCase{"SelectableLabel", true, false, false, 0, 0},
                                           LabelCase{"LabelWithAnAction", false, true, false, 0, 1}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(NSButton, TogglesFlipTheirStateBeforeTheActionAndTheTargetIsWeak) {
    auto window = NSWindow::create({{0, 0}, {200, 100}});
    auto target = std::make_shared<ClickTarget>();
    auto button = NSButton::buttonWithTitle("Mode", target, countClick());
    button->setButtonType(NSButtonType::toggle);
    window->contentView()->addSubview(button);
    // No drag between press and release here: a toggle needs only the pair.
    auto click = [&] {
        window->deliverEvent(mouse(T::leftMouseDown, {5, 5}, window));
        window->deliverEvent(mouse(T::leftMouseUp, {5, 5}, window));
    };
    click();
    click();
    // The action reads the state after the flip: the first click records On and the second Off.
    // Were the action sent first, the list would be the other way round.
    EXPECT_EQ(target->states, (std::vector<NSControlStateValue>{NSControlStateValueOn, NSControlStateValueOff}));
    std::weak_ptr<ClickTarget> weak = target;
    target.reset();
    EXPECT_TRUE(weak.expired()) << "the button does not keep its target";
    click();  // no target: nothing is sent
    // The state was Off after two clicks, so the third turns it On although no target is left to
    // hear of it.
    EXPECT_EQ(button->state(), NSControlStateValueOn);
}

// Each image goes into a 40 by 40 box and is centred. An 80 by 20 image scaled down is halved to
// 40 by 10, so y is (40 - 10) / 2 = 15. A 20 by 10 image scaled up doubles to 40 by 20, at y = 10.
// Without scaling, 80 by 20 sticks out on both sides, at x = (40 - 80) / 2 = -20.
TEST(NSButton, ImagesAreScaledAsAsked) {
    struct Case {
        NSImageScaling scaling;
        CGSize image;
        CGRect expected;
    };
    const Case cases[] = {
        {NSImageScaling::proportionallyDown, {40, 20}, {{0, 10}, {40, 20}}},
        {NSImageScaling::proportionallyDown, {80, 20}, {{0, 15}, {40, 10}}},
        {NSImageScaling::proportionallyUpOrDown, {20, 10}, {{0, 10}, {40, 20}}},
        {NSImageScaling::axesIndependently, {20, 10}, {{0, 0}, {40, 40}}},
        {NSImageScaling::none, {80, 20}, {{-20, 10}, {80, 20}}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(NSImageRectForScaling(c.image, {{0, 0}, {40, 40}}, c.scaling), c.expected);
}

// The 2-point clear margin matters: it grows with the image, so a test can find a spot inside the
// button where nothing is drawn. Being a template, the image lends its shape while the tint
// supplies the colour.
std::shared_ptr<NSImage> squareTemplate() {
    auto canvas = zrtest::makeCanvas(16, 16);
    canvas->setFillColor({0, 0, 0, 1});
    canvas->fill({{2, 2}, {12, 12}});
    auto image = NSImage::initWithCGImage(canvas->makeImage(), {16, 16});
    image->setTemplate(true);
    return image;
}

TEST(NSButton, DrawsItsBezelTitleAndTintedTemplateImage) {
    auto window = NSWindow::create({{0, 0}, {220, 60}});
    window->setBackingScaleFactor(2);
    window->setAppearance(NSAppearance::appearanceNamed(NSAppearanceNameAqua));
    auto push = NSButton::buttonWithTitle("Push", nullptr, nullptr);
    push->setFrameOrigin({10, 20});
    auto icon = NSButton::buttonWithImage(squareTemplate(), nullptr, nullptr);
    // Without a bezel, the pixels around the square stay transparent, which the alpha check near
    // the corner depends on.
    icon->setBordered(false);
    icon->setContentTintColor(NSColor::systemRedColor());
    icon->setFrame({{120, 10}, {40, 40}});
    icon->setImageScaling(NSImageScaling::proportionallyUpOrDown);
    window->contentView()->addSubview(push);
    window->contentView()->addSubview(icon);
    pump();
    auto image = window->snapshot();
    zrtest::savePNG(image, "view-buttons");
    EXPECT_GE(push->frame().size.height, 21);
    EXPECT_GT(push->frame().size.width, 16);
    // The tinted square fills the middle of the icon button in red.
    auto middle = zrtest::pixelAtPoint(image, 140, 30, 2);
    EXPECT_GT(middle.r, 200);
    EXPECT_LT(middle.g, 100);
    // Scaled to fill 40 points, the 16-point image grows 2.5 times and its margin becomes 5
    // points. The square then starts at x = 125, so 122 falls in the margin.
    EXPECT_EQ(zrtest::pixelAtPoint(image, 122, 12, 2).a, 0) << "outside the scaled square";
    // The bezel is painted, and the title darkens some of its pixels.
    CGRect f = push->frame();
    EXPECT_EQ(zrtest::pixelAtPoint(image, f.origin.x + 3, f.origin.y + f.size.height / 2, 2).a, 255);
    int dark = 0;
    // Walks along the button's middle line in half points, one device pixel at a time at scale 2,
    // and counts the dark pixels that the title leaves there.
    for (int x = 0; x < int(f.size.width) * 2; ++x) {
        auto p = zrtest::pixelAtPoint(image, f.origin.x + x / 2.0, f.origin.y + f.size.height / 2, 2);
        if (p.a > 0 && p.r < 128) ++dark;
    }
    EXPECT_GT(dark, 2);
}

}  // namespace
