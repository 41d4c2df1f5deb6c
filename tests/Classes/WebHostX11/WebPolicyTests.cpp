// Navigation policies on a real page: addresses for the system, vetoed
// links, windows the page asks for, downloads, and the host's release.
#include <algorithm>
#include <optional>

#include "Classes/WebHost/WebHostTesting.h"
#include "WebX11Testing.h"

namespace {

using webx11::html;
using webx11::page;
using webx11::WebTest;

class WebPolicy : public WebTest {
protected:
    // Matches the request line from its start and includes the space after the path, so "/popup"
    // does not match a line that begins "GET /popup2 ".
    bool requested(const std::string& path) {
        for (const auto& line : server.requestLines())
            if (line.find("GET " + path + " ") == 0) return true;
        return false;
    }
    // Made once the web processes run: they must not start in the fake
    // desktop's environment.
    std::optional<webtest::RecordingDesktop> desktop;
};

// The ids are what the tests click by. The mail address has its scheme in capitals so that the
// expected "mailto:" shows the change of case.
constexpr const char* kLinks =
    "<a id=\"mail\" href=\"MAILTO:help@example.com\">mail</a>"
    "<a id=\"phone\" href=\"tel:+15550100\">call</a>"
    "<a id=\"blocked\" href=\"/blocked\">blocked</a>"
    "<a id=\"other\" href=\"/other\">other</a>";

// Clicks each link in the real page and checks three things: that the handler was asked, what
// xdg-open received, and that the view's address did not move.
TEST_F(WebPolicy, MailAndPhoneGoToTheSystemAndVetoedLinksGoNowhere) {
    server.respond(html(page("Links", kLinks)));
    server.respond(html(page("Other", "")));
    auto c = show("/links");
    std::vector<std::string> asked;
    // Returning false vetoes the address. Here that happens for /blocked alone, so mail and phone
    // links are kept out of the view by something other than this handler.
    c->setWillOpenUrlHandler([&](const NSURLPtr& url) {
        asked.push_back(url->absoluteString());
        return url->absoluteString().find("/blocked") == std::string::npos;
    });
    ASSERT_TRUE(waitLong([&] { return !finishes.empty(); }));
    desktop.emplace();
    const std::string start = server.baseURL() + "/links";
    struct Case {
        const char* link;
        std::string opened;
    } cases[] = {
        // The engine hands schemes over in lower case.
        {"mail", "mailto:help@example.com\n"},
        {"phone", "tel:+15550100\n"},
        {"blocked", ""},
    };
    for (const auto& c2 : cases) {
        // The recording script appends to its file, so without this the address from the previous
        // case would still be there and be read as this one's.
        desktop->forget();
        asked.clear();
        c->webView()->evaluateJavaScript(std::string("document.getElementById('") + c2.link + "').click()");
        // Waiting for the handler first makes the empty result for the blocked link meaningful:
        // the click has been dealt with, not just delayed.
        ASSERT_TRUE(waitLong([&] { return !asked.empty(); })) << c2.link;
        // When nothing is expected, the desktop is polled 10 times at 20 milliseconds, about 0.2
        // seconds, instead of up to 200 times.
        EXPECT_EQ(desktop->opened(!c2.opened.empty()), c2.opened) << c2.link;
        EXPECT_EQ(c->webView()->URL()->absoluteString(), start) << c2.link;
    }
    EXPECT_FALSE(requested("/blocked"));
    // A link the handler lets through is followed.
    c->webView()->evaluateJavaScript("document.getElementById('other').click()");
    // The first finish is /links and the second /other; had one of the earlier clicks loaded a
    // page, the count would have been reached too soon.
    ASSERT_TRUE(waitLong([&] { return finishes.size() == 2; }));
    EXPECT_EQ(c->webView()->URL()->absoluteString(), server.baseURL() + "/other");
}

// The handler agrees to every address, so a window that fails to appear cannot be put down to a
// veto.
TEST_F(WebPolicy, WindowsThePageOpensAreNeverMade) {
    server.respond(html(page("Opener", "")));
    auto c = show("/opener");
    std::vector<std::string> asked;
    c->setWillOpenUrlHandler([&](const NSURLPtr& url) {
        asked.push_back(url->absoluteString());
        return true;
    });
    ASSERT_TRUE(waitLong([&] { return !finishes.empty(); }));
    // Counted after the page's own window is up, so the later comparison concerns new windows
    // alone.
    auto before = NSWindow::allWindows().size();
    EXPECT_TRUE(evaluate(*c, "window.open('/popup') === null").asBool() &&
                *evaluate(*c, "window.open('/popup2') === null").asBool());
    // The handler is asked about each window, and says yes: still none.
    EXPECT_TRUE(waitLong([&] { return asked.size() >= 2; }, 10));
    // The addresses are looked up by value, so the order in which the handler was asked does not
    // matter.
    for (const char* path : {"/popup", "/popup2"})
        EXPECT_NE(std::find(asked.begin(), asked.end(), server.baseURL() + path), asked.end()) << path;
    // Gives a window or a request that comes late half a second to show itself before its absence
    // is checked.
    serveFor(0.5);
    EXPECT_EQ(NSWindow::allWindows().size(), before);
    EXPECT_FALSE(requested("/popup"));
    EXPECT_EQ(c->webView()->URL()->absoluteString(), server.baseURL() + "/opener");
}

// A delegate that asks for a download of one address and records what
// became a download.
class Downloader : public WKNavigationDelegate {
public:
    // The decision is given before this returns: download for an address containing "/file.bin",
    // allow for the rest, so the start page loads normally.
    void webViewDecidePolicyForNavigationAction(const std::shared_ptr<WKWebView>&,
                                                const std::shared_ptr<WKNavigationAction>& action,
                                                ActionDecision decide) override {
        auto url = action->request()->URL()->absoluteString();
        decide(url.find("/file.bin") != std::string::npos ? WKNavigationActionPolicy::download
                                                           : WKNavigationActionPolicy::allow);
    }
    void webViewDidFinishNavigation(const std::shared_ptr<WKWebView>&, const std::shared_ptr<WKNavigation>&) override {
        ++finished;
    }
    void webViewNavigationActionDidBecomeDownload(const std::shared_ptr<WKWebView>&,
                                                  const std::shared_ptr<WKNavigationAction>& action) override {
        downloads.push_back(action->request()->URL()->absoluteString());
    }
    int finished = 0;
    std::vector<std::string> downloads;
};

// Loads a page, then sends it to an address the delegate turns into a download, and checks that
// the navigation was replaced by the download rather than carried out as well.
TEST_F(WebPolicy, ADownloadDecisionStartsADownloadAndTheViewStays) {
    server.respond(html(page("Start", "")));
    server.respond({200, std::string(4096, 'x'), {"Content-Type: application/octet-stream"}});
    auto w = make({{100, 100}, {400, 300}}, NSWindowStyleMaskTitled);
    auto web = WKWebView::create({{0, 0}, {400, 300}}, WKWebViewConfiguration::create());
    auto delegate = std::make_shared<Downloader>();
    web->setNavigationDelegate(delegate);
    w->contentView()->addSubview(web);
    w->makeKeyAndOrderFront();
    web->loadRequest(NSURLRequest::requestWithURL(NSURL::URLWithString(server.baseURL() + "/start")));
    ASSERT_TRUE(waitLong([&] { return delegate->finished == 1; }));
    web->evaluateJavaScript("location.href = '/file.bin'");
    ASSERT_TRUE(waitLong([&] { return !delegate->downloads.empty(); }));
    EXPECT_EQ(delegate->downloads, std::vector<std::string>{server.baseURL() + "/file.bin"});
    serveFor(0.5);
    // The count stays at the one for the start page: the download must not be reported as a
    // finished navigation.
    EXPECT_EQ(delegate->finished, 1);
    EXPECT_EQ(web->URL()->absoluteString(), server.baseURL() + "/start");
    web->removeFromSuperview();
}

// Drops the references one by one and uses weak pointers to see that nothing else, such as the
// registered message handlers, keeps the controller or its view alive.
TEST_F(WebPolicy, TheControllerAndItsWebViewGoWhenReleased) {
    server.respond(html(page("Bye", "", "window.webkit.messageHandlers.ready.postMessage(1);")));
    auto c = show("/bye");
    int ready = 0;
    c->setCallHandlerMaps({{"ready", [&](const Any&) { ++ready; }}, {"other", [](const Any&) {}}});
    // The page posts its message while loading, so this wait proves the handlers were really
    // connected before their removal is tested.
    ASSERT_TRUE(waitLong([&] { return ready == 1; }));
    std::weak_ptr<BaseWebViewController> weakController = c;
    std::weak_ptr<WKWebView> weakWeb = c->webView();
    // A strong reference, kept so that the handler names can still be read once the web view is
    // gone. It must not itself keep the view alive, or the check on weakWeb would fail.
    auto content = c->webView()->configuration()->userContentController();
    c.reset();
    window->setContentViewController(nullptr);
    window->setContentView(NSView::create());
    window->orderOut();
    // Clearing the fixture's member lets go of the window, and the fixture's TearDown then skips
    // its own detaching.
    window = nullptr;
    EXPECT_TRUE(weakController.expired());
    EXPECT_TRUE(weakWeb.expired());
    EXPECT_TRUE(content->scriptMessageHandlerNames().empty());
}

}  // namespace
