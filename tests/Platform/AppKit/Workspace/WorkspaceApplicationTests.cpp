// Applications by bundle identifier and name, launching them, and the
// running applications.

#include <gtest/gtest.h>
#include <thread>
#include <unistd.h>

#include "AppKit/ApplicationDirectory.h"
#include "AppKit/NSWorkspace.h"
#include "WorkspaceSupport.h"
#include "XDGEnvironment.h"

namespace {

// Checks how applications are found by identifier or name, which one wins when several match, and
// how they are launched, listed and ended. The base fixture makes two temporary folders the
// application search path. Launching adds a bundle with a real program that records its arguments
// in a file, so a test can see what reached the process. Completions and process changes are
// waited for by running the main loop. The desktop file test at the end sets up its own
// environment and cleans up after itself.
class Applications : public ::testing::Test {
protected:
    // The folders are joined with a colon, and their order matters: first_ comes before second_
    // when a tie has to be broken.
    Applications() : folders_("ZR_APPLICATIONS_PATH", (first_.path() + ":" + second_.path()).c_str()) {}
    std::vector<std::string> paths(const std::vector<NSURLPtr>& urls) {
        std::vector<std::string> out;
        for (const auto& url : urls) out.push_back(url->path());
        return out;
    }
    zrtest::XDGEnvironment xdg_;
    // Both must be declared before folders_, whose initialiser reads their paths.
    zrtest::TempDir first_, second_;
    zrtest::ScopedEnv folders_;
};

// Two bundles share an identifier that differs only in case, and both must match. The full list
// gives the one from the first folder first, while the single lookup picks the higher version.
TEST_F(Applications, ByBundleIdentifierNewestFirst) {
    auto old = zrtest::makeBundle(first_.path(), "Old", {{"CFBundleIdentifier", "com.test.App"},
                                                         {"CFBundleShortVersionString", "1.9"}});
    // 1.10 is newer than 1.9 only when the parts are compared as numbers; as text it would sort
    // lower.
    auto newer = zrtest::makeBundle(second_.path(), "New", {{"CFBundleIdentifier", "com.test.app"},
                                                            {"CFBundleShortVersionString", "1.10"}});
    // A bundle one folder below a search folder is found. The next one lies two folders down, in
    // a/b, and must not be.
    auto nested = zrtest::makeBundle(first_ / "Utilities", "Nested", {{"CFBundleIdentifier", "com.test.Nested"}});
    zrtest::makeBundle(first_ / "a/b", "TooDeep", {{"CFBundleIdentifier", "com.test.Deep"}});
    auto workspace = NSWorkspace::sharedWorkspace();

    EXPECT_EQ(paths(workspace->URLsForApplicationsWithBundleIdentifier("com.test.App")),
              (std::vector<std::string>{old, newer}));
    ASSERT_TRUE(workspace->URLForApplicationWithBundleIdentifier("COM.TEST.APP"));
    EXPECT_EQ(workspace->URLForApplicationWithBundleIdentifier("com.test.App")->path(), newer);
    EXPECT_TRUE(workspace->URLForApplicationWithBundleIdentifier("com.test.App")->hasDirectoryPath());
    EXPECT_EQ(workspace->URLForApplicationWithBundleIdentifier("com.test.Nested")->path(), nested);
    EXPECT_FALSE(workspace->URLForApplicationWithBundleIdentifier("com.test.Deep"));
    EXPECT_FALSE(workspace->URLForApplicationWithBundleIdentifier("com.test.None"));
    EXPECT_FALSE(workspace->URLForApplicationWithBundleIdentifier(""));
    // A desktop file that declares an identifier counts as an application.
    auto desktop = workspace->URLForApplicationWithBundleIdentifier("com.Quarnix.VelmoraOffline");
    ASSERT_TRUE(desktop);
    // For such an application the URL names the desktop file itself, not the program it starts.
    EXPECT_EQ(desktop->path(), zrtest::fixturePath("workspace/xdg/data/applications/velmora-offline.desktop"));
}

// The short version is compared first, then the bundle version, then the folder order. A and B
// both have 2.0, so 12 beats 7 although A lies in the earlier folder. C and D carry no version at
// all, so the earlier folder decides.
TEST_F(Applications, TiesGoToBundleVersionThenToTheEarlierFolder) {
    auto a = zrtest::makeBundle(first_.path(), "A", {{"CFBundleIdentifier", "com.test.Tie"},
                                                     {"CFBundleShortVersionString", "2.0"},
                                                     {"CFBundleVersion", "7"}});
    auto b = zrtest::makeBundle(second_.path(), "B", {{"CFBundleIdentifier", "com.test.Tie"},
                                                      {"CFBundleShortVersionString", "2.0"},
                                                      {"CFBundleVersion", "12"}});
    zrtest::makeBundle(first_.path(), "C", {{"CFBundleIdentifier", "com.test.Same"}});
    zrtest::makeBundle(second_.path(), "D", {{"CFBundleIdentifier", "com.test.Same"}});
    auto workspace = NSWorkspace::sharedWorkspace();
    EXPECT_EQ(workspace->URLForApplicationWithBundleIdentifier("com.test.Tie")->path(), b);
    EXPECT_EQ(workspace->URLForApplicationWithBundleIdentifier("com.test.Same")->path(), first_ / "C.app");
    (void)a;
}

// Runs of digits compare as numbers, even inside a part: 1.0b2 is below 1.0b10, and 1.02 equals
// 1.2. An extra part makes a version higher, and an empty one is below 0. The last pair is too
// long for a 64-bit integer, so converting the digits to one would not tell the two apart.
TEST(ApplicationDirectory, VersionsCompareNumerically) {
    struct Case {
        const char* a;
        const char* b;
        int expected;
    } cases[] = {
        {"1.10", "1.9", 1}, {"1.9", "1.10", -1}, {"2.0", "2.0", 0}, {"2.0.1", "2.0", 1}, {"", "0", -1},
        {"1.02", "1.2", 0}, {"10", "9", 1},     {"1.0b2", "1.0b10", -1},
        {"99999999999999999999999", "99999999999999999999998", 1},
    };
    // The result has to be exactly 1, 0 or -1, not just of the right sign.
    for (const auto& c : cases) EXPECT_EQ(ApplicationDirectory::compareVersions(c.a, c.b), c.expected) << c.a << " " << c.b;
}

class Launching : public Applications {
protected:
    // Ends the copies a test leaves running. It runs even when an ASSERT has left the test body
    // early, and before the members, and with them the bundle's folder, are destroyed.
    void TearDown() override {
        for (auto& app : NSRunningApplication::runningApplicationsWithBundleIdentifier(identifier_))
            app->forceTerminate();
    }
    // Test processes run side by side: each has an identifier of its own.
    std::string identifier_ = "com.test.Sleeper" + std::to_string(::getpid());
    // Uses identifier_, which must therefore be declared above it. CFBundleName differs from the
    // file name, so a test can tell which of the two is shown and which is used for lookup.
    std::string bundle_ = zrtest::makeBundle(first_.path(), "Sleeper",
                                             {{"CFBundleIdentifier", identifier_},
                                              {"CFBundleExecutable", "Sleeper"},
                                              {"CFBundleName", "Sleeper Name"}},
                                             ZR_TEST_APP);
    zrtest::TempDir records_;
    // Set in this process's environment, from which the launched program inherits the place to
    // write its arguments.
    zrtest::ScopedEnv record_{"ZR_TEST_APP_RECORD", (records_ / "args").c_str()};

    // Turns the asynchronous launch into a plain call: the handler fills the locals, and the main
    // loop runs until it has done so.
    NSRunningApplicationPtr open(bool newInstance, NSErrorPtr* error = nullptr) {
        auto config = NSWorkspaceOpenConfiguration::configuration();
        config->setArguments({"--flag", "two words"});
        config->setCreatesNewApplicationInstance(newInstance);
        NSRunningApplicationPtr result;
        bool done = false;
        NSWorkspace::sharedWorkspace()->openApplicationAtURL(NSURL::fileURLWithPath(bundle_), config,
                                                             [&](NSRunningApplicationPtr app, NSErrorPtr e) {
                                                                 result = app;
                                                                 if (error) *error = e;
                                                                 done = true;
                                                             });
        // EXPECT and not ASSERT, because the ASSERT macros return without a value and so only
        // compile in void functions.
        EXPECT_TRUE(zrtest::runMainUntil([&] { return done; }));
        return result;
    }
};

TEST_F(Launching, OpenedBundleIsFoundAndTerminated) {
    auto app = open(false);
    ASSERT_TRUE(app);
    EXPECT_GT(app->processIdentifier(), 0);
    std::vector<NSRunningApplicationPtr> found;
    ASSERT_TRUE(zrtest::runMainUntil([&] {
        // "com.test.Sleeper" has 16 characters, so substr(16) leaves the process number. With
        // process 4242 the lookup asks for COM.TEST.SLEEPER4242, which must still match the
        // mixed-case identifier.
        found = NSRunningApplication::runningApplicationsWithBundleIdentifier("COM.TEST.SLEEPER" + identifier_.substr(16));
        return found.size() == 1;
    }));
    const auto& running = found[0];
    EXPECT_EQ(running->processIdentifier(), app->processIdentifier());
    // The object given to the completion handler and the one from the lookup must count as equal,
    // as both describe one process.
    EXPECT_TRUE(running->isEqual(app.get()));
    EXPECT_EQ(running->bundleIdentifier(), std::optional<std::string>(identifier_));
    EXPECT_EQ(running->bundleURL()->path(), bundle_);
    EXPECT_EQ(running->executableURL()->path(), bundle_ + "/Contents/MacOS/Sleeper");
    EXPECT_EQ(running->localizedName(), std::optional<std::string>("Sleeper Name"));
    // The arguments arrive one by one, untouched by any shell.
    std::string recorded;
    // The program writes the file in its own time, so it is read again until it has text. The
    // assignment inside the condition keeps the last text read for the check below.
    ASSERT_TRUE(zrtest::runMainUntil([&] { return !(recorded = zrtest::readFile(records_ / "args")).empty(); }));
    EXPECT_EQ(recorded, "--flag\ntwo words\n");
    bool listed = false;
    for (const auto& a : NSWorkspace::sharedWorkspace()->runningApplications())
        listed |= a->processIdentifier() == app->processIdentifier();
    EXPECT_TRUE(listed);

    // Opening again hands back the running copy unless a new one is asked for.
    auto again = open(false);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->processIdentifier(), app->processIdentifier());
    // From here on two copies run under one identifier, so they can only be told apart by process
    // number.
    auto second = open(true);
    ASSERT_TRUE(second);
    EXPECT_NE(second->processIdentifier(), app->processIdentifier());

    EXPECT_FALSE(app->isTerminated());
    // One copy is asked to quit and the other is forced, so both ways are covered by the wait
    // below.
    EXPECT_TRUE(app->terminate());
    EXPECT_TRUE(second->forceTerminate());
    ASSERT_TRUE(zrtest::runMainUntil([&] { return app->isTerminated() && second->isTerminated(); }));
    // A process that has ended can no longer be asked to quit, and the call says so by returning
    // false.
    EXPECT_FALSE(app->terminate());
    EXPECT_TRUE(NSRunningApplication::runningApplicationsWithBundleIdentifier(identifier_).empty());
}

// Names are matched against the bundle's file name, with or without .app, so both "Sleeper.app"
// and "Sleeper" find it.
TEST_F(Launching, ByIdentifierAndByName) {
    auto workspace = NSWorkspace::sharedWorkspace();
    EXPECT_FALSE(workspace->launchAppWithBundleIdentifier("com.test.None", NSWorkspaceLaunchDefault));
    EXPECT_FALSE(workspace->launchApplication("No Such App"));
    EXPECT_TRUE(workspace->launchApplication("Sleeper.app"));
    // The launches below expect a running copy, so the first one must be visible under its
    // identifier before they are made.
    ASSERT_TRUE(zrtest::runMainUntil(
        [&] { return NSRunningApplication::runningApplicationsWithBundleIdentifier(identifier_).size() == 1; }));
    // Already running: nothing new starts.
    EXPECT_TRUE(workspace->launchAppWithBundleIdentifier(identifier_, NSWorkspaceLaunchDefault));
    EXPECT_TRUE(workspace->launchApplication("Sleeper"));
    EXPECT_EQ(NSRunningApplication::runningApplicationsWithBundleIdentifier(identifier_).size(), 1u);
}

TEST_F(Launching, LaunchAtURLPassesArgumentsOrReportsWhyNot) {
    auto workspace = NSWorkspace::sharedWorkspace();
    NSErrorPtr error;
    AnyDictionary configuration;
    // Each text must arrive as one argument: "a b" is not split, and $HOME is not replaced by its
    // value as a shell would do.
    configuration[NSWorkspaceLaunchConfigurationArguments] = Any(Any::Array{"a b", "$HOME"});
    auto app = workspace->launchApplicationAtURL(NSURL::fileURLWithPath(bundle_), NSWorkspaceLaunchDefault,
                                                 configuration, &error);
    ASSERT_TRUE(app) << (error ? error->description() : "");
    EXPECT_FALSE(error);
    std::string recorded;
    ASSERT_TRUE(zrtest::runMainUntil([&] { return !(recorded = zrtest::readFile(records_ / "args")).empty(); }));
    EXPECT_EQ(recorded, "a b\n$HOME\n");
    app->forceTerminate();

    // Given no program, makeBundle writes only the Info.plist, so this is an application with
    // nothing to run. That has an error code of its own, apart from a bundle that does not exist
    // or a URL that is not a file.
    auto noProgram = zrtest::makeBundle(first_.path(), "Empty", {{"CFBundleIdentifier", "com.test.Empty"}});
    struct Case {
        NSURLPtr url;
        long code;
    } cases[] = {
        {NSURL::fileURLWithPath(noProgram), kLSNoExecutableErr},
        {NSURL::fileURLWithPath(first_ / "Missing.app"), kLSApplicationNotFoundErr},
        {NSURL::URLWithString("https://example.invalid/App.app"), kLSApplicationNotFoundErr},
    };
    for (const auto& c : cases) {
        // Cleared in each round, so that an error left from the case before cannot satisfy the
        // check.
        error.reset();
        EXPECT_FALSE(workspace->launchApplicationAtURL(c.url, NSWorkspaceLaunchDefault, {}, &error));
        ASSERT_TRUE(error);
        EXPECT_EQ(error->domain(), NSOSStatusErrorDomain);
        EXPECT_EQ(error->code(), c.code);
    }
}

}  // namespace

namespace {

// An application without a bundle: its identifier and name come from a desktop file, and its
// process is recognised by the program that Exec names.
TEST(DesktopApplications, LaunchedThroughExecAndFoundByProgram) {
    zrtest::TempDir data, records, apps;
    zrtest::ScopedEnv dataHome("XDG_DATA_HOME", data.path().c_str());
    // The folder "none" is not created, and the ZR_APPLICATIONS_PATH folder stays empty, so the
    // desktop file written below is the only application these three places offer.
    zrtest::ScopedEnv dataDirs("XDG_DATA_DIRS", (data / "none").c_str());
    zrtest::ScopedEnv folders("ZR_APPLICATIONS_PATH", apps.path().c_str());
    zrtest::ScopedEnv record("ZR_TEST_APP_RECORD", (records / "args").c_str());
    const std::string identifier = "com.test.Desktop" + std::to_string(::getpid());
    const std::string desktop = data / "applications/zr-test.desktop";
    // Exec quotes the program, so a path with spaces stays one word. %U is where URLs would go.
    zrtest::writeFile(desktop, "[Desktop Entry]\nType=Application\nName=Desktop Test\nExec=\"" + std::string(ZR_TEST_APP) +
                                   "\" --from-desktop %U\nX-Bundle-Identifier=" + identifier + "\n");
    auto workspace = NSWorkspace::sharedWorkspace();
    auto url = workspace->URLForApplicationWithBundleIdentifier(identifier);
    ASSERT_TRUE(url);
    EXPECT_EQ(url->path(), desktop);

    NSErrorPtr error;
    AnyDictionary configuration;
    configuration[NSWorkspaceLaunchConfigurationArguments] = Any(Any::Array{"x y"});
    auto app = workspace->launchApplicationAtURL(url, NSWorkspaceLaunchDefault, configuration, &error);
    ASSERT_TRUE(app) << (error ? error->description() : "");
    std::string recorded;
    ASSERT_TRUE(zrtest::runMainUntil([&] { return !(recorded = zrtest::readFile(records / "args")).empty(); }));
    // With no URL to pass, %U leaves no argument behind, and the configured "x y" follows the
    // desktop file's own arguments as one piece.
    EXPECT_EQ(recorded, "--from-desktop\nx y\n");

    // No waiting is needed here, since the recorded arguments show that the program is already
    // running.
    auto running = NSRunningApplication::runningApplicationsWithBundleIdentifier(identifier);
    ASSERT_EQ(running.size(), 1u);
    EXPECT_EQ(running[0]->processIdentifier(), app->processIdentifier());
    EXPECT_EQ(running[0]->localizedName(), std::optional<std::string>("Desktop Test"));
    // There is no bundle folder to report, so bundleURL is null while executableURL still names
    // the program.
    EXPECT_FALSE(running[0]->bundleURL());
    EXPECT_EQ(running[0]->executableURL()->path(), ZR_TEST_APP);
    // No fixture ends this program, so the test does it and waits until the end has been noticed.
    EXPECT_TRUE(app->forceTerminate());
    EXPECT_TRUE(zrtest::runMainUntil([&] { return app->isTerminated(); }));
}

}  // namespace
