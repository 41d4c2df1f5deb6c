#include "Foundation/NSTaskWatcher.h"

#include <cerrno>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "Foundation/NSTask.h"

namespace {

// Children without a pidfd (a kernel that has none) are looked at this often.
constexpr int kPollIntervalMs = 20;

// True once `pid` has ended (or can no longer be waited for at all); the
// child stays unreaped so that its pid cannot be reused yet.
bool hasEnded(pid_t pid) {
    while (true) {
        siginfo_t info{};
        if (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0)
            return info.si_pid == pid;
        if (errno == EINTR) continue;
        return errno == ECHILD;
    }
}

}  // namespace

NSTaskWatcher* NSTaskWatcher::shared() {
    static std::mutex startMutex;
    static NSTaskWatcher* watcher = nullptr;
    std::lock_guard lock(startMutex);
    if (watcher) return watcher;
    int wakeFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (wakeFd < 0) return nullptr;
    // Lives for the rest of the process, like its thread.
    auto* made = new NSTaskWatcher(wakeFd);
    try {
        std::thread([made] { made->run(); }).detach();
    } catch (...) {
        ::close(wakeFd);
        delete made;
        return nullptr;
    }
    watcher = made;
    return watcher;
}

void NSTaskWatcher::watch(std::shared_ptr<NSTask> task, pid_t pid, int pidfd) {
    {
        std::lock_guard lock(mutex_);
        entries_.push_back(Entry{std::move(task), pid, pidfd});
    }
    const std::uint64_t one = 1;
    [[maybe_unused]] ssize_t n = ::write(wakeFd_, &one, sizeof one);
}

void NSTaskWatcher::run() {
    std::vector<Entry> snapshot;
    std::vector<pollfd> fds;
    while (true) {
        {
            std::lock_guard lock(mutex_);
            snapshot = entries_;
        }
        fds.assign(1, pollfd{wakeFd_, POLLIN, 0});
        bool needsPolling = false;
        for (const auto& entry : snapshot) {
            fds.push_back(pollfd{entry.pidfd, POLLIN, 0});
            if (entry.pidfd < 0) needsPolling = true;
        }
        bool checkAll = false;
        if (::poll(fds.data(), fds.size(), needsPolling ? kPollIntervalMs : -1) < 0 && errno != EINTR) {
            // Poll itself failed (no memory, too many descriptors): look at
            // every child the slow way rather than spin.
            ::usleep(kPollIntervalMs * 1000);
            checkAll = true;
        }
        std::uint64_t count;
        while (::read(wakeFd_, &count, sizeof count) > 0) {
        }

        for (std::size_t i = 0; i < snapshot.size(); ++i) {
            const Entry& entry = snapshot[i];
            const bool candidate = checkAll || entry.pidfd < 0 || fds[i + 1].revents != 0;
            if (!candidate || !hasEnded(entry.pid)) continue;
            entry.task->reap(entry.task);
            std::lock_guard lock(mutex_);
            for (auto it = entries_.begin(); it != entries_.end(); ++it) {
                if (it->pid == entry.pid) {
                    entries_.erase(it);
                    break;
                }
            }
        }
        // The tasks may be released here, on this thread.
        snapshot.clear();
    }
}
