/*
 * Feeds version lookups and XML update descriptions to the update manager and checks whether the
 * user gets a window, an alert, the end of the application or nothing. Answers come either through
 * the loopback server, which covers the whole request path, or straight into the manager's handle
 * methods, which needs no network. Either way the manager shows its result from the main queue, so
 * a test must call serveMain or waitForAlertOrWindow before it looks at alerts, windows or
 * terminations. Tests that loop over cases with ending alerts make a new manager for each case,
 * because one manager ends the application only once.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>

#include "AppKit/NSButton.h"
#include "AppKit/NSWindow.h"
#include "Foundation/NSURLSession.h"
#include "Sources/ZrKit/KitTestSupport.h"
#include "UpdateTestSupport.h"

namespace {

using zrtest::LoopbackHttpServer;
using zrtest::UpdateTest;

// Both arguments are pasted into the JSON unescaped, so a line break in the notes must arrive as a
// backslash and an n; a raw line break would make the answer invalid JSON.
std::string lookupAnswer(const std::string& version, const std::string& notes = "Faster sync.") {
    return R"({"resultCount":1,"results":[{"version":")" + version + R"(","releaseNotes":")" + notes + R"("}]})";
}

// The fields are raw XML elements. The manager applies them only when the bundle identifier equals
// that of the main bundle, so passing another one gives a well-formed description that must have
// no effect.
std::string description(const std::string& fields, const std::string& bundle = "com.example.notes") {
    return "<?xml version=\"1.0\"?><Update><BundleId>" + bundle + "</BundleId>" + fields + "</Update>";
}

// Adds the wait that the tests of real requests need; the tests that call the handlers directly
// can use serveMain alone.
class Updates : public UpdateTest {
protected:
    // Waits until the main queue has shown something.
    bool waitForAlertOrWindow() {
        // Stops at the first alert or window, so a test that expects one and gets the other fails
        // on its next assertion instead of running into the time limit.
        return zrtest::runMainUntil([&] { return !alerts.empty() || !windows().empty(); });
    }
    std::optional<NSData> data(const std::string& text) { return NSData::fromString(text); }
};

// The three addresses come from the identifier together with the host variables set by the
// fixture. The lookup address is the one that also depends on whether loopback HTTP is allowed.
TEST_F(Updates, StoreAddressesFromTheIdentifier) {
    manager->setAppID("123");
    manager->makeStoreUrls();
    EXPECT_EQ(manager->appStoreUrl(), "itms-apps://store.example.invalid/cn/app/id123");
    EXPECT_EQ(manager->appUpdateUrl(), server.baseURL() + "/lookup?id=123&country=us&entity=desktopSoftware");
    EXPECT_EQ(manager->appIntroduceUrl(), "https://pages.example.invalid/cn/app/id123");
    {
        // The variable is read when the addresses are made, so a second call is needed for the
        // change to show. Without it the same loopback host gets an https address; rfind with
        // position 0 tests for that prefix.
        zrtest::ScopedEnv secure("ZR_ALLOW_LOOPBACK_HTTP", nullptr);
        manager->makeStoreUrls();
        EXPECT_EQ(manager->appUpdateUrl()->rfind("https://127.0.0.1:", 0), 0u);
    }
    auto none = std::make_shared<ZrUpdateManager>();
    // An empty identifier leaves the three addresses unset, and a check then has nothing to ask:
    // it returns without sending a request.
    none->setAppID("");
    none->makeStoreUrls();
    EXPECT_FALSE(none->appStoreUrl() || none->appUpdateUrl() || none->appIntroduceUrl());
    none->checkUpdate(false);
    serveMain();
    EXPECT_TRUE(server.requestLines().empty());
}

// Both buttons of the expiry alert end the application once; the first one also opens the store
// page. The expiry date is passed at set-up and no check is started, so the alert comes from the
// set-up alone.
TEST_F(Updates, AnExpiredBuildAlertsAtSetUpAndQuitsWhicheverButton) {
    struct Case {
        NSModalResponse answer;
        bool opens;
    } cases[] = {{NSAlertFirstButtonReturn, true}, {NSAlertSecondButtonReturn, false}};
    for (const auto& c : cases) {
        alerts.clear();
        terminations = 0;
        // The fixture's responder takes its answer from this queue, so it must be filled before
        // the main queue runs.
        answers = {c.answer};
        // The xdg-open script appends to this file and opened() returns as soon as it holds text,
        // so a line from an earlier case would be taken for the new one.
        std::remove((dir / "opened").c_str());
        auto m = std::make_shared<ZrUpdateManager>();
        m->setupAppStore("123", std::nullopt, "2020-01-01", false);
        EXPECT_TRUE(alerts.empty());  // shown from the main queue
        ASSERT_TRUE(waitForAlertOrWindow());
        ASSERT_EQ(alerts.size(), 1u);
        EXPECT_EQ(alerts[0].message, "Tips");
        EXPECT_EQ(alerts[0].informative, "This version of Notes has expired. Please download the latest version.");
        EXPECT_EQ(alerts[0].buttons, (std::vector<std::string>{"Download", "Quit"}));
        EXPECT_EQ(alerts[0].style, NSAlertStyle::warning);
        EXPECT_EQ(terminations, 1);
        if (c.opens) {
            EXPECT_EQ(opened(), "https://pages.example.invalid/cn/app/id123\n");
        }
    }
}

// A configured date in the past is acted on before the description is asked for: one alert and no
// request, although the address points at a server that is listening.
TEST_F(Updates, TheConfiguredExpiryHoldsAlsoWithADescriptionAddress) {
    manager->setupAppStore("123", server.baseURL() + "/update.xml", "2020-01-01", false);
    ASSERT_TRUE(waitForAlertOrWindow());
    EXPECT_EQ(alerts.size(), 1u);
    EXPECT_TRUE(server.requestLines().empty());
}

// Dates are read as year-month-day with hyphens. Slashes or a leading day leave the expiry date
// unset, so a mistyped date never locks the user out.
TEST_F(Updates, AnExpiryDateInAnotherFormatIsIgnored) {
    manager->setupAppStore("123", std::nullopt, "2020/01/01", false);
    manager->setupOffline(std::nullopt, "01-01-2020", "https://download.example.invalid/notes");
    serveMain();
    EXPECT_TRUE(alerts.empty());
    EXPECT_FALSE(manager->localExpiredDate());
}

// Versions are compared number by number: 1.10 is newer than 1.9 because 10 is greater than 9,
// while a comparison as text would put it first. The request goes through the server, which also
// pins the exact lookup line.
TEST_F(Updates, ANewerVersionOpensTheWindow) {
    // The doubled backslash puts a JSON escape into the answer, which the parser turns into the
    // real line break expected in the window's text.
    server.respond({200, lookupAnswer("1.10", "Line one\\nLine two")});
    manager->setupAppStore("123", std::nullopt, std::nullopt, true);
    manager->checkUpdate(false);
    ASSERT_TRUE(waitForAlertOrWindow());
    ASSERT_EQ(windows().size(), 1u);
    auto window = windows()[0];
    EXPECT_EQ(window->window()->title(), "New version found: Notes 1.10");
    EXPECT_EQ(window->vc()->newVersion(), "1.10");
    EXPECT_EQ(window->vc()->info(), "Line one\nLine two");
    EXPECT_TRUE(window->vc()->skipBtn()->isHidden());  // asked for by the user
    EXPECT_EQ(server.requestLines().at(0), "GET /lookup?id=123&country=us&entity=desktopSoftware HTTP/1.1");
}

// The last argument of handleLookupResult tells an automatic check from one the user asked for.
// With 2.0 skipped, an automatic 2.0 shows nothing, an automatic 2.1 shows a window with the skip
// button, and a requested 2.0 shows a window without it.
TEST_F(Updates, AutomaticChecksHonourTheSkippedVersionAndMayOfferToSkip) {
    NSUserDefaults::standardUserDefaults()->setObject(Any("2.0"), kZrUpdateSkipVersionKey);
    manager->setupAppStore("123", std::nullopt, std::nullopt, true);
    manager->handleLookupResult(data(lookupAnswer("2.0")), nullptr, true);
    serveMain();
    EXPECT_TRUE(windows().empty());
    manager->handleLookupResult(data(lookupAnswer("2.1")), nullptr, true);
    serveMain();
    ASSERT_EQ(windows().size(), 1u);
    EXPECT_FALSE(windows()[0]->vc()->skipBtn()->isHidden());
    // The window must be closed and the queue served first, or the count of one below would
    // include it.
    windows()[0]->window()->close();
    serveMain();
    manager->handleLookupResult(data(lookupAnswer("2.0")), nullptr, false);
    serveMain();
    ASSERT_EQ(windows().size(), 1u);
    EXPECT_TRUE(windows()[0]->vc()->skipBtn()->isHidden());
}

// An answer that is valid JSON but offers nothing usable counts as no update, not as a failure.
// That covers an equal or older version, no results, a count given as text, a missing version and
// values of the wrong type. Automatic checks stay silent, while requested ones get an alert naming
// the installed version 1.9, even when the store reports 1.8.
TEST_F(Updates, NothingNewerAnswersOnlyChecksTheUserAskedFor) {
    const std::string answersWithoutUpdate[] = {
        lookupAnswer("1.9"), lookupAnswer("1.8"), R"({"resultCount":0,"results":[]})",
        R"({"resultCount":1,"results":[]})", R"({"resultCount":"1","results":[{"version":"2.0"}]})",
        R"({"resultCount":1,"results":[{"releaseNotes":"x"}]})", R"([1,2])", R"({"resultCount":1,"results":[3]})"};
    manager->setupAppStore("123", std::nullopt, std::nullopt, false);
    for (const auto& answer : answersWithoutUpdate) {
        // The alert list grows through the whole test, so it is emptied for each answer to keep
        // the count of one meaningful.
        alerts.clear();
        manager->handleLookupResult(data(answer), nullptr, true);
        serveMain();
        EXPECT_TRUE(alerts.empty()) << answer;
        manager->handleLookupResult(data(answer), nullptr, false);
        serveMain();
        ASSERT_EQ(alerts.size(), 1u) << answer;
        EXPECT_EQ(alerts[0].informative, "1.9 is already the latest version.");
        EXPECT_EQ(alerts[0].buttons, std::vector<std::string>{"OK"});
        EXPECT_TRUE(windows().empty());
    }
    EXPECT_EQ(terminations, 0);
}

// Release notes are optional: when they are absent the window opens with an empty text, whereas an
// answer without a version is no update.
TEST_F(Updates, ANewerVersionWithoutNotesIsStillAnUpdate) {
    manager->setupAppStore("123", std::nullopt, std::nullopt, false);
    manager->handleLookupResult(data(R"({"resultCount":1,"results":[{"version":"3.0"}]})"), nullptr, false);
    serveMain();
    ASSERT_EQ(windows().size(), 1u);
    EXPECT_EQ(windows()[0]->vc()->info(), "");
}

// Unlike valid JSON of the wrong shape, text that cannot be parsed shows no alert even for a
// requested check; it leaves one line on standard output. The third input opens about two million
// nested arrays, so the parser has to give up on depth without exhausting the stack.
TEST_F(Updates, AnswersThatAreNotJSONWriteOneLine) {
    manager->setupAppStore("123", std::nullopt, std::nullopt, false);
    for (const std::string& bad : {std::string("<html>"), std::string("{\"resultCount\":"),
                                   std::string(2 * 1024 * 1024, '[')}) {
        manager->handleLookupResult(data(bad), nullptr, false);
        serveMain();
    }
    EXPECT_TRUE(alerts.empty());
    // The fixture has redirected std::cout into a string for the length of the test, so the
    // messages can be counted here.
    std::string out = output();
    int lines = 0;
    for (std::size_t at = out.find("JSON parsing error: "); at != std::string::npos;
         at = out.find("JSON parsing error: ", at + 1))
        ++lines;
    EXPECT_EQ(lines, 3) << out;
}

// A lookup that fails leads to the expiry check instead of an error message. The first half hands
// the error to the handler directly, the second gets it from a real refused connection.
TEST_F(Updates, AFailedLookupFallsBackToTheExpiryDate) {
    // Replaces the fixture's lookup host with a port nobody listens on, before the set-up runs.
    zrtest::ScopedEnv closed("ZR_STORE_LOOKUP_HOST", ("127.0.0.1:" + std::to_string(zrtest::closedLoopbackPort())).c_str());
    manager->setupAppStore("123", std::nullopt, std::nullopt, false);
    // Without an expiry date a failure shows nothing.
    manager->handleLookupResult(std::nullopt, NSError::errorWithDomain(NSURLErrorDomain, -1004), false);
    serveMain();
    EXPECT_TRUE(alerts.empty());
    // The date is set after the set-up, so the set-up's own expiry check has already passed and
    // only the failed request can raise the alert.
    manager->setLocalExpiredDate(NSDate::dateWithTimeIntervalSinceNow(-1));
    manager->checkUpdate(false);
    ASSERT_TRUE(waitForAlertOrWindow());
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_NE(alerts[0].informative.find("has expired"), std::string::npos);
    EXPECT_EQ(terminations, 1);
}

TEST_F(Updates, AnExpiredBuildEndsAfterOneAlertWhateverElseFails) {
    // The set-up's own expiry check, then a request that brings nothing
    // falls back to the same check: still one alert and one ending, and
    // nothing opens inside the alert's modal loop.
    using Failure = std::function<void(ZrUpdateManager&)>;
    // One error object serves the three cases whose request fails; the fourth delivers a valid
    // description that would end the application for a different reason.
    const NSErrorPtr refused = NSError::errorWithDomain(NSURLErrorDomain, -1004);
    struct Case {
        const char* name;
        Failure fail;
    } cases[] = {
        {"lookup", [&](ZrUpdateManager& m) { m.handleLookupResult(std::nullopt, refused, false); }},
        {"store description",
         [&](ZrUpdateManager& m) {
             // The dereference relies on setupAppStore having made the store address from the
             // identifier, so this may only run after the set-up.
             m.handleForceUpdateXML(std::nullopt, refused, *m.appStoreUrl(), "1.9", "2.0", "notes", true);
         }},
        {"direct description",
         [&](ZrUpdateManager& m) {
             m.handleOfflineUpdateXML(std::nullopt, refused, "https://download.example.invalid/notes");
         }},
        {"a second reason to end",
         [&](ZrUpdateManager& m) {
             m.handleOfflineUpdateXML(data(description("<MiniVersion>3.0</MiniVersion>")), nullptr,
                                      "https://download.example.invalid/notes");
         }},
    };
    for (const auto& c : cases) {
        alerts.clear();
        terminations = 0;
        int depth = 0, deepest = 0;
        // Replaces the fixture's responder to detect nesting: depth counts the alerts that are up
        // now, and deepest would reach 2 if a second one opened while the first was still being
        // answered.
        NSAlert::setResponder([&](NSAlert& alert) {
            deepest = std::max(deepest, ++depth);
            alerts.push_back({alert.messageText(), alert.informativeText(), {}, alert.alertStyle()});
            // What the main queue holds runs while the alert is up, as in
            // its modal loop.
            serveMain();
            --depth;
            // The second button is Quit, so no download page is opened in these cases.
            return NSAlertSecondButtonReturn;
        });
        auto m = std::make_shared<ZrUpdateManager>();
        m->setupAppStore("123", std::nullopt, "2020-01-01", false);
        // The failure arrives before the main queue has run, so the set-up's alert is still
        // waiting when the second reason to end comes in.
        c.fail(*m);
        ASSERT_TRUE(waitForAlertOrWindow()) << c.name;
        // The wait returns after the first alert; serving the queue again gives a second one the
        // chance to appear before the counts are taken.
        serveMain();
        EXPECT_EQ(alerts.size(), 1u) << c.name;
        EXPECT_EQ(deepest, 1) << c.name;
        EXPECT_EQ(terminations, 1) << c.name;
        EXPECT_NE(alerts.at(0).informative.find("has expired"), std::string::npos) << c.name;
    }
}

TEST_F(Updates, TheStoreEditionAppliesTheDescriptionToANewerVersion) {
    struct Case {
        std::string xml;
        const char* outcome;  // "window" or the alert's first button
        const char* informativeStart;
    } cases[] = {
        {description("<ForceUpdateToTheLatest>TRUE</ForceUpdateToTheLatest>"), "Update", "This version is no longer"},
        {description("<ForceUpdateToTheLatest>1</ForceUpdateToTheLatest>"), "Update", "This version is no longer"},
        {description("<ForceUpdateToTheLatest>yes</ForceUpdateToTheLatest>"), "window", ""},
        {description("<MiniVersion>1.10</MiniVersion>"), "Update", "This version is no longer"},
        {description("<MiniVersion>1.9</MiniVersion>"), "window", ""},
        {description("<ExpiredDate>2020-01-01</ExpiredDate>"), "Download", "This version of Notes has expired"},
        {description("<ExpiredDate>2999-01-01</ExpiredDate>"), "window", ""},
        {description("<ExpiredOSVersion>26.0</ExpiredOSVersion>"), "Update", "This version of Notes does not"},
        {description("<ExpiredOSVersion>26.1</ExpiredOSVersion>"), "window", ""},
        {description("<ForceUpdateToTheLatest>true</ForceUpdateToTheLatest>", "com.example.other"), "window", ""},
        {"not xml at all", "window", ""},
        {description(std::string(1024 * 1024, ' ')), "window", ""},
    };
    // Fixes the reported system version, so the two system-limit cases give the same result on any
    // machine.
    zrtest::ScopedMacOSVersion system("26.0");
    for (const auto& c : cases) {
        alerts.clear();
        terminations = 0;
        // Chooses Quit, so the cases with an alert do not open an address. In the window cases the
        // answer stays unused and is overwritten by the next case.
        answers = {NSAlertSecondButtonReturn};
        // A manager per case: after a terminating alert the application is gone.
        auto manager = std::make_shared<ZrUpdateManager>();
        manager->setupAppStore("123", std::nullopt, std::nullopt, false);
        manager->handleForceUpdateXML(data(c.xml), nullptr, "itms-apps://store.example.invalid/cn/app/id123", "1.9",
                                      "2.0", "notes", false);
        serveMain();
        if (std::string(c.outcome) == "window") {
            // One case is over a megabyte long, so the failure message prints only its beginning.
            EXPECT_TRUE(alerts.empty()) << c.xml.substr(0, 120);
            ASSERT_EQ(windows().size(), 1u) << c.xml.substr(0, 120);
            // Closed before the next case, whose window count must start from zero.
            windows()[0]->window()->close();
            serveMain();
        } else {
            ASSERT_EQ(alerts.size(), 1u) << c.xml;
            EXPECT_EQ(alerts[0].buttons.at(0), c.outcome) << c.xml;
            EXPECT_EQ(alerts[0].informative.rfind(c.informativeStart, 0), 0u) << alerts[0].informative;
            EXPECT_EQ(terminations, 1);
            EXPECT_TRUE(windows().empty());
        }
    }
}

// The two responses are used in the order they are queued: the lookup offers 2.0, which makes the
// manager fetch the description, and its minimum of 2.0 is above the installed 1.9, so the update
// is forced.
TEST_F(Updates, TheStoreEditionFetchesTheDescriptionOnlyForANewerVersion) {
    server.respond({200, lookupAnswer("2.0")});
    server.respond({200, description("<MiniVersion>2.0</MiniVersion>")});
    manager->setupAppStore("123", server.baseURL() + "/update.xml", std::nullopt, false);
    manager->checkUpdate(true);
    ASSERT_TRUE(waitForAlertOrWindow());
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0].buttons, (std::vector<std::string>{"Update", "Quit"}));
    EXPECT_EQ(server.requestLines().at(1), "GET /update.xml HTTP/1.1");
    // No answer was queued, so the responder pressed the first button. The store address is opened
    // as the matching https page, since the desktop in this fixture handles only https.
    EXPECT_EQ(opened(), "https://pages.example.invalid/cn/app/id123\n");
}

// The lookup finds 2.0, but the description that might forbid the ordinary window cannot be
// fetched. The manager then shows no window and falls back to the expiry check, as it does after a
// failed lookup.
TEST_F(Updates, AFailedDescriptionRequestShowsNoWindow) {
    server.respond({200, lookupAnswer("2.0")});
    const std::string closed = "http://127.0.0.1:" + std::to_string(zrtest::closedLoopbackPort()) + "/update.xml";
    manager->setupAppStore("123", closed, std::nullopt, false);
    // Set after the set-up so that the alert can only come from the failed description request.
    manager->setLocalExpiredDate(NSDate::dateWithTimeIntervalSinceNow(-1));
    manager->checkUpdate(false);
    ASSERT_TRUE(waitForAlertOrWindow());
    EXPECT_TRUE(windows().empty());
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_NE(alerts[0].informative.find("has expired"), std::string::npos);
}

// The fixture permits plain HTTP for loopback addresses, and this host is not one. The address is
// refused before any request is made and the result is handled like a failed fetch.
TEST_F(Updates, PlainHttpDescriptionsAreNeverFetched) {
    server.respond({200, lookupAnswer("2.0")});
    manager->setupAppStore("123", "http://updates.example.invalid/update.xml", std::nullopt, false);
    manager->setLocalExpiredDate(NSDate::dateWithTimeIntervalSinceNow(-1));
    manager->checkUpdate(false);
    ASSERT_TRUE(waitForAlertOrWindow());
    EXPECT_TRUE(windows().empty());
    // The single request is the version lookup; the description's host was never contacted through
    // this server or waited for.
    EXPECT_EQ(server.requestLines().size(), 1u);
    EXPECT_EQ(alerts.size(), 1u);
}

// This edition has no store lookup and so no offered version: the description alone decides
// between an alert and nothing. Hence the switch that forces the latest version has no effect
// here, while the minimum version, the expiry date and the system limit work as in the store
// edition. With the system at 15.2, a limit of 15.0 is already passed.
TEST_F(Updates, TheDirectEditionEnforcesItsDescription) {
    struct Case {
        std::string xml;
        const char* firstButton;  // none: nothing happens
    } cases[] = {
        {description("<MiniVersion>2.0</MiniVersion>"), "Update"},
        {description("<ExpiredDate>2020-01-01</ExpiredDate>"), "Download"},
        {description("<ExpiredOSVersion>15.0</ExpiredOSVersion>"), "Update"},
        {description("<ForceUpdateToTheLatest>true</ForceUpdateToTheLatest>"), nullptr},
        {description("<MiniVersion>2.0</MiniVersion>", "com.example.other"), nullptr},
        {"<<<", nullptr},
    };
    zrtest::ScopedMacOSVersion system("15.2");
    for (const auto& c : cases) {
        alerts.clear();
        // The handler needs no set-up first; the page to open is passed in with the description.
        auto manager = std::make_shared<ZrUpdateManager>();
        manager->handleOfflineUpdateXML(data(c.xml), nullptr, "https://download.example.invalid/notes");
        serveMain();
        if (!c.firstButton) {
            EXPECT_TRUE(alerts.empty()) << c.xml;
            continue;
        }
        ASSERT_EQ(alerts.size(), 1u) << c.xml;
        EXPECT_EQ(alerts[0].buttons.at(0), c.firstButton);
    }
    EXPECT_TRUE(windows().empty());
}

TEST_F(Updates, TheSystemVersionSweepDecidesExpiredSystems) {
    struct Case {
        const char* system;
        bool expired;
    } cases[] = {{"10.14", false}, {"14.7", false}, {"14.8", false}, {"15.0", false}, {"15.2", false},
                 {"15.3", true},   {"15.6", true},  {"15.7", true},  {"26.0", true}};
    for (const auto& c : cases) {
        zrtest::ScopedMacOSVersion system(c.system);
        alerts.clear();
        auto manager = std::make_shared<ZrUpdateManager>();
        manager->handleOfflineUpdateXML(data(description("<ExpiredOSVersion>15.3</ExpiredOSVersion>")), nullptr,
                                        "https://download.example.invalid/notes");
        serveMain();
        EXPECT_EQ(alerts.size(), c.expired ? 1u : 0u) << c.system;
        // The count above is only an expectation, so the sweep goes on after a mismatch; the extra
        // test keeps alerts[0] from being read when the list is empty.
        if (c.expired && !alerts.empty()) {
            EXPECT_EQ(alerts[0].informative,
                      "This version of Notes does not support your system version. Please update to the latest "
                      "version.");
        }
    }
}

// No check is started here: setupOffline itself requests the description. With no queued answer
// the first button is pressed, which opens the download page, and the application ends once.
TEST_F(Updates, TheDirectEditionFetchesItsDescriptionAtSetUp) {
    server.respond({200, description("<MiniVersion>3.0</MiniVersion>")});
    manager->setupOffline(server.baseURL() + "/notes.xml", std::nullopt, "https://download.example.invalid/notes");
    ASSERT_TRUE(waitForAlertOrWindow());
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(opened(), "https://download.example.invalid/notes\n");
    EXPECT_EQ(terminations, 1);
    EXPECT_EQ(server.requestLines().at(0), "GET /notes.xml HTTP/1.1");
}

// No store identifier has been given, so there is no store page to open, and the first button
// leads to the address passed to setupOffline.
TEST_F(Updates, WithoutAnIdentifierTheFallbackUsesTheDownloadPage) {
    manager->setupOffline(std::nullopt, "2020-01-01", "https://download.example.invalid/notes");
    ASSERT_TRUE(waitForAlertOrWindow());
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(opened(), "https://download.example.invalid/notes\n");
}

}  // namespace
