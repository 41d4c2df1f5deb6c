/*
 * Asks the system for the working folder and the executable's path, doubling a buffer until the
 * answer fits.
 */
#include "Foundation/WorkingFolder.h"

#include <cerrno>
#include <unistd.h>

std::string CurrentWorkingFolder() {
    std::string buffer(4096, '\0');
    while (::getcwd(buffer.data(), buffer.size()) == nullptr) {
        if (errno != ERANGE) return "";
        buffer.resize(buffer.size() * 2);
    }
    // Going through the C string drops the unused zero bytes of the buffer.
    return buffer.c_str();
}

std::string RunningExecutablePath() {
    std::string buffer(4096, '\0');
    for (;;) {
        ssize_t n = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
        if (n <= 0) return "";
        // readlink cuts a long path silently and adds no terminator, so a completely filled buffer
        // counts as too small and is tried again.
        if (static_cast<std::size_t>(n) < buffer.size()) return buffer.substr(0, static_cast<std::size_t>(n));
        buffer.resize(buffer.size() * 2);
    }
}
