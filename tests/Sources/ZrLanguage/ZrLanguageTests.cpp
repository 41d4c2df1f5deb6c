/*
 * Exercises the language choice from stored preference to restart prompt. A choice is written
 * under AppleLanguages in the application's own preferences, read back as a LanguageType, and may
 * lead to an alert whose confirmed answer relaunches the app through the open tool. The fixture
 * replaces each outside part: preferences live in a temporary folder, alerts are answered by a
 * responder, open is a script that reports its arguments through a FIFO, and ending the app merely
 * adds to a counter. The last test stands outside the fixture and checks that a missing resource
 * bundle stops the program.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include <sys/stat.h>

#include <atomic>

#include "AppKit/NSAlert.h"
#include "Foundation/NSBundle.h"
#include "Foundation/NSUserDefaults.h"
#include "Sources/ZrKitData/EnglishSession.h"
#include "Sources/ZrKitRunner/RunnerTestSupport.h"
#include "ZrKit/ProcessRunner.h"
#include "Support/TestSupport.h"
#include "ZrLanguage/ZrLanguage.h"
#include "ZrLanguage/ZrLanguageBundle.h"

namespace {

// Preferences in a temporary folder, an English environment, the module's
// bundle from the build tree, a prompt whose answers the test gives, and a
// fake `open` tool for the restart, which ends nothing but counts.
class ZrLanguageTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The shared defaults object may still hold an earlier test's state; dropping it makes the
        // next access start afresh with this test's session.
        NSUserDefaults::resetStandardUserDefaults();
        // The bundle picks its language once per process: pick it while
        // nothing but the English environment speaks.
        ASSERT_EQ(zr::languageModuleBundle()->preferredLocalizations(), std::vector<std::string>{"en"});
        NSAlert::setResponder([this](NSAlert& alert) {
            // Exactly the two buttons, of a warning: anything else is no
            // restart prompt.
            EXPECT_EQ(alert.alertStyle(), NSAlertStyle::warning);
            EXPECT_EQ(alert.buttons().size(), 2u);
            // The expectation above does not stop the function, so this guard is needed before
            // buttons 0 and 1 are read.
            if (alert.buttons().size() != 2) return NSModalResponse{NSModalResponseAbort};
            shownAlerts.push_back({alert.messageText(), alert.informativeText(), alert.buttons()[0]->title(),
                                   alert.buttons()[1]->title()});
            return answer ? NSAlertFirstButtonReturn : NSAlertSecondButtonReturn;
        });
        // Without this replacement a confirmed prompt would end the test process itself.
        zr::detail::setApplicationTerminatorForTesting([this] { ++restarts; });
        opened = dir / "opened";
        // Opening a FIFO blocks until the other end is opened too, so a test that reads it waits
        // for the started tool without polling or sleeping.
        ASSERT_EQ(::mkfifo(opened.c_str(), 0600), 0);
        // The script prints one argument per line, which is the form relaunchArguments() builds
        // for comparison.
        tools.addTool("open", "printf '%s\\n' \"$@\" > '" + opened + "'");
    }
    // The responder and the terminator capture this, so both must be gone before the fixture is
    // destroyed.
    void TearDown() override {
        NSAlert::setResponder({});
        zr::detail::setApplicationTerminatorForTesting(nullptr);
        NSUserDefaults::resetStandardUserDefaults();
    }
    // What the `open` tool was started with (waits for it).
    std::string openArguments() const { return zrtest::readFile(opened); }
    std::string relaunchArguments() const { return "-n\n" + NSBundle::mainBundle()->bundlePath() + "\n"; }

    std::shared_ptr<NSUserDefaults> defaults() const { return NSUserDefaults::standardUserDefaults(); }
    // "AppleLanguages" in the application's own domain, as stored.
    std::optional<Any> ownValue() const {
        // Looks at the application's own domain alone. An ordinary lookup could also find the
        // global or session languages and hide that the own value was removed.
        auto domain = defaults()->persistentDomainForName(defaults()->domainName());
        if (!domain || !domain->count("AppleLanguages")) return std::nullopt;
        return domain->at("AppleLanguages");
    }
    void setGlobalLanguages(AnyArray languages) const {
        defaults()->setPersistentDomain({{"AppleLanguages", Any(std::move(languages))}}, NSGlobalDomain);
    }

    // Declared first because dir below is a reference into it, and the members after it are
    // destroyed before it.
    kittest::EnglishSession session;
    const zrtest::TempDir& dir = session.dir;

    zrtest::ScopedToolsFolder tools;
    std::string opened;

    // The responder reads this when an alert appears, so a test sets it before the call that
    // prompts; false presses the second button, Cancel.
    bool answer = false;
    std::vector<ZrLanguage::RestartAlert> shownAlerts;
    std::atomic<int> restarts{0};
    std::vector<bool> completions;
    ZrLanguage::Completion record = [this](bool restart) { completions.push_back(restart); };
};

TEST_F(ZrLanguageTest, LanguagesListsTenEntriesInRawOrder) {
    auto models = ZrLanguage::languages();
    ASSERT_EQ(models.size(), 10u);
    // The position in the list equals the raw value, so index 8 is Portuguese and index 3 English,
    // as the checks below rely on.
    for (std::uint8_t raw = 0; raw < 10; ++raw) {
        auto type = *zr::languageTypeFromRawValue(raw);
        EXPECT_EQ(models[raw]->languageType(), type);
        EXPECT_EQ(models[raw]->code(), ZrLanguage::code(type));
    }
    EXPECT_EQ(models[0]->title(), "Follow System");
    EXPECT_EQ(models[8]->title(), "🇵🇹 Português");
    // Made afresh: changing one list leaves the next alone.
    models[3]->setTitle("changed");
    EXPECT_EQ(ZrLanguage::languages()[3]->title(), "🇬🇧 English");
}

TEST_F(ZrLanguageTest, EveryLanguageOfTheListHasThePromptTexts) {
    const auto& bundle = zr::languageModuleBundle();
    // Starts at 1 because raw value 0 follows the system and has no code, hence no table of its
    // own.
    for (std::uint8_t raw = 1; raw < 10; ++raw) {
        std::string code = ZrLanguage::code(*zr::languageTypeFromRawValue(raw));
        ASSERT_TRUE(bundle->pathForResource("Localizable", "strings", "", code)) << code;
        for (const char* key : {"Follow System", "Kind tips", "Restart app tips", "Restart", "Cancel"}) {
            std::string text = bundle->localizedStringForKey(key, "", "", {code});
            EXPECT_FALSE(text.empty()) << code << " " << key;
            // A text equal to the English one would mean a missing translation that fell back or
            // was left untranslated.
            if (code != "en") {
                EXPECT_NE(text, bundle->localizedStringForKey(key, "", "", {"en"})) << code << " " << key;
            }
        }
    }
    EXPECT_EQ(bundle->localizedStringForKey("Restart", "", "", {"zh-Hans"}), "重启");
}

TEST_F(ZrLanguageTest, CurrentLanguageTypeReadsTheApplicationsChoice) {
    struct Row {
        const char* name;
        AnyArray own;
        LanguageType expected;
    } rows[] = {
        {"one exact code", {Any("ja")}, LanguageType::japanese},
        {"first of several", {Any("pt-PT"), Any("en")}, LanguageType::portuguese},
        {"code with region", {Any("en-GB")}, LanguageType::followSystem},
        {"unknown code", {Any("it")}, LanguageType::followSystem},
        {"case differs", {Any("EN")}, LanguageType::followSystem},
    };
    // Each row overwrites the one before. The first entry must equal a known code exactly: pt-PT
    // matches although en follows, while en-GB and EN match nothing and count as following the
    // system.
    for (const auto& row : rows) {
        defaults()->setObject(Any(row.own), "AppleLanguages");
        EXPECT_EQ(ZrLanguage::currentLanguageType(), row.expected) << row.name;
        // A readable choice is left as it is.
        EXPECT_EQ(ownValue(), Any(row.own)) << row.name;
    }
}

// An own value that is no array of texts with a non-empty first entry is deleted, not just
// ignored. One bad entry spoils the whole array: with en followed by the number 3, the result is
// still followSystem and the value is gone.
TEST_F(ZrLanguageTest, CurrentLanguageTypeRemovesWhatItCannotRead) {
    struct Row {
        const char* name;
        Any own;
    } rows[] = {
        {"empty array", Any(AnyArray{})},
        {"empty first entry", Any(AnyArray{Any(""), Any("en")})},
        {"entry that is no text", Any(AnyArray{Any("en"), Any(3)})},
        {"text instead of array", Any("ja")},
        {"number", Any(1)},
    };
    for (const auto& row : rows) {
        defaults()->setObject(row.own, "AppleLanguages");
        // Proves the bad value really was stored; otherwise its absence after the call would show
        // nothing.
        ASSERT_TRUE(ownValue()) << row.name;
        EXPECT_EQ(ZrLanguage::currentLanguageType(), LanguageType::followSystem) << row.name;
        EXPECT_EQ(ownValue(), std::nullopt) << row.name;
    }
}

TEST_F(ZrLanguageTest, SystemPreferenceWithRegionFollowsTheSystemAndStaysUnchanged) {
    // The first entry decides: en-GB is no exact code, so the exact de behind it is not
    // considered.
    setGlobalLanguages({Any("en-GB"), Any("de")});
    EXPECT_EQ(ZrLanguage::currentLanguageType(), LanguageType::followSystem);
    EXPECT_EQ(ownValue(), std::nullopt);
    EXPECT_EQ(defaults()->persistentDomainForName(NSGlobalDomain),
              (AnyDictionary{{"AppleLanguages", Any(AnyArray{Any("en-GB"), Any("de")})}}));
}

TEST_F(ZrLanguageTest, SystemPreferenceOfAnExactCodeReadsAsThatLanguage) {
    // With no choice of its own the application sees the global one, so an exact code there reads
    // as a chosen language even though ownValue() would be none.
    setGlobalLanguages({Any("de")});
    EXPECT_EQ(ZrLanguage::currentLanguageType(), LanguageType::german);
}

TEST_F(ZrLanguageTest, EnvironmentLanguagesFollowTheSystem) {
    // Neither the application nor the global domain holds a choice: the
    // languages of the session ("en-US" here) apply.
    EXPECT_EQ(ZrLanguage::currentLanguageType(), LanguageType::followSystem);
    EXPECT_EQ(ownValue(), std::nullopt);
}

TEST_F(ZrLanguageTest, SetLanguageTypeStoresOrRemovesTheChoiceWithoutPrompt) {
    ZrLanguage::setLanguageType(LanguageType::korean, false, record);
    EXPECT_EQ(ownValue(), Any(AnyArray{Any("ko")}));
    EXPECT_EQ(ZrLanguage::currentLanguageType(), LanguageType::korean);

    // Following the system is expressed by removing the key, not by storing an empty code.
    ZrLanguage::setLanguageType(LanguageType::followSystem, false, record);
    EXPECT_EQ(ownValue(), std::nullopt);
    EXPECT_TRUE(shownAlerts.empty());
    EXPECT_TRUE(completions.empty());
    EXPECT_EQ(restarts, 0);
}

TEST_F(ZrLanguageTest, ChoiceIsSynchronisedAtOnce) {
    ZrLanguage::setLanguageType(LanguageType::spanish, false);
    // Another process (a fresh defaults object reading the file) sees it.
    NSUserDefaults::resetStandardUserDefaults();
    std::string file = dir / ("config/velmora/preferences/" + defaults()->domainName() + ".plist");
    // Reads the file directly, so the check does not pass merely because a value is still held in
    // memory.
    EXPECT_NE(zrtest::readFile(file).find("<string>es</string>"), std::string::npos);
}

TEST_F(ZrLanguageTest, PromptCancelledKeepsRunning) {
    answer = false;
    ZrLanguage::setLanguageType(LanguageType::french, true, record);
    // The choice is stored before the answer counts: cancelling refuses the restart, not the new
    // language.
    EXPECT_EQ(ownValue(), Any(AnyArray{Any("fr")}));
    ASSERT_EQ(shownAlerts.size(), 1u);
    EXPECT_EQ(shownAlerts[0].messageText, "Tips");
    EXPECT_EQ(shownAlerts[0].informativeText, "The new language takes effect after the app restarts. Restart now?");
    EXPECT_EQ(shownAlerts[0].restartButton, "Restart");
    EXPECT_EQ(shownAlerts[0].cancelButton, "Cancel");
    EXPECT_EQ(completions, std::vector<bool>{false});
    EXPECT_EQ(restarts, 0);
}

TEST_F(ZrLanguageTest, PromptConfirmedTellsTheCompletionThenRestarts) {
    answer = true;
    ZrLanguage::setLanguageType(LanguageType::german, true, [this](bool restart) {
        // The completion must run first, since a real restart ends the process and nothing after
        // it would be reached.
        EXPECT_EQ(restarts, 0);  // told before the restart starts
        completions.push_back(restart);
    });
    EXPECT_EQ(completions, std::vector<bool>{true});
    EXPECT_EQ(restarts, 1);
    // Reading the FIFO also lets the script finish, as it stays blocked on opening the file until
    // a reader comes.
    EXPECT_EQ(openArguments(), relaunchArguments());
}

TEST_F(ZrLanguageTest, PromptWithoutCompletionStillRestarts) {
    answer = true;
    ZrLanguage::showRestartAlert();
    EXPECT_EQ(shownAlerts.size(), 1u);
    EXPECT_EQ(restarts, 1);
    EXPECT_EQ(openArguments(), relaunchArguments());
}

TEST_F(ZrLanguageTest, ARestartThatCannotStartIsReportedAndTheAppKeepsRunning) {
    answer = true;
    // An `open` that cannot be executed.
    ASSERT_EQ(::chmod(tools.path("open").c_str(), 0644), 0);
    // The failure is printed to standard output, so capturing has to start before the prompt is
    // shown.
    testing::internal::CaptureStdout();
    ZrLanguage::showRestartAlert(record);
    const std::string out = testing::internal::GetCapturedStdout();
    // The completion reports the user's answer, not the outcome of the restart: it already got
    // true when the launch failed, and the app is then not ended.
    EXPECT_EQ(completions, std::vector<bool>{true});
    EXPECT_EQ(restarts, 0);
    EXPECT_EQ(out, "重启app失败:Error Domain=NSPOSIXErrorDomain Code=13 \"Couldn't launch /usr/bin/open (platform tool " +
                       tools.path("open") + "): not executable (permission denied)\"\n");
}

TEST_F(ZrLanguageTest, PromptThatCannotBeShownIsNotConfirmed) {
    // Without a responder there is no one to answer, and that must count as a refusal rather than
    // a restart.
    NSAlert::setResponder({});
    ZrLanguage::showRestartAlert(record);
    EXPECT_EQ(completions, std::vector<bool>{false});
    EXPECT_EQ(restarts, 0);
}

TEST_F(ZrLanguageTest, SetLanguageForTheCurrentTypeDoesNothing) {
    defaults()->setObject(Any(AnyArray{Any("ja")}), "AppleLanguages");
    // The code xx matches no language, so if the call stored anything the check of the own value
    // would show it.
    ZrLanguageModel model(LanguageType::japanese, "xx", "title");
    ZrLanguage::setLanguage(model, LanguageType::japanese, record);
    EXPECT_EQ(ownValue(), Any(AnyArray{Any("ja")}));
    EXPECT_TRUE(shownAlerts.empty());
    EXPECT_TRUE(completions.empty());
}

TEST_F(ZrLanguageTest, SetLanguageStoresTheModelsCodeAndAlwaysPrompts) {
    // The model's own code is stored, whatever its type's code is.
    ZrLanguageModel model(LanguageType::french, "fr-CA", "title");
    ZrLanguage::setLanguage(model, LanguageType::english, record);
    EXPECT_EQ(ownValue(), Any(AnyArray{Any("fr-CA")}));
    EXPECT_EQ(shownAlerts.size(), 1u);
    EXPECT_EQ(completions, std::vector<bool>{false});

    ZrLanguageModel follow;
    answer = true;
    ZrLanguage::setLanguage(follow, LanguageType::french, record);
    // A default model follows the system, so applying it removes the fr-CA stored above. The
    // completions add up over both calls, giving false and then true.
    EXPECT_EQ(ownValue(), std::nullopt);
    EXPECT_EQ(completions, (std::vector<bool>{false, true}));
    EXPECT_EQ(restarts, 1);
    EXPECT_EQ(openArguments(), relaunchArguments());
}

TEST(ZrLanguageBundleDeathTest, MissingBundleStopsTheProgram) {
    // The threadsafe style starts the test program anew for the dying statement, so the child does
    // not inherit a bundle that this process has already loaded.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    zrtest::ScopedEnv resources("ZR_RESOURCE_PATH", nullptr);
    EXPECT_DEATH(zr::languageModuleBundle(), "unable to find bundle named ZrCategory-MacOS_ZrLanguage");
}

}  // namespace
