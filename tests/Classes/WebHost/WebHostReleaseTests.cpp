// The web page host's going away and its delayed load.
#include "AppKit/NSWindow.h"
#include "Base/BaseWindowController.h"
#include "WebHostTesting.h"

namespace {

using webtest::WebHostTest;

class Release : public WebHostTest {};

// The content controller is held here on purpose: it outlives the controller, so its list can be
// read afterwards. In WebKit it keeps strong references to its message handlers, so names left
// registered could keep their handler alive.
TEST_F(Release, TwoNamesAreRemovedAndTheControllerAndWebViewGo) {
    controller->setCallHandlerMaps({{"one", [](const Any&) {}}, {"two", [](const Any&) {}}});
    controller->loadViewIfNeeded();
    auto content = controller->webView()->configuration()->userContentController();
    EXPECT_EQ(content->scriptMessageHandlerNames().size(), 2u);
    // Weak pointers watch both objects without keeping them alive.
    std::weak_ptr<BaseWebViewController> weakController = controller;
    std::weak_ptr<WKWebView> weakWebView = controller->webView();
    // The delayed load holds the controller until it has run.
    clock.advance(0.1);
    webtest::pump();
    controller.reset();
    EXPECT_TRUE(weakController.expired());
    EXPECT_TRUE(weakWebView.expired());
    EXPECT_TRUE(content->scriptMessageHandlerNames().empty());
    EXPECT_TRUE(logged("BaseWebViewController [0x"));
}

// Resetting the pointer drops the test's own reference only. The pending load holds another until
// it runs at 0.1 seconds, and must let go even though the text is no usable URL.
TEST_F(Release, DelayedLoadKeepsTheControllerUntilItRuns) {
    controller->setUrl("not a url at all");
    controller->loadViewIfNeeded();
    std::weak_ptr<BaseWebViewController> weak = controller;
    controller.reset();
    EXPECT_FALSE(weak.expired());
    clock.advance(0.1);
    webtest::pump();
    EXPECT_TRUE(weak.expired());
}

// The view is not loaded, so no delayed load is pending and the controller goes at once, without
// the clock moving.
TEST_F(Release, NeverLoadedControllerGoesQuietly) {
    controller->setCallHandlerMaps({{"one", [](const Any&) {}}});
    std::weak_ptr<BaseWebViewController> weak = controller;
    controller.reset();
    EXPECT_TRUE(weak.expired());
    EXPECT_TRUE(logged("BaseWebViewController [0x"));
}

TEST_F(Release, LoadsStartAfterATenthOfASecondAndFailWithoutADisplay) {
    std::vector<bool> reports;
    controller->setDidFinishLoadHandler([&](bool ok) { reports.push_back(ok); });
    for (const char* url : {"", "http://127.0.0.1:9/page"}) {
        // Emptied for each address, so a report from one load cannot count for the next.
        reports.clear();
        auto c = BaseViewController::create<BaseWebViewController>();
        c->setUrl(url);
        c->setDidFinishLoadHandler([&](bool ok) { reports.push_back(ok); });
        c->loadViewIfNeeded();
        // Brackets the delay: nothing may be reported at 0.09 seconds, and 0.09 + 0.02 = 0.11 is
        // just past the tenth.
        clock.advance(0.09);
        webtest::pump();
        EXPECT_TRUE(reports.empty()) << url;
        clock.advance(0.02);
        webtest::pump();
        // Without a display there is nothing to load in: the load fails as
        // one that could not start; a text that is no URL loads nothing.
        EXPECT_EQ(reports, *url ? std::vector<bool>{false} : std::vector<bool>{}) << url;
    }
}

class WindowControllerTest : public WebHostTest {};

// Sends the close report from the window through its delegate to the closure, then checks the line
// logged when the controller goes.
TEST_F(WindowControllerTest, OwnWindowCloseReportAndDeinitLine) {
    auto wc = BaseWindowController::create();
    auto window = wc->window();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->styleMask(), 0x8007ul);
    EXPECT_TRUE(window->titlebarAppearsTransparent());
    EXPECT_FALSE(window->isOpaque());
    int closes = 0;
    // The closure is set only if there is none yet. One already in place would leave the count at
    // 0, so the check below also shows that a new controller starts without one.
    wc->windowWillCloseHandler() ? void() : wc->setWindowWillCloseHandler([&] { ++closes; });
    // Connects the window to the controller; the close report depends on this delegate.
    window->setDelegate(std::static_pointer_cast<NSWindowDelegate>(wc));
    window->close();
    EXPECT_EQ(closes, 1);
    char address[32];
    // Taken while the controller exists, since the pointer is null after the reset. "0x" and
    // sixteen digits need 19 bytes with the closing zero, which fits in 32.
    std::snprintf(address, sizeof address, "0x%016llx",
                  static_cast<unsigned long long>(reinterpret_cast<std::uintptr_t>(wc.get())));
    wc.reset();
    window.reset();
    EXPECT_TRUE(logged(std::string("BaseWindowController [") + address + "] deinit"));
}

}  // namespace

namespace {

class Navigation : public webtest::WebHostTest {};

// A finished load is the counterpart of the failed start: the bar that the start showed is hidden
// again, and the report is true.
TEST_F(Navigation, FinishHidesTheBarAndReportsTrue) {
    std::vector<bool> reports;
    controller->setDidFinishLoadHandler([&](bool ok) { reports.push_back(ok); });
    controller->webViewDidStartProvisionalNavigation(nullptr, nullptr);
    EXPECT_FALSE(controller->progressIndicator()->isHidden());
    controller->webViewDidFinishNavigation(controller->webView(), nullptr);
    EXPECT_TRUE(controller->progressIndicator()->isHidden());
    EXPECT_EQ(reports, std::vector<bool>{true});
    // Without a handler nothing is reported, and nothing breaks.
    controller->setDidFinishLoadHandler(nullptr);
    controller->webViewDidFinishNavigation(controller->webView(), nullptr);
    // Still the one report from before, so clearing the handler really detached it.
    EXPECT_EQ(reports.size(), 1u);
}

// No navigation has started, so the bar is hidden beforehand and the end of the process must not
// bring it up.
TEST_F(Navigation, EndOfTheContentProcessIsLoggedOnly) {
    controller->setUrl("http://127.0.0.1:9/");
    controller->webViewWebContentProcessDidTerminate(nullptr);
    EXPECT_TRUE(logged("WebView 进程已终止"));
    EXPECT_TRUE(controller->progressIndicator()->isHidden());
}

}  // namespace
