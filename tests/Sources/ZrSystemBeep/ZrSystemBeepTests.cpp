/*
 * Exercises the alert volume that ZrSystemBeep remembers, sets and refreshes, along with the audio
 * property beneath it, the notices it listens to and the number parser. The fixture swaps the
 * `defaults` command for a shell script in a temporary directory and sends std::cout to a string,
 * so a test sees both how the command was called and what was reported. Time moves only when a
 * fixture test advances the manual clock. A refresh therefore takes three steps in order: trigger
 * it, advance the clock by half a second, then serve the main run loop. The last two tests do
 * without the fixture.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

#include "AudioToolbox/AudioServices.h"
#include "Dispatch/Clock.h"
#include "Foundation/NSDistributedNotificationCenter.h"
#include "Foundation/NSProcessInfo.h"
#include "Foundation/NSRunLoop.h"
#include "Foundation/NSUserDefaults.h"
#include "ZrKit/FourCharCode.h"
#include "Platform/DBus/support/MainLoopWait.h"
#include "Support/TestSupport.h"
#include "ZrSystemBeep/ZrSystemBeep.h"

namespace {

// Each pass has the present as its limit date, so it does not wait for later work. Several passes
// let work queued by one pass run in the next.
void serveMain() {
    for (int i = 0; i < 5; ++i) NSRunLoop::mainRunLoop()->runModeBeforeDate(NSDefaultRunLoopMode, NSDate::now());
}

// A `defaults` that answers as the test says and counts its runs.
class AlertVolume : public ::testing::Test {
protected:
    // The members below are initialised before this body, so the environment already points into
    // `dir` when the defaults are reset and the settings reloaded.
    AlertVolume() {
        NSUserDefaults::resetStandardUserDefaults();
        // The script logs its arguments as one line, then reads its answer from files at run time.
        // A test can thus change the answer between runs without rewriting the script.
        zrtest::writeFile(dir / "tools/defaults",
                          "#!/bin/sh\necho \"$*\" >> '" + dir / "calls" + "'\ncat '" + dir / "out" + "'\ncat '" +
                              dir / "err" + "' >&2\nexit $(cat '" + dir / "code" + "')\n",
                          0755);
        answer("0.5", "", 0);
        NSProcessInfo::reloadSettingsForTesting();
    }
    ~AlertVolume() override {
        // std::cout must get its own buffer back here, because `out_` is destroyed right after
        // this body.
        std::cout.rdbuf(old_);
        // Dropped before the reload, so that the settings are not read again with the test's tools
        // directory still in place.
        tools_.reset();
        NSProcessInfo::reloadSettingsForTesting();
        NSUserDefaults::resetStandardUserDefaults();
    }
    void answer(const std::string& out, const std::string& err, int code) {
        zrtest::writeFile(dir / "out", out);
        zrtest::writeFile(dir / "err", err);
        zrtest::writeFile(dir / "code", std::to_string(code));
    }
    // Counts newlines, one for each run of the fixture's script. Scripts that a test writes itself
    // do not log, so their runs do not show here.
    int calls() {
        std::string text = zrtest::readFile(dir / "calls");
        int lines = 0;
        for (char c : text) lines += c == '\n';
        return lines;
    }
    std::string output() const { return out_.str(); }
    // Call it before creating a ZrSystemBeep that should start from this volume, since the value
    // is read at creation. The whole global domain is replaced by this one key.
    void storeGlobalVolume(double volume) {
        auto defaults = NSUserDefaults::standardUserDefaults();
        defaults->setPersistentDomain({{kAlertVolumeDefaultsKey, Any(volume)}}, NSGlobalDomain);
        defaults->synchronize();
    }

    // Declared first because the members below build their paths from it; it is also destroyed
    // last.
    zrtest::TempDir dir;
    ScopedManualClock clock;

private:
    zrtest::ScopedEnv config_{"XDG_CONFIG_HOME", (dir / "config").c_str()};
    zrtest::ScopedEnv home_{"HOME", (dir / "home").c_str()};
    // Optional so that the destructor can undo it early, ahead of the other variables.
    std::optional<zrtest::ScopedEnv> tools_{std::in_place, "ZR_PLATFORM_TOOLS", (dir / "tools").c_str()};
    std::ostringstream out_;
    // Has to follow `out_`, whose buffer it installs while keeping the previous one.
    std::streambuf* old_ = std::cout.rdbuf(out_.rdbuf());
};

TEST_F(AlertVolume, CreationReadsTheVolumeAndTheCodeIsSsvl) {
    storeGlobalVolume(0.4);
    auto beep = ZrSystemBeep::create();
    EXPECT_FLOAT_EQ(beep->beepVolumeValue(), 0.4f);
    // The four characters are packed with the first in the highest byte: s, s, v, l are 73, 73,
    // 76, 6c.
    EXPECT_EQ(beep->kAudioServicesPropertySystemAlertVolume(), 0x7373766cu);
    EXPECT_EQ(zr::fourCharCode("ssvl"), kAudioServicesPropertySystemAlertVolume);
}

TEST_F(AlertVolume, MuteSetsAlmostNothingAndRestoreGivesTheRememberedVolume) {
    storeGlobalVolume(0.6);
    auto beep = ZrSystemBeep::create();
    beep->muteAlertVolume();
    EXPECT_NEAR(beep->alertVolume(), 0.001f, 1e-6);
    EXPECT_GT(beep->alertVolume(), 0.0f);
    beep->restoreAlertVolume();
    EXPECT_FLOAT_EQ(beep->alertVolume(), 0.6f);
    beep->setBeepVolumeValue(0.25f);
    beep->restoreAlertVolume();
    // Discards the shared defaults object, so the 0.25 has to come from what was stored.
    NSUserDefaults::resetStandardUserDefaults();
    EXPECT_FLOAT_EQ(beep->alertVolume(), 0.25f);
}

TEST_F(AlertVolume, ThePropertyRefusesOtherIdentifiersAndSizes) {
    float volume = 0;
    UInt32 size = 4;
    EXPECT_EQ(AudioServicesGetProperty(zr::fourCharCode("xxxx"), 0, nullptr, &size, &volume),
              kAudioServicesUnsupportedPropertyError);
    // The value is a four-byte float; both a smaller size and the eight bytes of a double are
    // refused.
    size = 2;
    EXPECT_EQ(AudioServicesGetProperty(kAudioServicesPropertySystemAlertVolume, 0, nullptr, &size, &volume),
              kAudioServicesBadPropertySizeError);
    double wide = 0.5;
    EXPECT_EQ(AudioServicesSetProperty(kAudioServicesPropertySystemAlertVolume, 0, nullptr, sizeof wide, &wide),
              kAudioServicesBadPropertySizeError);
    size = 4;
    EXPECT_EQ(AudioServicesGetProperty(kAudioServicesPropertySystemAlertVolume, 0, nullptr, &size, &volume), 0);
    EXPECT_FLOAT_EQ(volume, 1.0f);  // never set: full volume
}

// The notices come at 0, 0.1 and 0.2 seconds and the loop ends at 0.3. Each notice restarts the
// wait, so the refresh is due at 0.7: nothing has run at 0.65, and one run follows at 0.70.
TEST_F(AlertVolume, ABurstOfChangeNoticesRunsOneRefreshHalfASecondAfterTheLast) {
    auto beep = ZrSystemBeep::create();
    auto center = NSDistributedNotificationCenter::defaultCenter();
    for (int i = 0; i < 3; ++i) {
        center->postNotificationNameInProcess(kAlertVolumeChangedNotification);
        serveMain();
        clock.advance(0.1);
        serveMain();
    }
    clock.advance(0.35);
    serveMain();
    EXPECT_EQ(calls(), 0);
    clock.advance(0.05);
    serveMain();
    EXPECT_EQ(calls(), 1);
    EXPECT_EQ(zrtest::readFile(dir / "calls"), "read -g com.apple.sound.beep.volume\n");
    EXPECT_FLOAT_EQ(beep->beepVolumeValue(), 0.5f);
    // No timer is left over from the earlier notices.
    clock.advance(5);
    serveMain();
    EXPECT_EQ(calls(), 1);
}

// Success depends on the exit code alone: text that is not a number still prints the success line
// but leaves the volume at 0.3. Whitespace at the end of the answer is trimmed, so "0.75\n" gives
// one line break, not two.
TEST_F(AlertVolume, TheAnswerSetsTheVolumeOnlyWhenItIsANumber) {
    struct Case {
        std::string out;
        float expected;
        std::string line;
    } cases[] = {{"0.75\n", 0.75f, "✅ refreshSystemBeepVolume 执行成功: 0.75\n"},
                 {"1", 1.0f, "✅ refreshSystemBeepVolume 执行成功: 1\n"},
                 {"", 0.3f, "✅ refreshSystemBeepVolume 执行成功: \n"},
                 {"abc", 0.3f, "✅ refreshSystemBeepVolume 执行成功: abc\n"},
                 {"0.5 0.6", 0.3f, "✅ refreshSystemBeepVolume 执行成功: 0.5 0.6\n"}};
    for (const auto& c : cases) {
        auto beep = ZrSystemBeep::create();
        beep->setBeepVolumeValue(0.3f);
        answer(c.out, "", 0);
        // A stream for each case, because the fixture's own would gather the lines of all cases.
        std::ostringstream out;
        auto* old = std::cout.rdbuf(out.rdbuf());
        beep->alertVolumeChanged();
        clock.advance(0.5);
        serveMain();
        std::cout.rdbuf(old);
        EXPECT_EQ(out.str(), c.line);
        EXPECT_FLOAT_EQ(beep->beepVolumeValue(), c.expected) << c.out;
    }
}

TEST_F(AlertVolume, AFailingReadReportsItsErrorTextAndKeepsTheVolume) {
    auto beep = ZrSystemBeep::create();
    beep->setBeepVolumeValue(0.3f);
    // Exit code 1 selects the failure line, and the line breaks around the error text are trimmed.
    answer("", "\nThe domain/default pair of (kCFPreferencesAnyApplication, com.apple.sound.beep.volume) does not exist\n",
           1);
    beep->alertVolumeChanged();
    clock.advance(0.5);
    serveMain();
    EXPECT_EQ(output(),
              "❌ refreshSystemBeepVolume 执行失败: The domain/default pair of (kCFPreferencesAnyApplication, "
              "com.apple.sound.beep.volume) does not exist\n");
    EXPECT_FLOAT_EQ(beep->beepVolumeValue(), 0.3f);
}

TEST_F(AlertVolume, ALongStoredValueIsReadWhileTheCommandRuns) {
    // Far more than a pipe holds: the command can only exit once its output
    // is being read. Should it never be, it is killed after 20 seconds.
    zrtest::writeFile(dir / "long", "0.25" + std::string(99996, '0'));
    zrtest::writeFile(dir / "tools/defaults", "#!/bin/sh\nexec timeout -s KILL 20 cat '" + dir / "long" + "'\n", 0755);
    auto beep = ZrSystemBeep::create();
    beep->setBeepVolumeValue(0.3f);
    beep->alertVolumeChanged();
    clock.advance(0.5);
    serveMain();
    EXPECT_EQ(output().rfind("✅ refreshSystemBeepVolume 执行成功: 0.25000", 0), 0u) << output().substr(0, 80);
    EXPECT_EQ(output().size(), std::string("✅ refreshSystemBeepVolume 执行成功: \n").size() + 100000);
    EXPECT_FLOAT_EQ(beep->beepVolumeValue(), 0.25f);
}

TEST_F(AlertVolume, ACommandThatDoesNotEndIsEndedAtTheTimeLimit) {
    // The limit outlives the test, so it is saved here and put back before the checks.
    const double limit = zr::detail::volumeRefreshTimeLimit();
    EXPECT_EQ(limit, 5.0);
    zr::detail::setVolumeRefreshTimeLimit(0.5);
    // With exec, sleep takes over the shell's process, so ending that process ends the sleep too.
    // What was written to the error output before then is still reported.
    zrtest::writeFile(dir / "tools/defaults", "#!/bin/sh\necho 'still looking' >&2\nexec sleep 10\n", 0755);
    auto beep = ZrSystemBeep::create();
    beep->setBeepVolumeValue(0.3f);
    beep->alertVolumeChanged();
    // This starts the refresh. The clock stands still while the command runs, so the limit passes
    // in real time.
    clock.advance(0.5);
    serveMain();
    zr::detail::setVolumeRefreshTimeLimit(limit);
    EXPECT_EQ(output(), "❌ refreshSystemBeepVolume 执行失败: still looking\n");
    EXPECT_FLOAT_EQ(beep->beepVolumeValue(), 0.3f);
}

TEST_F(AlertVolume, TheRefresherCanBeReplaced) {
    auto beep = ZrSystemBeep::create();
    int runs = 0;
    // The replacement runs without any clock advance: the half-second wait belongs to the built-in
    // refresher.
    beep->setRefreshSystemBeepVolume([&] { ++runs; });
    NSDistributedNotificationCenter::defaultCenter()->postNotificationNameInProcess(kAlertVolumeChangedNotification);
    serveMain();
    EXPECT_EQ(runs, 1);
}

TEST_F(AlertVolume, BeepNoticesReachTheHandlerWhileTheObjectLives) {
    auto center = NSDistributedNotificationCenter::defaultCenter();
    int beeps = 0;
    {
        auto beep = ZrSystemBeep::create();
        center->postNotificationNameInProcess(kSystemBeepNotification);  // no handler: nothing
        serveMain();
        beep->setReceivedBeepHandler([&] { ++beeps; });
        center->postNotificationNameInProcess(kSystemBeepNotification);
        serveMain();
        EXPECT_EQ(beeps, 1);
    }
    // The object is gone, so the count must stay at 1. `beeps` is declared outside the block
    // because the handler refers to it.
    center->postNotificationNameInProcess(kSystemBeepNotification);
    serveMain();
    EXPECT_EQ(beeps, 1);
}

// Here the notice comes from the play call itself instead of being posted by the test.
TEST(AlertSound, PlayingItPostsTheSystemBeepNotice) {
    zrtest::TempDir dir;
    zrtest::ScopedEnv config("XDG_CONFIG_HOME", (dir / "config").c_str());
    zrtest::ScopedEnv display("DISPLAY", nullptr);
    NSUserDefaults::resetStandardUserDefaults();
    auto beep = ZrSystemBeep::create();
    int beeps = 0;
    beep->setReceivedBeepHandler([&] { ++beeps; });
    AudioServicesPlayAlertSound(kSystemSoundID_UserPreferredAlert);
    EXPECT_TRUE(zrtest::runMainUntil([&] { return beeps == 1; }));
    NSUserDefaults::resetStandardUserDefaults();
}

// One leading plus is accepted, two are not. Whitespace at either end is refused, so a caller has
// to trim first, and a decimal comma fails.
TEST(FloatText, WholeTextInTheCLocale) {
    struct Case {
        const char* text;
        std::optional<float> value;
    } cases[] = {{"0.75", 0.75f}, {"1", 1.0f}, {"+0.5", 0.5f}, {"-1", -1.0f}, {"1e-3", 0.001f},
                 {"", std::nullopt}, {" 1", std::nullopt}, {"1 ", std::nullopt}, {"0,5", std::nullopt},
                 {"abc", std::nullopt}, {"++1", std::nullopt}};
    for (const auto& c : cases) EXPECT_EQ(zr::detail::parseFloat(c.text), c.value) << c.text;
}

}  // namespace
