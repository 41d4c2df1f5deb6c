#pragma once
// The local attacker of the helper program's attack tests: a user (not the
// console user, not root) who runs, traces, preloads into and forks their
// own processes and starts the signed programs as they like; and the
// fixture that gives them bait, files in a folder only root can enter.

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <signal.h>
#include <sched.h>
#include <sys/prctl.h>
#include <sys/ptrace.h>
#include <sys/socket.h>

#include <chrono>
#include <cstring>

#include "AgentProgramSupport.h"
#include "Support/ForkIntoNamespaces.h"
#include "XPC/XPCMessage.h"

extern char** environ;

namespace agenttest {

inline constexpr uid_t kAttacker = 4242;
inline constexpr int kLineTimeoutMilliseconds = 30000;

inline constexpr int kEndOfStream = -2;

// Reads one byte from `fd`, waiting at most `milliseconds`; -1 when none
// came, kEndOfStream when the writers are gone.
inline int readByte(int fd, int milliseconds) {
    pollfd entry{fd, POLLIN, 0};
    char byte;
    if (poll(&entry, 1, milliseconds) <= 0) return -1;
    ssize_t got = read(fd, &byte, 1);
    if (got == 0) return kEndOfStream;
    return got == 1 ? static_cast<unsigned char>(byte) : -1;
}

// The environment of this process with `extra` ("NAME=value") added; a
// sanitizer's own options gain what a preloaded library needs.
inline std::vector<std::string> environment(const std::vector<std::string>& extra) {
    std::vector<std::string> out;
    for (char** entry = environ; *entry; ++entry) out.emplace_back(*entry);
    for (const auto& item : extra) {
        std::string name = item.substr(0, item.find('=') + 1);
        std::erase_if(out, [&](const std::string& e) { return e.rfind(name, 0) == 0; });
        out.push_back(item);
    }
    return out;
}

inline std::vector<char*> pointers(std::vector<std::string>& texts) {
    std::vector<char*> out;
    for (auto& text : texts) out.push_back(text.data());
    out.push_back(nullptr);
    return out;
}

// Takes the calling child to the attacker's user (or `user`) for good; with `group`,
// its real group is that one (which only root can arrange); with
// `withAgentGroup`, the helper's group is its one supplementary group, as
// a member's is.
inline bool becomeAttacker(gid_t group = kAttacker, uid_t user = kAttacker, bool withAgentGroup = false) {
    const gid_t agentGroup = kAgentTestGroup;
    return setgroups(withAgentGroup ? 1 : 0, &agentGroup) == 0 && setresgid(group, group, group) == 0 &&
           setresuid(user, user, user) == 0;
}

// Writes `text` to `path` with system calls only (for a forked child).
inline bool writeText(const char* path, const std::string& text) {
    int fd = open(path, O_WRONLY | O_CLOEXEC);
    bool written = fd >= 0 && write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    if (fd >= 0) close(fd);
    return written;
}

// Exit status of a child that could not make its namespaces: the system
// does not let users make them.
inline constexpr int kNoNamespaces = 99;

// Forks; the parent waits for the child and leaves with its status, the
// child goes on (and dies with its parent).
inline void continueInChild() {
    pid_t child = fork();
    if (child < 0) _exit(kNoNamespaces);
    if (child > 0) {
        int status = 0;
        waitpid(child, &status, 0);
        _exit(WIFEXITED(status) ? WEXITSTATUS(status) : 1);
    }
    prctl(PR_SET_PDEATHSIG, SIGKILL);
}

// Moves the calling (single-threaded) child into a user namespace and a pid
// namespace of its own, as any user may make them, mapping only its own
// user and group (`map`); it goes on as the second process of the new pid
// namespace, so that its own processes may stop it (the first ignores
// signals from inside that it has no handler for). System calls only.
inline void enterOwnNamespaces(const std::string& map) {
    // Taken from root to the user, this process was made non-dumpable, its
    // /proc files root's; a user's shell is not.
    prctl(PR_SET_DUMPABLE, 1);
    if (unshare(CLONE_NEWUSER | CLONE_NEWPID) != 0) _exit(kNoNamespaces);
    if (!writeText("/proc/self/uid_map", map) || !writeText("/proc/self/setgroups", "deny") ||
        !writeText("/proc/self/gid_map", map))
        _exit(kNoNamespaces);
    continueInChild();
    continueInChild();
}

// The attacker's own user and group, mapped to themselves in a namespace.
inline std::string ownIdMap() { return std::to_string(kAttacker) + " " + std::to_string(kAttacker) + " 1\n"; }

// How the attacker starts a signed program.
struct Launch {
    // Traced from its exec on by this (root's) thread, as a debugger run by
    // an administrator would; the thread lets it run on whenever it stops.
    bool tracedByRoot = false;
    // Traced from its exec on by a process of the attacker's, which lets go
    // at once: from the exec's first stop it could have changed anything.
    bool tracedByAttacker = false;
    // Run with the helper's group as its real group too, so that the
    // kernel treats its exec as an ordinary one (loader variables honoured,
    // dumpable): what is left to judge is the helper's second layer.
    bool withGroup = false;
    // Run with the helper's group as a supplementary group, as a member of
    // it (through the group database, a group module or a directory) is.
    bool withSupplementaryGroup = false;
    // Run in a user and pid namespace of the attacker's own.
    bool inOwnNamespaces = false;
    // Run as this user instead (with the group of the same id).
    uid_t user = kAttacker;
};

// A program run as the attacker, its output read by line.
class AttackerProcess {
public:
    AttackerProcess(const std::string& program, std::vector<std::string> arguments,
                    const std::vector<std::string>& extraEnvironment, Launch launch)
        : traced_(launch.tracedByRoot) {
        arguments.insert(arguments.begin(), program);
        auto env = environment(extraEnvironment);
        auto argv = pointers(arguments);
        auto envp = pointers(env);
        std::string map = ownIdMap();
        int fds[2], input[2];
        if (pipe2(fds, O_CLOEXEC) != 0) return;
        // A socket rather than a pipe: writing to a program that is gone
        // then fails instead of raising SIGPIPE.
        if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, input) != 0) {
            close(fds[0]);
            close(fds[1]);
            return;
        }
        if (launch.inOwnNamespaces) zrtest::prepareForkIntoNamespaces();
        pid_ = fork();
        if (pid_ == 0) {
            // Only system calls from here: this is a fork of a threaded process.
            dup2(fds[1], 1);
            dup2(input[0], 0);
            if (!becomeAttacker(launch.withGroup ? kAgentTestGroup : launch.user, launch.user,
                                launch.withSupplementaryGroup))
                _exit(126);
            if (launch.inOwnNamespaces) enterOwnNamespaces(map);
            if (launch.tracedByAttacker) {
                pid_t traced = fork();
                if (traced == 0) {
                    if (ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) != 0) _exit(126);
                    execve(program.c_str(), argv.data(), envp.data());
                    _exit(127);
                }
                int status = 0;
                if (traced < 0 || waitpid(traced, &status, 0) != traced || !WIFSTOPPED(status)) _exit(126);
                ptrace(PTRACE_DETACH, traced, nullptr, nullptr);
                waitpid(traced, &status, 0);
                _exit(0);
            }
            if (launch.tracedByRoot && ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) != 0) _exit(126);
            execve(program.c_str(), argv.data(), envp.data());
            _exit(127);
        }
        close(fds[1]);
        close(input[0]);
        output_ = fds[0];
        input_ = input[1];
        if (pid_ > 0 && traced_) {
            // Stopped at its exec: from here on it runs under a tracer.
            int status = 0;
            if (waitpid(pid_, &status, 0) == pid_ && WIFSTOPPED(status)) ptrace(PTRACE_CONT, pid_, nullptr, nullptr);
        }
    }
    ~AttackerProcess() {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        if (output_ >= 0) close(output_);
        if (input_ >= 0) close(input_);
    }
    AttackerProcess(const AttackerProcess&) = delete;
    AttackerProcess& operator=(const AttackerProcess&) = delete;

    // The attacker's exit status (a program that ended by itself).
    int wait() {
        int status = 0;
        if (pid_ > 0 && waitpid(pid_, &status, 0) == pid_) pid_ = -1;
        return status;
    }

    // Writes `line` to the program's standard input.
    bool writeLine(const std::string& line) {
        std::string text = line + "\n";
        return input_ >= 0 && send(input_, text.data(), text.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(text.size());
    }

    std::string readLine() {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kLineTimeoutMilliseconds);
        std::string line;
        while (std::chrono::steady_clock::now() < deadline) {
            if (traced_) {
                int status = 0;
                if (waitpid(pid_, &status, WNOHANG) == pid_ && WIFSTOPPED(status)) {
                    int signal = WSTOPSIG(status) == SIGTRAP ? 0 : WSTOPSIG(status);
                    ptrace(PTRACE_CONT, pid_, nullptr, reinterpret_cast<void*>(static_cast<long>(signal)));
                }
            }
            int byte = readByte(output_, 50);
            if (byte == '\n' || byte == kEndOfStream) return line;
            if (byte >= 0) line.push_back(static_cast<char>(byte));
        }
        return line;
    }

private:
    pid_t pid_ = -1;
    int output_ = -1;
    int input_ = -1;
    bool traced_;
};

class Attack : public AgentProgram, public ::testing::WithParamInterface<const char*> {
protected:
    std::string systemVersion() const override { return GetParam(); }

    void SetUp() override {
        AgentProgram::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        // The attacker may run the signed programs and reach the socket, as
        // on an installed system; the bait's folder stays root's alone.
        ASSERT_EQ(chmod(keys_.path().c_str(), 0755), 0);
        ASSERT_EQ(chmod(root_.path().c_str(), 0755), 0);
        ASSERT_TRUE(zrtest::writeFile(keys_ / "vault/keep", "root's"));
        ASSERT_EQ(chmod((keys_ / "vault").c_str(), 0700), 0);
    }

    std::string bait(const std::string& name) {
        std::string path = keys_ / ("vault/" + name);
        EXPECT_TRUE(zrtest::writeFile(path, "root's"));
        return path;
    }
    static std::vector<std::uint8_t> removalFrame(const std::string& path) {
        return *encodeXPCFrame({XPCMessage::Kind::call, 1, "removeWithFilePath:completion:", {Any(path)}});
    }
    // The outcome of a removal of `target`: done when the caller was
    // admitted, else refused with the bait left.
    static void expectRemoval(const std::string& outcome, const std::string& target, bool admitted, const char* name) {
        if (admitted) {
            EXPECT_EQ(outcome, "removed true removed") << name;
            EXPECT_FALSE(exists(target)) << name;
        } else {
            EXPECT_EQ(outcome.rfind("error ", 0), 0u) << name << ": " << outcome;
            EXPECT_TRUE(exists(target)) << name;
        }
    }
    void expectStillServing() {
        EXPECT_EQ(call(client("offline"), {"start"}), "version 1.0.0 2026110801");
    }
};

// Stops the helper for the scope, so that connections wait, unaccepted, in
// its socket's queue until the attacker has set the scene.
class StoppedHelper {
public:
    explicit StoppedHelper(pid_t pid) : pid_(pid) { kill(pid_, SIGSTOP); }
    ~StoppedHelper() { resume(); }
    void resume() {
        if (pid_ > 0) kill(pid_, SIGCONT);
        pid_ = -1;
    }

private:
    pid_t pid_;
};

}  // namespace agenttest
