// Alerts on the display: buttons answer 1000, 1001, ...; Return and Escape;
// the suppression check box; sheets on a window; the answering hook.

#include "Platform/AppKitWindows/WindowSystemTesting.h"

#include "AppKit/NSAlert.h"
#include "Foundation/NSTimer.h"
#include "Platform/AppKitViews/ViewTesting.h"

namespace x11test {
namespace {

// Drives alerts through a real display connection and checks which code each way of closing them
// gives back. Because runModal blocks, a test first queues its clicks or key presses with
// whenShown, whose timer fires inside the modal loop, and then reads the answer runModal returns.
// A sheet returns at once instead, so that test sends its clicks directly and waits for the
// handler. The hook tests replace the display interaction with a responder shared by all alerts,
// which has to be cleared again before the test ends.
class AlertTest : public WindowSystemTest {
protected:
    // Runs `act` once the alert's panel is on the screen, from a timer that
    // fires in the modal session too.
    void whenShown(const std::shared_ptr<NSAlert>& alert, std::function<void()> act) {
        // A repeating timer polls every 0.02 seconds, since the panel appears only after runModal
        // has started. The lambda holds the alert by shared pointer, so it stays alive while the
        // timer waits.
        auto timer = NSTimer::timerWithTimeInterval(0.02, true, [this, alert, act](const std::shared_ptr<NSTimer>& t) {
            auto panel = alert->window();
            // Both are needed: isVisible is the toolkit's own view, while viewable looks at the
            // window by its server id. Input sent before the window is up would miss it.
            if (!panel->isVisible() || !viewable(xid(panel))) return;
            // Stops the repetition before acting, so a later tick can't send the same input twice.
            t->invalidate();
            settle();
            act();
        });
        NSRunLoop::mainRunLoop()->addTimer(timer, NSRunLoopCommonModes);
    }
    // Clicks the middle of a view of a shown window.
    void clickView(const std::shared_ptr<NSView>& view) {
        CGRect inWindow = view->convertRectToView(view->bounds(), nullptr);
        CGRect onScreen = view->window()->convertRectToScreen(inWindow);
        // Screen coordinates here grow upwards and the pointer's grow downwards, so y is flipped
        // against 800: a view centred at y 110 is clicked at 690.
        client->moveTo(static_cast<int>(CGRectGetMidX(onScreen)), static_cast<int>(800 - CGRectGetMidY(onScreen)));
        client->click(1);
    }
};

TEST_F(AlertTest, EachButtonAnswersWithItsPosition) {
    for (int which = 0; which < 3; ++which) {
        auto alert = NSAlert::create();
        alert->setMessageText("Quit the helper?");
        alert->setInformativeText("Monitoring stops until the next start.");
        alert->addButtonWithTitle("Quit");
        alert->addButtonWithTitle("Cancel");
        alert->addButtonWithTitle("Later");
        // Capturing `which` by reference works because runModal ends within the same pass of the
        // loop.
        whenShown(alert, [&, alert] { clickView(alert->buttons()[which]); });
        EXPECT_EQ(alert->runModal(), 1000 + which);
        EXPECT_FALSE(alert->window()->isVisible());
    }
}

TEST_F(AlertTest, ReturnPressesTheFirstButtonAndEscapeCancel) {
    // "Cancel" is added second, so Escape must give 1000 + 1 = 1001.
    struct Case {
        unsigned keycode;
        NSModalResponse expected;
    } cases[] = {{36, 1000}, {9, 1001}};  // Return; Escape reaches "Cancel"
    for (auto c : cases) {
        auto alert = NSAlert::create();
        alert->setMessageText("Free up memory?");
        alert->addButtonWithTitle("Sure");
        alert->addButtonWithTitle("Cancel");
        whenShown(alert, [&, alert] {
            client->keyDown(c.keycode);
            client->keyUp(c.keycode);
        });
        EXPECT_EQ(alert->runModal(), c.expected) << c.keycode;
    }
}

TEST_F(AlertTest, TheSuppressionBoxAndAccessoryViewAreShown) {
    auto alert = NSAlert::create();
    alert->setMessageText("Helper installed");
    alert->setAlertStyle(NSAlertStyle::informational);
    alert->setShowsSuppressionButton(true);
    alert->suppressionButton()->setTitle("Do not ask again");
    auto accessory = viewtest::RecordingView::make({{0, 0}, {200, 30}}, "accessory");
    alert->setAccessoryView(accessory);
    alert->addButtonWithTitle("OK");
    whenShown(alert, [&, alert] {
        // The picture is taken before any click, so it shows the box still unchecked.
        EXPECT_TRUE(zrtest::saveWindowPNG(client->display(), xid(alert->window()), "alert"));
        clickView(alert->suppressionButton());
        settle();
        clickView(accessory);
        settle();
        // The button comes last because its click ends the modal session.
        clickView(alert->buttons()[0]);
    });
    EXPECT_EQ(alert->runModal(), NSAlertFirstButtonReturn);
    EXPECT_EQ(alert->suppressionButton()->state(), NSControlStateValueOn);
    // Exactly two entries also means the clicks on the box and the button did not reach the
    // accessory.
    EXPECT_EQ(accessory->log->size(), 2u);  // down and up
    EXPECT_EQ(accessory->window(), alert->window());
}

TEST_F(AlertTest, ASheetAnswersLaterAndHoldsItsWindowsInput) {
    auto window = make({{100, 100}, {500, 300}}, NSWindowStyleMaskTitled);
    auto content = viewtest::RecordingView::make({{0, 0}, {500, 300}}, "window");
    window->setContentView(content);
    window->makeKeyAndOrderFront();
    ASSERT_TRUE(waitFor([&] { return viewable(xid(window)); }));

    auto alert = NSAlert::create();
    alert->setMessageText("Open the page?");
    alert->addButtonWithTitle("Sure");
    alert->addButtonWithTitle("Cancel");
    // A list rather than a single value, so that a handler called twice would fail the comparison
    // below.
    std::vector<NSModalResponse> answers;
    alert->beginSheetModalForWindow(window, [&](NSModalResponse r) { answers.push_back(r); });
    auto sheet = alert->window();
    ASSERT_TRUE(waitFor([&] { return viewable(xid(sheet)); }));
    EXPECT_EQ(window->attachedSheet(), sheet);
    // Centred on the window's top edge.
    EXPECT_DOUBLE_EQ(CGRectGetMidX(sheet->frame()), CGRectGetMidX(window->frame()));
    EXPECT_DOUBLE_EQ(CGRectGetMaxY(sheet->frame()), CGRectGetMaxY(window->frame()));
    // The window below takes no clicks meanwhile.
    client->moveTo(110, 800 - 110);
    // The point (110, 110) lies near the window's lower left corner, away from the sheet at the
    // top.
    client->click(1);
    settle();
    EXPECT_TRUE(content->log->empty());
    clickView(alert->buttons()[1]);
    ASSERT_TRUE(waitFor([&] { return !answers.empty(); }));
    EXPECT_EQ(answers, std::vector<NSModalResponse>{NSAlertSecondButtonReturn});
    EXPECT_EQ(window->attachedSheet(), nullptr);
    EXPECT_FALSE(sheet->isVisible());
    settle();  // the sheet gone from the server before the next press
    // The pointer has not moved since "Cancel" was clicked, so this press lands on the window
    // where the sheet was.
    client->click(1);
    EXPECT_TRUE(waitFor([&] { return !content->log->empty(); }));
}

TEST_F(AlertTest, TheHookAnswersWithoutShowing) {
    std::vector<std::string> asked;
    // The responder holds `asked` by reference and must be removed before that goes out of scope.
    NSAlert::setResponder([&](NSAlert& alert) {
        asked.push_back(alert.messageText());
        alert.suppressionButton()->setState(NSControlStateValueOn);
        return NSAlertSecondButtonReturn;
    });
    auto alert = NSAlert::create();
    alert->setMessageText("Restart now?");
    alert->addButtonWithTitle("Restart");
    alert->addButtonWithTitle("Later");
    EXPECT_EQ(alert->runModal(), NSAlertSecondButtonReturn);
    NSModalResponse sheetAnswer = 0;
    auto window = make({{100, 100}, {300, 200}}, NSWindowStyleMaskTitled);
    alert->beginSheetModalForWindow(window, [&](NSModalResponse r) { sheetAnswer = r; });
    // 0 is the starting value and differs from the expected answer, so it proves the handler has
    // not run yet.
    EXPECT_EQ(sheetAnswer, 0);  // later, not from inside the call
    EXPECT_TRUE(waitFor([&] { return sheetAnswer == NSAlertSecondButtonReturn; }));
    NSAlert::setResponder(nullptr);
    // One entry comes from runModal and one from the sheet.
    EXPECT_EQ(asked, (std::vector<std::string>{"Restart now?", "Restart now?"}));
    EXPECT_EQ(alert->window()->peer(), nullptr);  // never shown
    EXPECT_EQ(alert->suppressionButton()->state(), NSControlStateValueOn);
}

TEST_F(AlertTest, AnAlertWithoutButtonsGetsOK) {
    NSAlert::setResponder([](NSAlert& alert) {
        // The default button must already exist when the responder is called.
        EXPECT_EQ(alert.buttons().size(), 1u);
        EXPECT_EQ(alert.buttons()[0]->title(), "OK");
        return NSAlertFirstButtonReturn;
    });
    auto alert = NSAlert::create();
    alert->setMessageText("Done");
    EXPECT_EQ(alert->runModal(), NSAlertFirstButtonReturn);
    NSAlert::setResponder(nullptr);
}

TEST(AlertWithoutDisplay, EndsAtOnceAsAborted) {
    // This test has no display fixture, so it drops any connection itself. With nobody able to
    // answer, runModal has to return instead of waiting.
    NSApp()->disconnectFromDisplay();
    auto alert = NSAlert::create();
    alert->setMessageText("Nobody to ask");
    EXPECT_EQ(alert->runModal(), NSModalResponseAbort);
}

}  // namespace
}  // namespace x11test
