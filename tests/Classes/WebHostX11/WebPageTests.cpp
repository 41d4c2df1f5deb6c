// A page in a window: it loads with the request's header, the host's style
// script runs, progress comes and goes, and the page shows over the view.
#include "Support/Drawing/ImageTesting.h"
#include "WebX11Testing.h"

namespace {

using webx11::html;
using webx11::page;
using webx11::WebTest;

class WebPage : public WebTest {};

// Follows one load through a server that withholds its answer, which makes the middle of the load
// long enough to observe: first the bar shows and nothing has finished, then the answer is
// released and the bar goes.
TEST_F(WebPage, LoadsShowsAndHidesTheProgressBar) {
    // The hold is set before the page is requested; otherwise a quick answer could end the load
    // before the bar is looked at.
    server.hold();
    server.respond(html(page("Support", "<div style=\"height:40px;background:#ffffff\"></div>")));
    auto c = show("/support");
    c->setTitle("Support");
    std::vector<double> progress;
    ASSERT_TRUE(c->webView()->hasEngine());
    // The load starts a tenth of a second after the view loaded; the
    // server holds the answer, so the bar shows meanwhile.
    ASSERT_TRUE(waitLong([&] { return !server.requestLines().empty(); }));
    ASSERT_TRUE(waitLong([&] { return !c->progressIndicator()->isHidden(); }));
    // With the answer still held, a finish reported here would be premature.
    EXPECT_TRUE(finishes.empty());
    server.release();
    ASSERT_TRUE(waitLong([&] { return !finishes.empty(); }));
    EXPECT_EQ(finishes, std::vector<bool>{true});
    EXPECT_TRUE(c->progressIndicator()->isHidden());
    EXPECT_GE(c->webView()->estimatedProgress(), 1.0);
    // The title is waited for separately, since it need not have reached the view when the load is
    // reported finished.
    EXPECT_TRUE(waitLong([&] { return c->webView()->title() == std::optional<std::string>("Support"); }, 10));
    auto heads = server.requestHeads();
    ASSERT_EQ(heads.size(), 1u);
    // Searching backwards from position 0 can match at the start alone, so this is a test for a
    // prefix.
    EXPECT_EQ(heads[0].rfind("GET /support HTTP/1.1", 0), 0u) << heads[0];
    EXPECT_NE(heads[0].find("Cache-Control: no-cache"), std::string::npos) << heads[0];
    // The host's style script ran at the end of the document, and the
    // finishing scripts after it.
    EXPECT_EQ(webx11::textOf(evaluate(*c, "getComputedStyle(document.body).webkitUserSelect")), "none");
    // page() writes one style element into the head, so a count of 2 means that one more was added
    // after the page arrived.
    EXPECT_EQ(webx11::integerOf(evaluate(*c, "document.querySelectorAll('style').length")), 2);
    // This reads the inline style of the root element, whereas the check on the body reads the
    // computed style; the two can be set independently.
    EXPECT_EQ(webx11::textOf(evaluate(*c, "document.documentElement.style.webkitUserSelect")), "none");
}

// Compares pixels of a captured window to tell the bar, the page's white strip and the page's
// background apart.
TEST_F(WebPage, ShowsUnderTheTitleBarInTheWindow) {
    server.respond(html(page("Shot", "<div style=\"height:60px;background:#ffffff\"></div>")));
    auto c = show("/shot");
    c->setTitle("Velmora Help");
    ASSERT_TRUE(waitLong([&] { return !finishes.empty(); }));
    ASSERT_EQ(finishes, std::vector<bool>{true});
    // Let the web process paint.
    serveFor(1.5);
    settle();
    auto id = xid(window);
    auto shot = zrtest::captureWindow(client->display(), id);
    ASSERT_TRUE(shot);
    EXPECT_TRUE(zrtest::saveWindowPNG(client->display(), id, "web-page"));
    // Below the 45-point bar and the page's white strip: the page's blue.
    auto blue = zrtest::pixelAt(shot, 320, 300);
    // The three values are the parts of #1e90ff, the background that page() gives the document.
    EXPECT_EQ(blue.r, 0x1e);
    EXPECT_EQ(blue.g, 0x90);
    EXPECT_EQ(blue.b, 0xff);
    // The strip is 60 points high and begins below the 45-point bar, so it covers 45 to 105 and
    // this point, at 75, is its middle. The sample at 300 above lies well past it.
    auto strip = zrtest::pixelAt(shot, 320, 45 + 30);
    EXPECT_EQ(strip.r, 255);
    EXPECT_EQ(strip.g, 255);
    // The bar itself is not the page.
    auto bar = zrtest::pixelAt(shot, 20, 20);
    EXPECT_FALSE(bar.r == 0x1e && bar.g == 0x90 && bar.b == 0xff);
}

// The counterpart of the titled case: setTitle is not called, so no bar may take room from the
// page. The sample at (20, 5) would fall inside the 45-point bar if there were one.
TEST_F(WebPage, WithoutATitleThePageFillsTheWindow) {
    server.respond(html(page("Full", "")));
    auto c = show("/full");
    ASSERT_TRUE(waitLong([&] { return !finishes.empty(); }));
    serveFor(1.5);
    settle();
    auto id = xid(window);
    auto shot = zrtest::captureWindow(client->display(), id);
    ASSERT_TRUE(shot);
    EXPECT_TRUE(zrtest::saveWindowPNG(client->display(), id, "web-page-untitled"));
    for (auto [x, y] : {std::pair{20, 5}, std::pair{400, 300}, std::pair{780, 590}}) {
        auto p = zrtest::pixelAt(shot, x, y);
        EXPECT_EQ(p.r, 0x1e) << x << "," << y;
        EXPECT_EQ(p.g, 0x90) << x << "," << y;
        EXPECT_EQ(p.b, 0xff) << x << "," << y;
    }
}

// Records the changes a web view reports.
class ChangeRecorder : public NSKeyValueObserving {
public:
    // Each report is kept in order of arrival. A missing key path is stored as empty text, and a
    // change without a new value as an empty Any, so neither is lost.
    void observeValueForKeyPath(const std::optional<std::string>& keyPath, NSObject*,
                                const std::optional<NSKeyValueChangeDictionary>& change, void*) override {
        Any value;
        if (change && change->count(NSKeyValueChangeKey::newKey)) value = change->at(NSKeyValueChangeKey::newKey);
        changes.push_back({keyPath.value_or(""), value});
    }
    // Looks through the whole history, so a value that has since been replaced still counts: after
    // a load, "loading" has been seen both as true and as false.
    bool saw(const std::string& keyPath, const Any& value) const {
        for (const auto& [k, v] : changes)
            if (k == keyPath && v == value) return true;
        return false;
    }
    std::vector<std::pair<std::string, Any>> changes;
};

// Uses a bare web view in its own window, without the controller, so what is observed comes from
// the view itself.
TEST_F(WebPage, TitleAddressAndLoadingAreReportedToObservers) {
    server.respond(html(page("Observed", "")));
    auto w = make({{100, 100}, {300, 200}}, NSWindowStyleMaskTitled);
    auto web = WKWebView::create({{0, 0}, {300, 200}}, WKWebViewConfiguration::create());
    w->contentView()->addSubview(web);
    w->makeKeyAndOrderFront();
    ChangeRecorder recorder, removed;
    using O = NSKeyValueObservingOptions;
    // The new value has to be asked for in the options, because the recorder takes what it
    // compares from that entry of the change.
    for (const char* key : {"title", "URL", "loading", "estimatedProgress"}) web->addObserver(&recorder, key, O::new_, nullptr);
    web->addObserver(&removed, "title", O::new_, nullptr);
    // Registered and withdrawn before the load starts, this recorder must stay empty even though
    // the title does change later.
    web->removeObserver(&removed, "title");
    const std::string address = server.baseURL() + "/observed";
    web->loadRequest(NSURLRequest::requestWithURL(NSURL::URLWithString(address)));
    ASSERT_TRUE(waitLong([&] { return recorder.saw("title", Any(std::string("Observed"))); }));
    ASSERT_TRUE(waitLong([&] { return recorder.saw("loading", Any(false)); }));
    // By now the load is over, so this can be answered from the recorded history alone.
    EXPECT_TRUE(recorder.saw("loading", Any(true)));
    EXPECT_TRUE(recorder.saw("URL", Any(address)));
    EXPECT_TRUE(recorder.saw("estimatedProgress", Any(1.0)));
    EXPECT_FALSE(web->isLoading());
    EXPECT_EQ(web->URL()->absoluteString(), address);
    EXPECT_TRUE(removed.changes.empty());
    // The recorder is a local registered by its address, so it is withdrawn under the same four
    // keys before it goes out of scope.
    for (const char* key : {"title", "URL", "loading", "estimatedProgress"}) web->removeObserver(&recorder, key);
    web->removeFromSuperview();
}

}  // namespace
