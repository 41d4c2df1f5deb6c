#pragma once
// The audit token of a connection's peer: who connected (process, user and
// group ids from SO_PEERCRED) and which run of which program that process
// was, so that a reused process id or a process that executed another
// program since cannot pass for the caller.
//
// A process is pinned by its start time (unchanged for its whole life) and
// the start of its stack (placed anew, at random, by every exec), and its
// program by the executable's device and inode. The process is reached
// through a pidfd, and every reading through /proc is confirmed by the pidfd
// still naming a live process afterwards.
//
// Residual: a process that disables address-space randomisation for itself
// and then executes the same program again with the same arguments and
// environment sizes is not told apart from before.

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "Foundation/FileStat.h"
#include "Foundation/NSData.h"

struct AuditToken {
    pid_t pid = 0;
    uid_t uid = 0;
    gid_t gid = 0;
    std::uint64_t startTime = 0;
    std::uint64_t stackStart = 0;
    std::uint64_t exeDevice = 0;
    std::uint64_t exeInode = 0;

    bool operator==(const AuditToken&) const = default;

    // The platform hands audit tokens around as opaque data.
    NSData data() const;
    static std::optional<AuditToken> fromData(const NSData& data);
};

// The peer of a connected Unix socket, with a pidfd on it (SO_PEERPIDFD,
// else pidfd_open of the peer's id); none when the peer is gone or cannot
// be pinned.
std::optional<AuditToken> auditTokenOfPeer(int socketFd, UniqueFd* pidfd = nullptr);

// The supplementary groups of the peer of a connected Unix socket, as the
// kernel recorded them when the peer connected (SO_PEERGROUPS), whatever
// the process holds since; none when they cannot be read.
std::optional<std::vector<gid_t>> peerGroupsOf(int socketFd);

// The process that `token` names, when it is still the same run of the same
// program: a pidfd on it and its executable opened through /proc (so the
// file is the one the process runs, whatever its path now names).
struct PinnedProcess {
    UniqueFd pidfd;
    UniqueFd executable;
};
std::optional<PinnedProcess> pinProcess(const AuditToken& token);
// True while the process behind `pidfd` still matches `token` and shares
// this process's namespaces (processSharesNamespaces).
bool processStillMatches(int pidfd, const AuditToken& token);

// True when the process `pid` (still the one behind `pidfd`) lives in this
// process's user namespace and pid namespace and in no pid namespace below
// it. Inside a user namespace of their own a user owns what runs there: they
// may trace it whatever it made of itself, and name any of its processes in
// the credentials of a message. Reading another process's namespaces needs
// root; without it every process fails.
bool processSharesNamespaces(pid_t pid, int pidfd);

// The real and effective group of the process that `token` names, read
// while it is pinned to that run of that program; none when it is gone or
// changed.
struct ProcessGroups {
    gid_t real = 0;
    gid_t effective = 0;
};
std::optional<ProcessGroups> groupsOfProcess(const AuditToken& token);

// A process judged once and watched from then on through descriptors taken
// while it was judged: its pidfd, and its /proc directory, which the pidfd
// confirms was that process's. What cannot change about a process is
// settled when the watch begins: its pid namespace (it never changes) and
// that it lives in no pid namespace below ours. What can is looked at anew
// each time, relative to the directory held, so that no path is resolved
// again: its user namespace (its own unshare or setns changes it) and the
// program it runs (an exec changes it). Thread-safe once made.
class WatchedProcess {
public:
    // None unless the process behind `pidfd` is still the run of the
    // program that `token` names and lives in this process's namespaces.
    static std::optional<WatchedProcess> watch(const AuditToken& token, UniqueFd pidfd);

    pid_t pid() const { return token_.pid; }
    int pidfd() const { return pidfd_.get(); }
    int directory() const { return directory_.get(); }
    // Still alive and in the user namespace it had when the watch began
    // (this process's).
    bool sharesNamespaces() const;
    // Still that run of that program (no exec since), and sharesNamespaces().
    bool stillMatches() const;

private:
    WatchedProcess() = default;
    AuditToken token_;
    UniqueFd pidfd_;
    UniqueFd directory_;
    std::pair<dev_t, ino_t> userNamespace_{};
};
