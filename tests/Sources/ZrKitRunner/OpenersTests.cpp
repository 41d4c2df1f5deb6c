/*
 * Tests OpenFilePath and RestartApp with a fake `open` tool, a shell script in a tools folder made
 * for the test. OpenFilePath is judged by its result, its log and the arguments the script saved.
 * RestartApp does not wait for the tool, so its arguments come through a FIFO, and a replaced
 * terminator counts the quits that would otherwise end the test process.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <atomic>
#include <fstream>

#include "Foundation/NSBundle.h"
#include "RunnerTestSupport.h"
#include "ZrKit/ProcessRunner.h"

namespace {

using zrtest::CapturedLog;

class Openers : public ::testing::Test {
protected:
    // A fake `open` tool running `script`; it records its arguments first.
    void fakeOpen(const std::string& script) {
        // Arguments are saved one per line before `script` runs, so they are there even if the
        // script fails.
        tools_.addTool("open", "printf '%s\\n' \"$@\" > '" + (dir_ / "arguments") + "'\n" + script);
    }
    std::string arguments() { return zrtest::readFile(dir_ / "arguments"); }
    std::string fifo(const std::string& name) {
        std::string path = dir_ / name;
        EXPECT_EQ(::mkfifo(path.c_str(), 0600), 0);
        return path;
    }

    zrtest::TempDir dir_;
    zrtest::ScopedToolsFolder tools_;
};

TEST_F(Openers, OpenFilePathHandsThePathToTheOpenTool) {
    fakeOpen("exit 0");
    CapturedLog log;
    EXPECT_TRUE(OpenFilePath("/srv/report.pdf"));
    EXPECT_EQ(arguments(), "/srv/report.pdf\n");
    EXPECT_TRUE(log.messages().empty());
}

TEST_F(Openers, OpenFilePathLogsTheToolsMessageOnFailure) {
    // $1 is the path, and the message goes to standard error. The newline that echo adds is kept
    // in the log line.
    fakeOpen("echo \"The file $1 does not exist.\" >&2\nexit 1");
    CapturedLog log;
    EXPECT_FALSE(OpenFilePath("/nowhere/x"));
    EXPECT_EQ(log.messages(), std::vector<std::string>{"❌ OpenFilePath: /nowhere/x error: The file /nowhere/x does not exist.\n"});
}

TEST_F(Openers, OpenFilePathSaysUnknownForOutputThatIsNotText) {
    // The octal escapes are the bytes FF FE, which are not valid UTF-8.
    fakeOpen("printf '\\377\\376'\nexit 2");
    CapturedLog log;
    EXPECT_FALSE(OpenFilePath("/x"));
    EXPECT_EQ(log.messages(), std::vector<std::string>{"❌ OpenFilePath: /x error: Unknown"});
}

TEST_F(Openers, OpenFilePathReadsWhileTheToolRuns) {
    // More than a pipe holds, then a failure: the tool must be able to
    // finish writing before it exits.
    fakeOpen("head -c 300000 /dev/zero | tr '\\0' m\nexit 1");
    CapturedLog log;
    EXPECT_FALSE(OpenFilePath("/big"));
    auto lines = log.messages();
    ASSERT_EQ(lines.size(), 1u);
    // The output is 300000 letters without a newline, so an exact size shows that nothing was lost
    // or cut.
    EXPECT_EQ(lines[0].size(), std::string("❌ OpenFilePath: /big error: ").size() + 300000u);
    fakeOpen("head -c 300000 /dev/zero | tr '\\0' m\nexit 0");
    EXPECT_TRUE(OpenFilePath("/big"));
}

TEST_F(Openers, OpenFilePathDoesNotWaitForWhatTheToolLeftRunning) {
    // The tool's background child holds the shared pipe until the test
    // releases it, which the test does only after the call has returned.
    std::string gate = fifo("gate");
    // The child inherits the tool's output, so the pipe does not reach its end when the tool
    // exits. A call that read to the end would hang here.
    fakeOpen("(read line < '" + gate + "'; echo late) &\nexit 0");
    EXPECT_TRUE(OpenFilePath("/x"));
    // Opening the FIFO for writing waits for the child to open its end, and the line then lets it
    // finish.
    std::ofstream(gate) << "go\n";
}

TEST_F(Openers, OpenFilePathWithoutTheToolLogsTheLaunchError) {
    CapturedLog log;
    EXPECT_FALSE(OpenFilePath("/x"));
    auto lines = log.messages();
    ASSERT_EQ(lines.size(), 1u);
    // Code 2 is ENOENT: there is no `open` in the tools folder.
    EXPECT_EQ(lines[0].rfind("❌ OpenFilePath: /x run error: Error Domain=NSPOSIXErrorDomain Code=2 ", 0), 0u) << lines[0];
}

TEST_F(Openers, APathThatLooksLikeAnOptionStaysAPath) {
    fakeOpen("exit 0");
    EXPECT_TRUE(OpenFilePath("-a Calculator"));
    // The leading "./" keeps the tool from reading "-a" as an option, and the whole text stays one
    // argument.
    EXPECT_EQ(arguments(), "./-a Calculator\n");
}

TEST_F(Openers, RestartAppOpensANewCopyOfTheMainBundleAndQuits) {
    std::string app = dir_ / "Velmora Menu.app";
    ASSERT_TRUE(zrtest::writeFile(app + "/Contents/Info.plist", "<plist version=\"1.0\"><dict/></plist>\n"));
    NSBundle::setMainBundlePath(app);
    std::string seen = fifo("seen");
    // Replaces the recording file with a FIFO: reading a plain file could come before the tool had
    // written it.
    tools_.addTool("open", "printf '%s\\n' \"$@\" > '" + seen + "'");
    std::atomic<int> quits{0};
    zr::detail::setApplicationTerminatorForTesting([&] { ++quits; });

    RestartApp();
    EXPECT_EQ(quits.load(), 1);
    // Not waited for: the tool's arguments arrive through the FIFO.
    EXPECT_EQ(zrtest::readFile(seen), "-n\n" + app + "\n");

    // The terminator refers to the local `quits`, so it must be removed before the test returns.
    zr::detail::setApplicationTerminatorForTesting(nullptr);
    NSBundle::setMainBundlePath(std::nullopt);
}

TEST_F(Openers, RestartAppKeepsRunningWhenNoNewCopyCanStart) {
    // The tools folder has no `open`.
    std::atomic<int> quits{0};
    zr::detail::setApplicationTerminatorForTesting([&] { ++quits; });
    CapturedLog log;
    RestartApp();
    // Quitting must depend on the new copy having started; otherwise a failed launch would leave
    // the user with no running application.
    EXPECT_EQ(quits.load(), 0);
    auto lines = log.messages();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].rfind("❌ RestartApp: Error Domain=NSPOSIXErrorDomain Code=2 ", 0), 0u) << lines[0];
    zr::detail::setApplicationTerminatorForTesting(nullptr);
}

}  // namespace
