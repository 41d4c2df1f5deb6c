// The application: launching and URL delivery, the run loop serving the
// display with timers and the main queue, termination, activation and
// focus, the appearance.

#include "Platform/AppKitWindows/WindowSystemTesting.h"

#include "Dispatch/DispatchQueue.h"
#include "Foundation/NSTimer.h"
#include "Platform/AppKitViews/ViewTesting.h"

namespace x11test {
namespace {

using ApplicationTest = WindowSystemTest;

// Delegate callbacks are turned into a list of strings, so one comparison checks both what was
// told and in which order. The tests act on the one NSApp(), and put back what they set there: the
// delegate, the termination handler, the appearances and the observers. Effects that travel
// through the X server are awaited with waitFor, while delegate calls, notifications and
// appearance changes are checked right after the call that causes them. A second X client plays
// the user and the other programs.
struct Delegate : NSApplicationDelegate {
    std::vector<std::string> log;
    void applicationDidFinishLaunching(const std::shared_ptr<NSNotification>&) override { log.push_back("launched"); }
    void applicationOpenURLs(const std::shared_ptr<NSApplication>&, const std::vector<NSURLPtr>& urls) override {
        std::string line = "open";
        for (auto& u : urls) line += " " + u->absoluteString();
        log.push_back(line);
    }
    void applicationWillTerminate(const std::shared_ptr<NSNotification>&) override { log.push_back("terminate"); }
};

TEST_F(ApplicationTest, LaunchDeliversEarlyURLsBeforeTheDelegateHearsOfIt) {
    auto delegate = std::make_shared<Delegate>();
    NSApp()->setDelegate(delegate);
    // Two calls before launch come out as one delegate call with both URLs in order, hence a
    // single "open" line holding two of them.
    NSApp()->openURLs({NSURL::URLWithString("velmoraofflinemenu://app/quit")});
    NSApp()->openURLs({NSURL::URLWithString("velmoraofflinemenu://config/sync?languageType=2")});
    EXPECT_TRUE(delegate->log.empty());
    NSApp()->finishLaunching();
    NSApp()->finishLaunching();  // once only
    // After launch nothing is held back: this URL gets a delegate call of its own.
    NSApp()->openURLs({NSURL::URLWithString("velmoraofflinemenu://app/start")});
    EXPECT_EQ(delegate->log, (std::vector<std::string>{
                                 "open velmoraofflinemenu://app/quit velmoraofflinemenu://config/sync?languageType=2",
                                 "launched",
                                 "open velmoraofflinemenu://app/start"}));
    EXPECT_TRUE(NSApp()->isConnectedToDisplay());
    NSApp()->setDelegate({});
}

TEST_F(ApplicationTest, RunServesTheDisplayTimersAndTheMainQueueUntilStopped) {
    auto w = make({{100, 100}, {200, 200}}, NSWindowStyleMaskTitled);
    auto view = viewtest::RecordingView::make({{0, 0}, {200, 200}}, "content");
    w->setContentView(view);
    w->orderFront();
    ASSERT_TRUE(waitFor([&] { return viewable(xid(w)); }));
    int fired = 0;
    bool queued = false;
    // run() blocks, so the test's steps happen in a repeating timer. The first tick clicks; later
    // ticks look whether the click and the queued block have both arrived, and only then stop the
    // loop. Were the timer, the display or the main queue not served, run() would not return.
    auto timer = NSTimer::scheduledTimerWithTimeInterval(0.01, true, [&](const std::shared_ptr<NSTimer>& t) {
        ++fired;
        if (fired == 1) {
            // Row 650 is y = 150 in screen points; less the window's origin (100, 100) the click
            // lands at (50, 50) in the content view.
            client->moveTo(150, 800 - 150);
            client->click(1);
        }
        if (!view->log->empty() && queued) {
            // The block captures locals by reference and the timer repeats, so it must be stopped
            // before the test returns.
            t->invalidate();
            NSApp()->stop();
        }
    });
    // async never runs the block in place, so the flag turns true only once the main queue is
    // served.
    DispatchQueue::main()->async([&] { queued = true; });
    NSApp()->run();
    EXPECT_FALSE(NSApp()->isRunning());
    EXPECT_TRUE(queued);
    // The loop stops only when the log has an entry, so front() has something to return.
    EXPECT_EQ(view->log->front(), "content:down@50,50");
}

TEST_F(ApplicationTest, TerminateTellsTheDelegateThenEnds) {
    auto delegate = std::make_shared<Delegate>();
    NSApp()->setDelegate(delegate);
    int ended = 0;
    // The handler writes to the delegate's log too, so that one list shows which of the two came
    // first.
    NSApplication::setTerminationHandler([&] {
        delegate->log.push_back("ended");
        ++ended;
    });
    int noticed = 0;
    auto token = NSNotificationCenter::defaultCenter()->addObserverForName(
        NSApplicationWillTerminateNotification, Any(), nullptr, [&](const NSNotificationPtr&) { ++noticed; });
    NSApp()->terminate();
    // The observer and the handler both capture locals by reference, so they must be gone before
    // the test ends.
    NSNotificationCenter::defaultCenter()->removeObserver(token.get());
    NSApplication::setTerminationHandler(nullptr);
    NSApp()->setDelegate({});
    EXPECT_EQ(ended, 1);
    EXPECT_EQ(noticed, 1);
    EXPECT_EQ(delegate->log, (std::vector<std::string>{"terminate", "ended"}));
}

TEST_F(ApplicationTest, ActivationGivesTheKeyWindowTheFocus) {
    auto plain = make({{100, 100}, {100, 100}}, NSWindowStyleMaskTitled);
    auto second = make({{300, 100}, {100, 100}}, NSWindowStyleMaskTitled);
    plain->makeKeyAndOrderFront();
    // orderFront raises the window without asking for the focus, so plain stays key although
    // second was raised after it.
    second->orderFront();
    ASSERT_TRUE(waitFor([&] {
        ::Window focus = 0;
        int revert = 0;
        XGetInputFocus(dpy(), &focus, &revert);
        return focus == xid(plain);
    }));
    // The server can report the new focus before the application has handled the event about it,
    // so this is awaited separately.
    ASSERT_TRUE(waitFor([&] { return NSApp()->isActive(); }));
    EXPECT_EQ(NSApp()->keyWindow(), plain);
    EXPECT_EQ(NSApp()->mainWindow(), plain);

    // Someone else takes the focus: no key window, the application resigns.
    ::Window other = client->makeWindow(900, 100, 50, 50);
    XSetInputFocus(client->display(), other, RevertToParent, CurrentTime);
    client->sync();
    ASSERT_TRUE(waitFor([&] { return !NSApp()->isActive(); }));
    EXPECT_FALSE(plain->isKeyWindow());
    EXPECT_EQ(NSApp()->keyWindow(), nullptr);

    // Activating brings the focus back to the front window that can take it.
    second->orderFront();
    // The window in front is chosen, not the last one to be key: plain had the focus before, but
    // second was just raised.
    NSApp()->activateIgnoringOtherApps(true);
    ASSERT_TRUE(waitFor([&] { return second->isKeyWindow(); }));
    EXPECT_TRUE(NSApp()->isActive());
    XDestroyWindow(client->display(), other);

    // A borderless window never takes the keyboard; a panel does, but is
    // never main.
    auto borderless = make({{500, 100}, {50, 50}});
    borderless->makeKeyAndOrderFront();
    // Something that must not happen cannot be awaited, so events get time to come through before
    // the check.
    settle();
    EXPECT_NE(NSApp()->keyWindow(), borderless);
    auto panel = make<NSPanel>({{600, 100}, {50, 50}}, NSWindowStyleMaskNonactivatingPanel);
    panel->makeKeyAndOrderFront();
    ASSERT_TRUE(waitFor([&] { return NSApp()->keyWindow() == panel; }));
    // The key and the main window differ here: the panel takes the keys while second stays main.
    EXPECT_EQ(NSApp()->mainWindow(), second);
}

TEST_F(ApplicationTest, TheDesktopsAppearanceReachesWindowsWithoutTheirOwn) {
    auto follows = make({{0, 0}, {50, 50}});
    auto followsView = viewtest::RecordingView::make({{0, 0}, {50, 50}}, "follows");
    follows->setContentView(followsView);
    auto own = make({{0, 0}, {50, 50}});
    auto ownView = viewtest::RecordingView::make({{0, 0}, {50, 50}}, "own");
    own->setContentView(ownView);
    own->setAppearance(NSAppearance::appearanceNamed(NSAppearanceNameAqua));
    // Building the views and setting an appearance may have logged entries, so both logs start
    // afresh.
    followsView->log->clear();
    ownView->log->clear();
    int notices = 0;
    auto token = NSNotificationCenter::defaultCenter()->addObserverForName(
        NSApplicationDidChangeEffectiveAppearanceNotification, Any(), nullptr,
        [&](const NSNotificationPtr&) { ++notices; });

    NSApp()->setSystemAppearance(NSAppearance::appearanceNamed(NSAppearanceNameDarkAqua));
    EXPECT_EQ(NSApp()->effectiveAppearance()->name(), NSAppearanceNameDarkAqua);
    EXPECT_EQ(followsView->effectiveAppearance()->name(), NSAppearanceNameDarkAqua);
    EXPECT_EQ(*followsView->log, std::vector<std::string>{"follows:appearance"});
    EXPECT_TRUE(ownView->log->empty());
    EXPECT_EQ(notices, 1);
    // The same again changes nothing; a forced appearance wins over the desktop's.
    NSApp()->setSystemAppearance(NSAppearance::appearanceNamed(NSAppearanceNameDarkAqua));
    EXPECT_EQ(notices, 1);
    // The desktop stays dark, yet the effective appearance turns from dark to light, which makes
    // the second notification.
    NSApp()->setAppearance(NSAppearance::appearanceNamed(NSAppearanceNameAqua));
    EXPECT_EQ(NSApp()->effectiveAppearance()->name(), NSAppearanceNameAqua);
    EXPECT_EQ(notices, 2);
    NSApp()->setAppearance(nullptr);
    NSApp()->setSystemAppearance(nullptr);
    NSNotificationCenter::defaultCenter()->removeObserver(token.get());
}

}  // namespace
}  // namespace x11test
