// The web page host's answers to its web view: navigation and response
// policies, new windows, script panels and script messages.
#include <optional>

#include "AppKit/NSWindow.h"
#include "Sources/ZrKit/KitTestSupport.h"
#include "WebHostTesting.h"
#include "ZrHud/ZrHud.h"

namespace {

using webtest::action;
using webtest::WebHostTest;

// Asks for decisions by calling the delegate methods directly, so no page has to be loaded.
class Policy : public WebHostTest {
protected:
    // Returns the controller's answer and checks that it came exactly once, as WebKit requires of
    // a decision handler. The closure writes to locals by reference, so the answer has to arrive
    // before the call returns; with no call, the result stays empty and the count check fails. The
    // web view argument is null because the action alone must be enough to decide.
    std::optional<WKNavigationActionPolicy> decide(const std::shared_ptr<WKNavigationAction>& a) {
        std::optional<WKNavigationActionPolicy> answer;
        int calls = 0;
        controller->webViewDecidePolicyForNavigationAction(nullptr, a, [&](WKNavigationActionPolicy p) {
            answer = p;
            ++calls;
        });
        EXPECT_EQ(calls, 1);
        return answer;
    }
};

// The rows fix the order of the rules. A closure that returns false cancels at once. Next, a phone
// or mail address, in upper or lower case, is cancelled here and handed to the system, even when
// it is marked as a download, as the "Tel:" row shows. Then a download is answered as such from
// macOS 11.3 on; 11.2.3 falls back to allow. What remains is allowed.
TEST_F(Policy, NavigationActions) {
    struct Case {
        const char* url;
        std::optional<bool> handler;  // none: no closure
        bool download;
        const char* macOS;
        WKNavigationActionPolicy expected;
        bool handedToSystem;
    } cases[] = {
        {"http://127.0.0.1/page", std::nullopt, false, "26.0", WKNavigationActionPolicy::allow, false},
        {"http://127.0.0.1/page", true, false, "26.0", WKNavigationActionPolicy::allow, false},
        {"http://127.0.0.1/page", false, false, "26.0", WKNavigationActionPolicy::cancel, false},
        {"http://127.0.0.1/file.zip", true, true, "26.0", WKNavigationActionPolicy::download, false},
        {"http://127.0.0.1/file.zip", std::nullopt, true, "11.3", WKNavigationActionPolicy::download, false},
        {"http://127.0.0.1/file.zip", std::nullopt, true, "11.2.3", WKNavigationActionPolicy::allow, false},
        {"http://127.0.0.1/file.zip", false, true, "26.0", WKNavigationActionPolicy::cancel, false},
        // The veto comes before the rules for phone and mail addresses.
        {"mailto:help@example.com", false, false, "26.0", WKNavigationActionPolicy::cancel, false},
        {"mailto:help@example.com", true, false, "26.0", WKNavigationActionPolicy::cancel, true},
        {"tel:+15550100", std::nullopt, false, "26.0", WKNavigationActionPolicy::cancel, true},
        {"MAILTO:help@example.com", std::nullopt, false, "26.0", WKNavigationActionPolicy::cancel, true},
        {"Tel:+15550100", std::nullopt, true, "26.0", WKNavigationActionPolicy::cancel, true},
    };
    for (const auto& c : cases) {
        // Lives for one pass of the loop, so each row decides under its own system version.
        zrtest::ScopedMacOSVersion version(c.macOS);
        // Drops what earlier rows handed to the system, since the check below compares the whole
        // record.
        desktop.forget();
        std::vector<std::string> asked;
        // The closure refers to this pass's list, so each pass must replace or clear it before
        // deciding; one left from the pass before would write to a list that is gone.
        if (c.handler)
            controller->setWillOpenUrlHandler([&asked, answer = *c.handler](const NSURLPtr& url) {
                asked.push_back(url->absoluteString());
                return answer;
            });
        else
            controller->setWillOpenUrlHandler(nullptr);
        clearLines();
        EXPECT_EQ(decide(action(c.url, c.download)), c.expected) << c.url;
        // The closure is asked once even for mail addresses, which end up cancelled either way.
        EXPECT_EQ(asked.size(), c.handler ? 1u : 0u) << c.url;
        // Older systems log to the standard output instead.
        if (std::string(c.macOS) == "26.0") {
            EXPECT_TRUE(logged("WebView decidePolicyFor navigationAction: decisionHandler:")) << c.url;
            EXPECT_TRUE(logged(std::string("将要打开网页: ") + c.url)) << c.url;
            // An empty optional does not equal false, so the blocked line is expected only where a
            // closure refused, not where there is none.
            EXPECT_EQ(logged(std::string("拦截跳转的网页: ") + c.url), c.handler == false) << c.url;
        }
        if (c.handedToSystem) {
            // The address goes out as it was written: "MAILTO:" keeps its capitals although the
            // scheme was recognised without regard to case.
            EXPECT_EQ(opened(), std::string(c.url) + "\n") << c.url;
        } else {
            EXPECT_EQ(opened(false), "") << c.url;
        }
    }
}

TEST_F(Policy, NavigationWithoutAURLIsAllowedUnasked) {
    int asked = 0;
    // The comma counts the call and then returns false. Had the closure been asked, its refusal
    // would have turned the answer into cancel.
    controller->setWillOpenUrlHandler([&](const NSURLPtr&) { return ++asked, false; });
    EXPECT_EQ(decide(action("")), WKNavigationActionPolicy::allow);
    EXPECT_EQ(asked, 0);
    EXPECT_FALSE(logged("将要打开网页"));
}

TEST_F(Policy, ResponsesAreAllowedAndLogged) {
    // A response without a URL is still allowed and answered once; just the address line is left
    // out.
    for (bool withURL : {true, false}) {
        clearLines();
        WKNavigationResponse::Facts facts;
        if (withURL) facts.url = NSURL::URLWithString("http://127.0.0.1/answer");
        int calls = 0;
        controller->webViewDecidePolicyForNavigationResponse(
            nullptr, std::make_shared<WKNavigationResponse>(facts), [&](WKNavigationResponsePolicy p) {
                EXPECT_EQ(p, WKNavigationResponsePolicy::allow);
                ++calls;
            });
        EXPECT_EQ(calls, 1);
        EXPECT_EQ(logged("当前打开的地址: http://127.0.0.1/answer"), withURL);
    }
}

// A null result tells WebKit to open no window. The closure's answer changes only the logged line:
// a refusal logs the blocked text, while true or no closure logs the request.
TEST_F(Policy, NewWindowsOpenNothingWhateverTheHandlerSays) {
    struct Case {
        const char* url;
        std::optional<bool> handler;
        const char* line;
    } cases[] = {
        {"http://127.0.0.1/popup", std::nullopt, "WebView 需要打开一个新的窗口，显示网页: http://127.0.0.1/popup"},
        {"http://127.0.0.1/popup", true, "WebView 需要打开一个新的窗口，显示网页: http://127.0.0.1/popup"},
        {"http://127.0.0.1/popup", false, "拦截打开新的网页: http://127.0.0.1/popup"},
        {"", true, nullptr},
    };
    for (const auto& c : cases) {
        clearLines();
        if (c.handler) {
            controller->setWillOpenUrlHandler([a = *c.handler](const NSURLPtr&) { return a; });
        } else {
            controller->setWillOpenUrlHandler(nullptr);
        }
        auto made = controller->webViewCreateWebViewWithConfiguration(nullptr, WKWebViewConfiguration::create(),
                                                                      action(c.url), nullptr);
        EXPECT_EQ(made, nullptr) << c.url;
        EXPECT_TRUE(logged("WebView createWebViewWith configuration: for navigationAction: windowFeatures:"));
        if (c.line) {
            EXPECT_TRUE(logged(c.line)) << c.url;
        } else {
            // The one line is the record of the call itself, so no address line may follow for an
            // action without a URL.
            EXPECT_EQ(lines().size(), 1u);
        }
    }
}

// Puts the controller's view in a real window. The heads-up panels appear as child windows of it,
// which lets the tests count them.
class Panels : public WebHostTest {
protected:
    void SetUp() override {
        // The base set-up has to come first, since the controller is used right after it.
        WebHostTest::SetUp();
        window->setContentView(controller->view());
        window->makeKeyAndOrderFront();
    }
    void TearDown() override {
        // Panels and window go before the base tears down, so that none is left on screen for the
        // next test.
        ZrHud::hideAll(window);
        window->orderOut();
        WebHostTest::TearDown();
    }
    // gtest builds a new fixture for each test, so no test sees another's child windows.
    std::shared_ptr<NSWindow> window = NSWindow::create({{100, 100}, {800, 600}}, NSWindowStyleMaskTitled);
};

// The page's script is answered without waiting for the panel to go. The panel is still there at
// 0.9 seconds and gone at 0.9 + 0.2 = 1.1, so it lasts about one second.
TEST_F(Panels, AlertIsAnsweredAtOnceWhileTheHeadsUpShowsIt) {
    int answered = 0;
    controller->webViewRunJavaScriptAlertPanelWithMessage(nullptr, "Saved", [&] { ++answered; });
    EXPECT_EQ(answered, 1);
    EXPECT_TRUE(logged("WebView runJavaScriptAlertPanelWithMessage: Saved"));
    auto children = window->childWindows();
    ASSERT_EQ(children.size(), 1u);
    clock.advance(0.9);
    webtest::pump();
    EXPECT_EQ(window->childWindows().size(), 1u);
    clock.advance(0.2);
    webtest::pump();
    EXPECT_TRUE(window->childWindows().empty());
}

// Only the first button means yes; an aborted dialog counts as no, just like Cancel.
TEST_F(Panels, ConfirmAnswersTrueOnlyForTheFirstButton) {
    struct Case {
        NSModalResponse response;
        bool expected;
    } cases[] = {{NSAlertFirstButtonReturn, true}, {NSAlertSecondButtonReturn, false}, {NSModalResponseAbort, false}};
    for (const auto& c : cases) {
        std::vector<std::string> titles;
        std::string message;
        // Stands in for the user: it reads the alert's text and buttons, then returns the chosen
        // response. Each pass installs its own, because it writes to that pass's locals.
        NSAlert::setResponder([&](NSAlert& alert) {
            message = alert.messageText();
            for (const auto& b : alert.buttons()) titles.push_back(b->title());
            return c.response;
        });
        std::optional<bool> answer;
        controller->webViewRunJavaScriptConfirmPanelWithMessage(nullptr, "Delete it?", [&](bool ok) { answer = ok; });
        // The comparison also fails if no answer came, since an empty optional equals neither true
        // nor false.
        EXPECT_EQ(answer, c.expected);
        EXPECT_EQ(message, "Delete it?");
        EXPECT_EQ(titles, (std::vector<std::string>{"Sure", "Cancel"}));
        EXPECT_TRUE(logged("WebView runJavaScriptConfirmPanelWithMessage: Delete it?"));
    }
}

TEST_F(Panels, PromptIsAnsweredWithEmptyTextAtOnce) {
    // The outer optional tells whether the handler was called, the inner one what it was given.
    // WebKit reads an inner none as a cancelled prompt, so the two must be told apart. The answer
    // is empty text, not the default the page offered.
    std::optional<std::optional<std::string>> answer;
    controller->webViewRunJavaScriptTextInputPanelWithPrompt(nullptr, "Name?", std::string("default"),
                                                             [&](std::optional<std::string> t) { answer = t; });
    ASSERT_TRUE(answer.has_value());
    EXPECT_EQ(*answer, std::optional<std::string>(""));
    EXPECT_TRUE(logged("WebView runJavaScriptTextInputPanelWithPrompt: Name?"));
    EXPECT_TRUE(window->childWindows().empty());
}

// Follows a load that fails early: the start shows the progress bar, the failure hides it, reports
// false once and puts up a panel that is gone after 1.1 seconds. The error passed in is null, so
// the panel must not depend on one.
TEST_F(Panels, FailedStartHidesTheBarReportsFalseAndShowsTheErrorPanel) {
    std::vector<bool> reports;
    controller->setDidFinishLoadHandler([&](bool ok) { reports.push_back(ok); });
    controller->webViewDidStartProvisionalNavigation(nullptr, nullptr);
    EXPECT_FALSE(controller->progressIndicator()->isHidden());
    controller->webViewDidFailProvisionalNavigation(nullptr, nullptr, nullptr);
    EXPECT_TRUE(controller->progressIndicator()->isHidden());
    EXPECT_EQ(reports, std::vector<bool>{false});
    EXPECT_EQ(window->childWindows().size(), 1u);
    clock.advance(1.1);
    webtest::pump();
    EXPECT_TRUE(window->childWindows().empty());
}

class Messages : public WebHostTest {};

// Checks that a message reaches the closure registered under its name, and that closure alone,
// with the type of its body kept.
TEST_F(Messages, DispatchedByNameWithTheirBody) {
    std::vector<Any> first, second;
    controller->setCallHandlerMaps({{"close", [&](const Any& b) { first.push_back(b); }},
                                    {"open", [&](const Any& b) { second.push_back(b); }}});
    auto content = controller->webView()->configuration()->userContentController();
    EXPECT_EQ(content->scriptMessageHandlerNames(), (std::vector<std::string>{"close", "open"}));
    // The line for "missing" stops after "body: ", so how a boolean is printed is left open.
    struct Case {
        const char* name;
        Any body;
        const char* line;
    } cases[] = {
        {"close", Any(std::int64_t(7)), "JS 调用原生方法: close, body: 7"},
        {"open", Any(std::string("https://example.com")), "JS 调用原生方法: open, body: https://example.com"},
        {"missing", Any(true), "JS 调用原生方法: missing, body: "},
    };
    for (const auto& c : cases) {
        clearLines();
        // The weak web view is empty, so dispatch may rely only on the message's name and body.
        auto message = std::make_shared<WKScriptMessage>(c.name, c.body, std::weak_ptr<WKWebView>());
        // Pages reach registered names only; a name without a closure is
        // handed straight to the controller.
        if (std::string(c.name) == "missing")
            controller->userContentControllerDidReceive(content, message);
        else
            content->deliver(message);
        EXPECT_TRUE(logged(c.line)) << c.name << ": " << (lines().empty() ? "" : lines().back());
    }
    // Exactly one entry in each list also shows that the "missing" message ran neither closure.
    ASSERT_EQ(first.size(), 1u);
    ASSERT_TRUE(first[0].asInteger());
    EXPECT_EQ(*first[0].asInteger(), 7);
    ASSERT_EQ(second.size(), 1u);
    ASSERT_TRUE(second[0].asString());
    EXPECT_EQ(*second[0].asString(), "https://example.com");
}

// A new map replaces the old one as a whole: "a" must be gone, not kept beside "b" and "c". The
// same content controller is read after both assignments, so stale names would show.
TEST_F(Messages, ReassigningTheMapRegistersAndRemovesNames) {
    controller->setCallHandlerMaps({{"a", [](const Any&) {}}});
    auto content = controller->webView()->configuration()->userContentController();
    controller->setCallHandlerMaps({{"b", [](const Any&) {}}, {"c", [](const Any&) {}}});
    EXPECT_EQ(content->scriptMessageHandlerNames(), (std::vector<std::string>{"b", "c"}));
}

}  // namespace
