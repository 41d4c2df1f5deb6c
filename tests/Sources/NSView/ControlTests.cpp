/*
 * Exercises click closures on controls, the button factories built on them, and sizing and
 * creation of text fields. Clicks are real event pairs sent through a window, so hit testing and
 * target-action take part; the factory test calls controlClicked directly instead. Setting a
 * closure makes the control its own target, which is the link the first tests break and restore.
 * The text field tests use a subclass with a fixed natural size, so the results do not depend on
 * font metrics.
 */
#include <gtest/gtest.h>

#include <limits>

#include "NSControl/ButtonFactories.h"
#include "NSControl/ControlHandlers.h"
#include "NSControl/TextFieldConveniences.h"
#include "Platform/AppKitViews/ViewTesting.h"

namespace {

using T = NSEventType;
using viewtest::mouse;

// Sends both halves of a click at one point in window coordinates; a button acts after the press
// and the release.
void click(const std::shared_ptr<NSWindow>& window, CGPoint p) {
    window->deliverEvent(mouse(T::leftMouseDown, p, window));
    window->deliverEvent(mouse(T::leftMouseUp, p, window));
}

TEST(ControlHandlers, TheClosureRunsOnClickAndReplacesTargetAndAction) {
    auto window = NSWindow::create({{0, 0}, {100, 100}});
    // The button starts with a foreign target, so the check below shows that setting the closure
    // replaced it.
    auto button = NSButton::buttonWithTitle("Go", std::make_shared<NSObject>(), {});
    button->setFrame({{10, 10}, {50, 20}});
    window->contentView()->addSubview(button);
    int clicks = 0;
    // The closure receives the control that was clicked. It captures locals by reference, so the
    // button must not be clicked after this scope ends.
    zr::setClickedHandler(*button, [&](NSControl& c) {
        EXPECT_EQ(&c, button.get());
        ++clicks;
    });
    EXPECT_EQ(button->target(), button);
    click(window, {20, 20});
    EXPECT_EQ(clicks, 1);
    EXPECT_TRUE(zr::clickedHandler(*button));

    // None still makes the control its own target; a click does nothing.
    zr::setClickedHandler(*button, nullptr);
    EXPECT_EQ(button->target(), button);
    EXPECT_TRUE(button->action());
    click(window, {20, 20});
    EXPECT_EQ(clicks, 1);

    // A later target disconnects the closure without removing it.
    zr::setClickedHandler(*button, [&](NSControl&) { ++clicks; });
    auto other = std::make_shared<NSObject>();
    // The closure is still stored, but the click now goes to the new target, so the counter stays
    // at 1.
    button->setTarget(other);
    click(window, {20, 20});
    EXPECT_EQ(clicks, 1);
    EXPECT_TRUE(zr::clickedHandler(*button));
}

TEST(ControlHandlers, AMouseTransparentControlLetsClicksThrough) {
    auto window = NSWindow::create({{0, 0}, {100, 100}});
    // The recording view fills the window and is added first, so it lies under the button and
    // receives what the button lets through.
    auto behind = viewtest::RecordingView::make({{0, 0}, {100, 100}}, "behind");
    auto button = NSButton::buttonWithTitle("Go", nullptr, {});
    button->setFrame({{10, 10}, {50, 20}});
    window->contentView()->addSubview(behind);
    window->contentView()->addSubview(button);
    int clicks = 0;
    zr::setClickedHandler(*button, [&](NSControl&) { ++clicks; });
    EXPECT_FALSE(zr::ignoresMouseEvents(*button));
    zr::setIgnoresMouseEvents(*button, true);
    EXPECT_TRUE(zr::ignoresMouseEvents(*button));
    click(window, {20, 20});
    EXPECT_EQ(clicks, 0);
    // Both halves of the click arrive, not just the press, so the button takes no part in the
    // tracking either.
    EXPECT_EQ(*behind->log, (std::vector<std::string>{"behind:down@20,20", "behind:up@20,20"}));

    // The closure was kept while the button was transparent and works again without being set
    // anew.
    zr::setIgnoresMouseEvents(*button, false);
    click(window, {20, 20});
    EXPECT_EQ(clicks, 1);
}

// A type of its own, to show that the factories create and return the class named as template
// argument.
class BigButton : public NSButton {
public:
    using NSButton::NSButton;
};

TEST(ButtonFactories, BorderlessButtonsWithTheirClosure) {
    auto image = NSImage::initWithSize({16, 16});
    int clicks = 0;
    // The counter is captured by reference, so the four buttons below add to the same total.
    auto handler = [&](NSControl&) { ++clicks; };
    const std::shared_ptr<NSButton> made[] = {
        zr::makeButton(image, handler),
        zr::makeButton(std::string("Title"), handler),
        zr::makeButton("Both", image, handler),
        zr::makeButton(std::string("Font"), NSFont::systemFontOfSize(20), NSColor::redColor(), handler),
    };
    for (const auto& b : made) {
        EXPECT_FALSE(b->isBordered());
        EXPECT_EQ(b->target(), b);
        // Runs the closure without a window or an event, which is enough to prove that the factory
        // connected it.
        zr::controlClicked(*b);
    }
    EXPECT_EQ(clicks, 4);
    EXPECT_EQ(made[0]->image(), image);
    EXPECT_EQ(made[1]->title(), "Title");
    EXPECT_EQ(made[2]->title(), "Both");
    EXPECT_EQ(made[3]->font()->pointSize(), 20);
    EXPECT_TRUE(NSObjectsEqual(made[3]->contentTintColor().get(), NSColor::redColor().get()));

    // Font and colour may both be null.
    std::shared_ptr<BigButton> big = zr::makeButton<BigButton>(std::string("Big"), nullptr, nullptr, handler);
    EXPECT_EQ(big->title(), "Big");
}

TEST(ButtonFactories, ImageButtonSetsScalingAndPositionOnlyWithAnImage) {
    // A position is passed, but without an image it is ignored. The expected values come from a
    // fresh NSButton, so the test holds whatever the defaults are.
    auto bare = zr::makeButton<NSButton>(nullptr, NSCellImagePosition::imageAbove, std::nullopt, nullptr, nullptr, {});
    EXPECT_FALSE(bare->isBordered());
    EXPECT_EQ(bare->title(), "");
    EXPECT_EQ(bare->imageScaling(), NSButton().imageScaling());
    EXPECT_EQ(bare->imagePosition(), NSButton().imagePosition());

    auto image = NSImage::initWithSize({16, 16});
    auto full = zr::makeButton<BigButton>(image, NSCellImagePosition::imageAbove, "T", NSColor::blueColor(),
                                          NSFont::systemFontOfSize(9), {});
    EXPECT_EQ(full->image(), image);
    EXPECT_EQ(full->imageScaling(), NSImageScaling::proportionallyUpOrDown);
    EXPECT_EQ(full->imagePosition(), NSCellImagePosition::imageAbove);
    EXPECT_EQ(full->title(), "T");
    EXPECT_TRUE(NSObjectsEqual(full->contentTintColor().get(), NSColor::blueColor().get()));
}

// A field whose natural size the test sets.
class SizedField : public NSTextField {
public:
    using NSTextField::NSTextField;
    // Returns the size set by the test and notes the one it was asked about; the note is mutable
    // because the method is const.
    CGSize sizeThatFits(CGSize size) const override {
        asked = size;
        return natural;
    }
    CGSize natural{};
    mutable CGSize asked{};
};

TEST(TextFieldConveniences, FittingRoundsUpAndClampsWithoutPassingTheHeightLimit) {
    auto field = std::make_shared<SizedField>(CGRect{{3, 4}, {1, 1}});
    field->natural = {120.2, 16.4};
    // The width 120.2 rounds up to 121 and is then cut to the limit of 100; the height 16.4
    // becomes 17, below its limit of 50. The call returns the field itself, so calls can be
    // chained.
    EXPECT_EQ(&zr::sizeToFit(*field, 100, 50), field.get());
    EXPECT_EQ(field->frame().size.width, 100);
    EXPECT_EQ(field->frame().size.height, 17);
    EXPECT_EQ(field->frame().origin.x, 3);
    EXPECT_EQ(field->asked.width, 100);
    // The height limit is applied to the answer and is not passed to the measurement, which sees
    // unlimited height.
    EXPECT_EQ(field->asked.height, std::numeric_limits<double>::max());

    field->natural = {80.5, 15};
    // Rounds 80.5 up to 81, below the limit of 300. Despite returning a size, the call also
    // resizes the field.
    const CGSize size = zr::sizeWith(*field, 300);
    EXPECT_EQ(size.width, 81);
    EXPECT_EQ(size.height, 15);
    EXPECT_EQ(field->frame().size.width, 81);
}

TEST(TextFieldConveniences, MultilineTruncationAndFactories) {
    auto field = NSTextField::labelWithString("a long text");
    EXPECT_EQ(&zr::enableMultilineTruncation(*field, 3), field.get());
    EXPECT_FALSE(field->usesSingleLineMode());
    EXPECT_EQ(field->maximumNumberOfLines(), 3);
    EXPECT_EQ(field->lineBreakMode(), NSLineBreakMode::byWordWrapping);
    // Scrolling is switched on by hand because a scrolling cell does not wrap; the second call
    // must undo it.
    field->cell()->setScrollable(true);
    zr::enableMultilineTruncation(*field, 3);
    EXPECT_TRUE(field->cell()->wraps());
    EXPECT_FALSE(field->cell()->isScrollable());
    EXPECT_TRUE(field->cell()->truncatesLastVisibleLine());

    auto label = zr::makeTextField("Label", false, NSFont::systemFontOfSize(11), NSColor::redColor(),
                                   NSTextAlignment::center, NSLineBreakMode::byTruncatingMiddle);
    EXPECT_EQ(label->stringValue(), "Label");
    EXPECT_FALSE(label->isSelectable());  // the label's own default
    EXPECT_EQ(label->alignment(), NSTextAlignment::center);
    EXPECT_EQ(label->lineBreakMode(), NSLineBreakMode::byTruncatingMiddle);
    EXPECT_TRUE(NSObjectsEqual(label->textColor().get(), NSColor::redColor().get()));
    EXPECT_EQ(label->font()->pointSize(), 11);

    // The final false makes the wrapping label unselectable.
    auto wrapping = zr::makeTextField("Wrap", true, nullptr, nullptr, NSTextAlignment::left,
                                      NSLineBreakMode::byWordWrapping, false);
    EXPECT_TRUE(wrapping->cell()->wraps());
    EXPECT_FALSE(wrapping->isSelectable());

    auto input = zr::makeTextField<SizedField>("Search");
    EXPECT_EQ(input->placeholderString(), "Search");
    // The field holds its delegate weakly, hence lock(). The caller must keep the delegate alive,
    // as the local shared_ptr below does.
    EXPECT_FALSE(input->delegate().lock());
    auto delegate = std::make_shared<NSTextFieldDelegate>();
    auto delegated = zr::makeTextField("Name", delegate);
    EXPECT_EQ(delegated->delegate().lock(), delegate);
}

}  // namespace
