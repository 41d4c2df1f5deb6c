/*
 * Checks when the review prompt appears, which page it opens and when a review period is active,
 * without waiting for real days. The fixture builds an app bundle with a receipt, private settings
 * folders and an xdg-open script that writes down its arguments. Tests launch, move a manual
 * clock, turn the main run loop so that due work can run, then read the stored defaults and the
 * script's record. State carries over within a test, so the order of launches, clock steps and run
 * loop turns matters.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "Dispatch/Clock.h"
#include "Foundation/NSBundle.h"
#include "Foundation/NSDate.h"
#include "Foundation/NSRunLoop.h"
#include "Foundation/NSUserDefaults.h"
#include "Sources/ZrKit/KitTestSupport.h"
#include "Support/TestSupport.h"
#include "ZrAppRating/ZrAppRating.h"
#include "ZrAppleReview/ZrAppleReview.h"

namespace {

constexpr double kDay = 86400;

// The limit date is the present moment, so a pass handles what is ready and does not wait. Several
// passes let work queued by one pass run in the next.
void serveMain() {
    for (int i = 0; i < 5; ++i) NSRunLoop::mainRunLoop()->runModeBeforeDate(NSDefaultRunLoopMode, NSDate::now());
}

// Notes.app with a store receipt naming item 123, a desktop whose browser
// is a recording xdg-open, the defaults in a private home.
class Rating : public ::testing::Test {
protected:
    // The body runs after all members are initialised, so the environment already points into
    // `dir` when the defaults are reset at the end.
    Rating() {
        zrtest::writeFile(dir / "Notes.app/Contents/Info.plist",
                          "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>CFBundleIdentifier</key>"
                          "<string>com.example.notes</string></dict></plist>");
        zrtest::writeFile(receipt(), "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>ItemIdentifier</key>"
                                     "<integer>123</integer></dict></plist>");
        NSBundle::setMainBundlePath(dir / "Notes.app");
        zrtest::writeFile(dir / "config/mimeapps.list", "[Default Applications]\nx-scheme-handler/https=web.desktop\n");
        zrtest::writeFile(dir / "data/applications/web.desktop",
                          "[Desktop Entry]\nType=Application\nName=Web\nExec=/bin/true %u\n");
        // Appends one line per argument. The file needs mode 0755 to be executable, and PATH lists
        // its folder first so that it is found ahead of a system xdg-open.
        zrtest::writeFile(dir / "bin/xdg-open", "#!/bin/sh\nprintf '%s\\n' \"$@\" >> '" + dir / "opened" + "'\n", 0755);
        NSUserDefaults::resetStandardUserDefaults();
    }
    ~Rating() override {
        // The main bundle and the standard defaults are shared by the whole process, so both are
        // reset to keep this test's app out of later ones.
        NSBundle::setMainBundlePath(std::nullopt);
        NSUserDefaults::resetStandardUserDefaults();
    }
    std::string receipt() const { return dir / "Notes.app/Contents/_MASReceipt/receipt"; }
    AnyDictionary state() { return NSUserDefaults::standardUserDefaults()->dictionaryForKey(kZrAppRatingKey).value_or(AnyDictionary()); }
    // Returns -1 when no count is stored, which keeps that case apart from the 0 left after a
    // prompt.
    std::int64_t count() {
        auto s = state();
        return s.count(kAppRateExecCountKey) ? *s[kAppRateExecCountKey].asInteger() : -1;
    }
    // Waits (on the real clock) for xdg-open's record.
    std::string opened() {
        // The script runs as a separate process that the manual clock cannot hurry, so this polls
        // up to 200 times with 20 ms sleeps, about four seconds, then gives up with an empty
        // string.
        for (int i = 0; i < 200; ++i) {
            std::string text = zrtest::readFile(dir / "opened");
            if (!text.empty()) return text;
            NSRunLoop::mainRunLoop()->runModeBeforeDate(NSDefaultRunLoopMode, NSDate::now());
            usleep(20000);
        }
        return {};
    }
    // The tests below trace these limits: five launches, three days since the first one, thirty
    // days since the last prompt, and a two-second delay before it shows.
    void launch() { ZrAppRating::requestReview("123", 5, 3, 30, 2.0); }

    // Must be declared before the environment members, whose initialisers use it. Destruction runs
    // in reverse, so the variables are restored before the folder object goes away.
    zrtest::TempDir dir;
    ScopedManualClock clock;

private:
    zrtest::ScopedEnv config_{"XDG_CONFIG_HOME", (dir / "config").c_str()};
    zrtest::ScopedEnv data_{"XDG_DATA_HOME", (dir / "data").c_str()};
    // Names a folder that is not created here, so the desktop entries of the host are not picked
    // up.
    zrtest::ScopedEnv dataDirs_{"XDG_DATA_DIRS", (dir / "none").c_str()};
    zrtest::ScopedEnv home_{"HOME", (dir / "home").c_str()};
    zrtest::ScopedEnv path_{"PATH", (dir / "bin" + ":/usr/bin:/bin").c_str()};
    zrtest::ScopedEnv pages_{"ZR_STORE_WEB_PAGES_HOST", "pages.example.invalid"};
    zrtest::ScopedEnv store_{"ZR_STORE_WEB_SERVICE_HOST", "store.example.invalid"};
};

TEST_F(Rating, WithoutAReceiptNothingIsCounted) {
    std::filesystem::remove(receipt());
    launch();
    EXPECT_FALSE(NSUserDefaults::standardUserDefaults()->objectForKey(kZrAppRatingKey));
}

TEST_F(Rating, LaunchesDaysAndPromptsFollowTheRules) {
    // The clock moves only when told to, so this moment can be compared with the stored first
    // launch time.
    const double start = NSDate::now().timeIntervalSince1970();
    for (int i = 1; i <= 5; ++i) {
        launch();
        EXPECT_EQ(count(), i);
    }
    EXPECT_DOUBLE_EQ(*state()[kAppRateFirstLaunchTimeKey].asReal(), start);
    // Ten seconds is well past the two-second delay, so a prompt scheduled too early would have
    // shown by now.
    clock.advance(10);
    serveMain();
    EXPECT_EQ(count(), 5);  // within three days: counted, not asked
    EXPECT_FALSE(state().count(kAppRateLastShowTimeKey));

    // Three days and ten seconds have now passed since the first launch, so the sixth launch is
    // the one that schedules the prompt.
    clock.advance(3 * kDay);
    const double due = NSDate::now().timeIntervalSince1970();
    launch();
    EXPECT_EQ(count(), 6);
    // Together with the 0.1 below this brackets the two-second delay: at 1.9 seconds the count is
    // still 6, at 2.0 the prompt has run and the count is 0.
    clock.advance(1.9);
    serveMain();
    EXPECT_EQ(count(), 6);
    clock.advance(0.1);
    serveMain();
    EXPECT_EQ(count(), 0);
    // The show time is taken when the prompt fires and not at the launch that scheduled it, hence
    // `due` plus 2. The first launch time survives the prompt.
    EXPECT_DOUBLE_EQ(*state()[kAppRateLastShowTimeKey].asReal(), due + 2.0);
    EXPECT_DOUBLE_EQ(*state()[kAppRateFirstLaunchTimeKey].asReal(), start);
    EXPECT_EQ(opened(), "https://pages.example.invalid/app/id123?action=write-review\n");

    // Five more launches are not enough before thirty days.
    for (int i = 0; i < 6; ++i) launch();
    clock.advance(3);
    serveMain();
    EXPECT_EQ(count(), 6);
    // Once thirty days have passed, a seventh launch is enough for a second prompt, and the count
    // drops from 6 and not from a fresh start.
    clock.advance(30 * kDay);
    launch();
    clock.advance(2);
    serveMain();
    EXPECT_EQ(count(), 0);
}

TEST_F(Rating, AZeroOrMistypedFirstLaunchIsReplaced) {
    // A zero, an integer where a real is expected, and a string all count as no first launch. The
    // current time is stored, and the count restarts at 1 whatever the mistyped "7" said.
    for (Any stored : {Any(0.0), Any(5), Any("yesterday")}) {
        NSUserDefaults::standardUserDefaults()->setObject(
            Any(AnyDictionary{{kAppRateFirstLaunchTimeKey, stored}, {kAppRateExecCountKey, Any("7")}}), kZrAppRatingKey);
        launch();
        EXPECT_DOUBLE_EQ(*state()[kAppRateFirstLaunchTimeKey].asReal(), NSDate::now().timeIntervalSince1970());
        EXPECT_EQ(count(), 1);
    }
}

TEST_F(Rating, OlderSystemsOpenTheStoreLinkNewerOnesTheReviewRequest) {
    struct Case {
        const char* system;
        const char* opened;
    } cases[] = {{"10.14", "https://pages.example.invalid/app/id77?action=write-review\n"},
                 {"14.7", "https://pages.example.invalid/app/id77?action=write-review\n"},
                 {"14.8", "https://pages.example.invalid/app/id77?action=write-review\n"},
                 {"15.0", "https://pages.example.invalid/app/id123?action=write-review\n"},
                 {"15.2", "https://pages.example.invalid/app/id123?action=write-review\n"},
                 {"15.3", "https://pages.example.invalid/app/id123?action=write-review\n"},
                 {"15.6", "https://pages.example.invalid/app/id123?action=write-review\n"},
                 {"15.7", "https://pages.example.invalid/app/id123?action=write-review\n"},
                 {"26.0", "https://pages.example.invalid/app/id123?action=write-review\n"}};
    // Before 15.0 the page is built from the id passed in, 77. From 15.0 on it shows 123, the item
    // id in the receipt, whatever the argument says.
    for (const auto& c : cases) {
        // The script appends to its record, so without this `opened` would at once return the text
        // of the previous case.
        std::filesystem::remove(dir / "opened");
        zrtest::ScopedMacOSVersion system(c.system);
        ZrAppRating::openReviewPage("77");
        EXPECT_EQ(opened(), c.opened) << c.system;
    }
    // Opening the page directly bypasses the launch counter, so no rating state is written.
    EXPECT_FALSE(NSUserDefaults::standardUserDefaults()->objectForKey(kZrAppRatingKey));
}

TEST(ReviewPeriod, TrueStrictlyBetweenTheShanghaiMoments) {
    ScopedManualClock clock;
    // 2024-01-01 00:00:00 in Shanghai is 2023-12-31 16:00:00 UTC.
    const double begin = 1704038400.0, end = begin + 7 * kDay;
    // Both texts are read as Shanghai time whatever the host's zone. The second is seven days
    // after the first, which is how `end` is derived.
    ZrAppleReview::setReviewPeriod("2024-01-01 00:00:00", "2024-01-08 00:00:00");
    ASSERT_TRUE(ZrAppleReview::shared()->beginDate());
    EXPECT_DOUBLE_EQ(ZrAppleReview::shared()->beginDate()->timeIntervalSince1970(), begin);
    struct Case {
        double at;
        bool inside;
    } cases[] = {{begin - 1, false}, {begin, false}, {begin + 1, true}, {end - 1, true}, {end, false}, {end + 60, false}};
    for (const auto& c : cases) {
        // `stepWallTime` takes a difference and not a date, so the current reading is subtracted
        // to land exactly on `c.at`. Both ends are excluded: `begin` gives false, one second later
        // gives true.
        clock.clock().stepWallTime(c.at - NSDate::now().timeIntervalSince1970());
        EXPECT_EQ(ZrAppleReview::isInReviewPeriod(), c.inside) << c.at;
    }
    // Slashes and missing seconds do not match the expected format. The failed parse clears the
    // earlier begin date, so even a moment one day into the old period is outside.
    ZrAppleReview::setReviewPeriod("2024/01/01 00:00", "2024-01-08 00:00:00");
    EXPECT_FALSE(ZrAppleReview::shared()->beginDate());
    clock.clock().stepWallTime(begin + kDay - NSDate::now().timeIntervalSince1970());
    EXPECT_FALSE(ZrAppleReview::isInReviewPeriod());
}

}  // namespace
