// What reaches the host of a layer tree: every change that alters what the
// tree shows, each animation frame, and nothing once all is still.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "AnimationTesting.h"
#include "QuartzCore/CAGradientLayer.h"
#include "QuartzCore/CALayer.h"
#include "QuartzCore/CATextLayer.h"

namespace {

using zrtest::advanceAndTick;
using zrtest::pumpMainRunLoop;

// Counts the reports that arrive at the delegate. The tests reset the count to zero before the
// step they measure, so it stands for that step alone.
struct Host : CALayerDelegate {
    int changes = 0;
    void layerDidChange(CALayer&) override { ++changes; }
    // No implicit animations: each change is one change.
    std::optional<std::shared_ptr<CAAnimation>> actionForLayer(CALayer&, const std::string&) override {
        // The optional is engaged but holds a null animation, which is a different answer from an
        // empty optional: it says that the delegate has decided and that nothing is to run. An
        // implicit animation would add frames of its own to the counts below.
        return std::shared_ptr<CAAnimation>();
    }
};

// Builds a three-level tree: root holds text and gradient, and text holds leaf. Only root is given
// the delegate, so a change to leaf has to climb through text and root before it is counted.
class LayerHost : public ::testing::Test {
protected:
    void SetUp() override {
        root->setDelegate(host);
        root->addSublayer(text);
        root->addSublayer(gradient);
        text->addSublayer(leaf);
        // Setting the delegate before the sublayers are added means that building the tree may
        // itself be counted, so the tests start from zero here.
        host->changes = 0;
    }
    void TearDown() override {
        // The list needs one element type, hence the casts to CALayer pointers. The engine is
        // shared by the whole process, so each layer drops its animations and the run loop is
        // pumped before the check that no ticking is left over for the next test.
        for (auto& l : {root, std::shared_ptr<CALayer>(text), std::shared_ptr<CALayer>(gradient), leaf})
            l->removeAllAnimations();
        pumpMainRunLoop();
        EXPECT_FALSE(CAAnimationEngine::shared().isTicking());
    }

    // Declared first, so it is constructed before the layers and destroyed after them. Time in
    // these tests moves when advanceAndTick moves it.
    ScopedManualClock clock;
    std::shared_ptr<Host> host = std::make_shared<Host>();
    std::shared_ptr<CALayer> root = CALayer::layer();
    std::shared_ptr<CATextLayer> text = CATextLayer::layer();
    std::shared_ptr<CAGradientLayer> gradient = CAGradientLayer::layer();
    // A layer with no delegate two levels down.
    std::shared_ptr<CALayer> leaf = CALayer::layer();
};

TEST_F(LayerHost, EveryChangeAnywhereInTheTreeReachesTheHostAndRepeatsDoNot) {
    auto image = CGBitmapContextCreate(nullptr, 4, 4, 8, 0, CGColorSpaceCreateDeviceRGB(),
                                       kCGImageAlphaPremultipliedFirst)
                     ->makeImage();
    struct Case {
        const char* name;
        std::function<void()> change;
    };
    // The cases run in order on one tree, and each leaves its change in place. From the "hidden"
    // case on, leaf is hidden, yet its later changes must still be reported. The gradient cases
    // have to come before "removed sublayer", which takes the gradient out of the host's tree.
    const Case cases[] = {
        {"background", [&] { leaf->setBackgroundColor(CGColor{1, 0, 0, 1}); }},
        {"border", [&] { leaf->setBorderWidth(2); }},
        {"opacity", [&] { root->setOpacity(0.5f); }},
        {"hidden", [&] { leaf->setHidden(true); }},
        {"frame", [&] { leaf->setFrame({{1, 2}, {30, 40}}); }},
        {"transform", [&] { leaf->setValueForKeyPath("transform.translation.x", -12.0); }},
        {"corner radius", [&] { root->setCornerRadius(6); }},
        {"masked corners", [&] { root->setMaskedCorners(kCALayerMinXMinYCorner); }},
        {"corner curve", [&] { root->setCornerCurve(kCACornerCurveContinuous); }},
        {"masks to bounds", [&] { leaf->setMasksToBounds(true); }},
        {"contents", [&] { leaf->setContents(image, 2); }},
        {"contents gravity", [&] { leaf->setContentsGravity(kCAGravityCenter); }},
        {"contents scale", [&] { leaf->setContentsScale(2); }},
        {"mask", [&] { root->setMask(CALayer::layer()); }},
        {"text string", [&] { text->setString("Available: 218.64 GB"); }},
        {"text size", [&] { text->setFontSize(15); }},
        {"text colour", [&] { text->setForegroundColor(CGColor{0, 0, 0, 1}); }},
        {"text truncation", [&] { text->setTruncationMode(kCATruncationEnd); }},
        {"gradient colours", [&] { gradient->setColors({CGColor{1, 1, 1, 1}, CGColor{0, 0, 0, 1}}); }},
        {"gradient end", [&] { gradient->setEndPoint({1, 1}); }},
        {"gradient type", [&] { gradient->setType(kCAGradientLayerRadial); }},
        {"new sublayer", [&] { leaf->addSublayer(CALayer::layer()); }},
        {"removed sublayer", [&] { gradient->removeFromSuperlayer(); }},
        {"needs display", [&] { leaf->setNeedsDisplay(); }},
    };
    for (const auto& c : cases) {
        host->changes = 0;
        c.change();
        // At least one report is asked for, not exactly one, so a setter that reports in several
        // steps passes too.
        EXPECT_GE(host->changes, 1) << c.name;
    }
    // The same values again change nothing on screen and say nothing.
    const std::function<void()> repeats[] = {
        [&] { leaf->setBackgroundColor(CGColor{1, 0, 0, 1}); },
        [&] { leaf->setFrame({{1, 2}, {30, 40}}); },
        [&] { leaf->setMasksToBounds(true); },
        [&] { leaf->setContentsGravity(kCAGravityCenter); },
        [&] { text->setString("Available: 218.64 GB"); },
        [&] { text->setFontSize(15); },
        [&] { gradient->setColors({CGColor{1, 1, 1, 1}, CGColor{0, 0, 0, 1}}); },
    };
    // One reset serves all the repeats, so a single report from any of them makes the sum nonzero.
    // The values must match those left by the table above: a new font size here, say, would be a
    // real change and not a repeat.
    host->changes = 0;
    for (const auto& again : repeats) again();
    EXPECT_EQ(host->changes, 0);
}

TEST_F(LayerHost, EachAnimationFrameReachesTheHostUntilTheAnimationEnds) {
    auto slide = CABasicAnimation::animationWithKeyPath("transform.translation.x");
    slide->setToValue(-40.0);
    slide->setDuration(0.5);
    // Together with the forwards fill mode this keeps the finished animation attached and its end
    // value of -40 on show, which the later checks on the held end rely on.
    slide->setRemovedOnCompletion(false);
    slide->setFillMode(kCAFillModeForwards);
    text->addAnimation(slide, "scroll");
    EXPECT_GE(host->changes, 1) << "the start shows at once";
    EXPECT_TRUE(CAAnimationEngine::shared().isTicking());

    // Thirty frames of 1/60 s: each one is a change on screen.
    for (int frame = 1; frame <= 30; ++frame) {
        host->changes = 0;
        // After frame n the clock stands n/60 s past the start, so frame 30 lands on 30/60 = 0.5
        // s, the full duration. The count must be exactly one for each tick: zero would be a lost
        // frame, two a doubled redraw.
        advanceAndTick(clock, 1.0 / 60);
        EXPECT_EQ(host->changes, 1) << "frame " << frame;
    }
    // The frame at the end shows the end; then all is still, the filled
    // end holds, and the engine stops asking for frames.
    advanceAndTick(clock, 1.0 / 60);
    EXPECT_FALSE(CAAnimationEngine::shared().isTicking());
    host->changes = 0;
    // Three hundred ticks are five seconds of manual time, ten times the animation's length, with
    // the animation still attached.
    for (int i = 0; i < 300; ++i) advanceAndTick(clock, 1.0 / 60);
    EXPECT_EQ(host->changes, 0);
    EXPECT_NE(text->animationForKey("scroll"), nullptr);

    // Taking the held animation away moves the text back: one more change.
    text->removeAllAnimations();
    // The count was last seen at zero, so this one report comes from the removal.
    EXPECT_EQ(host->changes, 1);
}

TEST_F(LayerHost, ALayerWithoutHostTellsNoOne) {
    // Neither layer is linked to the fixture's tree or has a delegate. The steps change a child
    // inside a tree, take it out, and change it once more while it has no parent; none of them may
    // reach the host.
    auto alone = CALayer::layer();
    auto child = CALayer::layer();
    alone->addSublayer(child);
    child->setBackgroundColor(CGColor{0, 0, 1, 1});
    child->removeFromSuperlayer();
    child->setOpacity(0.2f);
    EXPECT_EQ(host->changes, 0);
}

}  // namespace
