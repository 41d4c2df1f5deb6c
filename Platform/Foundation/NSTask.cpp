#include "Foundation/NSTask.h"

#include "Foundation/FileURLs.h"

#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "Dispatch/BlockingRegion.h"
#include "Foundation/NSProcessInfo.h"
#include "Foundation/NSTaskWatcher.h"
#include "Foundation/PlatformSettings.h"
#include "Foundation/SystemString.h"
#include "Foundation/WorkingFolder.h"

#if !defined(__GLIBC__) || !__GLIBC_PREREQ(2, 34)
#error "children must get no inherited descriptors: needs posix_spawn_file_actions_addclosefrom_np (glibc 2.34)"
#endif

#ifndef SYS_pidfd_open
#define SYS_pidfd_open 434
#endif
#ifndef SYS_pidfd_send_signal
#define SYS_pidfd_send_signal 424
#endif

namespace {

constexpr const char* kDefaultSearchPath = "/usr/local/bin:/usr/bin:/bin:/usr/sbin:/sbin";

std::string absolutePath(const std::string& path) {
    if (path.empty() || path[0] == '/') return path;
    std::string cwd = CurrentWorkingFolder();
    return cwd.empty() ? path : cwd + "/" + path;
}

// The child's environment: the given one or this process's, with the
// platform settings the stand-in tools need to emulate the same machine and
// the tools folder first on PATH.
std::vector<std::string> childEnvironment(const std::optional<std::map<std::string, std::string>>& given) {
    auto settings = PlatformSettings::current();
    auto env = given ? *given : NSProcessInfo::processInfo()->environment();
    const std::pair<const char*, std::string> platform[] = {
        {kPlatformRootVariable, settings->root},
        {kMacOSVersionVariable, OperatingSystemVersionDescription(settings->macOSVersion)},
        {kPlatformToolsVariable, settings->toolsFolder},
    };
    for (const auto& [name, value] : platform)
        if (!given || !env.count(name)) env[name] = value;

    auto found = env.find("PATH");
    std::string path = found == env.end() ? kDefaultSearchPath : found->second;
    const std::string& tools = settings->toolsFolder;
    if (path.compare(0, path.find(':'), tools) != 0) path = path.empty() ? tools : tools + ":" + path;
    env["PATH"] = path;

    std::vector<std::string> list;
    list.reserve(env.size());
    for (const auto& [name, value] : env) list.push_back(name + "=" + value);
    return list;
}

std::vector<char*> pointers(std::vector<std::string>& texts) {
    std::vector<char*> list;
    list.reserve(texts.size() + 1);
    for (auto& text : texts) list.push_back(text.data());
    list.push_back(nullptr);
    return list;
}

std::string errnoText(int code) {
    switch (code) {
        case ENOENT: return "no such file";
        case EACCES: return "permission denied";
        case ENOEXEC: return "not a program this system can run";
        case ENOTDIR: return "a path component is not a folder";
        case EISDIR: return "is a folder";
        default: return std::strerror(code);
    }
}

// Descriptor the child gets as standard stream `target`, or -1 to inherit.
int childSource(const NSTaskStream& stream, int target) {
    if (stream.pipe())
        return (target == STDIN_FILENO ? stream.pipe()->fileHandleForReading()
                                       : stream.pipe()->fileHandleForWriting())
            ->fileDescriptor();
    if (stream.fileHandle()) return stream.fileHandle()->fileDescriptor();
    return -1;
}

bool isSet(const NSTaskStream& stream) { return !stream.isInherited(); }

}  // namespace

std::string NSTaskLaunchError::description() const {
    return "Error Domain=" + domain + " Code=" + std::to_string(code) + " \"" + localizedDescription + "\"";
}

NSTask::~NSTask() {
    if (pidfd_ >= 0) ::close(pidfd_);
}

std::string NSTask::launchPath() const {
    std::lock_guard lock(mutex_);
    return launchPath_;
}

void NSTask::setLaunchPath(std::string path) {
    std::lock_guard lock(mutex_);
    launchPath_ = std::move(path);
}

std::string NSTask::executableURL() const {
    std::string path = launchPath();
    return path.empty() ? "" : foundation_detail::fileURLFromPath(absolutePath(path), false);
}

void NSTask::setExecutableURL(const std::string& url) {
    // Another scheme or a malformed escape is kept as given: the launch then
    // fails with the reason.
    setLaunchPath(foundation_detail::pathFromFileURL(url).value_or(url));
}

std::vector<std::string> NSTask::arguments() const {
    std::lock_guard lock(mutex_);
    return arguments_;
}

void NSTask::setArguments(std::vector<std::string> arguments) {
    std::lock_guard lock(mutex_);
    arguments_ = std::move(arguments);
}

std::optional<std::map<std::string, std::string>> NSTask::environment() const {
    std::lock_guard lock(mutex_);
    return environment_;
}

void NSTask::setEnvironment(std::optional<std::map<std::string, std::string>> environment) {
    std::lock_guard lock(mutex_);
    environment_ = std::move(environment);
}

std::string NSTask::currentDirectoryPath() const {
    std::lock_guard lock(mutex_);
    return currentDirectory_ ? *currentDirectory_ : CurrentWorkingFolder();
}

void NSTask::setCurrentDirectoryPath(std::string path) {
    std::lock_guard lock(mutex_);
    currentDirectory_ = std::move(path);
}

NSTaskStream NSTask::standardInput() const {
    std::lock_guard lock(mutex_);
    return standardInput_;
}

void NSTask::setStandardInput(NSTaskStream stream) {
    std::lock_guard lock(mutex_);
    standardInput_ = std::move(stream);
}

NSTaskStream NSTask::standardOutput() const {
    std::lock_guard lock(mutex_);
    return standardOutput_;
}

void NSTask::setStandardOutput(NSTaskStream stream) {
    std::lock_guard lock(mutex_);
    standardOutput_ = std::move(stream);
}

NSTaskStream NSTask::standardError() const {
    std::lock_guard lock(mutex_);
    return standardError_;
}

void NSTask::setStandardError(NSTaskStream stream) {
    std::lock_guard lock(mutex_);
    standardError_ = std::move(stream);
}

std::optional<NSTaskLaunchError> NSTask::launchError() const {
    std::lock_guard lock(mutex_);
    return launchError_;
}

bool NSTask::fail(NSTaskLaunchError* out, int code, std::string description) {
    NSTaskLaunchError error;
    error.code = code;
    error.localizedDescription = std::move(description);
    launchError_ = error;
    if (out) *out = std::move(error);
    return false;
}

bool NSTask::run(NSTaskLaunchError* error) {
    auto self = this->self<NSTask>();
    std::unique_lock lock(mutex_);
    if (launched_) return fail(error, EBUSY, "the task was launched already");
    if (!self) return fail(error, EINVAL, "a task must be owned by a shared pointer to be launched");
    if (launchPath_.empty()) return fail(error, EINVAL, "no launch path was set");
    // The child would get what comes before a NUL: another program, folder
    // or argument than the one asked for.
    bool intact = systemString(launchPath_) && (!currentDirectory_ || systemString(*currentDirectory_));
    for (const std::string& argument : arguments_) intact = intact && systemString(argument);
    if (environment_)
        for (const auto& [name, value] : *environment_) intact = intact && systemString(name) && systemString(value);
    if (!intact) return fail(error, EINVAL, "Couldn't launch: a path, argument or variable holds a NUL character");

    const auto tool = PlatformToolPath(launchPath_);
    const std::string executable = absolutePath(tool ? *tool : launchPath_);
    const std::string shown = tool ? launchPath_ + " (platform tool " + executable + ")" : executable;
    auto cannot = [&](int code, const std::string& why) {
        return fail(error, code, "Couldn't launch " + shown + ": " + why);
    };

    // Find the usual causes up front so that each gets its own message; the
    // spawn below still has the last word.
    if (currentDirectory_) {
        struct stat st {};
        if (::stat(currentDirectory_->c_str(), &st) != 0)
            return cannot(errno, "working folder " + *currentDirectory_ + ": " + errnoText(errno));
        if (!S_ISDIR(st.st_mode)) return cannot(ENOTDIR, "working folder " + *currentDirectory_ + " is not a folder");
        if (::access(currentDirectory_->c_str(), X_OK) != 0)
            return cannot(errno, "working folder " + *currentDirectory_ + ": " + errnoText(errno));
    }
    struct stat st {};
    if (::stat(executable.c_str(), &st) != 0) return cannot(errno, errnoText(errno));
    if (S_ISDIR(st.st_mode)) return cannot(EACCES, "is a folder, not a program");
    if (::faccessat(AT_FDCWD, executable.c_str(), X_OK, AT_EACCESS) != 0)
        return cannot(errno, errno == EACCES ? "not executable (permission denied)" : errnoText(errno));

    // What each standard stream of the child is. A source below 3 that is not
    // its own target would be overwritten by an earlier dup2 in the child, so
    // it goes through a private copy.
    const NSTaskStream* streams[3] = {&standardInput_, &standardOutput_, &standardError_};
    int sources[3];
    std::vector<int> copies;
    auto closeCopies = [&] {
        for (int fd : copies) ::close(fd);
    };
    for (int target = 0; target < 3; ++target) {
        sources[target] = childSource(*streams[target], target);
        if (isSet(*streams[target]) && sources[target] < 0) {
            closeCopies();
            return cannot(EBADF, "standard stream " + std::to_string(target) + " was given a closed file handle");
        }
        if (sources[target] >= 0 && sources[target] < 3 && sources[target] != target) {
            int copy = ::fcntl(sources[target], F_DUPFD_CLOEXEC, 3);
            if (copy < 0) {
                int code = errno;
                closeCopies();
                return cannot(code, errnoText(code));
            }
            copies.push_back(copy);
            sources[target] = copy;
        }
    }

    NSTaskWatcher* watcher = NSTaskWatcher::shared();
    if (!watcher) {
        closeCopies();
        return cannot(EAGAIN, "the child watcher could not be started");
    }

    std::vector<std::string> argv{executable};
    argv.insert(argv.end(), arguments_.begin(), arguments_.end());
    std::vector<std::string> envp = childEnvironment(environment_);
    auto argvPointers = pointers(argv);
    auto envpPointers = pointers(envp);

    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attributes);
    int rc = 0;
    for (int target = 0; target < 3 && rc == 0; ++target)
        if (sources[target] >= 0) rc = posix_spawn_file_actions_adddup2(&actions, sources[target], target);
    if (rc == 0 && currentDirectory_) rc = posix_spawn_file_actions_addchdir_np(&actions, currentDirectory_->c_str());
    if (rc == 0) rc = posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    if (rc == 0) rc = posix_spawnattr_setsigmask(&attributes, &none);
    if (rc == 0) rc = posix_spawnattr_setsigdefault(&attributes, &all);
    short flags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
    // The group exists before posix_spawn returns (the child sets it before
    // it runs anything), so it can be signalled from then on.
    if (ownProcessGroup_) flags |= POSIX_SPAWN_SETPGROUP;
    if (rc == 0 && ownProcessGroup_) rc = posix_spawnattr_setpgroup(&attributes, 0);
    if (rc == 0) rc = posix_spawnattr_setflags(&attributes, flags);
    pid_t pid = 0;
    if (rc == 0) rc = posix_spawn(&pid, executable.c_str(), &actions, &attributes, argvPointers.data(),
                                  envpPointers.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    closeCopies();
    if (rc != 0) return cannot(rc, errnoText(rc));

    launched_ = true;
    pid_ = pid;
    pidfd_ = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
    launchError_.reset();
    const int pidfd = pidfd_;
    std::shared_ptr<NSFileHandle> ours[3];
    if (auto pipe = standardInput_.pipe()) ours[0] = pipe->fileHandleForReading();
    if (auto pipe = standardOutput_.pipe()) ours[1] = pipe->fileHandleForWriting();
    if (auto pipe = standardError_.pipe()) ours[2] = pipe->fileHandleForWriting();
    lock.unlock();

    // The child holds its own copies now; ours would keep readers from ever
    // seeing the end of the output (and a writer from seeing a vanished reader).
    for (auto& handle : ours)
        if (handle) handle->closeFile();
    watcher->watch(std::move(self), pid, pidfd);
    return true;
}

void NSTask::reap(const std::shared_ptr<NSTask>& self) {
    TerminationHandler handler;
    {
        std::lock_guard lock(mutex_);
        // The child has ended but is not reaped: its pid still names its
        // group, and only that group.
        if (ownProcessGroup_) ::kill(-pid_, SIGKILL);
        siginfo_t info{};
        int rc;
        do {
            rc = ::waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG);
        } while (rc < 0 && errno == EINTR);
        if (rc == 0 && info.si_pid == pid_) {
            if (info.si_code == CLD_EXITED) {
                reason_ = TerminationReason::exit;
                status_ = info.si_status;
            } else {
                reason_ = TerminationReason::uncaughtSignal;
                status_ = info.si_status;
            }
        } else {
            // Someone else reaped our child (SIGCHLD ignored, or a stray
            // waitpid(-1)): the outcome is lost and we say so.
            reason_ = TerminationReason::exit;
            status_ = -1;
        }
        hasExited_ = true;
        if (pidfd_ >= 0) ::close(pidfd_);
        pidfd_ = -1;
        handler = std::move(terminationHandler_);
        terminationHandler_ = nullptr;
    }
    exited_.notify_all();
    if (!handler) return;
    try {
        std::thread([handler = std::move(handler), self] { handler(self); }).detach();
    } catch (...) {
        // No thread to be had: the watcher's own thread is still a background one.
        handler(self);
    }
}

void NSTask::waitUntilExit() {
    BlockingRegion blocking;
    std::unique_lock lock(mutex_);
    exited_.wait(lock, [&] { return !launched_ || hasExited_; });
}

bool NSTask::isRunning() const {
    std::lock_guard lock(mutex_);
    return launched_ && !hasExited_;
}

int NSTask::processIdentifier() const {
    std::lock_guard lock(mutex_);
    return static_cast<int>(pid_);
}

int NSTask::terminationStatus() const {
    std::lock_guard lock(mutex_);
    return hasExited_ ? status_ : -1;
}

NSTask::TerminationReason NSTask::terminationReason() const {
    std::lock_guard lock(mutex_);
    return reason_;
}

void NSTask::signal(int signo) {
    // Under the lock the child is not reaped yet, so its pid (or pidfd) still
    // names it and no other process.
    std::lock_guard lock(mutex_);
    if (!launched_ || hasExited_) return;
    if (pidfd_ >= 0 && ::syscall(SYS_pidfd_send_signal, pidfd_, signo, nullptr, 0) == 0) return;
    ::kill(pid_, signo);
}

void NSTask::terminate() { signal(SIGTERM); }

bool NSTask::runsInOwnProcessGroup() const {
    std::lock_guard lock(mutex_);
    return ownProcessGroup_;
}

void NSTask::setRunsInOwnProcessGroup(bool on) {
    std::lock_guard lock(mutex_);
    if (!launched_) ownProcessGroup_ = on;
}

void NSTask::killProcessGroup() {
    std::lock_guard lock(mutex_);
    if (!launched_ || hasExited_) return;
    // Not reaped yet (reaping happens under this lock): the group's id is
    // still the child's.
    if (ownProcessGroup_ && ::kill(-pid_, SIGKILL) == 0) return;
    if (pidfd_ >= 0 && ::syscall(SYS_pidfd_send_signal, pidfd_, SIGKILL, nullptr, 0) == 0) return;
    ::kill(pid_, SIGKILL);
}

void NSTask::interrupt() { signal(SIGINT); }

NSTask::TerminationHandler NSTask::terminationHandler() const {
    std::lock_guard lock(mutex_);
    return terminationHandler_;
}

void NSTask::setTerminationHandler(TerminationHandler handler) {
    std::lock_guard lock(mutex_);
    terminationHandler_ = std::move(handler);
}
