/*
 * Starts real child processes through NSTask and checks how they are launched, fed, read,
 * signalled and reaped. Many tests use processtest::run, which drains both output pipes on
 * threads; the others build the task by hand because they act while the child lives or need a
 * special stream set-up. The helper program takes its mode as first argument, such as exit, flood,
 * cat or pause. By hand the order is to set path, arguments and streams, then run, read to the
 * end, and wait before looking at the status. The TaskToolTest fixture adds a folder with a fake
 * tool to check how Mac tool paths are redirected.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "Foundation/NSTask.h"
#include "Foundation/PlatformSettings.h"
#include "ProcessTestSupport.h"
#include "Support/TestSupport.h"

using processtest::helperPath;
using processtest::Outcome;
using processtest::run;
using processtest::SettingsReload;
using processtest::Signal;
using Reason = NSTask::TerminationReason;
using zrtest::ScopedEnv;
using zrtest::TempDir;

// POSIX leaves this declaration to the program. It is needed for the direct posix_spawn call in
// NeverReapsChildrenItDidNotStart.
extern char** environ;

namespace {

// The bytes the helper's flood mode writes to each stream.
bool isFloodPattern(const std::string& text, char first) {
    // Letters repeat every 26 bytes: with 'a' as first, byte 25 is 'z' and byte 26 is 'a' again. A
    // lost or doubled block shifts the letters unless its length is a multiple of 26. Empty text
    // passes, so callers compare the size as well.
    for (std::size_t i = 0; i < text.size(); ++i)
        if (text[i] != static_cast<char>(first + i % 26)) return false;
    return true;
}

// A task of the helper waiting in pause(), already past its start.
std::shared_ptr<NSTask> pausedHelper(std::shared_ptr<NSPipe>& out) {
    auto task = NSTask::create();
    task->setLaunchPath(helperPath());
    task->setArguments({"pause"});
    out = NSPipe::pipe();
    task->setStandardOutput(out);
    if (!task->run()) return nullptr;
    // Asks for exactly the 6 bytes of "ready\n". Reading to the end of the stream would block
    // here, because the paused child keeps its output open. Once the line has arrived, a signal
    // reaches the helper itself and not a child still being set up.
    if (out->fileHandleForReading()->readDataOfLength(6).string() != "ready\n") return nullptr;
    return task;
}

}  // namespace

TEST(TaskTest, ReportsExitStatuses) {
    // 127 is what shells return for a command not found and 255 is the largest status a byte can
    // hold; both must come through as ordinary exits.
    for (int code : {0, 1, 3, 127, 255}) {
        Outcome outcome = run(helperPath(), {"exit", std::to_string(code)});
        ASSERT_TRUE(outcome.launched);
        EXPECT_EQ(outcome.status, code);
        EXPECT_EQ(outcome.reason, Reason::exit) << code;
    }
}

TEST(TaskTest, ReportsASignalDeathAsUncaughtSignal) {
    struct Case {
        std::string path;
        std::vector<std::string> arguments;
        int signal;
    };
    // For a signal death the status is the signal number itself, not 128 plus the number as a
    // shell would report it. In the last case the shell signals its own process through $$.
    const Case cases[] = {
        {helperPath(), {"raise", std::to_string(SIGKILL)}, SIGKILL},
        {helperPath(), {"raise", std::to_string(SIGSEGV)}, SIGSEGV},
        {"/bin/sh", {"-c", "kill -TERM $$"}, SIGTERM},
    };
    for (const auto& c : cases) {
        Outcome outcome = run(c.path, c.arguments);
        ASSERT_TRUE(outcome.launched);
        EXPECT_EQ(outcome.reason, Reason::uncaughtSignal) << c.signal;
        EXPECT_EQ(outcome.status, c.signal);
    }
}

TEST(TaskTest, TerminateAndInterruptSignalTheRunningChild) {
    // Pointers to member functions let both actions go through the same steps, each with the
    // signal it should cause.
    const std::pair<void (NSTask::*)(), int> cases[] = {{&NSTask::terminate, SIGTERM}, {&NSTask::interrupt, SIGINT}};
    for (const auto& [action, signo] : cases) {
        std::shared_ptr<NSPipe> out;
        auto task = pausedHelper(out);
        ASSERT_TRUE(task);
        EXPECT_TRUE(task->isRunning());
        EXPECT_GT(task->processIdentifier(), 0);
        // -1 marks a status that is not known yet; no exit code or signal number has that value.
        EXPECT_EQ(task->terminationStatus(), -1);
        ((*task).*action)();
        // The child dies some time after the signal is sent, so the final state may be read only
        // after this wait.
        task->waitUntilExit();
        EXPECT_FALSE(task->isRunning());
        EXPECT_EQ(task->terminationReason(), Reason::uncaughtSignal);
        EXPECT_EQ(task->terminationStatus(), signo);
        task->terminate();  // after the end: nothing happens
        EXPECT_EQ(task->terminationStatus(), signo);
    }
}

TEST(TaskTest, KeepsStandardOutputAndErrorApart) {
    Outcome outcome = run("/bin/sh", {"-c", "echo out; echo err >&2; echo more"});
    ASSERT_TRUE(outcome.launched);
    EXPECT_EQ(outcome.out, "out\nmore\n");
    EXPECT_EQ(outcome.err, "err\n");
    EXPECT_EQ(outcome.status, 0);
}

TEST(TaskTest, OnePipeCanTakeBothStreams) {
    auto task = NSTask::create();
    task->setLaunchPath("/bin/sh");
    task->setArguments({"-c", "echo out; echo err >&2"});
    auto pipe = NSPipe::pipe();
    task->setStandardOutput(pipe);
    task->setStandardError(pipe);
    ASSERT_TRUE(task->run());
    // The streams share one pipe, so the text arrives in the order it was written. The read can
    // end only when no write end is open any more, which means our copy must have been closed by
    // the launch.
    EXPECT_EQ(pipe->fileHandleForReading()->readDataToEndOfFile().string(), "out\nerr\n");
    task->waitUntilExit();
    EXPECT_EQ(task->terminationStatus(), 0);
}

TEST(TaskTest, DrainsSeveralMegabytesOnBothStreamsConcurrently) {
    // 3145851 bytes, far beyond what a pipe holds by default and not a round block size. Reading
    // one stream to its end before the other would deadlock: the child would block on the full
    // pipe nobody reads.
    constexpr std::size_t size = 3 * 1024 * 1024 + 123;
    Outcome outcome = run(helperPath(), {"flood", std::to_string(size)});
    ASSERT_TRUE(outcome.launched);
    EXPECT_EQ(outcome.status, 0);
    EXPECT_EQ(outcome.out.size(), size);
    EXPECT_EQ(outcome.err.size(), size);
    EXPECT_TRUE(isFloodPattern(outcome.out, 'a'));
    EXPECT_TRUE(isFloodPattern(outcome.err, 'A'));
}

TEST(TaskTest, ReadabilityHandlersCollectBothStreamsToTheEnd) {
    constexpr std::size_t size = 4 * 1024 * 1024;
    auto task = NSTask::create();
    task->setLaunchPath(helperPath());
    task->setArguments({"flood", std::to_string(size)});
    auto outPipe = NSPipe::pipe();
    auto errPipe = NSPipe::pipe();
    task->setStandardOutput(outPipe);
    task->setStandardError(errPipe);

    // Guards the two strings and the counter, since the handlers do not run on the test's thread.
    std::mutex lock;
    std::string out, err;
    int emptyReads = 0;
    Signal ended;
    // Builds one handler per stream. The inner lambda captures the string by reference, so it
    // appends to the test's own out or err and must not run after they are gone.
    auto collect = [&](std::string& into) {
        return [&](const std::shared_ptr<NSFileHandle>& handle) {
            // Read before taking the lock, so a slow read on one stream does not hold up the
            // other.
            NSData data = handle->availableData();
            std::lock_guard guard(lock);
            // Empty data means the end of the stream, not a pause in it. Each stream raises the
            // signal once, which is why the test waits for a count of 2.
            if (data.empty()) {
                ++emptyReads;
                ended.raise();
            } else {
                into += data.string();
            }
        };
    };
    outPipe->fileHandleForReading()->setReadabilityHandler(collect(out));
    errPipe->fileHandleForReading()->setReadabilityHandler(collect(err));
    ASSERT_TRUE(task->run());
    ASSERT_TRUE(ended.wait(2));
    task->waitUntilExit();

    // Taking the lock also waits for the last handler to finish its update. A count of exactly 2
    // then shows that no handler was called again after its end.
    std::lock_guard guard(lock);
    EXPECT_EQ(emptyReads, 2);
    EXPECT_EQ(out.size(), size);
    EXPECT_EQ(err.size(), size);
    EXPECT_TRUE(isFloodPattern(out, 'a'));
    EXPECT_TRUE(isFloodPattern(err, 'A'));
    // Having read the end, the handlers are done and cleared.
    EXPECT_FALSE(outPipe->fileHandleForReading()->readabilityHandler());
    EXPECT_FALSE(errPipe->fileHandleForReading()->readabilityHandler());
}

TEST(TaskTest, FeedsStandardInputWhileReadingTheOutput) {
    std::string input(2 * 1024 * 1024, '\0');
    // The pattern repeats every 251 bytes and includes NUL, so text handling that stops at a NUL
    // shows up. A missing 4096-byte block shows too, as 4096 leaves 80 when divided by 251.
    for (std::size_t i = 0; i < input.size(); ++i) input[i] = static_cast<char>(i * 7 % 251);
    auto task = NSTask::create();
    task->setLaunchPath(helperPath());
    task->setArguments({"cat"});
    auto in = NSPipe::pipe();
    auto out = NSPipe::pipe();
    task->setStandardInput(in);
    task->setStandardOutput(out);
    ASSERT_TRUE(task->run());
    // Writing needs its own thread. The child echoes as it reads, so with 2 MiB both pipes fill
    // up, and a single thread would block in the write while the child blocks on its output.
    std::thread writer([&] {
        EXPECT_TRUE(in->fileHandleForWriting()->writeData(NSData::fromString(input)));
        // Closing is what tells the child that its input has ended. Without it the child would go
        // on waiting and the read below would never finish.
        in->fileHandleForWriting()->closeFile();
    });
    std::string echoed = out->fileHandleForReading()->readDataToEndOfFile().string();
    writer.join();
    task->waitUntilExit();
    EXPECT_EQ(task->terminationStatus(), 0);
    // Compared through a bool so that a failure prints two sizes and not megabytes of binary data.
    EXPECT_TRUE(echoed == input) << echoed.size() << " bytes came back of " << input.size();
}

TEST(TaskTest, WritingToAChildThatStoppedReadingFailsInsteadOfKillingUs) {
    auto task = NSTask::create();
    task->setLaunchPath(helperPath());
    task->setArguments({"exit", "0"});
    auto in = NSPipe::pipe();
    task->setStandardInput(in);
    ASSERT_TRUE(task->run());
    // Waiting first makes sure that the child's read end is gone, so the write fails for certain
    // and is not merely swallowed by the pipe's buffer.
    task->waitUntilExit();
    auto writer = in->fileHandleForWriting();
    EXPECT_FALSE(writer->writeData(NSData::fromString(std::string(256 * 1024, 'x'))));
    EXPECT_EQ(writer->lastError(), EPIPE);
    // An EPIPE return is not enough: a SIGPIPE that was blocked and left pending would kill the
    // process as soon as it was unblocked.
    sigset_t pending;
    sigpending(&pending);
    EXPECT_FALSE(sigismember(&pending, SIGPIPE));
}

TEST(TaskTest, NullDeviceGivesAnEmptyInput) {
    // The cat mode runs until its input ends; the null device is at its end from the first read,
    // so the child stops at once with nothing to echo.
    Outcome outcome = run(helperPath(), {"cat"},
                          [](NSTask& task) { task.setStandardInput(NSFileHandle::fileHandleWithNullDevice()); });
    ASSERT_TRUE(outcome.launched);
    EXPECT_EQ(outcome.status, 0);
    EXPECT_EQ(outcome.out, "");
}

TEST(TaskTest, LaunchFailuresSayWhy) {
    TempDir dir;
    ASSERT_TRUE(zrtest::writeFile(dir / "plain.txt", "echo hi\n", 0644));
    struct Case {
        std::string name;
        std::string path;
        std::optional<std::string> folder;
        int code;
        std::string mentions;
    };
    // Codes alone do not tell the cases apart: two give EACCES and two give ENOENT, so the message
    // is checked too. In the working folder case /bin/true is a good program, and the message has
    // to name the folder.
    const Case cases[] = {
        {"missing", dir / "no-such-program", std::nullopt, ENOENT, dir / "no-such-program"},
        {"not executable", dir / "plain.txt", std::nullopt, EACCES, "not executable"},
        {"folder", dir.path(), std::nullopt, EACCES, "folder"},
        {"missing working folder", "/bin/true", dir / "gone", ENOENT, dir / "gone"},
        {"no path", "", std::nullopt, EINVAL, "no launch path"},
    };
    for (const auto& c : cases) {
        auto task = NSTask::create();
        task->setLaunchPath(c.path);
        if (c.folder) task->setCurrentDirectoryPath(*c.folder);
        auto out = NSPipe::pipe();
        task->setStandardOutput(out);
        NSTaskLaunchError error;
        EXPECT_FALSE(task->run(&error)) << c.name;
        EXPECT_EQ(error.code, c.code) << c.name << ": " << error.description();
        EXPECT_NE(error.localizedDescription.find(c.mentions), std::string::npos) << error.localizedDescription;
        // The failure is kept on the task as well as written to the caller's argument. This stops
        // the test before the next line would dereference an empty result.
        ASSERT_TRUE(task->launchError()) << c.name;
        EXPECT_EQ(task->launchError()->code, c.code);
        EXPECT_FALSE(task->isRunning());
        EXPECT_EQ(task->processIdentifier(), 0);
        task->waitUntilExit();  // returns at once: nothing ran
        EXPECT_EQ(task->terminationStatus(), -1);
        // The write end is still ours: nothing was handed to a child.
        EXPECT_GE(out->fileHandleForWriting()->fileDescriptor(), 0);
    }
}

TEST(TaskTest, NothingHoldingANulIsRun) {
    using namespace std::string_literals;
    TempDir dir;
    // Each text cut at its NUL would be a good one; the child would run with
    // another program, argument, variable or folder than the one asked for.
    struct Case {
        std::string name, path, argument, variable, folder;
    };
    // The s suffix keeps the bytes after the NUL, so the first path is 11 characters long. A plain
    // literal would end at the NUL, and the case would test an ordinary launch.
    const Case cases[] = {
        {"program", "/bin/true\0x"s, "a", "A=1", "/"},
        {"argument", "/bin/true", "a\0b"s, "A=1", "/"},
        {"variable", "/bin/true", "a", "A=1\0B=2"s, "/"},
        {"folder", "/bin/true", "a", "A=1", "/\0tmp"s},
    };
    for (const auto& c : cases) {
        auto task = NSTask::create();
        task->setLaunchPath(c.path);
        task->setArguments({c.argument});
        // Splits at the first "=", so the variable A gets the value "1", a NUL and "B=2". As a C
        // string that entry would read just A=1.
        const auto equals = c.variable.find('=');
        task->setEnvironment(
            std::map<std::string, std::string>{{c.variable.substr(0, equals), c.variable.substr(equals + 1)}});
        task->setCurrentDirectoryPath(c.folder);
        NSTaskLaunchError error;
        EXPECT_FALSE(task->run(&error)) << c.name;
        EXPECT_EQ(error.code, EINVAL) << c.name << ": " << error.description();
        EXPECT_EQ(task->processIdentifier(), 0) << c.name;
    }
}

TEST(TaskTest, LaunchReportsFailureTheSameWay) {
    auto task = NSTask::create();
    task->setLaunchPath("/nonexistent/program");
    // No error argument is passed here, so launchError() is where the reason has to be found.
    EXPECT_FALSE(task->launch());
    ASSERT_TRUE(task->launchError());
    EXPECT_EQ(task->launchError()->code, ENOENT);
    EXPECT_NE(task->launchError()->description().find("NSPOSIXErrorDomain"), std::string::npos);
}

TEST(TaskTest, LaunchesOnlyOnce) {
    auto task = NSTask::create();
    task->setLaunchPath(helperPath());
    task->setArguments({"exit", "4"});
    ASSERT_TRUE(task->run());
    NSTaskLaunchError error;
    // The refusal must not disturb the first child, which still ends with its own status 4 below.
    EXPECT_FALSE(task->run(&error));
    EXPECT_EQ(error.code, EBUSY);
    task->waitUntilExit();
    EXPECT_EQ(task->terminationStatus(), 4);
}

TEST(TaskTest, ChildGetsNoDescriptorButItsStandardStreams) {
    // Descriptors this process opened without close-on-exec, high and low.
    int plain = ::open("/dev/null", O_RDONLY);
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    // F_DUPFD returns the lowest free descriptor from 100 upwards and leaves close-on-exec off.
    // This catches a launch that closes only a short range of low numbers.
    int high = ::fcntl(fds[0], F_DUPFD, 100);
    ASSERT_GE(plain, 3);
    ASSERT_GE(high, 100);
    // The descriptors are closed right after the run and before any assertion, so a failure does
    // not leave them open for later tests.
    Outcome outcome = run(helperPath(), {"fds"});
    ::close(plain);
    ::close(fds[0]);
    ::close(fds[1]);
    ::close(high);
    ASSERT_TRUE(outcome.launched);
    EXPECT_EQ(outcome.out, "0 1 2\n");
}

TEST(TaskTest, StandardHandlesBelowThreeAreNotMixedUp) {
    // The child's output goes to what is our standard input's descriptor
    // number once we swap a pipe in there: dup2 order must not lose it.
    auto pipe = NSPipe::pipe();
    int savedIn = ::dup(STDIN_FILENO);
    ASSERT_GE(savedIn, 0);
    // Descriptor 0 now writes into the pipe. The child needs it as its 1 and the null device as
    // its 0; filling 0 first without saving the old one would send the output to the null device.
    ASSERT_EQ(::dup2(pipe->fileHandleForWriting()->fileDescriptor(), STDIN_FILENO), 0);
    auto task = NSTask::create();
    task->setLaunchPath("/bin/sh");
    task->setArguments({"-c", "echo swapped"});
    task->setStandardOutput(NSFileHandle::fileHandleWithStandardInput());
    task->setStandardInput(NSFileHandle::fileHandleWithNullDevice());
    // The result is kept and checked only after our own standard input is back, as a failed
    // assertion returns from the test at once.
    bool launched = task->run();
    ::dup2(savedIn, STDIN_FILENO);
    ::close(savedIn);
    ASSERT_TRUE(launched);
    task->waitUntilExit();
    // The task was given descriptor 0 and not the pipe, so the pipe's own write end is still open
    // here. Unless it is closed, the read below never sees the end.
    pipe->fileHandleForWriting()->closeFile();
    EXPECT_EQ(pipe->fileHandleForReading()->readDataToEndOfFile().string(), "swapped\n");
}

TEST(TaskTest, PassesArgumentsLiterallyWithoutAShell) {
    // Each text would change if a shell saw it: split, expanded, run as a command or dropped. The
    // helper puts brackets around every argument, so even the empty one is visible, as [].
    const std::vector<std::string> arguments = {"two words", "$HOME", "; echo injected", "'quoted'", "", "*", "a\\b"};
    std::vector<std::string> all = {"args"};
    all.insert(all.end(), arguments.begin(), arguments.end());
    Outcome outcome = run(helperPath(), all);
    ASSERT_TRUE(outcome.launched);
    std::string expected;
    for (const auto& argument : arguments) expected += "[" + argument + "]\n";
    EXPECT_EQ(outcome.out, expected);
}

TEST(TaskTest, UsesTheGivenEnvironmentAndWorkingFolder) {
    TempDir dir;
    // The child's pwd can print the path with symbolic links resolved, so the expected folder is
    // resolved first.
    std::string folder = std::filesystem::canonical(dir.path()).string();
    // ${HOME-unset} prints "unset" only if HOME is absent, not if it is empty. It shows that the
    // given map replaces our environment and is not merged into it.
    Outcome outcome = run("/bin/sh", {"-c", "pwd; echo \"$ZR_GIVEN\"; echo \"${HOME-unset}\""}, [&](NSTask& task) {
        task.setEnvironment(std::map<std::string, std::string>{{"ZR_GIVEN", "given value"}});
        task.setCurrentDirectoryPath(folder);
    });
    ASSERT_TRUE(outcome.launched);
    EXPECT_EQ(outcome.out, folder + "\ngiven value\nunset\n");

    auto task = NSTask::create();
    EXPECT_EQ(task->currentDirectoryPath(), std::filesystem::current_path().string());
}

TEST(TaskTest, InheritsThisProcessEnvironmentByDefault) {
    ScopedEnv marker("ZR_INHERITED_MARKER", "from parent");
    Outcome outcome = run("/bin/sh", {"-c", "echo \"$ZR_INHERITED_MARKER\""});
    EXPECT_EQ(outcome.out, "from parent\n");
}

TEST(TaskTest, ChildStartsWithAnEmptySignalMaskAndDefaultDispositions) {
    // Blocked signals and ignored ones both survive the start of a new program, so the launch has
    // to reset them. Otherwise a child could come up deaf to SIGTERM.
    sigset_t blocked, old;
    sigemptyset(&blocked);
    sigaddset(&blocked, SIGUSR1);
    sigaddset(&blocked, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &blocked, &old);
    struct sigaction ignore {}, previousPipe{}, previousHup{};
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGPIPE, &ignore, &previousPipe);
    sigaction(SIGHUP, &ignore, &previousHup);

    Outcome outcome = run(helperPath(), {"signals"});

    // Put back before the first assertion, so that a failure cannot leave this process with
    // changed signal handling.
    sigaction(SIGPIPE, &previousPipe, nullptr);
    sigaction(SIGHUP, &previousHup, nullptr);
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
    ASSERT_TRUE(outcome.launched);
    // Hex masks, bit n-1 for signal n. The C library's spawn leaves its two
    // reserved signals (32 and 33) ignored; a new program of that library
    // installs its own handlers for them, and nothing else may use them.
    unsigned long long blockedMask = ~0ull, ignoredMask = ~0ull;
    ASSERT_EQ(std::sscanf(outcome.out.c_str(), "SigBlk:\t%llx\nSigIgn:\t%llx", &blockedMask, &ignoredMask), 2)
        << outcome.out;
    EXPECT_EQ(blockedMask, 0u);
    // Clears the bits of signals 32 and 33 before comparing. Had the ignored SIGHUP (1) and
    // SIGPIPE (13) leaked into the child, bits 0 and 12 would remain, giving 0x1001.
    EXPECT_EQ(ignoredMask & ~((1ull << 31) | (1ull << 32)), 0u) << std::hex << ignoredMask;
}

TEST(TaskTest, TakesAFileURLAsExecutable) {
    TempDir dir;
    std::string tool = dir / "with space/tool";
    ASSERT_TRUE(zrtest::writeFile(tool, "#!/bin/sh\necho \"ran $1\"\n", 0755));
    auto task = NSTask::create();
    std::string url = "file://" + dir.path() + "/with%20space/tool";
    task->setExecutableURL(url);
    // The path has its %20 decoded to a space, while executableURL() gives back the encoded text
    // as it was set.
    EXPECT_EQ(task->launchPath(), tool);
    EXPECT_EQ(task->executableURL(), url);
    task->setArguments({"ok"});
    auto out = NSPipe::pipe();
    task->setStandardOutput(out);
    ASSERT_TRUE(task->run());
    EXPECT_EQ(out->fileHandleForReading()->readDataToEndOfFile().string(), "ran ok\n");
    task->waitUntilExit();
}

// Points the tools setting at a temporary folder that holds one fake tool, system_profiler. Tests
// rely on every other tool being absent from it.
class TaskToolTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The script reports its arguments on one stream and its own path on the other, so a test
        // can tell both what was passed and which file ran.
        ASSERT_TRUE(zrtest::writeFile(tools_ / "system_profiler",
                                      "#!/bin/sh\necho \"fake system_profiler $*\"\necho \"argv0 $0\" >&2\n", 0755));
        // The members have set the variable by now, but the cached settings still hold the old
        // folder until this call.
        NSProcessInfo::reloadSettingsForTesting();
    }

    // The order of these members matters. The variable takes its value from tools_, so the folder
    // comes first, and reload_ stands before the variable so that it is destroyed after it and
    // reads the restored environment.
    TempDir tools_;
    SettingsReload reload_;
    ScopedEnv toolsVariable_{"ZR_PLATFORM_TOOLS", tools_.path().c_str()};
};

TEST_F(TaskToolTest, MacToolPathRunsTheStandInFromTheToolsFolder) {
    Outcome outcome = run("/usr/sbin/system_profiler", {"SPPowerDataType"});
    ASSERT_TRUE(outcome.launched);
    EXPECT_EQ(outcome.status, 0);
    EXPECT_EQ(outcome.out, "fake system_profiler SPPowerDataType\n");
    // For a script with a #! line, $0 is the path that was really executed, so this shows the
    // redirected file and not the Mac path that was asked for.
    EXPECT_EQ(outcome.err, "argv0 " + (tools_ / "system_profiler") + "\n");
}

TEST_F(TaskToolTest, ShellCommandLinesFindTheToolsFirstOnPath) {
    Outcome outcome = run("/bin/sh", {"-c", "system_profiler x | tr a-z A-Z; echo \"$PATH\""});
    ASSERT_TRUE(outcome.launched);
    EXPECT_EQ(outcome.out.substr(0, outcome.out.find('\n') + 1), "FAKE SYSTEM_PROFILER X\n");
    // Finding the folder at the very first newline means that PATH begins with it. The first line
    // has 22 characters, so both searches must give 22; a folder further along PATH would be found
    // later or not at all.
    EXPECT_EQ(outcome.out.find("\n" + tools_.path() + ":"), outcome.out.find('\n')) << outcome.out;
}

TEST_F(TaskToolTest, AGivenEnvironmentWithoutPathStillFindsTheTools) {
    // The empty map leaves the child without any PATH. The launch then has to supply a standard
    // list itself, with the tools folder in front, as the expected text below shows.
    Outcome outcome = run("/bin/sh", {"-c", "echo \"$PATH\"; system_profiler y"}, [](NSTask& task) {
        task.setEnvironment(std::map<std::string, std::string>{});
    });
    ASSERT_TRUE(outcome.launched);
    EXPECT_EQ(outcome.out, tools_.path() + ":/usr/local/bin:/usr/bin:/bin:/usr/sbin:/sbin\nfake system_profiler y\n");
}

TEST_F(TaskToolTest, ChildrenEmulateTheSameMachine) {
    TempDir root;
    // No extra SettingsReload is needed: these locals end before the fixture's members do, so
    // reload_ still runs after every variable is restored.
    ScopedEnv rootVariable("ZR_PLATFORM_ROOT", root.path().c_str());
    ScopedEnv version("ZR_MACOS_VERSION", "13.4");
    NSProcessInfo::reloadSettingsForTesting();
    // The environment changes afterwards; the child still gets the settings in force.
    ScopedEnv changed("ZR_MACOS_VERSION", "15.0");
    Outcome outcome = run(helperPath(), {"settings"});
    ASSERT_TRUE(outcome.launched);
    // The child reports 13.4, the value at the last reload, and not the 15.0 now in our
    // environment. So the launch hands over the cached settings and not the raw variables.
    EXPECT_EQ(outcome.out, "root=" + root.path() + "\nversion=13.4.0\ntools=" + tools_.path() + "\n");
}

TEST_F(TaskToolTest, LinuxToolsAndMissingStandInsAreNotConfused) {
    Outcome direct = run("/bin/sh", {"-c", "echo direct"});
    EXPECT_EQ(direct.out, "direct\n");

    auto task = NSTask::create();
    // This is a redirected Mac path, but the fixture's folder has no such tool. The launch must
    // fail even if the Linux machine has a program at that path, and the message names both
    // places.
    task->setLaunchPath("/usr/bin/lipo");
    NSTaskLaunchError error;
    EXPECT_FALSE(task->run(&error));
    EXPECT_EQ(error.code, ENOENT);
    EXPECT_NE(error.localizedDescription.find(tools_ / "lipo"), std::string::npos) << error.localizedDescription;
    EXPECT_NE(error.localizedDescription.find("/usr/bin/lipo"), std::string::npos);
}

TEST(TaskTest, TerminationHandlerRunsOnceOnABackgroundThreadAfterExit) {
    Signal called;
    std::atomic<int> calls{0};
    std::thread::id handlerThread;
    // Starts at a value that is neither a real status nor the -1 of an unfinished task, so a
    // handler that never ran cannot pass for one that did.
    int seenStatus = -2;
    bool seenRunning = true;
    std::weak_ptr<NSTask> weak;
    {
        auto task = NSTask::create();
        weak = task;
        task->setLaunchPath("/bin/sh");
        task->setArguments({"-c", "exit 7"});
        // The handler uses the task it is passed. Capturing the shared pointer instead would make
        // the task own itself through its handler and spoil the check on dropped references.
        task->setTerminationHandler([&](const std::shared_ptr<NSTask>& ended) {
            handlerThread = std::this_thread::get_id();
            seenStatus = ended->terminationStatus();
            seenRunning = ended->isRunning();
            ++calls;
            // Raised last, after all results are written. The lock inside Signal makes these plain
            // variables visible to the waiting test thread.
            called.raise();
        });
        ASSERT_TRUE(task->run());
        // Dropping our reference: the running task is kept until it ends.
    }
    ASSERT_TRUE(called.wait());
    EXPECT_EQ(calls.load(), 1);
    EXPECT_NE(handlerThread, std::this_thread::get_id());
    EXPECT_EQ(seenStatus, 7);
    EXPECT_FALSE(seenRunning);
    // The task may already be gone, as nobody but the running task itself had to keep it. Both
    // outcomes are fine, and the handler is checked only if the object is still there.
    auto task = weak.lock();
    if (task) {
        task->waitUntilExit();
        EXPECT_FALSE(task->terminationHandler());  // dropped after its one call
    }
}

TEST(TaskTest, NeverReapsChildrenItDidNotStart) {
    pid_t foreign = 0;
    // posix_spawn takes pointers to non-const characters, so the arguments are writable arrays and
    // not literals.
    char sh[] = "/bin/sh", dashC[] = "-c", script[] = "exit 5";
    char* argv[] = {sh, dashC, script, nullptr};
    ASSERT_EQ(posix_spawn(&foreign, "/bin/sh", nullptr, nullptr, argv, environ), 0);
    // Wait until the foreign child has ended, leaving it for its owner to reap.
    siginfo_t info{};
    // WNOWAIT reports the end but leaves the child to be collected, so it is a finished, unreaped
    // process while the tasks below run.
    ASSERT_EQ(waitid(P_PID, static_cast<id_t>(foreign), &info, WEXITED | WNOWAIT), 0);

    // Each run makes NSTask collect a child of its own. Collecting just any ended child would take
    // the foreign one too, and the waitpid below would fail instead of returning its id.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(run(helperPath(), {"exit", "0"}).status, 0);

    int status = 0;
    ASSERT_EQ(waitpid(foreign, &status, 0), foreign);
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 5);
}

TEST(TaskTest, ManyTasksAtOnceAllFinish) {
    std::vector<std::shared_ptr<NSTask>> tasks;
    for (int i = 0; i < 24; ++i) {
        auto task = NSTask::create();
        task->setLaunchPath(helperPath());
        task->setArguments({"exit", std::to_string(i)});
        ASSERT_TRUE(task->run());
        tasks.push_back(task);
    }
    // Waits in starting order, whatever order the children ended in, so some waits are for tasks
    // that finished long ago. The 24 different codes show that no status went to the wrong task.
    for (int i = 0; i < 24; ++i) {
        tasks[static_cast<std::size_t>(i)]->waitUntilExit();
        EXPECT_EQ(tasks[static_cast<std::size_t>(i)]->terminationStatus(), i);
    }
}
