// Scripts in a real page: messages to native closures with their bodies as
// the platform's values, script results, and the page's panels.
#include "AppKit/NSAlert.h"
#include "WebX11Testing.h"
#include "ZrHud/ZrHud.h"

namespace {

using webx11::html;
using webx11::page;
using webx11::WebTest;

class WebScript : public WebTest {
protected:
    // The order matters. The alert responder refers to locals of the test that has just ended, so
    // it is cleared first; the heads-up displays are hidden while the window is still known,
    // because the base class lets go of it.
    void TearDown() override {
        NSAlert::setResponder(nullptr);
        if (window) ZrHud::hideAll(window);
        WebTest::TearDown();
    }
};

// Sends values both ways and checks the native type of each one as well as its value.
TEST_F(WebScript, MessagesRoundTripWithTheirBodies) {
    server.respond(html(page("Bridge", "",
                             "function ping(n) { window.webkit.messageHandlers.pong.postMessage({n: n, twice: n * 2,"
                             " half: n / 2, text: 'x' + n, list: [true, null]}); }"
                             "window.webkit.messageHandlers.ready.postMessage('loaded');")));
    auto c = show("/bridge");
    std::vector<Any> ready, pongs;
    // The handlers are set before the wait that lets the page load, since the page posts "ready"
    // as soon as its script runs.
    c->setCallHandlerMaps({{"ready", [&](const Any& b) { ready.push_back(b); }},
                           {"pong", [&](const Any& b) { pongs.push_back(b); }}});
    ASSERT_TRUE(waitLong([&] { return !ready.empty(); }));
    EXPECT_EQ(webx11::textOf(ready[0]), "loaded");
    // Native asks the page, the page answers through a message.
    c->webView()->evaluateJavaScript("ping(3)");
    ASSERT_TRUE(waitLong([&] { return !pongs.empty(); }));
    // The result is null when the body is not a dictionary, so it is checked before the lookups
    // below.
    auto* body = pongs[0].asDictionary();
    ASSERT_NE(body, nullptr);
    // With n = 3 the page sends 3, 6, 1.5 and "x3". Whole numbers must arrive as integers:
    // integerOf gives -1 for another type, so a real 3.0 would fail.
    EXPECT_EQ(webx11::integerOf(body->at("n")), 3);
    EXPECT_EQ(webx11::integerOf(body->at("twice")), 6);
    ASSERT_NE(body->at("half").asReal(), nullptr);
    EXPECT_DOUBLE_EQ(*body->at("half").asReal(), 1.5);
    EXPECT_EQ(webx11::textOf(body->at("text")), "x3");
    auto* list = body->at("list").asArray();
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->size(), 2u);
    // asBool gives a pointer, which is null for a value of another type. The first check is
    // therefore about the type and the second about the value.
    ASSERT_NE((*list)[0].asBool(), nullptr);
    EXPECT_TRUE(*(*list)[0].asBool());
    EXPECT_TRUE((*list)[1].isNull());
}

// Covers a number, a text and a thrown error, the last of which must bring a null result together
// with an NSError.
TEST_F(WebScript, ScriptResultsAndErrors) {
    server.respond(html(page("Results", "")));
    auto c = show("/results");
    ASSERT_TRUE(waitLong([&] { return !finishes.empty(); }));
    EXPECT_EQ(webx11::integerOf(evaluate(*c, "6 * 7")), 42);
    EXPECT_EQ(webx11::textOf(evaluate(*c, "document.title")), "Results");
    std::shared_ptr<NSError> error;
    bool done = false;
    // Called directly because the fixture's evaluate() reports a test failure whenever a script
    // gives an error, which is what is wanted here.
    c->webView()->evaluateJavaScript("throw new Error('broken')", [&](const Any& r, const std::shared_ptr<NSError>& e) {
        EXPECT_TRUE(r.isNull());
        error = e;
        done = true;
    });
    ASSERT_TRUE(waitLong([&] { return done; }));
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->domain(), WKErrorDomain);
}

// Runs the page's alert, confirm and prompt in one go and has the page post back what each
// question returned.
TEST_F(WebScript, PanelsAreAnsweredAsTheHostSays) {
    server.respond(html(page("Panels", "",
                             "function run() {"
                             "  var t0 = Date.now(); alert('Saved');"
                             "  var yes = confirm('Keep?'); var no = confirm('Drop?');"
                             "  var p = prompt('Name?', 'default');"
                             "  window.webkit.messageHandlers.answers.postMessage([yes, no, p]);"
                             "}")));
    auto c = show("/panels");
    std::vector<Any> answers;
    c->setCallHandlerMaps({{"answers", [&](const Any& b) { answers.push_back(b); }}});
    ASSERT_TRUE(waitLong([&] { return !finishes.empty(); }));
    std::vector<std::string> asked;
    NSAlert::setResponder([&](NSAlert& alert) {
        asked.push_back(alert.messageText());
        // The current alert is already in the list, so a size of 1 means the first question.
        // "Keep?" gets the first button and becomes true; "Drop?" gets the second and becomes
        // false.
        return asked.size() == 1 ? NSAlertFirstButtonReturn : NSAlertSecondButtonReturn;
    });
    // The timer lets this script return at once, so the panels open from a later turn of the page
    // and not inside the evaluation.
    c->webView()->evaluateJavaScript("setTimeout(run, 0)");
    ASSERT_TRUE(waitLong([&] { return !answers.empty(); }));
    // The alert was answered at once and its text stays up in the heads-up
    // display over the window.
    EXPECT_FALSE(window->childWindows().empty());
    // Just the two confirm texts reach the responder, in order; neither "Saved" nor "Name?" is put
    // to it as an NSAlert.
    EXPECT_EQ(asked, (std::vector<std::string>{"Keep?", "Drop?"}));
    auto* list = answers[0].asArray();
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->size(), 3u);
    ASSERT_NE((*list)[0].asBool(), nullptr);
    EXPECT_TRUE(*(*list)[0].asBool());
    ASSERT_NE((*list)[1].asBool(), nullptr);
    EXPECT_FALSE(*(*list)[1].asBool());
    EXPECT_EQ(webx11::textOf((*list)[2]), "");
}

}  // namespace
