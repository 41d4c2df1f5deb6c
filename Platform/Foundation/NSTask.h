#pragma once
// A child process: what to run, with which arguments, environment, folder
// and standard streams; launching it, waiting for it, signalling it and its
// outcome.
//
// Launching never goes through a shell: the executable gets the argument list
// as given. The child gets its three standard streams and no other descriptor,
// an empty signal mask and default signal dispositions. When the launch path
// is the macOS path of a tool the emulated platform provides (see
// PlatformToolPath), the stand-in in the platform tools folder runs instead;
// every child finds the tools folder first on its PATH.

#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

#include "Foundation/NSFileHandle.h"
#include "Foundation/NSObject.h"
#include "Foundation/NSPipe.h"

// What a child's standard stream is: this process's own (none), one end of a
// pipe (the write end for output, the read end for input) or a file handle.
class NSTaskStream {
public:
    NSTaskStream() = default;
    NSTaskStream(std::nullptr_t) {}
    NSTaskStream(std::shared_ptr<NSPipe> pipe) : pipe_(std::move(pipe)) {}
    NSTaskStream(std::shared_ptr<NSFileHandle> handle) : handle_(std::move(handle)) {}

    bool isInherited() const { return !pipe_ && !handle_; }
    const std::shared_ptr<NSPipe>& pipe() const { return pipe_; }
    const std::shared_ptr<NSFileHandle>& fileHandle() const { return handle_; }

private:
    std::shared_ptr<NSPipe> pipe_;
    std::shared_ptr<NSFileHandle> handle_;
};

// Why a launch failed. `code` is the errno value (ENOENT: no such file,
// EACCES: not executable or not searchable, ENOEXEC: not a program, ...).
struct NSTaskLaunchError {
    std::string domain = "NSPOSIXErrorDomain";
    int code = 0;
    std::string localizedDescription;
    std::string description() const;
};

class NSTask : public NSObject {
public:
    enum class TerminationReason { exit = 1, uncaughtSignal = 2 };
    using TerminationHandler = std::function<void(const std::shared_ptr<NSTask>&)>;

    // Tasks are shared objects: make them here (or with std::make_shared).
    static std::shared_ptr<NSTask> create() { return std::make_shared<NSTask>(); }
    NSTask() = default;
    ~NSTask() override;
    std::string className() const override { return "NSTask"; }

    // The executable's path. Relative paths are taken against this process's
    // working folder at launch.
    std::string launchPath() const;
    void setLaunchPath(std::string path);
    // The same as a file URL text ("file:///usr/bin/codesign"); a plain path
    // is accepted too.
    std::string executableURL() const;
    void setExecutableURL(const std::string& url);

    std::vector<std::string> arguments() const;
    void setArguments(std::vector<std::string> arguments);
    // None: the child gets this process's environment at launch.
    std::optional<std::map<std::string, std::string>> environment() const;
    void setEnvironment(std::optional<std::map<std::string, std::string>> environment);
    // The child's working folder; this process's working folder when not set.
    std::string currentDirectoryPath() const;
    void setCurrentDirectoryPath(std::string path);

    NSTaskStream standardInput() const;
    void setStandardInput(NSTaskStream stream);
    NSTaskStream standardOutput() const;
    void setStandardOutput(NSTaskStream stream);
    NSTaskStream standardError() const;
    void setStandardError(NSTaskStream stream);

    // Starts the child. False, with the reason in `error` (and in
    // launchError()), when it could not be started; a task launches once.
    // After a successful launch the task closes its own copies of the pipe
    // ends the child got, so readers see the end when the child is done.
    bool run(NSTaskLaunchError* error = nullptr);
    // The same; the reason of a failure is left in launchError().
    bool launch() { return run(nullptr); }
    std::optional<NSTaskLaunchError> launchError() const;

    // Blocks until the child has exited (at once when it never started).
    // The calling thread's run loop is not served meanwhile: on the main
    // thread, timers, the main queue and descriptor sources (D-Bus included)
    // wait until the child ends, and a termination handler that syncs onto
    // the main queue waits too. A worker of the dispatch pool that calls it
    // stops counting against the pool's limit while it waits.
    void waitUntilExit();
    bool isRunning() const;
    // 0 before launch.
    int processIdentifier() const;
    // After exit: the exit status, or the signal's number for a signal death.
    // -1 while the child runs or when it never started.
    int terminationStatus() const;
    TerminationReason terminationReason() const;

    // SIGTERM / SIGINT to the child; nothing once it has exited.
    void terminate();
    void interrupt();

    // Set before launch: the child leads a process group of its own, and the
    // group ends with it: whatever is left of the group when the child ends
    // is killed before the child is reaped (while the unreaped child still
    // holds the group's id, so no other group can have taken it). Processes
    // that left the group (setsid, setpgid) are not followed.
    bool runsInOwnProcessGroup() const;
    void setRunsInOwnProcessGroup(bool on);
    // SIGKILL to the child's whole group (to the child alone when it does not
    // run in a group of its own); nothing once the child has been reaped.
    void killProcessGroup();

    // Called once, on a background thread, after the child has exited; then
    // dropped (so a handler that holds the task does not keep it alive).
    TerminationHandler terminationHandler() const;
    void setTerminationHandler(TerminationHandler handler);

private:
    friend class NSTaskWatcher;
    bool fail(NSTaskLaunchError* out, int code, std::string description);
    void signal(int signo);
    // Called by the child watcher once the child has ended (not yet reaped);
    // reaps it under the task's lock so that no signal can reach a reused pid.
    void reap(const std::shared_ptr<NSTask>& self);

    mutable std::mutex mutex_;
    std::condition_variable exited_;
    std::string launchPath_;
    std::vector<std::string> arguments_;
    std::optional<std::map<std::string, std::string>> environment_;
    std::optional<std::string> currentDirectory_;
    NSTaskStream standardInput_, standardOutput_, standardError_;
    TerminationHandler terminationHandler_;

    bool ownProcessGroup_ = false;
    bool launched_ = false;
    bool hasExited_ = false;
    pid_t pid_ = 0;
    int pidfd_ = -1;
    int status_ = -1;
    TerminationReason reason_ = TerminationReason::exit;
    std::optional<NSTaskLaunchError> launchError_;
};

using Process = NSTask;
