#pragma once
// Helpers of the process tests: the helper child's path, a scope that puts
// the platform settings back, and a run that drains both output streams.

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "Foundation/NSPipe.h"
#include "Foundation/NSProcessInfo.h"
#include "Foundation/NSTask.h"

namespace processtest {

inline std::string helperPath() { return ZR_PROCESS_TEST_HELPER; }

// Declare before any ScopedEnv of the test: when the scope ends, the
// environment is already restored and the settings are read from it again.
struct SettingsReload {
    ~SettingsReload() { NSProcessInfo::reloadSettingsForTesting(); }
};

// A flag another thread raises; waiting is bounded so a fault fails the test
// instead of hanging it.
class Signal {
public:
    // Notifies under the lock: the waiter may destroy this object as soon
    // as it wakes.
    void raise() {
        std::lock_guard lock(mutex_);
        ++count_;
        changed_.notify_all();
    }
    bool wait(int atLeast = 1) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, std::chrono::seconds(60), [&] { return count_ >= atLeast; });
    }
    int count() {
        std::lock_guard lock(mutex_);
        return count_;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    int count_ = 0;
};

struct Outcome {
    bool launched = false;
    std::string out;
    std::string err;
    int status = -1;
    NSTask::TerminationReason reason = NSTask::TerminationReason::exit;
};

// Runs the program with separate output pipes read at the same time on two
// threads, and waits for the end of both and of the child.
inline Outcome run(const std::string& path, std::vector<std::string> arguments,
                   const std::function<void(NSTask&)>& configure = {}) {
    Outcome outcome;
    auto task = NSTask::create();
    task->setLaunchPath(path);
    task->setArguments(std::move(arguments));
    auto out = NSPipe::pipe();
    auto err = NSPipe::pipe();
    task->setStandardOutput(out);
    task->setStandardError(err);
    if (configure) configure(*task);
    outcome.launched = task->run();
    if (!outcome.launched) return outcome;
    std::thread outReader([&] { outcome.out = out->fileHandleForReading()->readDataToEndOfFile().string(); });
    std::thread errReader([&] { outcome.err = err->fileHandleForReading()->readDataToEndOfFile().string(); });
    outReader.join();
    errReader.join();
    task->waitUntilExit();
    outcome.status = task->terminationStatus();
    outcome.reason = task->terminationReason();
    return outcome;
}

}  // namespace processtest
