// A scrolling label in a real window, with nobody calling display(), on a
// bare server and under xfwm4 with its compositor: at rest the window draws
// nothing at all; hovered, the slide reaches the screen frame by frame. Time runs on the manual clock; the run loop is
// turned by hand and every wait on the server has a real-time bound.
#include "Platform/AppKitWindows/WindowSystemTesting.h"

#include <X11/Xutil.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "Dispatch/Clock.h"
#include "QuartzCore/CAAnimationEngine.h"
#include "ZrFlipView/ZrFlipView.h"
#include "ZrScrollLabel/ZrScrollLabel.h"

namespace x11test {
namespace {

constexpr double kFrame = 1.0 / 60;

class ScrollLabelOnScreen : public WindowSystemTest, public testing::WithParamInterface<zrtest::WindowManager> {
protected:
    void SetUp() override {
        setUpUnder(GetParam());
        if (IsSkipped() || HasFatalFailure()) return;
        client->moveTo(5, 5);  // nowhere near the label
        client->sync();
        window = make({{200, 400}, {300, 100}}, NSWindowStyleMaskTitled);
        window->setContentView(ZrFlipView::create({{0, 0}, {300, 100}}));
        label = ZrScrollLabel::create({{20, 40}, {120, 20}});
        label->setTextColor(NSColor::blackColor());
        label->setText("A volume name far too long for the tile it is shown in");
        window->contentView()->addSubview(label);
        window->makeKeyAndOrderFront();
        ASSERT_TRUE(waitFor([&] { return viewable(xid(window)); }));
        settle();
        ASSERT_TRUE(label->canScroll());
        clock.emplace();
    }
    void TearDown() override {
        if (label) label->textLayer()->removeAllAnimations();
        clock.reset();
        WindowSystemTest::TearDown();
    }

    // One turn of the main run loop with what the server has sent so far,
    // without waiting.
    static void turn() {
        x().sync();
        for (int i = 0; i < 3; ++i)
            NSRunLoop::mainRunLoop()->runModeBeforeDate(NSDefaultRunLoopMode, NSDate::distantPast());
        x().sync();
    }
    // Turns the run loop until `done`; false after 5 seconds of real time.
    template <class Predicate>
    static bool turnUntil(Predicate done) {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (!done()) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            turn();
        }
        return true;
    }
    // The label's pixels on the root window, as the server shows them.
    std::vector<unsigned long> labelOnRoot() const {
        CGRect onScreen = window->convertRectToScreen(label->convertRectToView(label->bounds(), nullptr));
        X11Rect r = x().geometry().pixelsFromPoints(onScreen);
        std::vector<unsigned long> pixels;
        XImage* image = XGetImage(client->display(), client->root(), static_cast<int>(r.x), static_cast<int>(r.y),
                                  static_cast<unsigned>(r.width), static_cast<unsigned>(r.height), AllPlanes, ZPixmap);
        if (!image) return pixels;
        for (int py = 0; py < image->height; ++py)
            for (int px = 0; px < image->width; ++px) pixels.push_back(XGetPixel(image, px, py));
        XDestroyImage(image);
        return pixels;
    }
    X11Rect labelRect() const {
        CGRect onScreen = window->convertRectToScreen(label->convertRectToView(label->bounds(), nullptr));
        return x().geometry().pixelsFromPoints(onScreen);
    }

    std::shared_ptr<NSWindow> window;
    std::shared_ptr<ZrScrollLabel> label;
    std::optional<ScopedManualClock> clock;
};

TEST_P(ScrollLabelOnScreen, AtRestTheWindowDrawsNothingForFiveSeconds) {
    const std::size_t passes = window->displayCount();
    for (int frame = 0; frame < 300; ++frame) {
        clock->advance(kFrame);
        turn();
    }
    EXPECT_EQ(window->displayCount(), passes);
    EXPECT_FALSE(window->hasPendingUpdate());
    EXPECT_FALSE(CAAnimationEngine::shared().isTicking());
}

TEST_P(ScrollLabelOnScreen, HoveredTheSlideReachesTheScreenWithinHalfASecond) {
    const auto before = labelOnRoot();
    ASSERT_FALSE(before.empty());
    const std::string desktop = zrtest::windowManagerName(GetParam());
    EXPECT_TRUE(zrtest::saveWindowPNG(client->display(), xid(window), "scroll-label-at-rest-" + desktop));

    X11Rect r = labelRect();
    client->moveTo(static_cast<int>(r.x + r.width / 2), static_cast<int>(r.y + r.height / 2));
    client->sync();
    ASSERT_TRUE(turnUntil([&] { return label->textLayer()->animationForKey("scroll") != nullptr; }))
        << "the hover never reached the label";

    const std::size_t passes = window->displayCount();
    double elapsed = 0;
    bool moved = false;
    while (!moved && elapsed < 0.5) {
        clock->advance(kFrame);
        elapsed += kFrame;
        turn();
        moved = labelOnRoot() != before;
    }
    EXPECT_TRUE(moved) << "the screen still shows the label at rest after 0.5 s";
    EXPECT_GT(window->displayCount(), passes);
    EXPECT_TRUE(zrtest::saveWindowPNG(client->display(), xid(window), "scroll-label-sliding-" + desktop));

    // Sliding on: one pass per frame.
    const std::size_t sliding = window->displayCount();
    for (int frame = 0; frame < 10; ++frame) {
        clock->advance(kFrame);
        turn();
    }
    EXPECT_EQ(window->displayCount(), sliding + 10);
}

INSTANTIATE_TEST_SUITE_P(Desktops, ScrollLabelOnScreen,
                         testing::Values(zrtest::WindowManager::none, zrtest::WindowManager::xfwm4Compositing),
                         [](const testing::TestParamInfo<zrtest::WindowManager>& info) {
                             return std::string(zrtest::windowManagerName(info.param));
                         });

}  // namespace
}  // namespace x11test
