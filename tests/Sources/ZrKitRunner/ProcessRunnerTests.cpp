/*
 * Runs real child processes through ExecuteCustomCMD and ExecuteCMD and checks the optional text
 * they give back and the lines they log. An exit status of 0 gives the collected output; a nonzero
 * status, a signal or a failed launch gives none. The helper sh wraps a script for
 * ExecuteCustomCMD, while ExecuteCMD brings its own /bin/bash. Tests about logging hold a
 * CapturedLog for their scope, because that object both switches logging on and collects the
 * lines.
 */
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "RunnerTestSupport.h"
#include "ZrKit/ProcessRunner.h"

namespace {

using zrtest::CapturedLog;

std::optional<std::string> sh(const std::string& script, bool logEnable = false) {
    return ExecuteCustomCMD("/bin/sh", {"-c", script}, logEnable);
}

TEST(ProcessRunner, ASilentSuccessGivesTheEmptyTextNotNone) {
    auto result = ExecuteCustomCMD("/bin/true", {}, false);
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(*result, "");
}

TEST(ProcessRunner, ResultFollowsTheStreamsAndTheStatus) {
    struct Case {
        const char* script;
        std::optional<std::string> expected;
    };
    // Standard output wins when it holds readable text; standard error steps in when output is
    // empty or, like the bytes \377\376, not valid UTF-8. Both ends are trimmed but inner blank
    // lines stay. A failed end discards even text already written.
    const Case cases[] = {
        {"echo out; echo err >&2", std::string("out")},
        {"echo '  only err  ' >&2", std::string("only err")},
        {"printf '\\n\\n  first\\n\\nsecond  \\n\\n'", std::string("first\n\nsecond")},
        {"printf '\\377\\376 not text'; echo fallback >&2", std::string("fallback")},
        {"echo out; exit 3", std::nullopt},
        {"kill -9 $$", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(sh(c.script), c.expected) << c.script;
}

TEST(ProcessRunner, LogsSuccessAndWarningByStandardError) {
    CapturedLog log;
    EXPECT_EQ(ExecuteCustomCMD("/bin/echo", {"hi", "there"}, true), "hi there");
    EXPECT_EQ(sh("echo careful >&2", true), "careful");
    auto lines = log.messages();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "✅ ExecuteCMD '/bin/echo hi there' 执行成功:\nhi there");
    EXPECT_EQ(lines[1], "⚠️ ExecuteCMD '/bin/sh -c echo careful >&2' 执行成功:\ncareful");
}

TEST(ProcessRunner, AFailedExitLogsThreeItems) {
    CapturedLog log;
    EXPECT_EQ(sh("echo bad >&2; exit 3", true), std::nullopt);
    // For a signal the status item carries the signal number, 9, instead of an exit code, and the
    // silent script leaves the text after the colon empty.
    EXPECT_EQ(sh("kill -9 $$", true), std::nullopt);
    auto lines = log.messages();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "❌ ExecuteCMD '/bin/sh -c echo bad >&2; exit 3' 执行失败: bad👈\nstatus: 3👈\nreason: exit👈");
    EXPECT_EQ(lines[1], "❌ ExecuteCMD '/bin/sh -c kill -9 $$' 执行失败: 👈\nstatus: 9👈\nreason: uncaughtSignal👈");
}

TEST(ProcessRunner, AMissingOrNonExecutableProgramGivesNoneAndLogsTheLaunchError) {
    zrtest::TempDir dir;
    // Mode 0644 has no execute bit, so this launch fails with EACCES (13), while the absent file
    // gives ENOENT (2). The checks below compare the start of each line: rfind with position 0
    // matches nowhere else.
    ASSERT_TRUE(zrtest::writeFile(dir / "plain", "echo never\n", 0644));
    CapturedLog log;
    EXPECT_EQ(ExecuteCustomCMD(dir / "missing", {"a"}, true), std::nullopt);
    EXPECT_EQ(ExecuteCustomCMD(dir / "plain", {}, true), std::nullopt);
    auto lines = log.messages();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].rfind("❌ ExecuteCMD '" + (dir / "missing") + " a' 发生错误: Error Domain=NSPOSIXErrorDomain Code=2 ", 0),
              0u)
        << lines[0];
    EXPECT_EQ(lines[1].rfind("❌ ExecuteCMD '" + (dir / "plain") + "' 发生错误: Error Domain=NSPOSIXErrorDomain Code=13 ", 0),
              0u)
        << lines[1];
}

TEST(ProcessRunner, WithoutLogEnableNothingIsLogged) {
    CapturedLog log;
    EXPECT_EQ(sh("echo x"), "x");
    EXPECT_EQ(sh("exit 1"), std::nullopt);
    EXPECT_EQ(ExecuteCustomCMD("/nonexistent/tool", {}, false), std::nullopt);
    EXPECT_TRUE(log.messages().empty());
}

// Reading one stream to its end before the other would hang here: the child blocks on the full
// pipe and so does not close the one being read.
TEST(ProcessRunner, AChildFillingOnePipeWhileTheOtherIsOpenCompletes) {
    // Far more than a pipe holds, on each stream while the other stays open.
    EXPECT_EQ(sh("head -c 600000 /dev/zero | tr '\\0' e >&2; echo done"), "done");
    auto result = sh("head -c 600000 /dev/zero | tr '\\0' o; echo late >&2");
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(result->size(), 600000u);
}

TEST(ProcessRunner, WaitsForEveryProcessThatKeepsTheOutputOpen) {
    // The shell exits at once; its background child still holds the pipe.
    EXPECT_EQ(sh("(sleep 0.2; echo late) & echo early"), "early\nlate");
}

TEST(ProcessRunner, SeparateRunsProceedInParallel) {
    std::vector<std::optional<std::string>> results(8);
    std::vector<std::thread> threads;
    // Each thread writes its own slot of a vector sized beforehand, so no lock is needed; i is
    // captured by value because the loop moves on while the threads run.
    for (std::size_t i = 0; i < results.size(); ++i)
        threads.emplace_back([&, i] { results[i] = sh("head -c 100000 /dev/zero >&2; echo " + std::to_string(i)); });
    for (auto& t : threads) t.join();
    for (std::size_t i = 0; i < results.size(); ++i) EXPECT_EQ(results[i], std::to_string(i));
}

// Bash gives the first argument after the script to $0 and the next to $1; without extra arguments
// $0 is the shell's own path.
TEST(ShellRunner, ExtraArgumentsStartAtParameterZero) {
    EXPECT_EQ(ExecuteCMD("echo \"$0\"", std::vector<std::string>{"x"}, false), "x");
    EXPECT_EQ(ExecuteCMD("echo \"$0 $1\"", std::vector<std::string>{"a", "b c"}, false), "a b c");
    EXPECT_EQ(ExecuteCMD("echo \"$0\"", std::nullopt, false), "/bin/bash");
}

TEST(ShellRunner, ArgumentsStayData) {
    // A value with shell syntax in it is a parameter, never code.
    EXPECT_EQ(ExecuteCMD("printf '%s' \"$0\"", std::vector<std::string>{"$(echo injected); exit 7"}, false),
              "$(echo injected); exit 7");
}

TEST(ShellRunner, LogsUnderTheShellsCommandLine) {
    CapturedLog log;
    EXPECT_EQ(ExecuteCMD("exit 2", std::nullopt, true), std::nullopt);
    auto lines = log.messages();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], "❌ ExecuteCMD '/bin/bash -c exit 2' 执行失败: 👈\nstatus: 2👈\nreason: exit👈");
}

}  // namespace
