#include "Foundation/ScriptProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <map>

#include "Foundation/NSTask.h"

namespace {

// Only what a script needs to find its tools and its user's files.
std::map<std::string, std::string> scriptEnvironment() {
    std::map<std::string, std::string> environment{{"PATH", "/usr/local/bin:/usr/bin:/bin"}};
    for (const char* name : {"HOME", "USER", "LANG", "LC_ALL", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_RUNTIME_DIR"})
        if (const char* value = std::getenv(name)) environment[name] = value;
    return environment;
}

// Becomes readable once the task's child has ended. Shared with the task's
// termination handler, which may run after the run has returned.
struct ExitNotice {
    const int fd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    ~ExitNotice() {
        if (fd >= 0) ::close(fd);
    }
};

enum class Stream { open, ended, tooLarge };

// Takes what the pipe holds now; its descriptor does not block.
Stream drain(int fd, std::string& sink, std::size_t cap) {
    char buffer[16384];
    for (;;) {
        ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n > 0) {
            if (sink.size() + static_cast<std::size_t>(n) > cap) return Stream::tooLarge;
            sink.append(buffer, static_cast<std::size_t>(n));
            continue;
        }
        if (n == 0) return Stream::ended;
        // A signal that interrupts the read costs nothing; the read is simply
        // made again.
        if (errno == EINTR) continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK) return Stream::open;
        return Stream::ended;
    }
}

int millisecondsUntil(std::chrono::steady_clock::time_point deadline) {
    auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
    return static_cast<int>(std::clamp<long long>(left, 0, INT_MAX));
}

}  // namespace

ScriptProcessResult RunBoundedProcess(const std::shared_ptr<NSTask>& task, const ScriptProcessLimits& limits) {
    ScriptProcessResult result;
    auto out = NSPipe::pipe(), err = NSPipe::pipe();
    auto notice = std::make_shared<ExitNotice>();
    if (!out || !err || notice->fd < 0) {
        result.launchError = "no descriptors left for the child's output";
        return result;
    }
    if (task->standardInput().isInherited()) task->setStandardInput(NSFileHandle::fileHandleWithNullDevice());
    task->setStandardOutput(out);
    task->setStandardError(err);
    task->setRunsInOwnProcessGroup(true);
    task->setTerminationHandler([notice](const std::shared_ptr<NSTask>&) {
        const std::uint64_t one = 1;
        [[maybe_unused]] ssize_t n = ::write(notice->fd, &one, sizeof one);
    });
    NSTaskLaunchError launchError;
    if (!task->run(&launchError)) {
        result.launchError = launchError.localizedDescription;
        return result;
    }
    result.started = true;
    const auto deadline = std::chrono::steady_clock::now() +
                          std::chrono::milliseconds(static_cast<long long>(limits.seconds * 1000));

    // Only this process holds the read ends: making them non-blocking does
    // not touch the child's side.
    pollfd fds[3] = {{out->fileHandleForReading()->fileDescriptor(), POLLIN, 0},
                     {err->fileHandleForReading()->fileDescriptor(), POLLIN, 0},
                     {notice->fd, POLLIN, 0}};
    for (int i = 0; i < 2; ++i) ::fcntl(fds[i].fd, F_SETFL, ::fcntl(fds[i].fd, F_GETFL) | O_NONBLOCK);
    std::string* sinks[2] = {&result.output, &result.errorOutput};
    // Reads the streams that are still open; false when one outgrew the cap.
    auto take = [&](bool all) {
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || !(all || (fds[i].revents & (POLLIN | POLLHUP | POLLERR)))) continue;
            Stream stream = drain(fds[i].fd, *sinks[i], limits.outputBytes);
            if (stream == Stream::tooLarge) return false;
            if (stream == Stream::ended) fds[i].fd = -1;
        }
        return true;
    };

    bool ended = false;
    while (!ended) {
        const int wait = millisecondsUntil(deadline);
        if (wait == 0) {
            result.timedOut = true;
            break;
        }
        int ready = ::poll(fds, 3, wait);
        if (ready < 0) {
            if (errno == EINTR) continue;
            // Nothing can be watched any more: end it as if the time were up.
            result.timedOut = true;
            break;
        }
        // The child is gone and its group with it: what it wrote is in the
        // pipes now, whoever else may still hold them.
        ended = fds[2].revents != 0;
        if (!take(ended)) {
            result.outputTooLarge = true;
            break;
        }
    }
    if (!ended) task->killProcessGroup();
    task->waitUntilExit();
    result.status = task->terminationStatus();
    result.exited = task->terminationReason() == NSTask::TerminationReason::exit;
    return result;
}

ScriptProcessResult RunScriptProcess(const std::string& path, const std::vector<std::string>& arguments,
                                     const ScriptProcessLimits& limits) {
    auto task = NSTask::create();
    task->setLaunchPath(path);
    task->setArguments(arguments);
    task->setEnvironment(scriptEnvironment());
    return RunBoundedProcess(task, limits);
}
