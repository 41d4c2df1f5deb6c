// The animated function icon on the manual clock: decoding generated GIF
// and animated PNG files, the first frame, scrubbing, auto-play, hiding,
// and the frames of both formats as the image layer gives them.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "AnimationTesting.h"
#include "AppKit/NSWindow.h"
#include "Base/BaseFunctionIconView.h"
#include "Base/FunctionIconFrames.h"
#include "CoreGraphics/CGContext.h"
#include "IconFiles.h"
#include "ImageIO/CGImageSource.h"
#include "Support/Drawing/ImageTesting.h"
#include "Support/TestSupport.h"

namespace {

using Mode = BaseFunctionIconView::DisplayMode;

// Common ground for the icon tests: a folder for the generated files, a clock that moves when a
// test says so, and a window that makes a view active once it is added. Nothing depends on real
// time, so the frame sequences below can be compared exactly.
struct IconFixture : ::testing::Test {
    zrtest::TempDir dir;
    ScopedManualClock clock;
    std::shared_ptr<NSWindow> window = NSWindow::create({{0, 0}, {200, 200}});

    // Writes the bytes under the test's folder and returns their URL. A failed write is reported
    // with EXPECT, since ASSERT cannot be used in a function that returns a value.
    NSURLPtr file(const std::string& name, const std::vector<std::uint8_t>& bytes) {
        EXPECT_TRUE(zrtest::writeBytes(dir / name, bytes));
        return NSURL::fileURLWithPath(dir / name);
    }
    // Lets the decode queue finish and the main queue take its results.
    void settle() {
        // The order matters: the decode operations post their results to the main queue, so
        // pumping it first could leave results behind that arrive later.
        BaseFunctionIconView::decodeQueue()->waitUntilAllOperationsAreFinished();
        zrtest::pumpMainRunLoop();
    }
    void tick(double seconds) { zrtest::advanceAndTick(clock, seconds); }
    // A count of 0 leaves that mode without a source. The strips are as many pixels wide as they
    // have frames, so frame k has a column of its own and can be told by it. The view is returned
    // outside any window, and nothing is decoded until a test adds it to one.
    std::shared_ptr<BaseFunctionIconView> icon(int mouseFrames, int autoFrames) {
        auto view = BaseFunctionIconView::create({{0, 0}, {100, 100}});
        if (mouseFrames) view->setSource(Mode::mouseControlled, file("mouse.gif", zrtest::makeStripGIF(mouseFrames, mouseFrames, 4)), mouseFrames);
        if (autoFrames) view->setSource(Mode::autoPlay, file("auto.png", zrtest::makeStripAPNG(autoFrames, autoFrames, 4)), autoFrames);
        return view;
    }
    // Which column of the shown frame is white: the frame's number.
    static int shownColumn(BaseFunctionIconView& view) {
        // Gives -1 when no image is shown or no column is opaque. Scale 1 keeps one pixel per
        // column, so x is the frame number itself.
        auto image = view.imageView()->image();
        if (!image) return -1;
        auto cg = image->layerContentsImage(1);
        for (int x = 0; x < static_cast<int>(cg->width()); ++x)
            if (zrtest::pixelAt(cg, x, 1).a > 128) return x;
        return -1;
    }
};

TEST_F(IconFixture, BothFormatsGiveEveryFrameAsItIsShown) {
    for (const auto& [name, bytes] : {std::pair{"strip.gif", zrtest::makeStripGIF(12, 12, 4)},
                                      std::pair{"strip.png", zrtest::makeStripAPNG(12, 12, 4)}}) {
        auto source = CGImageSourceCreateWithURL(file(name, bytes));
        ASSERT_TRUE(source) << name;
        ASSERT_EQ(CGImageSourceGetCount(source), 12u) << name;
        // Walked backwards too: the animated PNG starts its canvas over.
        for (int k : {0, 5, 11, 3}) {
            auto frame = zr::decodeIconFrame(source, static_cast<std::size_t>(k));
            ASSERT_TRUE(frame) << name << k;
            EXPECT_EQ(frame->width(), 12u);
            // Checks the whole row, not just column k: a column left over from an earlier frame
            // would show up as a second opaque pixel.
            for (int x = 0; x < 12; ++x) EXPECT_EQ(zrtest::pixelAt(frame, x, 2).a > 128, x == k) << name << k << x;
        }
        // The frames run from 0 to 11, so index 12 is the first one past the end and must give
        // null.
        EXPECT_FALSE(zr::decodeIconFrame(source, 12)) << name;
    }
}

TEST_F(IconFixture, AnimatedPNGFramesAreBlendedAndDisposed) {
    // The file has three frames: opaque red, half-transparent blue over the top-left quarter, and
    // a clear pixel that changes nothing. Frame 1 therefore shows the blend and frame 2 shows what
    // the dispose left behind. Blue over red gives (128, 0, 127) at full alpha, while replacing
    // keeps blue at alpha 128. Clearing afterwards leaves nothing in the quarter, and going back
    // to before brings the red out again.
    struct Case {
        const char* name;
        std::uint8_t dispose, blend;
        // Top-left pixel of frames 1 and 2 (straight r, b, a).
        zrtest::Pixel second, third;
    } cases[] = {
        {"replace, keep", 0, 0, {0, 0, 255, 128}, {0, 0, 255, 128}},
        {"over, keep", 0, 1, {128, 0, 127, 255}, {128, 0, 127, 255}},
        {"over, clear after", 1, 1, {128, 0, 127, 255}, {0, 0, 0, 0}},
        {"replace, back to before", 2, 0, {0, 0, 255, 128}, {255, 0, 0, 255}},
    };
    for (const auto& c : cases) {
        auto source = CGImageSourceCreateWithURL(file("overlay.png", zrtest::makeOverlayAPNG(8, c.dispose, c.blend)));
        ASSERT_TRUE(source) << c.name;
        ASSERT_EQ(CGImageSourceGetCount(source), 3u);
        for (auto [index, want] : {std::pair{1, c.second}, std::pair{2, c.third}}) {
            // Pixel (1, 1) lies within the 4 by 4 quarter that frame 1 covers, so it sees both the
            // blend and the dispose.
            auto p = zrtest::pixelAt(CGImageSourceCreateImageAtIndex(source, static_cast<std::size_t>(index)), 1, 1);
            // The margin of 3 allows for rounding when half-transparent colours are premultiplied
            // and converted back.
            EXPECT_NEAR(p.r, want.r, 3) << c.name << index;
            EXPECT_NEAR(p.b, want.b, 3) << c.name << index;
            EXPECT_NEAR(p.a, want.a, 3) << c.name << index;
        }
        // The bottom-right quarter is the red of frame 0 throughout.
        EXPECT_EQ(zrtest::pixelAt(CGImageSourceCreateImageAtIndex(source, 2), 6, 6).r, 255) << c.name;
    }
    // Broken files: not an animation, or frames outside the canvas.
    auto bytes = zrtest::makeOverlayAPNG(8, 0, 0);
    // Sixty bytes hold the signature (8), the header chunk (25) and the animation chunk (20), and
    // stop 7 bytes into the first frame's control chunk. The file announces three frames but
    // carries no image data.
    auto truncated = std::vector<std::uint8_t>(bytes.begin(), bytes.begin() + 60);
    auto source = CGImageSourceCreateWithURL(file("cut.png", truncated));
    EXPECT_LE(CGImageSourceGetCount(source), 1u);
}

// The longer side is brought down to 800 and the other follows: 1600 by 400 is halved, and 400 by
// 1601 gives 199.9, rounded to 200. A side never falls to zero, so 3000 by 1 keeps a height of 1.
// Frames that already fit are not enlarged, and null gives null.
TEST(IconFrames, LargeFramesAreRedrawnToAtMost800Pixels) {
    struct Case {
        std::size_t w, h, fitW, fitH;
    } cases[] = {{1600, 400, 800, 200}, {400, 1601, 200, 800}, {800, 300, 800, 300}, {3000, 1, 800, 1}, {10, 10, 10, 10}};
    for (const auto& c : cases) {
        auto context = CGBitmapContextCreate(nullptr, c.w, c.h, 8, 0, CGColorSpaceCreateSRGB(), kCGImageAlphaPremultipliedLast);
        auto fitted = zr::fitIconFrame(context->makeImage());
        ASSERT_TRUE(fitted);
        EXPECT_EQ(fitted->width(), c.fitW) << c.w << "x" << c.h;
        EXPECT_EQ(fitted->height(), c.fitH) << c.w << "x" << c.h;
    }
    EXPECT_FALSE(zr::fitIconFrame(nullptr));
}

TEST_F(IconFixture, MouseModeShowsTheMiddleFrameFirstThenScrubsEasingToTheTarget) {
    auto view = icon(30, 12);
    int ready = 0;
    view->setOnAssetReady([&] { ++ready; });
    ASSERT_EQ(view->trackingAreas().size(), 1u);
    // 0x283 is 0x200 + 0x80 + 0x03: the area follows the visible rectangle, is active at all
    // times, and reports entering, leaving and moving.
    EXPECT_EQ(view->trackingAreas()[0]->options(), NSTrackingAreaOptions{0x283});
    EXPECT_FALSE(view->isDisplayActive());
    window->contentView()->addSubview(view);
    EXPECT_TRUE(view->isDisplayActive());
    settle();
    // Two sources were set, but the callback comes once, for the run as a whole.
    EXPECT_EQ(ready, 1);
    ASSERT_EQ(view->frames(Mode::mouseControlled).size(), 30u);
    EXPECT_EQ(view->frames(Mode::autoPlay).size(), 12u);
    // The middle of 30 frames is 30 / 2 = 15, shown before any pointer has moved.
    EXPECT_EQ(view->currentIndex(), 15);
    EXPECT_EQ(shownColumn(*view), 15);

    // Starts the walk at a known frame, so that the steps below do not depend on the middle frame
    // shown first.
    view->showFrame(0);
    view->scrub(29);
    ASSERT_TRUE(view->frameTimer());
    EXPECT_DOUBLE_EQ(view->frameTimer()->timeInterval(), 1.0 / 60);
    EXPECT_DOUBLE_EQ(view->frameTimer()->tolerance(), 0.002);
    std::vector<NSInteger> seen;
    // The limit of 12 keeps a timer that never stops from hanging the test; the walk itself ends
    // after ten ticks.
    for (int i = 0; i < 12 && view->frameTimer(); ++i) {
        tick(1.0 / 60);
        seen.push_back(*view->currentIndex());
    }
    // The steps are 7, 5, 4, 3, 3, 2, 2, 1, 1, 1: they shrink with the distance left but stay at
    // one frame or more, so the target is reached exactly and the timer can end.
    EXPECT_EQ(seen, (std::vector<NSInteger>{7, 12, 16, 19, 22, 24, 26, 27, 28, 29}));
    EXPECT_FALSE(view->frameTimer());
    EXPECT_EQ(shownColumn(*view), 29);
    // Already there: nothing runs.
    view->scrub(40);
    // A target of 40 lies past the last frame and counts as 29, which is already shown.
    EXPECT_FALSE(view->frameTimer());
}

TEST_F(IconFixture, ThePointerPicksTheFrameAndLeavingGoesBackToTheMiddle) {
    auto view = icon(30, 0);
    window->contentView()->addSubview(view);
    settle();
    // The tracking area's owner receives the pointer events, so the test calls it directly in
    // place of the window.
    auto tracker = view->trackingAreas()[0]->owner();
    auto at = [&](CGFloat x) {
        // Events carry window positions, so the point is converted from the view's coordinates; x
        // then means the same wherever the view sits in the window.
        CGPoint p = view->convertPointToView({x, 50}, nullptr);
        return NSEvent::mouseEvent(NSEventType::mouseMoved, p, 0, 0, window);
    };
    // The view is 100 points wide: its middle gives frame 15, and positions beyond either side are
    // held to frames 0 and 29. The cases share one view, so a walk starts where the one before it
    // ended; the first finds frame 15 already shown.
    struct Case {
        CGFloat x;
        NSInteger target;
    } cases[] = {{50, 15}, {0, 0}, {-20, 0}, {100, 29}, {130, 29}, {99.9, 29}, {3.4, 1}};
    for (const auto& c : cases) {
        tracker->mouseMoved(at(c.x));
        EXPECT_EQ(view->targetIndex(), c.target) << c.x;
        for (int i = 0; i < 40 && view->frameTimer(); ++i) tick(1.0 / 60);
        EXPECT_EQ(view->currentIndex(), c.target) << c.x;
    }
    tracker->mouseExited(at(200));
    // The position of the exit event, 200, does not count: leaving always aims at the middle. The
    // last case left the view on frame 1, so there is a way to walk, which the next step
    // interrupts.
    EXPECT_EQ(view->targetIndex(), 15);
    // A new target while walking: the running timer turns towards it.
    tick(1.0 / 60);
    tracker->mouseMoved(at(0));
    for (int i = 0; i < 40 && view->frameTimer(); ++i) tick(1.0 / 60);
    EXPECT_EQ(view->currentIndex(), 0);

    // Auto-play mode has no tracker; back in mouse mode it has one again.
    view->setDisplayMode(Mode::autoPlay);
    EXPECT_TRUE(view->trackingAreas().empty());
    view->setDisplayMode(Mode::mouseControlled);
    EXPECT_EQ(view->trackingAreas().size(), 1u);
    view->setIsMouseControlEnabled(false);
    // Turning mouse control off removes the tracker even though the view stays in mouse mode.
    EXPECT_TRUE(view->trackingAreas().empty());
}

TEST_F(IconFixture, AutoPlayShowsFrameZeroFirstAndLoopsAtThirtyAFrame) {
    auto view = icon(0, 12);
    view->setDisplayMode(Mode::autoPlay);
    view->setPlayRequested(true);  // inactive: nothing yet
    EXPECT_FALSE(view->frameTimer());
    window->contentView()->addSubview(view);
    settle();
    EXPECT_EQ(view->currentIndex(), 0);
    // The play request made before the view was active is remembered and starts the timer once the
    // frames are there.
    ASSERT_TRUE(view->frameTimer());
    EXPECT_DOUBLE_EQ(view->frameTimer()->timeInterval(), 1.0 / 30);
    EXPECT_DOUBLE_EQ(view->frameTimer()->tolerance(), 0.003);
    std::vector<NSInteger> seen;
    // Fourteen ticks over twelve frames: after frame 11 the index wraps to 0, and the last tick
    // ends on frame 2.
    for (int i = 0; i < 14; ++i) {
        tick(1.0 / 30);
        seen.push_back(*view->currentIndex());
    }
    EXPECT_EQ(seen, (std::vector<NSInteger>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 0, 1, 2}));
    EXPECT_EQ(shownColumn(*view), 2);
    // Leaving the mode stops the timer at its next tick.
    view->setDisplayMode(Mode::mouseControlled);
    tick(1.0 / 30);
    EXPECT_FALSE(view->frameTimer());
}

TEST_F(IconFixture, HidingDropsTheRunAndUnhidingDecodesAgain) {
    auto view = icon(30, 12);
    window->contentView()->addSubview(view);
    // Hidden before the decode's results arrive: they are stale.
    view->setHidden(true);
    EXPECT_FALSE(view->isDisplayActive());
    // The decode may still finish, but what it posts belongs to a run that hiding has ended, so
    // neither frames nor an image may appear.
    settle();
    EXPECT_TRUE(view->frames(Mode::mouseControlled).empty());
    EXPECT_FALSE(view->currentIndex());
    EXPECT_FALSE(view->imageView()->image());
    // The source is still set, so becoming active again is enough to start a new decode.
    view->setHidden(false);
    EXPECT_TRUE(view->isDisplayActive());
    settle();
    EXPECT_EQ(view->frames(Mode::mouseControlled).size(), 30u);
    EXPECT_EQ(view->currentIndex(), 15);
    // Leaving the window drops the frames but keeps the last image.
    view->removeFromSuperview();
    EXPECT_FALSE(view->isDisplayActive());
    EXPECT_TRUE(view->frames(Mode::mouseControlled).empty());
    // Unlike the hidden view above, this one had already shown frame 15, and it keeps that image
    // although its frames are gone.
    EXPECT_TRUE(view->imageView()->image());
}

TEST_F(IconFixture, FilesThatDoNotDecodeLeaveNoFramesAndAGoneViewIsLeftAlone) {
    auto view = BaseFunctionIconView::create({{0, 0}, {100, 100}});
    view->setSource(Mode::mouseControlled, file("junk.gif", {'n', 'o', 'p', 'e'}), 5);
    // Both ways of failing are covered, a file that is no image and a file that does not exist;
    // neither may report the assets as ready.
    view->setSource(Mode::autoPlay, NSURL::fileURLWithPath(dir / "missing.png"), 3);
    int ready = 0;
    view->setOnAssetReady([&] { ++ready; });
    window->contentView()->addSubview(view);
    settle();
    EXPECT_TRUE(view->frames(Mode::mouseControlled).empty());
    EXPECT_TRUE(view->frames(Mode::autoPlay).empty());
    EXPECT_EQ(ready, 0);
    // A frame count beyond the file: the missing frames take the first one.
    view->setSource(Mode::mouseControlled, file("short.gif", zrtest::makeStripGIF(4, 4, 4)), 6);
    // Taking the view out and putting it back starts a new run, which decodes the source just set.
    view->removeFromSuperview();
    window->contentView()->addSubview(view);
    settle();
    ASSERT_EQ(view->frames(Mode::mouseControlled).size(), 6u);
    // The file holds frames 0 to 3 and six are asked for, so places 4 and 5 are expected to hold
    // the same image as place 3, the file's last frame.
    EXPECT_EQ(view->frames(Mode::mouseControlled)[4], view->frames(Mode::mouseControlled)[3]);
    EXPECT_EQ(view->frames(Mode::mouseControlled)[5], view->frames(Mode::mouseControlled)[3]);
    EXPECT_EQ(ready, 1);

    // Gone while decoding: the posted steps find nothing.
    view->setSource(Mode::mouseControlled, file("again.gif", zrtest::makeStripGIF(30, 30, 4)), 30);
    view->removeFromSuperview();
    window->contentView()->addSubview(view);
    view->removeFromSuperview();
    // The view is out of the window by now, so the test gives up its own reference while the
    // decode may still be running. There is nothing to compare afterwards: the test passes if
    // settling does not touch the dead view.
    view.reset();
    settle();
}

TEST_F(IconFixture, RendersTheShownFrameInLightAndDark) {
    for (const char* name : {"NSAppearanceNameAqua", "NSAppearanceNameDarkAqua"}) {
        bool dark = std::string(name).find("Dark") != std::string::npos;
        auto view = BaseFunctionIconView::create({{0, 0}, {100, 100}});
        // A round badge in the middle frame of a 3-frame file.
        auto bytes = zrtest::makeStripAPNG(3, 3, 3);
        view->setSource(Mode::mouseControlled, file("badge.png", bytes), 3);
        auto back = NSView::create({{0, 0}, {120, 120}});
        back->setWantsLayer(true);
        back->layer()->setBackgroundColor(dark ? CGColor{0.1, 0.1, 0.12, 1} : CGColor{0.3, 0.5, 0.8, 1});
        back->setAppearance(NSAppearance::appearanceNamed(name));
        // The background goes into the window first, so the icon becomes active, and starts to
        // decode, when it is added to it below.
        window->contentView()->addSubview(back);
        view->setFrameOrigin({10, 10});
        back->addSubview(view);
        // Without this the view would have no image yet and only the background would be drawn.
        settle();
        back->layoutSubtreeIfNeeded();
        auto canvas = zrtest::makeCanvas(120, 120, 1);
        back->displayInContext(*canvas, back->frame());
        auto image = canvas->makeImage();
        ASSERT_TRUE(zrtest::savePNG(image, std::string("base-function-icon-") + (dark ? "dark" : "light")));
        // Frame 1 is a white middle column over a clear square, stretched
        // to the 100-point view: white in the middle, background beside.
        EXPECT_GT(zrtest::pixelAt(image, 60, 60).g, 240) << name;
        // The view covers points 10 to 110, so each of the three columns is about 33 points wide.
        // Point 60 falls in the white middle one (43 to 77) and point 25 in the clear left one,
        // where the background's green is at most 128.
        EXPECT_LT(zrtest::pixelAt(image, 25, 60).g, 200) << name;
        back->removeFromSuperview();
    }
}

}  // namespace
