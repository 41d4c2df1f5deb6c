// Detached launches and the process table behind the running applications.

#include <chrono>
#include <csignal>
#include <filesystem>
#include <gtest/gtest.h>
#include <thread>
#include <unistd.h>

#include "AppKit/DetachedLaunch.h"
#include "AppKit/ProcessTable.h"
#include "Support/TestSupport.h"

namespace fs = std::filesystem;

namespace {

// Waits (for real: the process lives outside the test's clock) until `done`.
template <class Predicate>
bool eventually(Predicate done) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!done()) {
        // Checked only after the condition has failed, so a condition that comes true during the
        // last sleep still counts.
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

// Makes a real copy, since for a symbolic link the kernel would report /bin/sleep as the running
// program. The folders are created first because copy_file does not create them.
std::string copyIntoBundle(const zrtest::TempDir& dir, const std::string& bundle, const std::string& name) {
    const std::string executable = dir / (bundle + "/Contents/MacOS/" + name);
    fs::create_directories(fs::path(executable).parent_path());
    fs::copy_file("/bin/sleep", executable);
    return executable;
}

TEST(DetachedLaunch, BundleExecutableRunsDetachedAndCanBeStopped) {
    zrtest::TempDir dir;
    const std::string executable = copyIntoBundle(dir, "Sleeper.app", "Sleeper");
    auto launched = LaunchDetached({executable, "300"});
    ASSERT_EQ(launched.error, 0);
    ASSERT_GT(launched.pid, 0);
    std::optional<ProcessTable::Entry> entry;
    // Between the fork and the exec a new process can still show another program's path, so this
    // waits for the right one. The assignment also keeps the entry, whose start time identifies
    // the process below.
    ASSERT_TRUE(eventually([&] { return (entry = ProcessTable::entry(launched.pid)) && entry->executablePath == executable; }));
    EXPECT_EQ(ProcessTable::bundleOfExecutable(entry->executablePath), dir / "Sleeper.app");
    // Not our child: nobody here has to wait for it.
    EXPECT_EQ(::waitpid(launched.pid, nullptr, WNOHANG), -1);
    // Tells "not a child of ours" apart from other failures of waitpid.
    EXPECT_EQ(errno, ECHILD);
    bool listed = false;
    for (const auto& e : ProcessTable::list()) listed |= e.pid == launched.pid;
    EXPECT_TRUE(listed);

    // Process numbers are reused, so a signal needs the start time to match as well. With a start
    // time one too high it is refused, and the next check shows that the process still runs.
    EXPECT_FALSE(ProcessTable::sendSignal(launched.pid, entry->startTime + 1, SIGTERM));  // another process
    EXPECT_FALSE(ProcessTable::hasEnded(launched.pid, entry->startTime));
    EXPECT_TRUE(ProcessTable::sendSignal(launched.pid, entry->startTime, SIGTERM));
    // The signal only asks the process to end, so its end has to be waited for.
    EXPECT_TRUE(eventually([&] { return ProcessTable::hasEnded(launched.pid, entry->startTime); }));
    EXPECT_FALSE(ProcessTable::sendSignal(launched.pid, entry->startTime, SIGTERM));
}

// The shell lists its own open descriptors: $$ is its process number, and $0 is the output path
// passed after the script.
TEST(DetachedLaunch, ChildGetsOnlyItsStandardStreams) {
    zrtest::TempDir dir;
    const std::string out = dir / "fds";
    // dup leaves close-on-exec off, so this descriptor would survive an exec unless the launch
    // closes it.
    int stray = ::dup(1);  // a descriptor the child must not inherit
    // The listing appears under its final name only once it is complete.
    auto launched = LaunchDetached({"sh", "-c", "exec > \"$0.part\"; ls /proc/$$/fd; mv \"$0.part\" \"$0\"", out});
    ::close(stray);
    ASSERT_EQ(launched.error, 0);
    ASSERT_TRUE(eventually([&] { return ::access(out.c_str(), F_OK) == 0; }));
    EXPECT_EQ(zrtest::readFile(out), "0\n1\n2\n");
}

TEST(DetachedLaunch, FailuresAreReported) {
    zrtest::TempDir dir;
    // Executable by its mode but in no format the kernel can run. execvp would pass such a file to
    // a shell; the table expects ENOEXEC instead.
    ASSERT_TRUE(zrtest::writeFile(dir / "not-a-program", "plain text\n", 0755));
    struct Case {
        std::vector<std::string> arguments;
        int error;
    } cases[] = {
        {{}, EINVAL},
        {{"no-such-program-zr"}, ENOENT},
        {{dir / "missing"}, ENOENT},
        {{dir / "not-a-program"}, ENOEXEC},
    };
    for (const auto& c : cases) {
        auto launched = LaunchDetached(c.arguments);
        EXPECT_EQ(launched.error, c.error);
        EXPECT_EQ(launched.pid, -1);
    }
}

// The executable must lie directly in Contents/MacOS of a bundle that has a name, so sub/tool, an
// empty file name and a bare ".app" give nothing. With nested bundles the innermost one is the
// answer.
TEST(ProcessTable, BundleOfExecutable) {
    struct Case {
        const char* executable;
        std::optional<std::string> bundle;
    } cases[] = {
        {"/Applications/Velmora.app/Contents/MacOS/Velmora", "/Applications/Velmora.app"},
        {"/a/Outer.app/Contents/Helpers/Inner.app/Contents/MacOS/inner", "/a/Outer.app/Contents/Helpers/Inner.app"},
        {"/a/Velmora.app/Contents/MacOS/", std::nullopt},
        {"/a/Velmora.app/Contents/MacOS/sub/tool", std::nullopt},
        {"/a/.app/Contents/MacOS/x", std::nullopt},
        {"/usr/bin/sleep", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(ProcessTable::bundleOfExecutable(c.executable), c.bundle) << c.executable;
}

}  // namespace
