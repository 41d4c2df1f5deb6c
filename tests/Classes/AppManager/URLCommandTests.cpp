// The commands this program accepts on its own scheme, dispatched by
// ZrURLScheme to AppManager's handler: quit, and switching the language
// followed by a relaunch a second later; everything else does nothing.

#include "ShellTestSupport.h"

#include <chrono>
#include <thread>

#include "Foundation/NSBundle.h"
#include "ZrKit/ProcessRunner.h"
#include "ZrLanguage/ZrLanguage.h"

namespace {

using namespace shelltest;

// Sends URL texts through ZrURLScheme::handle to the handler that SetUp registers, which passes
// them on to a real AppManager. What a command did shows in two separate counters, terminations
// for a plain quit and relaunchQuits for the quit that belongs to a relaunch, and in a file
// written by a fake `open` tool. The delay before a relaunch follows the installed clock, so the
// sync tests put a manual clock in place before they send, move it, and then drain the main queue
// to let the delayed block run.
class URLCommands : public ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        // The arguments go into a temporary file, one per line, and the finished file is then
        // renamed. A reader polling for "open" therefore finds either nothing or the full text,
        // not half of it.
        tools_.addTool("open", "printf '%s\\n' \"$@\" > '" + (record_ / "open.tmp") + "'; mv '" + (record_ / "open.tmp") +
                                   "' '" + (record_ / "open") + "'");
        zr::detail::setApplicationTerminatorForTesting([this] { ++relaunchQuits; });
        manager_ = makeManager();
        // The handler holds the manager weakly, so a registration does not keep it alive;
        // AGoneManagerIgnoresItsCommands depends on this.
        ZrURLScheme::lock()->sync([&] {
            std::weak_ptr<AppManager> weak = manager_;
            ZrURLScheme::registerScheme(kMenuScheme, [weak](ZrHost host, std::optional<ZrPath> path,
                                                            const std::optional<std::vector<NSURLQueryItem>>& items) {
                if (auto manager = weak.lock()) manager->handleURLScheme(host, path, items);
            });
        });
    }
    void TearDown() override {
        // The terminator captures this fixture, so it has to be taken out before the fixture is
        // destroyed.
        zr::detail::setApplicationTerminatorForTesting(nullptr);
        ShellTest::TearDown();
    }
    static void send(const std::string& text) { ZrURLScheme::handle(NSURL::URLWithString(text)); }
    // The arguments the fake `open` got, once it ran (empty when it did not
    // within a few seconds).
    std::string relaunchArguments() {
        // At most 500 waits of 10 ms, about 5 s of real time; the manual clock has no say here
        // because the tool is a separate process.
        for (int i = 0; i < 500 && zrtest::readFile(record_ / "open").empty(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return zrtest::readFile(record_ / "open");
    }

    zrtest::TempDir record_;
    zrtest::ScopedToolsFolder tools_;
    std::shared_ptr<AppManager> manager_;
    int relaunchQuits = 0;
    zrtest::CapturedLog log_;
};

TEST_F(URLCommands, QuitTerminatesTheApplication) {
    send("velmoraofflinemenu://app/quit");
    EXPECT_EQ(terminations, 1);
    // Scheme in mixed case and a slash at the end still mean quit. The count rises to 2 because
    // the test's termination handler only counts and the program runs on.
    send("VelmoraOfflineMenu://app/quit/");
    EXPECT_EQ(terminations, 2);
}

TEST_F(URLCommands, OtherCommandsAndMalformedSyncsDoNothing) {
    ScopedManualClock clock;
    ZrLanguage::setLanguageType(LanguageType::japanese, false);
    // Values such as 256 and -1 do not fit an unsigned byte, while 10 does fit and must still be
    // turned down.
    for (const char* text : {
             "velmoraofflinemenu://app/start",
             "velmoraofflinemenu://app/sync?languageType=3",
             "velmoraofflinemenu://function/smartScan",
             "velmoraofflinemenu://function/quit",
             "velmoraofflinemenu://config/quit",
             "velmoraofflinemenu://config/autoStart?languageType=3",
             "velmoraofflinemenu://app/Quit",
             "velmoraofflinemenu://App/quit",
             "velmoraofflinemenu://app/quit/now",
             "velmoraofflinemenu://config/sync",
             "velmoraofflinemenu://config/sync?",
             "velmoraofflinemenu://config/sync?languageType=10",
             "velmoraofflinemenu://config/sync?languageType=-1",
             "velmoraofflinemenu://config/sync?languageType=abc",
             "velmoraofflinemenu://config/sync?languageType=",
             "velmoraofflinemenu://config/sync?languageType",
             "velmoraofflinemenu://config/sync?languagetype=3",
             "velmoraofflinemenu://config/sync?languageType=256",
             "velmoraofflinemenu://config/sync?languageType=4",
         }) {
        SCOPED_TRACE(text);
        send(text);
        // Moves time on by the relaunch delay after each text, so that a relaunch started by
        // mistake would come due.
        clock.advance(1.0);
        DispatchQueue::drainMainQueue();
    }
    EXPECT_EQ(terminations, 0);
    EXPECT_EQ(relaunchQuits, 0);
    EXPECT_EQ(ZrLanguage::currentLanguageType(), LanguageType::japanese);
    EXPECT_EQ(zrtest::readFile(record_ / "open"), "");
}

TEST_F(URLCommands, SyncSwitchesTheLanguageAndRelaunchesASecondLater) {
    // In the second case x is passed over, %2B9 decodes to "+9" and selects 9, German, and the
    // later 2 is not used. In the third, -00 reads as 0, follow the system, where no stored
    // language list is expected.
    struct Case {
        const char* url;
        LanguageType before;
        LanguageType after;
        std::optional<std::vector<std::string>> stored;
    } cases[] = {
        {"velmoraofflinemenu://config/sync?languageType=3", LanguageType::japanese, LanguageType::english,
         std::vector<std::string>{"en"}},
        // The first item of the name counts; "+" and a zero with a minus read.
        {"velmoraofflinemenu://config/sync?x=1&languageType=%2B9&languageType=2", LanguageType::english,
         LanguageType::german, std::vector<std::string>{"de"}},
        {"velmoraofflinemenu://config/sync?languageType=-00", LanguageType::korean, LanguageType::followSystem,
         std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        ScopedManualClock clock;
        // Each case starts from a language other than its target, since a sync to the current
        // language causes no relaunch.
        ZrLanguage::setLanguageType(c.before, false);
        // Without this, relaunchArguments would return at once with the text left by the case
        // before.
        std::remove((record_ / "open").c_str());
        int quitsBefore = relaunchQuits;
        send(c.url);
        // Following the system reads back as the system's own language.
        if (c.after != LanguageType::followSystem) {
            EXPECT_EQ(ZrLanguage::currentLanguageType(), c.after);
        }
        auto stored = NSUserDefaults::standardUserDefaults()->objectForKey("AppleLanguages");
        if (c.stored) {
            ASSERT_TRUE(stored && stored->asArray());
            ASSERT_EQ(stored->asArray()->size(), 1u);
            EXPECT_EQ(*(*stored->asArray())[0].asString(), c.stored->front());
        } else {
            // The program's own choice is gone; what remains is the system's.
            EXPECT_NE(ZrLanguage::currentLanguageType(), c.before);
        }
        // Not before a second has passed.
        clock.advance(0.99);
        DispatchQueue::drainMainQueue();
        EXPECT_EQ(relaunchQuits, quitsBefore);
        // 0.99 + 0.02 makes 1.01 s, just past the delay.
        clock.advance(0.02);
        // The delay's timer hands the block to the main queue from its own
        // thread: give it a moment of real time.
        for (int i = 0; i < 500 && relaunchQuits == quitsBefore; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            DispatchQueue::drainMainQueue();
        }
        EXPECT_EQ(relaunchQuits, quitsBefore + 1) << ::testing::PrintToString(log_.messages());
        EXPECT_EQ(relaunchArguments(), "-n\n" + NSBundle::mainBundle()->bundlePath() + "\n");
        // The same language again changes nothing.
        if (c.after == LanguageType::followSystem) continue;
        send(c.url);
        // Twice the delay, so a second relaunch would be due by now.
        clock.advance(2.0);
        DispatchQueue::drainMainQueue();
        EXPECT_EQ(relaunchQuits, quitsBefore + 1);
    }
    // The relaunch quits through its own terminator, not through the termination handler.
    EXPECT_EQ(terminations, 0);
}

TEST_F(URLCommands, AGoneManagerIgnoresItsCommands) {
    manager_.reset();
    send("velmoraofflinemenu://app/quit");
    EXPECT_EQ(terminations, 0);
}

}  // namespace
