#include "Foundation/ProcessIDFile.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <algorithm>
#include <charconv>
#include <cstring>

#include "Foundation/FileStat.h"
#include "Foundation/PlatformSettings.h"

namespace {

std::string folderOf(const std::string& path) {
    auto slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string nameOf(const std::string& path) {
    auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool fail(std::string* error, const std::string& what) {
    if (error) *error = what + ": " + std::strerror(errno);
    return false;
}

// The program a process runs, as /proc shows it: a file deleted or replaced
// since it started reads as "<path> (deleted)". None when /proc does not
// say (not mounted, as in a chroot, or not ours to read).
std::optional<bool> runs(pid_t pid, const std::string& program) {
    char target[4096];
    ssize_t length = ::readlink(("/proc/" + std::to_string(pid) + "/exe").c_str(), target, sizeof target);
    if (length <= 0 || static_cast<std::size_t>(length) >= sizeof target) return std::nullopt;
    std::string exe(target, static_cast<std::size_t>(length));
    return exe == program || exe == program + " (deleted)";
}

// Readable once the process has ended, whether or not its parent reaped it.
bool endsWithin(int pidfd, std::chrono::milliseconds wait) {
    auto deadline = std::chrono::steady_clock::now() + wait;
    for (;;) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        pollfd entry{pidfd, POLLIN, 0};
        int ready = ::poll(&entry, 1, static_cast<int>(std::max<long long>(left.count(), 0)));
        if (ready > 0) return true;
        if (ready == 0) return false;
        if (errno != EINTR) return false;
    }
}

}  // namespace

std::string jobProcessIDFilePath(const std::string& label) { return PlatformPath("/run/" + label + ".pid"); }

bool writeProcessIDFile(const std::string& path, std::string* error) {
    const std::string folder = folderOf(path);
    const std::string temporary = folder + "/." + nameOf(path) + "." + std::to_string(::getpid());
    ::unlink(temporary.c_str());
    UniqueFd file(::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644));
    if (!file) return fail(error, temporary);
    const std::string text = std::to_string(::getpid()) + "\n";
    bool written = ::fchmod(file.get(), 0644) == 0 && (::geteuid() != 0 || ::fchown(file.get(), 0, 0) == 0) &&
                   ::write(file.get(), text.data(), text.size()) == static_cast<ssize_t>(text.size());
    if (!written || ::rename(temporary.c_str(), path.c_str()) != 0) {
        fail(error, path);
        ::unlink(temporary.c_str());
        return false;
    }
    return true;
}

std::optional<pid_t> readProcessIDFile(const std::string& path) { return readProcessIDFile(path.c_str()); }

std::optional<pid_t> readProcessIDFile(const char* path) {
    UniqueFd file(::open(path, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat info {};
    if (!file || ::fstat(file.get(), &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
    char text[32];
    ssize_t length = ::read(file.get(), text, sizeof text);
    if (length <= 0) return std::nullopt;
    pid_t pid = 0;
    auto [end, problem] = std::from_chars(text, text + length, pid);
    if (problem != std::errc() || pid <= 0 || (end != text + length && *end != '\n')) return std::nullopt;
    return pid;
}

void removeProcessIDFile(const std::string& path) { removeProcessIDFile(path.c_str()); }

void removeProcessIDFile(const char* path) {
    if (readProcessIDFile(path) == ::getpid()) ::unlink(path);
}

ProcessStop stopProcessOfIDFile(const std::string& path, const std::string& program, std::chrono::milliseconds grace) {
    auto pid = readProcessIDFile(path);
    if (!pid) return ProcessStop::notRunning;
    // Held through the check and the signals: the id cannot pass to another
    // process between them.
    UniqueFd process(static_cast<int>(::syscall(SYS_pidfd_open, *pid, 0)));
    if (!process) return errno == ESRCH ? ProcessStop::notRunning : ProcessStop::failed;
    if (endsWithin(process.get(), std::chrono::milliseconds(0))) return ProcessStop::notRunning;
    auto running = runs(*pid, program);
    // A process that cannot be looked at is not taken for ended, nor for
    // another program: whoever asked must hear that nothing was stopped.
    if (!running) return endsWithin(process.get(), std::chrono::milliseconds(0)) ? ProcessStop::notRunning
                                                                                 : ProcessStop::unknown;
    if (!*running) return ProcessStop::notRunning;
    for (int signal : {SIGTERM, SIGKILL}) {
        if (::syscall(SYS_pidfd_send_signal, process.get(), signal, nullptr, 0) != 0)
            return errno == ESRCH ? ProcessStop::stopped : ProcessStop::failed;
        if (endsWithin(process.get(), signal == SIGTERM ? grace : std::chrono::milliseconds(10000))) {
            // One that could not remove its own file (killed) leaves it behind.
            if (readProcessIDFile(path) == *pid) ::unlink(path.c_str());
            return ProcessStop::stopped;
        }
    }
    return ProcessStop::failed;
}
