#include "Security/AuditToken.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "Security/ProcStatus.h"

#ifndef SO_PEERPIDFD
#define SO_PEERPIDFD 77
#endif

namespace {

constexpr std::size_t kTokenSize = 4 + 4 + 4 + 8 * 4;

void put(std::vector<std::uint8_t>& out, std::uint64_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

std::uint64_t take(const std::uint8_t*& in, int bytes) {
    std::uint64_t value = 0;
    for (int i = 0; i < bytes; ++i) value |= static_cast<std::uint64_t>(*in++) << (8 * i);
    return value;
}

bool alive(int pidfd) {
    pollfd entry{pidfd, POLLIN, 0};
    // A pidfd turns readable when its process exits.
    return poll(&entry, 1, 0) == 0;
}

struct ProcessFacts {
    std::uint64_t startTime = 0;
    std::uint64_t stackStart = 0;
};

// The stat file at `path`, relative to `directory` (a process's folder of
// /proc, or AT_FDCWD).
std::optional<ProcessFacts> readStatAt(int directory, const char* path) {
    int fd = openat(directory, path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    char buffer[4096];
    ssize_t got = read(fd, buffer, sizeof buffer - 1);
    close(fd);
    if (got <= 0) return std::nullopt;
    std::string_view text(buffer, static_cast<std::size_t>(got));
    // The command name may hold anything, ")" and blanks included: fields
    // are counted from the last ")".
    std::size_t close = text.rfind(')');
    if (close == std::string_view::npos) return std::nullopt;
    std::vector<std::string_view> fields;
    std::size_t at = close + 1;
    while (at < text.size()) {
        while (at < text.size() && text[at] == ' ') ++at;
        std::size_t end = text.find(' ', at);
        if (end == std::string_view::npos) end = text.size();
        if (end > at) fields.push_back(text.substr(at, end - at));
        at = end;
    }
    // Field 3 of the file (the state) is fields[0]: start time is field 22,
    // the stack start field 28.
    if (fields.size() < 26) return std::nullopt;
    auto number = [](std::string_view field) -> std::optional<std::uint64_t> {
        std::uint64_t value = 0;
        if (field.empty()) return std::nullopt;
        for (char c : field) {
            if (c < '0' || c > '9') return std::nullopt;
            value = value * 10 + static_cast<std::uint64_t>(c - '0');
        }
        return value;
    };
    auto start = number(fields[19]);
    auto stack = number(fields[25]);
    if (!start || !stack) return std::nullopt;
    return ProcessFacts{*start, *stack};
}

std::optional<ProcessFacts> readStat(pid_t pid) {
    return readStatAt(AT_FDCWD, ("/proc/" + std::to_string(pid) + "/stat").c_str());
}

UniqueFd openExecutable(pid_t pid, struct stat* info) {
    std::string path = "/proc/" + std::to_string(pid) + "/exe";
    UniqueFd fd(open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    if (!fd || fstat(fd.get(), info) != 0) return UniqueFd();
    return fd;
}

// A namespace link ("ns/user", "ns/pid") at `path`, relative to `directory`.
std::optional<std::pair<dev_t, ino_t>> namespaceAt(int directory, const std::string& path) {
    struct stat info;
    if (fstatat(directory, path.c_str(), &info, 0) != 0) return std::nullopt;
    return std::pair{info.st_dev, info.st_ino};
}

// The namespace `kind` ("user", "pid") of the process /proc names `process`.
std::optional<std::pair<dev_t, ino_t>> namespaceOf(const std::string& process, const char* kind) {
    return namespaceAt(AT_FDCWD, "/proc/" + process + "/ns/" + kind);
}

// True when the process whose /proc folder is `folder` (relative to
// `directory`; "" for the folder itself) lives in this process's user and
// pid namespaces and in no pid namespace below ours: one there has one id
// more for each level, listed in NSpid, while its ns/pid link names only
// the deepest.
bool livesInOurNamespaces(int directory, const std::string& folder) {
    for (const char* kind : {"user", "pid"}) {
        auto theirs = namespaceAt(directory, folder + "ns/" + kind);
        if (!theirs || theirs != namespaceOf("self", kind)) return false;
    }
    UniqueFd statusFd(openat(directory, (folder + "status").c_str(), O_RDONLY | O_CLOEXEC));
    auto status = statusFd ? readProcText(statusFd.get(), 64 * 1024) : std::nullopt;
    auto ids = status ? procStatusFieldCount(*status, "NSpid") : std::nullopt;
    return ids == 1u;
}

UniqueFd openPidfd(pid_t pid) { return UniqueFd(static_cast<int>(syscall(SYS_pidfd_open, pid, 0))); }

}  // namespace

NSData AuditToken::data() const {
    std::vector<std::uint8_t> out;
    out.reserve(kTokenSize);
    put(out, static_cast<std::uint32_t>(pid), 4);
    put(out, uid, 4);
    put(out, gid, 4);
    for (std::uint64_t value : {startTime, stackStart, exeDevice, exeInode}) put(out, value, 8);
    return NSData(std::move(out));
}

std::optional<AuditToken> AuditToken::fromData(const NSData& data) {
    if (data.length() != kTokenSize) return std::nullopt;
    const std::uint8_t* in = data.bytes();
    AuditToken token;
    token.pid = static_cast<pid_t>(static_cast<std::uint32_t>(take(in, 4)));
    token.uid = static_cast<uid_t>(take(in, 4));
    token.gid = static_cast<gid_t>(take(in, 4));
    token.startTime = take(in, 8);
    token.stackStart = take(in, 8);
    token.exeDevice = take(in, 8);
    token.exeInode = take(in, 8);
    return token;
}

std::optional<AuditToken> auditTokenOfPeer(int socketFd, UniqueFd* pidfdOut) {
    ucred credentials{};
    socklen_t length = sizeof credentials;
    if (getsockopt(socketFd, SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0 || credentials.pid <= 0)
        return std::nullopt;
    int raw = -1;
    socklen_t rawLength = sizeof raw;
    UniqueFd pidfd;
    // The kernel's own pidfd of the connecting process closes the window in
    // which its id could be reused before we look; older kernels lack it.
    if (getsockopt(socketFd, SOL_SOCKET, SO_PEERPIDFD, &raw, &rawLength) == 0 && raw >= 0)
        pidfd = UniqueFd(raw);
    else
        pidfd = openPidfd(credentials.pid);
    if (!pidfd) return std::nullopt;

    AuditToken token;
    token.pid = credentials.pid;
    token.uid = credentials.uid;
    token.gid = credentials.gid;
    auto facts = readStat(token.pid);
    struct stat info;
    UniqueFd executable = openExecutable(token.pid, &info);
    if (!facts || !executable || !alive(pidfd.get())) return std::nullopt;
    token.startTime = facts->startTime;
    token.stackStart = facts->stackStart;
    token.exeDevice = info.st_dev;
    token.exeInode = info.st_ino;
    if (pidfdOut) *pidfdOut = std::move(pidfd);
    return token;
}

std::optional<std::vector<gid_t>> peerGroupsOf(int socketFd) {
    std::vector<gid_t> groups(32);
    for (;;) {
        auto length = static_cast<socklen_t>(groups.size() * sizeof(gid_t));
        if (getsockopt(socketFd, SOL_SOCKET, SO_PEERGROUPS, groups.data(), &length) == 0) {
            groups.resize(length / sizeof(gid_t));
            return groups;
        }
        // Too small a buffer is told how large it must be.
        if (errno != ERANGE || length <= groups.size() * sizeof(gid_t)) return std::nullopt;
        groups.resize(length / sizeof(gid_t));
    }
}

bool processStillMatches(int pidfd, const AuditToken& token) {
    auto facts = readStat(token.pid);
    struct stat info;
    UniqueFd executable = openExecutable(token.pid, &info);
    return facts && executable && alive(pidfd) && facts->startTime == token.startTime &&
           facts->stackStart == token.stackStart && info.st_dev == token.exeDevice && info.st_ino == token.exeInode &&
           processSharesNamespaces(token.pid, pidfd);
}

bool processSharesNamespaces(pid_t pid, int pidfd) {
    return pid > 0 && livesInOurNamespaces(AT_FDCWD, "/proc/" + std::to_string(pid) + "/") && alive(pidfd);
}

std::optional<ProcessGroups> groupsOfProcess(const AuditToken& token) {
    auto pinned = pinProcess(token);
    if (!pinned) return std::nullopt;
    auto status = readProcStatus(token.pid);
    auto real = status ? procStatusField(*status, "Gid", 0) : std::nullopt;
    auto effective = status ? procStatusField(*status, "Gid", 1) : std::nullopt;
    // What was read describes the pinned run only if it still is that run.
    if (!real || !effective || !processStillMatches(pinned->pidfd.get(), token)) return std::nullopt;
    return ProcessGroups{static_cast<gid_t>(*real), static_cast<gid_t>(*effective)};
}

std::optional<PinnedProcess> pinProcess(const AuditToken& token) {
    if (token.pid <= 0) return std::nullopt;
    PinnedProcess pinned;
    pinned.pidfd = openPidfd(token.pid);
    if (!pinned.pidfd) return std::nullopt;
    struct stat info;
    pinned.executable = openExecutable(token.pid, &info);
    if (!pinned.executable || info.st_dev != token.exeDevice || info.st_ino != token.exeInode) return std::nullopt;
    if (!processStillMatches(pinned.pidfd.get(), token)) return std::nullopt;
    return pinned;
}

std::optional<WatchedProcess> WatchedProcess::watch(const AuditToken& token, UniqueFd pidfd) {
    if (token.pid <= 0 || !pidfd) return std::nullopt;
    WatchedProcess process;
    process.token_ = token;
    process.pidfd_ = std::move(pidfd);
    process.directory_ =
        UniqueFd(open(("/proc/" + std::to_string(token.pid)).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    const int directory = process.directory_.get();
    // Settled here for good: a process's pid namespace never changes.
    if (directory < 0 || !livesInOurNamespaces(directory, "")) return std::nullopt;
    auto user = namespaceOf("self", "user");
    if (!user) return std::nullopt;
    process.userNamespace_ = *user;
    // Still alive after its directory was opened: the directory is its own.
    if (!process.stillMatches()) return std::nullopt;
    return process;
}

bool WatchedProcess::sharesNamespaces() const {
    return namespaceAt(directory_.get(), "ns/user") == userNamespace_ && alive(pidfd_.get());
}

bool WatchedProcess::stillMatches() const {
    auto facts = readStatAt(directory_.get(), "stat");
    struct stat info;
    return facts && facts->startTime == token_.startTime && facts->stackStart == token_.stackStart &&
           fstatat(directory_.get(), "exe", &info, 0) == 0 && info.st_dev == token_.exeDevice &&
           info.st_ino == token_.exeInode && sharesNamespaces();
}
