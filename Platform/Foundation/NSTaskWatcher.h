#pragma once
// Watches the children that tasks of this process started and has each task
// reap its own child once it has ended. Other children of the process (from
// fork, system(), other libraries) are never waited for.

#include <memory>
#include <mutex>
#include <sys/types.h>
#include <vector>

class NSTask;

class NSTaskWatcher {
public:
    // The process's watcher, its thread started on first use; none when the
    // thread cannot be started (then no child must be launched).
    static NSTaskWatcher* shared();

    // Keeps `task` alive until its child `pid` has ended. `pidfd` (may be -1
    // when the kernel gives none) is only polled, never closed here.
    void watch(std::shared_ptr<NSTask> task, pid_t pid, int pidfd);

private:
    struct Entry {
        std::shared_ptr<NSTask> task;
        pid_t pid;
        int pidfd;
    };
    explicit NSTaskWatcher(int wakeFd) : wakeFd_(wakeFd) {}
    void run();

    std::mutex mutex_;
    std::vector<Entry> entries_;
    const int wakeFd_;
};
