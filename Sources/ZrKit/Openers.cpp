#include <condition_variable>
#include <cstdlib>
#include <memory>
#include <mutex>

#include "Dispatch/DispatchQueue.h"
#include "Foundation/NSBundle.h"
#include "Foundation/NSPipe.h"
#include "Foundation/NSTask.h"
#include "ZrKit/ProcessRunner.h"
#include "ZrKit/ValueText.h"
#include "ZrKit/ZrLog.h"

namespace {

struct Terminator {
    std::mutex mutex;
    std::function<void()> replacement;
};
Terminator& terminator() {
    static auto* instance = new Terminator();
    return *instance;
}

}  // namespace

void zr::detail::terminateApplication() {
    std::function<void()> replacement;
    {
        std::lock_guard lock(terminator().mutex);
        replacement = terminator().replacement;
    }
    if (replacement) {
        replacement();
        return;
    }
    // The way the application quits: on the main thread, once the current
    // turn of its run loop is done.
    DispatchQueue::main()->async([] { std::exit(EXIT_SUCCESS); });
}

namespace {

// A relative path that starts with "-" would read as an option of the tool;
// "./" in front names the same file.
std::string pathArgument(const std::string& path) {
    return !path.empty() && path[0] == '-' ? "./" + path : path;
}

// Everything the tool writes into the shared pipe, read while the tool runs
// so that a talkative tool cannot fill the pipe and stall.
class PipeCollector {
public:
    explicit PipeCollector(const std::shared_ptr<NSFileHandle>& handle) : handle_(handle) {}

    void start() {
        auto state = state_;
        handle_->setReadabilityHandler([state](const std::shared_ptr<NSFileHandle>& handle) {
            NSData chunk = handle->availableData();
            std::lock_guard lock(state->mutex);
            if (chunk.empty())
                state->ended = true;
            else
                state->data.append(chunk.bytes(), chunk.length());
            state->changed.notify_all();
        });
    }
    // Everything up to the end of the pipe.
    NSData waitForEnd() {
        std::unique_lock lock(state_->mutex);
        state_->changed.wait(lock, [&] { return state_->ended; });
        return state_->data;
    }
    // Stops reading; whoever still holds the write end writes into nothing.
    void stop() {
        handle_->setReadabilityHandler(nullptr);
        handle_->closeFile();
    }

private:
    struct State {
        std::mutex mutex;
        std::condition_variable changed;
        NSData data;
        bool ended = false;
    };
    std::shared_ptr<NSFileHandle> handle_;
    std::shared_ptr<State> state_ = std::make_shared<State>();
};

}  // namespace

bool zr::detail::launchNewCopy(NSTaskLaunchError& error) {
    auto task = NSTask::create();
    task->setLaunchPath("/usr/bin/open");
    task->setArguments({"-n", NSBundle::mainBundle()->bundlePath()});
    return task->run(&error);
}

void RestartApp() {
    NSTaskLaunchError error;
    // Without a new copy on its way, quitting would leave the user with none.
    if (!zr::detail::launchNewCopy(error)) {
        ZrLog({"RestartApp: " + error.description()}, ZrLogStyle::failure());
        return;
    }
    zr::detail::terminateApplication();
}

bool OpenFilePath(const std::string& path) {
    auto pipe = NSPipe::pipe();
    auto task = NSTask::create();
    task->setLaunchPath("/usr/bin/open");
    task->setArguments({pathArgument(path)});
    NSTaskLaunchError error;
    if (pipe) {
        task->setStandardOutput(pipe);
        task->setStandardError(pipe);
    } else {
        error.code = 24;
        error.localizedDescription = "Too many open files";
    }
    if (!pipe || !task->run(&error)) {
        ZrLog({"OpenFilePath: " + path + " run error: " + error.description()}, ZrLogStyle::failure());
        return false;
    }

    PipeCollector output(pipe->fileHandleForReading());
    output.start();
    task->waitUntilExit();
    if (task->terminationStatus() == 0) {
        output.stop();
        return true;
    }
    NSData data = output.waitForEnd();
    output.stop();
    std::string text = zr::detail::utf8Text(data).value_or("Unknown");
    ZrLog({"OpenFilePath: " + path + " error: " + text}, ZrLogStyle::failure());
    return false;
}

namespace zr::detail {
void setApplicationTerminatorForTesting(std::function<void()> replacement) {
    std::lock_guard lock(terminator().mutex);
    terminator().replacement = std::move(replacement);
}
}  // namespace zr::detail
