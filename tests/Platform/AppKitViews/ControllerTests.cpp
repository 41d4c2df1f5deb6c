/*
 * Checks the life cycle of view controllers and window controllers by having each object write to
 * one shared log. The logged view, controller and window note their callbacks and their
 * destruction, and the tests compare the whole log, so a missing, extra or reordered call fails.
 * The log is shared by pointer because it has to outlive the objects that report their own release
 * to it.
 */
#include <gtest/gtest.h>

#include "AppKit/NSViewController.h"
#include "AppKit/NSWindowController.h"
#include "ViewTesting.h"

using viewtest::pump;
using viewtest::RecordingView;

namespace {

using Log = std::shared_ptr<std::vector<std::string>>;

struct LoggedView : NSView {
    // In the initialiser, std::move(log) takes the parameter, which hides the member of the same
    // name. Code added to this constructor's body would see the emptied parameter, not the member.
    LoggedView(Log log) : NSView({{0, 0}, {400, 300}}), log(std::move(log)) {}
    ~LoggedView() override { log->push_back("view released"); }
    Log log;
};

struct LoggedController : NSViewController {
    explicit LoggedController(Log log) : log(std::move(log)) {}
    ~LoggedController() override { log->push_back("controller released"); }
    void loadView() override {
        log->push_back("loadView");
        setView(std::make_shared<LoggedView>(log));
    }
    void viewDidLoad() override { log->push_back("viewDidLoad"); }
    void viewWillAppear() override { log->push_back("viewWillAppear"); }
    void viewDidAppear() override { log->push_back("viewDidAppear"); }
    void viewWillDisappear() override { log->push_back("viewWillDisappear"); }
    void viewDidDisappear() override { log->push_back("viewDidDisappear"); }
    // Writes the width as well, so the log tells the first layout at 400 from the one after the
    // window grows to 500.
    void viewDidLayout() override { log->push_back("viewDidLayout " + std::to_string(int(view()->frame().size.width))); }
    void mouseDown(const std::shared_ptr<NSEvent>&) override { log->push_back("controller mouseDown"); }
    Log log;
};

struct LoggedWindow : NSWindow {
    LoggedWindow(Log log) : NSWindow({{0, 0}, {10, 10}}, NSWindowStyleMaskTitled), log(std::move(log)) {}
    // A destructor's body runs before its base class gives up what it owns, so this entry precedes
    // those of the content controller and view.
    ~LoggedWindow() override { log->push_back("window released"); }
    Log log;
};

// Releases its own last owner from the close callback, as a detail window's
// controller does.
struct SelfReleasingController : NSWindowController, NSWindowDelegate {
    // Points at the owner's own variable, not at a copy of it, since a copy would keep this
    // controller alive. The variable must still exist when the window closes.
    std::shared_ptr<NSWindowController>* holder = nullptr;
    Log log;
    ~SelfReleasingController() override { log->push_back("window controller released"); }
    void windowWillClose(const std::shared_ptr<NSNotification>&) override {
        *holder = nullptr;
        // Uses members after the last outside owner is gone, so closing has to keep the controller
        // alive until this callback returns. className() gives the base name because nothing here
        // overrides it.
        log->push_back("still here: " + className());
    }
};

TEST(NSViewController, ViewLoadsOnceOnFirstRequest) {
    auto log = std::make_shared<std::vector<std::string>>();
    auto vc = std::make_shared<LoggedController>(log);
    EXPECT_FALSE(vc->isViewLoaded());
    auto view = vc->view();
    EXPECT_EQ(vc->view(), view);
    // The view leads back to its controller, the link by which events can climb from one to the
    // other.
    EXPECT_EQ(view->viewController(), vc);
    EXPECT_EQ(*log, (std::vector<std::string>{"loadView", "viewDidLoad"}));
    auto plain = std::make_shared<NSViewController>();
    EXPECT_TRUE(plain->view()) << "the base makes a plain view";
}

TEST(NSViewController, AppearsWithItsWindowLaysOutAndSitsInTheResponderChain) {
    auto log = std::make_shared<std::vector<std::string>>();
    auto vc = std::make_shared<LoggedController>(log);
    auto window = NSWindow::create({{0, 0}, {10, 10}});
    window->setContentViewController(vc);
    EXPECT_EQ(window->frame().size, (CGSize{400, 300})) << "sized to the view";
    window->makeKeyAndOrderFront();
    pump();
    window->setFrame({{0, 0}, {500, 300}}, false);
    pump();
    // The plain logged view does not handle the press itself, so the controller's entry in the log
    // shows that it comes next in the responder chain.
    window->deliverEvent(NSEvent::mouseEvent(NSEventType::leftMouseDown, {5, 5}, 0, 0, window));
    window->orderOut();
    EXPECT_EQ(*log, (std::vector<std::string>{"loadView", "viewDidLoad", "viewWillAppear", "viewDidAppear",
                                              "viewDidLayout 400", "viewDidLayout 500", "controller mouseDown",
                                              "viewWillDisappear", "viewDidDisappear"}));
    EXPECT_EQ(vc->nextResponder(), window);
}

TEST(NSWindowController, ReleasingTheControllerReleasesWindowThenContentControllerThenView) {
    auto log = std::make_shared<std::vector<std::string>>();
    {
        auto wc = NSWindowController::create(std::make_shared<LoggedWindow>(log));
        wc->setContentViewController(std::make_shared<LoggedController>(log));
        wc->showWindow(nullptr);
        EXPECT_TRUE(wc->window()->isVisible());
        EXPECT_EQ(wc->window()->windowController(), wc);
        wc->close();
        EXPECT_FALSE(wc->window()->isVisible());
        // Drops the loading, appearance and layout entries, leaving only what the end of the block
        // adds.
        log->clear();
    }
    EXPECT_EQ(*log, (std::vector<std::string>{"window released", "controller released", "view released"}));
}

TEST(NSWindowController, ADelegateMayDropItsLastOwnerWhileTheWindowCloses) {
    auto log = std::make_shared<std::vector<std::string>>();
    std::shared_ptr<NSWindowController> holder;
    {
        // The local pointer ends with this block, leaving holder as the only owner held by the
        // test. If it lived on, clearing holder would not release the controller and the expected
        // log could not come about.
        auto wc = std::make_shared<SelfReleasingController>();
        wc->log = log;
        wc->holder = &holder;
        wc->setWindow(std::make_shared<LoggedWindow>(log));
        wc->window()->setDelegate(std::static_pointer_cast<NSWindowDelegate>(wc));
        holder = wc;
    }
    int notices = 0;
    // The observer shows that the closing notice is posted exactly once, even though the
    // controller loses its owner during the close.
    auto token = NSNotificationCenter::defaultCenter()->addObserverForName(
        NSWindowWillCloseNotification, {}, nullptr, [&](const auto&) { ++notices; });
    holder->close();
    NSNotificationCenter::defaultCenter()->removeObserver(token.get());
    EXPECT_EQ(holder, nullptr);
    EXPECT_EQ(notices, 1);
    // The callback finishes first, then the controller goes, and the window it owned goes last.
    EXPECT_EQ(*log, (std::vector<std::string>{"still here: NSWindowController", "window controller released",
                                              "window released"}));
}

}  // namespace
