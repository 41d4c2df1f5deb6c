#include "Foundation/ScriptProcess.h"

#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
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

}  // namespace

ScriptProcessResult RunScriptProcess(const std::string& path, const std::vector<std::string>& arguments,
                                     const ScriptProcessLimits& limits) {
    ScriptProcessResult result;
    auto task = NSTask::create();
    task->setLaunchPath(path);
    task->setArguments(arguments);
    task->setEnvironment(scriptEnvironment());
    auto input = NSFileHandle::fileHandleWithNullDevice();
    auto out = NSPipe::pipe(), err = NSPipe::pipe();
    task->setStandardInput(input);
    task->setStandardOutput(out);
    task->setStandardError(err);
    NSTaskLaunchError launchError;
    if (!task->run(&launchError)) {
        result.launchError = launchError.localizedDescription;
        return result;
    }
    result.started = true;
    // The process runs on the real clock whatever clock the program keeps.
    const auto deadline = std::chrono::steady_clock::now() +
                          std::chrono::milliseconds(static_cast<long long>(limits.seconds * 1000));
    pollfd fds[2] = {{out->fileHandleForReading()->fileDescriptor(), POLLIN, 0},
                     {err->fileHandleForReading()->fileDescriptor(), POLLIN, 0}};
    std::string* sinks[2] = {&result.output, &result.errorOutput};
    int open = 2;
    while (open > 0) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            result.timedOut = true;
            break;
        }
        int ready = poll(fds, 2, static_cast<int>(std::min<long long>(left.count(), 1000)));
        if (ready < 0 && errno != EINTR) break;
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            char buffer[4096];
            ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
            if (n <= 0) {
                fds[i].fd = -1;
                --open;
                continue;
            }
            if (sinks[i]->size() + static_cast<std::size_t>(n) > limits.outputBytes) {
                result.outputTooLarge = true;
                open = 0;
                break;
            }
            sinks[i]->append(buffer, static_cast<std::size_t>(n));
        }
    }
    if (result.timedOut || result.outputTooLarge) {
        if (task->processIdentifier() > 0) kill(task->processIdentifier(), SIGKILL);
    }
    task->waitUntilExit();
    result.status = task->terminationStatus();
    result.exited = task->terminationReason() == NSTask::TerminationReason::exit;
    return result;
}
