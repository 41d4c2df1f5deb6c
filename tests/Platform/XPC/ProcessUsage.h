#pragma once
// What a process costs, read from /proc: its resident memory and how long
// its threads wanted a processor.

#include <dirent.h>
#include <fcntl.h>
#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace xpctest {

// A "Vm..." line of /proc/<pid>/status in kilobytes (VmRSS, VmHWM), or -1.
inline long statusKilobytes(pid_t pid, const std::string& field) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind(field + ":", 0) == 0) return std::stol(line.substr(field.size() + 1));
    return -1;
}

// Starts the peak of resident memory (VmHWM) afresh from what is resident now.
inline bool resetPeakResident(pid_t pid) {
    std::ofstream clear("/proc/" + std::to_string(pid) + "/clear_refs");
    clear << "5";
    clear.flush();
    return static_cast<bool>(clear);
}

// How long the threads a process has now spend on a processor or waiting
// in the run queue for one: a thread that spins adds up the time that
// passes however busy the machine is, one that sleeps adds almost nothing.
// The threads' files stay open, so that reading needs no descriptor of its
// own (a test may have taken them all).
class ThreadTimes {
public:
    explicit ThreadTimes(pid_t pid) {
        std::string folder = "/proc/" + std::to_string(pid) + "/task";
        if (DIR* tasks = opendir(folder.c_str())) {
            while (dirent* entry = readdir(tasks)) {
                if (entry->d_name[0] == '.') continue;
                int fd = open((folder + "/" + entry->d_name + "/schedstat").c_str(), O_RDONLY | O_CLOEXEC);
                if (fd >= 0) threads_.push_back({fd, read(fd).value_or(0)});
            }
            closedir(tasks);
        }
    }
    ~ThreadTimes() {
        for (const auto& thread : threads_) close(thread.fd);
    }
    ThreadTimes(const ThreadTimes&) = delete;
    ThreadTimes& operator=(const ThreadTimes&) = delete;

    std::size_t threads() const { return threads_.size(); }
    // Seconds the threads (those still alive) wanted a processor since the
    // last call, or since they were found.
    double runnableSeconds() {
        unsigned long long total = 0;
        for (auto& thread : threads_)
            if (auto nanos = read(thread.fd)) {
                total += *nanos - std::min(*nanos, thread.last);
                thread.last = *nanos;
            }
        return static_cast<double>(total) / 1e9;
    }

private:
    struct Thread {
        int fd;
        unsigned long long last;
    };
    static std::optional<unsigned long long> read(int fd) {
        char text[128];
        ssize_t got = pread(fd, text, sizeof text - 1, 0);
        if (got <= 0) return std::nullopt;
        text[got] = 0;
        unsigned long long running = 0, waiting = 0;
        if (std::sscanf(text, "%llu %llu", &running, &waiting) != 2) return std::nullopt;
        return running + waiting;
    }
    std::vector<Thread> threads_;
};

}  // namespace xpctest
