#include "Security/ProcessIntegrity.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>

#include "Foundation/FileStat.h"
#include "Security/ProcStatus.h"

namespace {

// A process with more mappings than this is not one of our programs; the
// bound keeps what a caller can make us read small.
constexpr std::size_t kMaxMapsSize = 4 << 20;

bool alive(int pidfd) {
    pollfd entry{pidfd, POLLIN, 0};
    return poll(&entry, 1, 0) == 0;
}

std::optional<std::uint64_t> number(std::string_view text, int base = 10) {
    std::uint64_t value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, base);
    if (error != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
    return value;
}

// The fields of one line of /proc/<pid>/maps that the check needs.
struct Mapping {
    std::uint64_t start = 0, end = 0;
    bool executable = false;
    std::uint64_t inode = 0;
    std::string_view name;
};

std::optional<Mapping> parseMapping(std::string_view line) {
    // start-end perms offset dev inode [name]; the name may hold blanks.
    Mapping mapping;
    std::string_view fields[5];
    for (auto& field : fields) {
        std::size_t start = line.find_first_not_of(' ');
        if (start == std::string_view::npos) return std::nullopt;
        line.remove_prefix(start);
        std::size_t stop = line.find(' ');
        field = line.substr(0, stop);
        line.remove_prefix(stop == std::string_view::npos ? line.size() : stop);
    }
    std::size_t dash = fields[0].find('-');
    if (dash == std::string_view::npos || fields[1].size() < 3) return std::nullopt;
    auto start = number(fields[0].substr(0, dash), 16);
    auto end = number(fields[0].substr(dash + 1), 16);
    auto inode = number(fields[4]);
    if (!start || !end || !inode) return std::nullopt;
    mapping.start = *start;
    mapping.end = *end;
    mapping.executable = fields[1][2] == 'x';
    mapping.inode = *inode;
    std::size_t name = line.find_first_not_of(' ');
    mapping.name = name == std::string_view::npos ? std::string_view() : line.substr(name);
    return mapping;
}

// True when every page of a private file mapping still holds the file's
// bytes: a page written to (by the process, by a tracer, through
// /proc/<pid>/mem) becomes a private copy, which the page map tells apart
// from a page of the file.
bool pagesUnchanged(int pagemap, const Mapping& mapping) {
    constexpr std::uint64_t kPresent = 1ull << 63, kSwapped = 1ull << 62, kFilePage = 1ull << 61;
    static const std::uint64_t pageSize = static_cast<std::uint64_t>(sysconf(_SC_PAGESIZE));
    std::uint64_t entries[512];
    for (std::uint64_t page = mapping.start / pageSize, last = mapping.end / pageSize; page < last;) {
        std::size_t count = static_cast<std::size_t>(std::min<std::uint64_t>(last - page, std::size(entries)));
        ssize_t got = pread(pagemap, entries, count * sizeof entries[0], static_cast<off_t>(page * sizeof entries[0]));
        if (got != static_cast<ssize_t>(count * sizeof entries[0])) return false;
        for (std::size_t i = 0; i < count; ++i)
            if ((entries[i] & kSwapped) != 0 || ((entries[i] & kPresent) != 0 && (entries[i] & kFilePage) == 0))
                return false;
        page += count;
    }
    return true;
}

// The file behind an executable mapping must be one that only root could
// have changed since it was mapped, and the mapping must still hold what
// the file holds. The kernel's map_files entry leads to the very file
// mapped, whatever its path names now.
bool trustedCode(int directory, int pagemap, const Mapping& mapping) {
    if (mapping.inode == 0) return mapping.name == "[vdso]" || mapping.name == "[vsyscall]";
    char path[64];
    std::snprintf(path, sizeof path, "map_files/%llx-%llx", static_cast<unsigned long long>(mapping.start),
                  static_cast<unsigned long long>(mapping.end));
    struct stat info;
    if (fstatat(directory, path, &info, 0) != 0) return false;
    return S_ISREG(info.st_mode) && info.st_uid == 0 && (info.st_mode & (S_IWGRP | S_IWOTH)) == 0 &&
           pagesUnchanged(pagemap, mapping);
}

}  // namespace

ProcessCodeState checkProcessCode(pid_t pid, int pidfd) {
    if (pid <= 0 || pidfd < 0) return ProcessCodeState::gone;
    UniqueFd directory(open(("/proc/" + std::to_string(pid)).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!directory) return ProcessCodeState::gone;
    return checkProcessCodeAt(directory.get(), pidfd);
}

ProcessCodeState checkProcessCodeAt(int directory, int pidfd) {
    if (directory < 0 || pidfd < 0) return ProcessCodeState::gone;
    UniqueFd statusFd(openat(directory, "status", O_RDONLY | O_CLOEXEC));
    struct stat statusInfo;
    if (!statusFd || fstat(statusFd.get(), &statusInfo) != 0) return ProcessCodeState::gone;
    auto status = readProcText(statusFd.get(), 64 * 1024);
    if (!status) return ProcessCodeState::gone;
    auto tracer = procStatusField(*status, "TracerPid");
    auto effectiveUser = procStatusField(*status, "Uid", 1);
    if (!tracer || !effectiveUser) return ProcessCodeState::gone;

    UniqueFd mapsFd(openat(directory, "maps", O_RDONLY | O_CLOEXEC));
    auto maps = mapsFd ? readProcText(mapsFd.get(), kMaxMapsSize) : std::nullopt;
    if (!maps) return ProcessCodeState::gone;
    UniqueFd pagemapFd(openat(directory, "pagemap", O_RDONLY | O_CLOEXEC));
    if (!pagemapFd) return ProcessCodeState::gone;
    bool foreign = false;
    std::string_view text(*maps);
    for (std::size_t at = 0; at < text.size() && !foreign;) {
        std::size_t end = text.find('\n', at);
        if (end == std::string_view::npos) end = text.size();
        auto mapping = parseMapping(text.substr(at, end - at));
        at = end + 1;
        if (!mapping) return ProcessCodeState::gone;
        if (mapping->executable && !trustedCode(directory, pagemapFd.get(), *mapping)) foreign = true;
    }
    // Everything above described this process only if it is still alive:
    // its id cannot have passed to another one meanwhile.
    if (!alive(pidfd)) return ProcessCodeState::gone;
    if (*tracer != 0) return ProcessCodeState::traced;
    // The kernel gives the /proc files of a process that is not dumpable to
    // root; for a root process that tells nothing, and root needs no
    // protection from root.
    if (*effectiveUser != 0 && statusInfo.st_uid != 0) return ProcessCodeState::dumpable;
    if (foreign) return ProcessCodeState::foreignCode;
    return ProcessCodeState::intact;
}

void SecProtectProcess() {
    if (prctl(PR_SET_DUMPABLE, 0, 0, 0, 0) != 0) {
        // A program that cannot protect itself is refused by the services it
        // calls; say why rather than leave it a mystery.
        static const char message[] = "cannot make the process non-dumpable\n";
        (void)!write(2, message, sizeof message - 1);
    }
}

bool SecRunsSetGroupID() { return getegid() != getgid(); }

void SecDropSetGroupID() {
    gid_t real = getgid();
    if (getegid() != real && setresgid(real, real, real) != 0) {
        static const char message[] = "cannot give up the set-group-id group\n";
        (void)!write(2, message, sizeof message - 1);
    }
    SecProtectProcess();
}
