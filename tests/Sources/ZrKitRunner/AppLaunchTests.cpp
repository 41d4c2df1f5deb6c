/*
 * Checks starting applications by identifier, by name and by path, using a small program that is
 * really launched. The program writes its arguments into a named pipe, which tells a test both
 * that it ran and what it was given. Some completions are called during the call and others later
 * on the main queue, so the tests either compare at once or run the main loop until an answer is
 * there. Versions of the system set for a scope select the older launch paths.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include "AppKit/NSRunningApplication.h"
#include "AppTestSupport.h"
#include "Dispatch/Clock.h"
#include "Dispatch/DispatchQueue.h"
#include "Platform/DBus/support/MainLoopWait.h"
#include "Sources/ZrKit/KitTestSupport.h"
#include "ZrKit/AppInfo.h"

namespace {

class AppLaunch : public ::testing::Test {
protected:
    // The pipe must exist before a launch, as the program gets its path through the environment.
    // Being a pipe, it makes a reader wait for the writer.
    void SetUp() override { ASSERT_EQ(::mkfifo(record_.c_str(), 0600), 0); }
    // Ends the copies a test started, also when the test failed. The identifier contains the
    // process id, so programs started by other test processes are not touched.
    void TearDown() override {
        for (auto& app : NSRunningApplication::runningApplicationsWithBundleIdentifier(identifier_))
            app->forceTerminate();
    }
    // The arguments the started program wrote. Only once it runs: reading
    // blocks until the program has written.
    std::string recordedArguments() {
        // Without a running program the read would block for good. The placeholder text makes the
        // comparison fail instead.
        if (!waitUntilRunning()) return "<not running>";
        return zrtest::readFile(record_);
    }
    std::size_t runningCopies() { return NSRunningApplication::runningApplicationsWithBundleIdentifier(identifier_).size(); }
    bool waitUntilRunning() { return zrtest::runMainUntil([&] { return AppIsRunning(identifier_); }); }

    // Members are initialised in the order of declaration: bundle_ needs the machine, the
    // identifier and the name to exist before it is installed.
    zrtest::ScopedApplicationsMachine machine_;
    // Test processes run side by side: each has an application of its own.
    std::string identifier_ = "com.test.KitSleeper" + std::to_string(::getpid());
    std::string name_ = "Kit Sleeper " + std::to_string(::getpid());
    std::string bundle_ = zrtest::makeApp(machine_.userApplications(), name_,
                                          {{"CFBundleIdentifier", identifier_},
                                           {"CFBundleExecutable", "KitSleeper"},
                                           {"CFBundleName", name_},
                                           {"CFBundleShortVersionString", "1.0"}},
                                          true);
    zrtest::TempDir records_;
    // The pipe's path, made into a real pipe in SetUp; the variable below hands it to the started
    // program.
    std::string record_ = records_ / "arguments";
    zrtest::ScopedEnv recordVariable_{"ZR_TEST_APP_RECORD", record_.c_str()};
};

TEST_F(AppLaunch, ByIdentifierStartsTheApplicationWithItsArguments) {
    EXPECT_FALSE(AppIsRunning(identifier_));
    // Being optional, it tells "not answered yet" from an answer of false.
    std::optional<bool> answer;
    RunAppWithBundleID(identifier_, std::vector<std::string>{"--flag", "two words"}, true,
                       [&](bool launched) { answer = launched; });
    // The answer comes on the main queue, after the call.
    EXPECT_FALSE(answer.has_value());
    ASSERT_TRUE(zrtest::runMainUntil([&] { return answer.has_value(); }));
    EXPECT_TRUE(*answer);
    // One argument per line, so "two words" has arrived as a single argument and was not split at
    // the space.
    EXPECT_EQ(recordedArguments(), "--flag\ntwo words\n");

    // Running already: true at once, and no second copy.
    std::optional<bool> again;
    RunAppWithBundleID(identifier_, std::vector<std::string>{"ignored"}, false, [&](bool launched) { again = launched; });
    EXPECT_EQ(again, true);
    EXPECT_EQ(runningCopies(), 1u);
}

TEST_F(AppLaunch, AnUnknownIdentifierAnswersFalseAtOnce) {
    std::optional<bool> answer;
    // No waiting here: the completion has already run when the call returns.
    RunAppWithBundleID("com.test.Nothing", std::nullopt, true, [&](bool launched) { answer = launched; });
    EXPECT_EQ(answer, false);
    // Without a completion nothing is called and nothing breaks.
    RunAppWithBundleID("com.test.Nothing", std::nullopt, true, nullptr);
}

TEST_F(AppLaunch, OlderSystemsLaunchWithoutArguments) {
    zrtest::ScopedMacOSVersion older("10.15.7");
    std::optional<bool> answer;
    RunAppWithBundleID(identifier_, std::vector<std::string>{"dropped"}, false, [&](bool launched) { answer = launched; });
    EXPECT_EQ(answer, true);
    // An empty record still proves that the program ran, as the read waits for it to open the
    // pipe; the argument "dropped" was not passed on.
    EXPECT_EQ(recordedArguments(), "");
    std::optional<bool> missing;
    RunAppWithBundleID("com.test.Nothing", std::nullopt, true, [&](bool launched) { missing = launched; });
    EXPECT_EQ(missing, false);
}

TEST_F(AppLaunch, ByNameCallsBackAtOnceOrAfterTheDelay) {
    int calls = 0;
    // With a delay of 0 the callback runs before the call returns.
    RunAppWithName(name_, 0, [&] { ++calls; });
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(recordedArguments(), "");

    // Running already (matched by its name): nothing new starts.
    ScopedManualClock clock;
    RunAppWithName(name_, 2.5, [&] { ++calls; });
    EXPECT_EQ(calls, 1);
    // Draining the queue shows that the callback is not merely queued: it stays away until the
    // manual clock has moved on by the full 2.5 seconds.
    DispatchQueue::drainMainQueue();
    EXPECT_EQ(calls, 1);
    clock.advance(2.5);
    EXPECT_TRUE(zrtest::runMainUntil([&] { return calls == 2; }));
    EXPECT_EQ(runningCopies(), 1u);
}

TEST_F(AppLaunch, ByNameThatCannotBeLaunchedNeverCallsBack) {
    int calls = 0;
    RunAppWithName("No Such Application", 0, [&] { ++calls; });
    RunAppWithName("No Such Application", 0.5, [&] { ++calls; });
    DispatchQueue::drainMainQueue();
    EXPECT_EQ(calls, 0);
}

TEST_F(AppLaunch, AtPathAnswersOnTheWorkspacesQueue) {
    std::optional<bool> answer;
    RunAppAtPath(bundle_, [&](bool launched) { answer = launched; });
    // Waits for the program itself before looking at the answer, which is delivered separately on
    // the main queue.
    EXPECT_EQ(recordedArguments(), "");
    ASSERT_TRUE(zrtest::runMainUntil([&] { return answer.has_value(); }));
    EXPECT_TRUE(*answer);

    std::optional<bool> missing;
    RunAppAtPath(machine_.userApplications() + "/Missing.app", [&](bool launched) { missing = launched; });
    ASSERT_TRUE(zrtest::runMainUntil([&] { return missing.has_value(); }));
    EXPECT_FALSE(*missing);
}

TEST_F(AppLaunch, AtPathOnOlderSystemsPrintsWhyItFailed) {
    zrtest::ScopedMacOSVersion older("10.14.6");
    const std::string missing = machine_.userApplications() + "/Missing.app";
    std::optional<bool> answer;
    // Output is captured only around this one call, and has to be collected before the checks so
    // that their own messages are printed normally.
    testing::internal::CaptureStdout();
    RunAppAtPath(missing, [&](bool launched) { answer = launched; });
    std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_EQ(answer, false);
    // Only the beginning is compared, up to the error code; the rest of the description is left
    // open and shown if the check fails.
    EXPECT_EQ(printed.rfind("RunAppWithPath: " + missing + ", error: Error Domain=NSOSStatusErrorDomain Code=-10814", 0),
              0u)
        << printed;

    std::optional<bool> launched;
    RunAppAtPath(bundle_, [&](bool ok) { launched = ok; });
    // On this older version the answer is there as soon as the call returns, for success as for
    // failure.
    EXPECT_EQ(launched, true);
    EXPECT_EQ(recordedArguments(), "");
}

}  // namespace
