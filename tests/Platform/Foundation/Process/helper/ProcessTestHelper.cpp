// A small program the process tests run as a child: it reports what it was
// given (arguments, descriptors, signal state) and produces the output the
// tests need.

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "Foundation/OperatingSystemVersion.h"
#include "Foundation/PlatformSettings.h"

namespace {

bool writeAll(int fd, const char* bytes, std::size_t size) {
    while (size > 0) {
        ssize_t n = ::write(fd, bytes, size);
        if (n < 0) return false;
        bytes += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

// Descriptors open in this process, lowest first, without the one used to
// list them.
int listDescriptors() {
    DIR* dir = ::opendir("/proc/self/fd");
    if (!dir) return 2;
    std::vector<int> fds;
    while (dirent* entry = ::readdir(dir)) {
        if (entry->d_name[0] == '.') continue;
        int fd = std::atoi(entry->d_name);
        if (fd != ::dirfd(dir)) fds.push_back(fd);
    }
    ::closedir(dir);
    std::sort(fds.begin(), fds.end());
    std::string text;
    for (int fd : fds) text += (text.empty() ? "" : " ") + std::to_string(fd);
    text += "\n";
    return writeAll(1, text.data(), text.size()) ? 0 : 1;
}

// Writes `total` bytes to each of stdout and stderr in alternating 4 KiB
// pieces, so a parent that drains only one stream stalls both.
int flood(std::size_t total) {
    std::string out(4096, '\0'), err(4096, '\0');
    for (std::size_t done = 0; done < total;) {
        std::size_t n = std::min<std::size_t>(4096, total - done);
        for (std::size_t i = 0; i < n; ++i) {
            out[i] = static_cast<char>('a' + (done + i) % 26);
            err[i] = static_cast<char>('A' + (done + i) % 26);
        }
        if (!writeAll(1, out.data(), n) || !writeAll(2, err.data(), n)) return 1;
        done += n;
    }
    return 0;
}

int copyInput() {
    char buffer[65536];
    while (true) {
        ssize_t n = ::read(0, buffer, sizeof buffer);
        if (n < 0) return 1;
        if (n == 0) return 0;
        if (!writeAll(1, buffer, static_cast<std::size_t>(n))) return 1;
    }
}

// The blocked and ignored signal masks as the kernel reports them.
int signalState() {
    std::ifstream status("/proc/self/status");
    std::string line, text;
    while (std::getline(status, line))
        if (line.rfind("SigBlk:", 0) == 0 || line.rfind("SigIgn:", 0) == 0) text += line + "\n";
    return writeAll(1, text.data(), text.size()) ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "args") {
        for (int i = 2; i < argc; ++i) std::printf("[%s]\n", argv[i]);
        return 0;
    }
    if (mode == "fds") return listDescriptors();
    if (mode == "settings") {
        auto settings = PlatformSettings::current();
        std::printf("root=%s\nversion=%s\ntools=%s\n", settings->root.c_str(),
                    OperatingSystemVersionDescription(settings->macOSVersion).c_str(), settings->toolsFolder.c_str());
        return 0;
    }
    if (mode == "flood" && argc > 2) return flood(std::strtoull(argv[2], nullptr, 10));
    if (mode == "cat") return copyInput();
    if (mode == "signals") return signalState();
    if (mode == "exit" && argc > 2) return std::atoi(argv[2]);
    if (mode == "raise" && argc > 2) {
        int signo = std::atoi(argv[2]);
        std::signal(signo, SIG_DFL);
        std::raise(signo);
        return 100;
    }
    if (mode == "pause") {
        // Tells the parent it is ready, then waits for a signal.
        std::puts("ready");
        std::fflush(stdout);
        while (true) ::pause();
    }
    std::fprintf(stderr, "usage: %s args|fds|settings|flood N|cat|signals|exit N|raise SIG|pause\n", argv[0]);
    return 64;
}
