/*
 * Exercises a row of window buttons and the single button through synthetic mouse events, direct
 * click calls and posted notifications, then checks how a button is painted. Tests that depend on
 * a delay hold a ScopedManualClock, advance it to just short of the due time and then onto it, and
 * call pump() after each step so that due work runs before the checks. The drawing cases at the
 * end render one enlarged button per table entry and sample pixels from the window's snapshot
 * through the zrtest image helpers.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "AppKit/NSWindow.h"
#include "Dispatch/Clock.h"
#include "Foundation/NSProcessInfo.h"
#include "Support/TestSupport.h"
#include "Foundation/NSRunLoop.h"
#include "Support/Drawing/ImageTesting.h"
#include "ZrWindowButton/ZrWindowOperateView.h"

namespace {

// The row's sizes follow the system it runs on.
class OlderSystem {
public:
    // The variable has to be in place before the settings are reloaded, and the object has to
    // exist before the row is created, since the row's sizes are expected to follow the version.
    OlderSystem() {
        env_.emplace("ZR_MACOS_VERSION", "15.5");
        NSProcessInfo::reloadSettingsForTesting();
    }
    // The override is dropped first and the settings are read again afterwards. In the other order
    // the reload would still see 15.5, and tests that run later in the process would measure the
    // older row.
    ~OlderSystem() {
        env_.reset();
        NSProcessInfo::reloadSettingsForTesting();
    }

private:
    // Optional so that the destructor body can end the override itself. A plain member would be
    // destroyed only after the body, which is too late for the reload there.
    std::optional<zrtest::ScopedEnv> env_;
};

using Type = ZrWindowButtonType;
using zrtest::Pixel;

// A limit date in the past keeps a pass from waiting for input. Three passes give work that was
// queued by an earlier pass a chance to run too.
void pump() {
    for (int i = 0; i < 3; ++i) NSRunLoop::mainRunLoop()->runModeBeforeDate(NSDefaultRunLoopMode, NSDate::distantPast());
}

std::shared_ptr<NSEvent> mouse(NSEventType type, CGPoint p, const std::shared_ptr<NSWindow>& w) {
    return NSEvent::mouseEvent(type, p, 0, 0, w);
}

// Keeps the order of the subviews, which the tests rely on when they index the result: with close,
// miniaturize and full screen, entry 2 is the full-screen button. Subviews of another class are
// skipped.
std::vector<std::shared_ptr<ZrWindowButton>> buttonsOf(const std::shared_ptr<ZrWindowOperateView>& row) {
    std::vector<std::shared_ptr<ZrWindowButton>> all;
    for (const auto& v : row->subviews())
        if (auto b = std::dynamic_pointer_cast<ZrWindowButton>(v)) all.push_back(b);
    return all;
}

TEST(ZrWindowOperateView, RowGeometryOnTheNewLook) {
    auto row = ZrWindowOperateView::create({Type::close, Type::miniaturize, Type::fullScreen});
    EXPECT_DOUBLE_EQ(row->buttonWH(), 14.5);
    EXPECT_DOUBLE_EQ(row->buttonMargin(), 9);
    // Three buttons have two gaps between them: 43.5 + 18 = 61.5.
    EXPECT_DOUBLE_EQ(row->frame().size.width, 14.5 * 3 + 9 * 2);
    EXPECT_DOUBLE_EQ(row->frame().size.height, 15);
}

TEST(ZrWindowOperateView, RowGeometryBeforeTheNewLook) {
    OlderSystem older;
    auto row = ZrWindowOperateView::create({Type::close, Type::miniaturize, Type::fullScreen});
    ASSERT_DOUBLE_EQ(row->buttonWH(), 13);
    // 13 * 3 plus two gaps of 7.5 gives 54. The size is already right on creation, while the
    // button frames below are read only after a layout pass.
    EXPECT_DOUBLE_EQ(row->frame().size.width, 54);
    EXPECT_DOUBLE_EQ(row->frame().size.height, 15);
    row->layoutSubtreeIfNeeded();
    auto buttons = buttonsOf(row);
    ASSERT_EQ(buttons.size(), 3u);
    // Each origin is one button and one gap further on: 13 + 7.5 = 20.5, then 41.
    const CGFloat xs[] = {0, 20.5, 41};
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_DOUBLE_EQ(buttons[i]->frame().origin.x, xs[i]);
        // A 13-point button centred in the 15-point row leaves 1 point below it.
        EXPECT_DOUBLE_EQ(buttons[i]->frame().origin.y, 1);
        EXPECT_DOUBLE_EQ(buttons[i]->frame().size.width, 13);
        // Buttons inside a row do no hover tracking of their own and so carry no tracking area;
        // the row's own tracking drives their hover state.
        EXPECT_TRUE(buttons[i]->ignoreMouseHover());
        EXPECT_TRUE(buttons[i]->trackingAreas().empty());
    }
    EXPECT_EQ(row->button(Type::miniaturize), buttons[1]);
    EXPECT_EQ(row->button(Type::fullScreenAlternate), nullptr);
}

TEST(ZrWindowOperateView, AnAlternateEntryMakesNoButtonButTakesASlot) {
    OlderSystem older;
    auto row = ZrWindowOperateView::create({Type::close, Type::fullScreenAlternate});
    EXPECT_EQ(buttonsOf(row).size(), 1u);
    // Two entries give 26 + 7.5 = 33.5, although only one button exists: the width is derived from
    // the list of types and not from the subviews.
    EXPECT_DOUBLE_EQ(row->frame().size.width, 13 * 2 + 7.5);
    // Clearing the types removes the buttons but leaves the row's frame at its last width.
    row->setButtonTypes(std::nullopt);
    EXPECT_TRUE(row->subviews().empty());
    EXPECT_DOUBLE_EQ(row->frame().size.width, 13 * 2 + 7.5);
}

TEST(ZrWindowOperateView, HoveringTheRowShowsEveryGlyphAndAClickClearsThem) {
    ScopedManualClock clock;
    auto window = NSWindow::create({{0, 0}, {200, 100}});
    auto row = ZrWindowOperateView::create({Type::close, Type::miniaturize, Type::fullScreen});
    std::vector<Type> reported;
    row->setOperateHandler([&](Type t) { reported.push_back(t); });
    window->contentView()->addSubview(row);
    row->layoutSubtreeIfNeeded();
    row->updateTrackingAreas();
    // The first move lands outside the row, so that the second one counts as entering it.
    window->deliverEvent(mouse(NSEventType::mouseMoved, {150, 80}, window));
    window->deliverEvent(mouse(NSEventType::mouseMoved, {48, 7}, window));
    // The pointer is at one spot in the row, yet each button must report hover, because the row
    // passes the state on to all of them.
    for (const auto& b : buttonsOf(row)) EXPECT_TRUE(b->isHover());
    // Clicking the full-screen button (window x 41..54).
    window->deliverEvent(mouse(NSEventType::leftMouseDown, {47, 7}, window));
    window->deliverEvent(mouse(NSEventType::leftMouseUp, {47, 7}, window));
    for (const auto& b : buttonsOf(row)) EXPECT_FALSE(b->isHover());
    EXPECT_EQ(reported, std::vector<Type>{Type::fullScreen});
    // The button is held by pointer because its type is about to change, after which a lookup by
    // Type::fullScreen would no longer find it.
    auto full = buttonsOf(row)[2];
    // The two steps bracket the delay: at 0.19 s the old glyph must still be there, at 0.2 s it
    // must have changed.
    clock.advance(0.19);
    pump();
    EXPECT_EQ(full->buttonType(), Type::fullScreen);
    clock.advance(0.01);
    pump();
    EXPECT_EQ(full->buttonType(), Type::fullScreenAlternate);
}

TEST(ZrWindowOperateView, TheCloseButtonClosesTheWindowBeforeReporting) {
    auto window = NSWindow::create({{0, 0}, {200, 100}});
    window->orderFront();
    auto row = ZrWindowOperateView::create({Type::close});
    // Starts as true so that the test also fails when the handler is never called.
    bool visibleWhenReported = true;
    row->setOperateHandler([&](Type) { visibleWhenReported = window->isVisible(); });
    window->contentView()->addSubview(row);
    row->opreateButtonClicked(row->button(Type::close));
    EXPECT_FALSE(visibleWhenReported);
}

TEST(ZrWindowOperateView, TheCloseButtonOfASheetEndsItAndClosesItLater) {
    ScopedManualClock clock;
    auto parent = NSWindow::create({{0, 0}, {300, 200}});
    parent->orderFront();
    auto sheet = NSWindow::create({{0, 0}, {200, 100}});
    std::vector<NSModalResponse> ended;
    parent->beginSheet(sheet, [&](NSModalResponse code) { ended.push_back(code); });
    auto row = ZrWindowOperateView::create({Type::close});
    sheet->contentView()->addSubview(row);
    // The sheet is detached and its completion handler run before this call returns. Only the
    // closing of the sheet's window is put off, by 0.2 s, as the clock steps below show.
    row->opreateButtonClicked(row->button(Type::close));
    EXPECT_EQ(parent->attachedSheet(), nullptr);
    EXPECT_EQ(ended.size(), 1u);
    bool closed = false;
    auto token = NSNotificationCenter::defaultCenter()->addObserverForName(
        NSWindowWillCloseNotification, Any(std::static_pointer_cast<NSObject>(sheet)), nullptr,
        [&](const NSNotificationPtr&) { closed = true; });
    clock.advance(0.19);
    pump();
    EXPECT_FALSE(closed);
    clock.advance(0.01);
    pump();
    EXPECT_TRUE(closed);
    // The observer block refers to a local variable, so it must be gone from the shared centre
    // before the test returns.
    NSNotificationCenter::defaultCenter()->removeObserver(token.get());
}

TEST(ZrWindowOperateView, EnteringAFullScreenWindowSwapsTheGlyphHalfASecondLater) {
    ScopedManualClock clock;
    // The window has the full-screen style from the start and no notice is posted, so adding the
    // row to it is what starts the half-second wait.
    auto window = NSWindow::create({{0, 0}, {200, 100}}, NSWindowStyleMaskTitled | NSWindowStyleMaskFullScreen);
    auto row = ZrWindowOperateView::create({Type::close, Type::fullScreen});
    window->contentView()->addSubview(row);
    clock.advance(0.49);
    pump();
    EXPECT_TRUE(row->button(Type::fullScreen));
    clock.advance(0.01);
    pump();
    EXPECT_FALSE(row->button(Type::fullScreen));
    EXPECT_TRUE(row->button(Type::fullScreenAlternate));
}

TEST(ZrWindowOperateView, TheFullScreenButtonTakesTheWindowInAndOutOfFullScreen) {
    ScopedManualClock clock;
    // The origin and size are compared again at the end, to show that leaving full screen restores
    // the frame.
    auto window = NSWindow::create({{10, 20}, {300, 200}}, NSWindowStyleMaskTitled | NSWindowStyleMaskResizable);
    window->orderFront();
    auto row = ZrWindowOperateView::create({Type::close, Type::miniaturize, Type::fullScreen});
    window->contentView()->addSubview(row);
    std::vector<std::string> notices;
    auto centre = NSNotificationCenter::defaultCenter();
    std::vector<std::shared_ptr<NSObject>> tokens;
    for (const auto& name : {NSWindowWillEnterFullScreenNotification, NSWindowDidEnterFullScreenNotification,
                             NSWindowWillExitFullScreenNotification, NSWindowDidExitFullScreenNotification})
        tokens.push_back(centre->addObserverForName(name, Any(std::static_pointer_cast<NSObject>(window)), nullptr,
                                                    [&](const NSNotificationPtr& n) { notices.push_back(n->name()); }));
    std::vector<Type> reported;
    row->setOperateHandler([&](Type t) { reported.push_back(t); });

    row->opreateButtonClicked(row->button(Type::fullScreen));
    ASSERT_TRUE(window->styleMask() & NSWindowStyleMaskFullScreen);
    // Both notices have arrived by the time the click call returns; neither the clock nor the run
    // loop has moved yet.
    EXPECT_EQ(notices, (std::vector<std::string>{NSWindowWillEnterFullScreenNotification,
                                                 NSWindowDidEnterFullScreenNotification}));
    // The miniaturize button of a full-screen window is disabled by the
    // notice.
    EXPECT_FALSE(row->button(Type::miniaturize)->isEnabled());
    // The glyph swap is the delayed part. The next click needs it, as it looks the button up by
    // its alternate type.
    clock.advance(0.2);
    pump();
    ASSERT_TRUE(row->button(Type::fullScreenAlternate));

    row->opreateButtonClicked(row->button(Type::fullScreenAlternate));
    EXPECT_FALSE(window->styleMask() & NSWindowStyleMaskFullScreen);
    ASSERT_EQ(notices.size(), 4u);
    EXPECT_EQ(notices.back(), NSWindowDidExitFullScreenNotification);
    EXPECT_TRUE(CGRectEqualToRect(window->frame(), CGRect{{10, 20}, {300, 200}}));
    EXPECT_TRUE(row->button(Type::miniaturize)->isEnabled());
    // The handler gets the type the button had when clicked, not the one it changes to afterwards.
    EXPECT_EQ(reported, (std::vector<Type>{Type::fullScreen, Type::fullScreenAlternate}));
    for (auto& t : tokens) centre->removeObserver(t.get());
}

TEST(ZrWindowButton, FollowsItsWindowsNotices) {
    auto window = NSWindow::create({{0, 0}, {200, 100}});
    auto other = NSWindow::create({{0, 0}, {200, 100}});
    auto button = ZrWindowButton::create(Type::miniaturize);
    window->contentView()->addSubview(button);
    auto centre = NSNotificationCenter::defaultCenter();
    auto post = [&](const NSNotificationName& name, const std::shared_ptr<NSWindow>& w) {
        centre->postNotification(NSNotification::create(name, Any(std::static_pointer_cast<NSObject>(w))));
    };
    // The notice names another window as its object, so the button must ignore it.
    post(NSWindowDidBecomeKeyNotification, other);
    EXPECT_FALSE(button->isActive());
    post(NSWindowDidBecomeKeyNotification, window);
    EXPECT_TRUE(button->isActive());
    post(kZrWindowDidEnterFullScreen, window);
    EXPECT_TRUE(button->isWindowFullScreen());
    // A miniaturize button is disabled while its window is full screen, and the exit notice
    // enables it again.
    EXPECT_FALSE(button->isEnabled());
    post(kZrWindowDidExitFullScreen, window);
    EXPECT_TRUE(button->isEnabled());
    post(NSWindowDidResignKeyNotification, window);
    EXPECT_FALSE(button->isActive());
    // After leaving the window it hears nothing more.
    button->removeFromSuperview();
    // The button was left inactive above, so turning active here would reveal that it is still
    // observing.
    post(NSWindowDidBecomeKeyNotification, window);
    EXPECT_FALSE(button->isActive());
}

TEST(ZrWindowButton, HoverOnItsOwnAndTypeChangesClearIt) {
    auto window = NSWindow::create({{0, 0}, {100, 100}});
    auto button = ZrWindowButton::create(CGRect{{10, 10}, {13, 13}});
    window->contentView()->addSubview(button);
    button->updateTrackingAreas();
    // A button outside a row tracks the mouse itself, unlike those in a row. Setting it to ignore
    // hover, further down, takes the area away at once.
    ASSERT_EQ(button->trackingAreas().size(), 1u);
    EXPECT_EQ(button->trackingAreas()[0]->options(), 0x81u);
    window->deliverEvent(mouse(NSEventType::mouseMoved, {80, 80}, window));
    window->deliverEvent(mouse(NSEventType::mouseMoved, {15, 15}, window));
    EXPECT_TRUE(button->isHover());
    // Changing the type resets hover even though the pointer has not moved off the button.
    button->setButtonType(Type::fullScreen);
    EXPECT_FALSE(button->isHover());
    button->setIgnoreMouseHover(true);
    EXPECT_TRUE(button->trackingAreas().empty());
}

TEST(ZrWindowButton, SendsItsActionWhereverReleased) {
    struct Counter : NSObject {
        int n = 0;
    };
    auto window = NSWindow::create({{0, 0}, {100, 100}});
    auto counter = std::make_shared<Counter>();
    auto button = ZrWindowButton::create(CGRect{{10, 10}, {13, 13}});
    button->setTarget(counter);
    button->setAction([](NSObject& t, const std::shared_ptr<NSControl>&) { ++static_cast<Counter&>(t).n; });
    window->contentView()->addSubview(button);
    // The press falls inside the button, which spans 10 to 23 on both axes, and the release at
    // (90, 90) far outside. The action must still be sent, exactly once.
    window->deliverEvent(mouse(NSEventType::leftMouseDown, {15, 15}, window));
    EXPECT_EQ(window->firstResponder(), button);
    window->deliverEvent(mouse(NSEventType::leftMouseUp, {90, 90}, window));
    EXPECT_EQ(counter->n, 1);
}

// --- the look: buttons drawn 4x so the glyphs can be seen in the PNGs.

struct LookCase {
    const char* name;
    Type type;
    bool active, hover, fullScreen;
    Pixel centre;      // the fill at the middle
    bool glyphAtMiddleOrDiagonal;
};

class ButtonLook : public ::testing::TestWithParam<LookCase> {};

TEST_P(ButtonLook, DrawsColoursAndGlyphs) {
    const auto& c = GetParam();
    auto window = NSWindow::create({{0, 0}, {52, 52}});
    window->setBackingScaleFactor(4);
    auto button = ZrWindowButton::create(CGRect{{0, 0}, {52, 52}});
    button->setButtonType(c.type);
    button->setActive(c.active);
    // Hover is set after the type, because a type change clears it.
    button->setHover(c.hover);
    button->setWindowFullScreen(c.fullScreen);
    window->contentView()->addSubview(button);
    window->display();
    auto image = window->snapshot();
    ASSERT_TRUE(zrtest::savePNG(image, std::string("window-button-") + c.name));
    // Sample a point the glyph never covers: a quarter in from the left on the middle row
    // is covered only by the miniaturize bar, so use the point above the centre.
    Pixel fill = zrtest::pixelAtPoint(image, 26, 40, 4);
    EXPECT_NEAR(fill.r, c.centre.r, 6) << c.name;
    EXPECT_NEAR(fill.g, c.centre.g, 6) << c.name;
    EXPECT_NEAR(fill.b, c.centre.b, 6) << c.name;
    // Where each glyph lies: the centre for close and miniaturize, a triangle's
    // inside for the others.
    CGPoint probe = c.type == Type::fullScreen ? CGPoint{16, 36}
                    : c.type == Type::fullScreenAlternate ? CGPoint{22, 31}
                                                          : CGPoint{26, 26};
    // At 4 pixels a point the snapshot is 208 pixels high, so the probe (16, 36) reads column 64
    // and row 207 - 144 = 63 from the top.
    Pixel at = zrtest::pixelAtPoint(image, probe.x, probe.y, 4);
    // The channel differences are summed: 20 off in each channel makes 60 and still counts as
    // fill, 21 in each makes 63 and counts as glyph.
    bool glyph = std::abs(at.r - fill.r) + std::abs(at.g - fill.g) + std::abs(at.b - fill.b) > 60;
    EXPECT_EQ(glyph, c.glyphAtMiddleOrDiagonal) << c.name;
}

// Hover alone brings out the coloured fill, as close-hover shows with an inactive button. Full
// screen overrides it for miniaturize, which turns grey and shows no glyph even when active and
// hovered.
INSTANTIATE_TEST_SUITE_P(
    Looks, ButtonLook,
    ::testing::Values(LookCase{"close-active", Type::close, true, false, false, {255, 97, 89, 255}, false},
                      LookCase{"close-hover", Type::close, false, true, false, {255, 97, 89, 255}, true},
                      LookCase{"close-inactive", Type::close, false, false, false, {77, 81, 77, 255}, false},
                      LookCase{"miniaturize-hover", Type::miniaturize, true, true, false, {255, 193, 46, 255}, true},
                      LookCase{"miniaturize-fullscreen", Type::miniaturize, true, true, true, {92, 96, 92, 255}, false},
                      LookCase{"fullscreen-hover", Type::fullScreen, true, true, false, {39, 205, 64, 255}, true},
                      LookCase{"fullscreen-alternate-hover", Type::fullScreenAlternate, true, true, false,
                               {39, 205, 64, 255}, true}),
    [](const auto& info) {
        // Test names may hold only letters, digits and underscores, so "close-active" becomes
        // "close_active" here; the PNG keeps the dash.
        std::string n = info.param.name;
        for (auto& ch : n)
            if (ch == '-') ch = '_';
        return n;
    });

}  // namespace
