/*
 * Runs layer animations on a manual clock, so that each value can be checked at an exact moment.
 * Advancing the clock alone is enough to change what the presentation layer shows. Removing
 * finished animations, calling delegates and running completion blocks happen on the main run
 * loop, so tests that expect these use advanceAndTick or pumpMainRunLoop. The animation engine is
 * shared by all tests, and the fixture therefore checks after each one that it has stopped
 * ticking.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "AnimationTesting.h"
#include "QuartzCore/CALayer.h"
#include "QuartzCore/CATransaction.h"
#include "Support/Drawing/ImageTesting.h"

namespace {

using zrtest::advanceAndTick;
using zrtest::pumpMainRunLoop;

// Writes the end of an animation into a log it does not own. The log is a local of the test, gone
// by the time TearDown cancels what is left, so a test using it must bring its animations to an
// end first.
struct Recorder : CAAnimationDelegate {
    std::vector<std::string>* log;
    std::string name;
    Recorder(std::vector<std::string>* l, std::string n) : log(l), name(std::move(n)) {}
    void animationDidStop(const std::shared_ptr<CAAnimation>&, bool finished) override {
        log->push_back(name + (finished ? " finished" : " cancelled"));
    }
};

// Linear unless told otherwise, so the expected value is simply the elapsed fraction: from 1 to 0
// over 1 s, 0.25 s gives 0.75.
std::shared_ptr<CABasicAnimation> fade(double from, double to, double duration,
                                       const CAMediaTimingFunctionName& timing = kCAMediaTimingFunctionLinear) {
    auto a = CABasicAnimation::animationWithKeyPath("opacity");
    a->setFromValue(from);
    a->setToValue(to);
    a->setDuration(duration);
    a->setTimingFunction(CAMediaTimingFunction::functionWithName(timing));
    return a;
}

// A missing value becomes NAN, which fails any EXPECT_NEAR instead of passing as 0.
double presented(const CALayer& layer, const std::string& key) {
    return CAValueNumber(layer.presentationLayer()->valueForKeyPath(key).value_or(CAValue()), NAN);
}

class Animations : public ::testing::Test {
protected:
    // Cancellations are delivered on a later turn of the run loop, so it is pumped after the
    // removal and before the engine is checked.
    void TearDown() override {
        layer->removeAllAnimations();
        pumpMainRunLoop();
        EXPECT_FALSE(CAAnimationEngine::shared().isTicking());
    }
    // Declared before the layer, so manual time is in force when the layer is created and until
    // after it is destroyed.
    ScopedManualClock clock;
    std::shared_ptr<CALayer> layer = CALayer::layer();
};

TEST_F(Animations, PresentationFollowsEachTimingFunction) {
    // Ease-in and ease-out mirror each other, so their values at half time add up to 1: 0.3153 +
    // 0.6847.
    struct Case {
        const CAMediaTimingFunctionName* timing;
        double at, value;
    } cases[] = {
        {&kCAMediaTimingFunctionLinear, 0.25, 0.25},
        {&kCAMediaTimingFunctionEaseIn, 0.5, 0.3153},
        {&kCAMediaTimingFunctionEaseOut, 0.5, 0.6847},
        {&kCAMediaTimingFunctionEaseInEaseOut, 0.5, 0.5},
        {&kCAMediaTimingFunctionDefault, 0.5, 0.8024},
    };
    for (const auto& c : cases) {
        layer->addAnimation(fade(0, 1, 1, *c.timing), "fade");
        // The clock runs on from case to case; each animation counts from the moment it was added,
        // so c.at needs no correction.
        clock.advance(c.at);
        EXPECT_NEAR(presented(*layer, "opacity"), c.value, 1e-4) << *c.timing;
        EXPECT_EQ(layer->opacity(), 1.0f);  // the model does not move
        layer->removeAnimationForKey("fade");
    }
}

TEST_F(Animations, RepeatsThenIsRemovedAndStopsTicking) {
    auto a = fade(0, 1, 1);
    a->setRepeatCount(2);
    layer->setOpacity(0.7f);
    layer->addAnimation(a, "fade");
    EXPECT_TRUE(CAAnimationEngine::shared().isTicking());
    // 1.25 s is a quarter into the second of two turns, hence 0.25. The next second passes the
    // total of 2 s, and the animation is removed.
    clock.advance(1.25);
    EXPECT_NEAR(presented(*layer, "opacity"), 0.25, 1e-9);
    advanceAndTick(clock, 1.0);
    EXPECT_EQ(layer->animationForKey("fade"), nullptr);
    // Back to the model's opacity. It is stored as a float, so 0.7 is met only to about 1e-6.
    EXPECT_NEAR(presented(*layer, "opacity"), 0.7, 1e-6);
    EXPECT_FALSE(CAAnimationEngine::shared().isTicking());
}

TEST_F(Animations, InfiniteRepeatKeepsTurning) {
    // The fan icon's rotation: one clockwise turn, repeated for ever.
    auto a = CABasicAnimation::animationWithKeyPath("transform.rotation.z");
    a->setFromValue(0.5);
    a->setToValue(0.5 - 2 * M_PI);
    a->setDuration(1);
    a->setRepeatCount(HUGE_VALF);
    a->setTimingFunction(CAMediaTimingFunction::functionWithName(kCAMediaTimingFunctionLinear));
    layer->addAnimation(a, "fanRotation");
    // A hundred whole turns and a quarter: the angle should be 0.5 less a quarter of 2π. The tick
    // gives the engine its chance to remove the animation, which it must not take.
    advanceAndTick(clock, 100.25);
    double angle = presented(*layer, "transform.rotation.z");
    // The remainder drops whole turns, so only the direction counts, not how many turns the angle
    // includes.
    EXPECT_NEAR(std::remainder(angle - (0.5 - M_PI / 2), 2 * M_PI), 0, 1e-9);
    EXPECT_NE(layer->animationForKey("fanRotation"), nullptr);
    EXPECT_TRUE(CAAnimationEngine::shared().isTicking());
}

TEST_F(Animations, ReplacingAKeyCancelsTheOldOneLater) {
    std::vector<std::string> log;
    auto first = fade(0, 1, 1);
    first->setDelegate(std::make_shared<Recorder>(&log, "first"));
    auto second = fade(1, 0, 1);
    second->setDelegate(std::make_shared<Recorder>(&log, "second"));
    layer->addAnimation(first, "fade");
    layer->addAnimation(second, "fade");
    EXPECT_TRUE(log.empty());  // told on a later turn
    EXPECT_EQ(layer->animationKeys(), std::vector<std::string>{"fade"});
    EXPECT_NE(layer->animationForKey("fade"), second);  // a copy runs
    clock.advance(0.25);
    // The second fade alone is seen: 1 to 0 after a quarter is 0.75, where the first would give
    // 0.25.
    EXPECT_NEAR(presented(*layer, "opacity"), 0.75, 1e-9);
    advanceAndTick(clock, 1);
    // The cancellation was due since the replacement, so it is told before the second one's end.
    EXPECT_EQ(log, (std::vector<std::string>{"first cancelled", "second finished"}));
}

TEST_F(Animations, TransactionCompletionRunsAfterItsAnimations) {
    std::vector<std::string> log;
    CATransaction::begin();
    CATransaction::setCompletionBlock([&] { log.push_back("completion"); });
    auto shortOne = fade(0, 1, 0.5), longOne = fade(0, 1, 1);
    shortOne->setDelegate(std::make_shared<Recorder>(&log, "short"));
    longOne->setDelegate(std::make_shared<Recorder>(&log, "long"));
    layer->addAnimation(shortOne, "a");
    layer->addAnimation(longOne, "b");
    CATransaction::commit();
    // At 0.6 s only the 0.5 s animation is over, and the block still waits for the other.
    advanceAndTick(clock, 0.6);
    EXPECT_EQ(log, std::vector<std::string>{"short finished"});
    // Now 1.1 s in all. The block runs after the last delegate has been told, not merely at the
    // same time.
    advanceAndTick(clock, 0.5);
    EXPECT_EQ(log, (std::vector<std::string>{"short finished", "long finished", "completion"}));
}

TEST_F(Animations, EmptyTransactionCompletesAfterCommit) {
    bool done = false;
    CATransaction::begin();
    CATransaction::setCompletionBlock([&] { done = true; });
    CATransaction::commit();
    // Even with nothing to wait for, the block is not run inside commit but on the next turn of
    // the run loop.
    EXPECT_FALSE(done);
    pumpMainRunLoop();
    EXPECT_TRUE(done);
}

TEST_F(Animations, ImplicitActionsOnlyOnDrawnLayersAndNotWhenDisabled) {
    layer->setBounds(CGRectMake(0, 0, 10, 10));
    layer->setOpacity(0.5f);
    EXPECT_TRUE(layer->animationKeys().empty());  // never drawn: nothing to animate from
    // Drawing the layer once gives later changes a state to animate from.
    zrtest::renderLayer(*layer, 10, 10);

    CATransaction::begin();
    CATransaction::setDisableActions(true);
    layer->setOpacity(0.2f);
    CATransaction::commit();
    EXPECT_TRUE(layer->animationKeys().empty());
    EXPECT_FALSE(CAAnimationEngine::shared().isTicking());

    // Disabling ended with the transaction above, so this change animates, starting from the 0.2
    // set there. No time has passed yet, so 0.2 is still what is presented.
    layer->setOpacity(1.0f);
    EXPECT_EQ(layer->animationKeys(), std::vector<std::string>{"opacity"});
    EXPECT_NEAR(presented(*layer, "opacity"), 0.2, 1e-6);
    advanceAndTick(clock, 0.25);
    EXPECT_NEAR(presented(*layer, "opacity"), 1.0, 1e-9);
    EXPECT_TRUE(layer->animationKeys().empty());
}

TEST_F(Animations, FillForwardsKeepsTheEndValue) {
    auto a = fade(0, 0.3, 0.5);
    a->setFillMode(kCAFillModeForwards);
    a->setRemovedOnCompletion(false);
    layer->addAnimation(a, "hold");
    advanceAndTick(clock, 2);
    EXPECT_NEAR(presented(*layer, "opacity"), 0.3, 1e-9);
    EXPECT_NE(layer->animationForKey("hold"), nullptr);
    // The held value no longer changes, so the engine stops although the animation stays on the
    // layer.
    EXPECT_FALSE(CAAnimationEngine::shared().isTicking());
}

TEST_F(Animations, MissingFromStartsAtTheValueOnScreen) {
    // The hover colour: a new target animates from wherever the colour is.
    auto toWhite = CABasicAnimation::animationWithKeyPath("backgroundColor");
    // No from value is set here or on the animation back.
    toWhite->setToValue(CGColor{1, 1, 1, 0.2});
    toWhite->setDuration(0.6);
    layer->addAnimation(toWhite, "backgroundColor");
    clock.advance(0.3);
    auto back = CABasicAnimation::animationWithKeyPath("backgroundColor");
    back->setToValue(CGColor{0, 0, 0, 0});
    back->setDuration(0.6);
    layer->addAnimation(back, "backgroundColor");
    // Read at the very moment the second animation was added, so this is its starting colour. No
    // timing function was chosen, so the alpha is only bounded: on its way to 0.2 but not there.
    auto c = layer->presentationLayer()->backgroundColor();
    ASSERT_TRUE(c);
    EXPECT_GT(c->alpha, 0.05);
    EXPECT_LT(c->alpha, 0.2);
    // The second animation is over by now. No tick is made, so the presentation must leave it out
    // by time alone.
    clock.advance(0.6);
    EXPECT_FALSE(layer->presentationLayer()->backgroundColor().has_value());  // the model's: none
}

}  // namespace
