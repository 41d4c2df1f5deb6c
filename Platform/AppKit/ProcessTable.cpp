/*
 * Takes process facts from /proc and signals a process without mistaking it for another. A pid
 * alone may be reused, so it is paired with the start time: entry and list hand out both, and
 * hasEnded and sendSignal want both back. Processes come and go between any two reads, so a failed
 * read counts as a process that is gone or cannot be seen, not as an error.
 */
#include "AppKit/ProcessTable.h"

#include <charconv>
#include <csignal>
#include <dirent.h>
#include <fstream>
#include <sstream>
#include <sys/syscall.h>
#include <unistd.h>

namespace ProcessTable {

namespace {
constexpr const char* kDeleted = " (deleted)";

// The fields of /proc/<pid>/stat after the command name, which may itself
// hold spaces and parentheses.
std::optional<std::vector<std::string>> statFields(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string text;
    if (!in || !std::getline(in, text)) return std::nullopt;
    // The last parenthesis ends the command name: "7 (a) b) S 1" leaves the fields S and 1, where
    // the first one would have cut inside the name.
    auto close = text.rfind(')');
    if (close == std::string::npos) return std::nullopt;
    std::istringstream rest(text.substr(close + 1));
    std::vector<std::string> fields;
    std::string field;
    while (rest >> field) fields.push_back(field);
    return fields;  // fields[0] is the state (field 3)
}

std::optional<std::string> readLink(const std::string& path) {
    std::string buffer(4096, '\0');
    ssize_t n = ::readlink(path.c_str(), buffer.data(), buffer.size());
    // readlink cuts a long target without saying so. A full buffer may therefore hold only part of
    // the path and is refused.
    if (n <= 0 || static_cast<std::size_t>(n) >= buffer.size()) return std::nullopt;
    buffer.resize(static_cast<std::size_t>(n));
    return buffer;
}
}  // namespace

std::optional<unsigned long long> startTime(pid_t pid) {
    auto fields = statFields(pid);
    // Field 22 of the line is the 20th after the command name.
    if (!fields || fields->size() < 20) return std::nullopt;
    unsigned long long value = 0;
    const std::string& text = (*fields)[19];
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The whole field must be a number; trailing characters or an overflow give none.
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

bool hasEnded(pid_t pid, unsigned long long start) {
    auto fields = statFields(pid);
    if (!fields || fields->empty()) return true;
    // A zombie still has its stat line and its old start time, so the comparison below would take
    // it for running.
    if ((*fields)[0] == "Z" || (*fields)[0] == "X") return true;
    // A different start time means that the pid now belongs to another process.
    auto now = startTime(pid);
    return !now || *now != start;
}

std::optional<Entry> entry(pid_t pid) {
    auto executable = readLink("/proc/" + std::to_string(pid) + "/exe");
    if (!executable) return std::nullopt;
    auto start = startTime(pid);
    if (!start) return std::nullopt;
    std::string path = *executable;
    const std::string deleted = kDeleted;
    if (path.size() > deleted.size() && path.compare(path.size() - deleted.size(), deleted.size(), deleted) == 0)
        path.resize(path.size() - deleted.size());
    return Entry{pid, path, *start};
}

std::vector<Entry> list() {
    std::vector<Entry> entries;
    DIR* proc = ::opendir("/proc");
    if (!proc) return entries;
    while (dirent* item = ::readdir(proc)) {
        pid_t pid = 0;
        std::string name = item->d_name;
        auto [end, error] = std::from_chars(name.data(), name.data() + name.size(), pid);
        // /proc also holds entries such as "self" and "meminfo"; only names that are a positive
        // number throughout are processes.
        if (error != std::errc() || end != name.data() + name.size() || pid <= 0) continue;
        if (auto e = entry(pid)) entries.push_back(std::move(*e));
    }
    ::closedir(proc);
    return entries;
}

std::optional<std::string> bundleOfExecutable(const std::string& executable) {
    const std::string marker = ".app/Contents/MacOS/";
    // The last marker wins, so a bundle nested in another yields the inner one. For
    // "/opt/A.app/Contents/MacOS/A" the marker is at 6, and the first 10 characters are the bundle
    // "/opt/A.app".
    auto at = executable.rfind(marker);
    if (at == std::string::npos) return std::nullopt;
    std::string name = executable.substr(at + marker.size());
    // The executable must lie directly in the MacOS folder; "MacOS/sub/tool" belongs to no bundle
    // here.
    if (name.empty() || name.find('/') != std::string::npos) return std::nullopt;
    std::string bundle = executable.substr(0, at + 4);
    // The bundle's own name must not be empty (".app").
    if (bundle.size() <= 5 || bundle[bundle.size() - 5] == '/') return std::nullopt;
    return bundle;
}

bool sendSignal(pid_t pid, unsigned long long start, int signal) {
    // Fails when the process is gone or the kernel lacks the call. There is no fallback to kill,
    // which could hit a reused pid.
    int fd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
    if (fd < 0) return false;
    // The pidfd pins the process: checked after opening it, the start time
    // proves it is still the one we mean.
    bool sent = !hasEnded(pid, start) && ::syscall(SYS_pidfd_send_signal, fd, signal, nullptr, 0) == 0;
    ::close(fd);
    return sent;
}

}  // namespace ProcessTable
