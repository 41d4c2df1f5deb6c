// The helper program against a local attacker: a user (not the console
// user, not root) who runs, traces, preloads into and forks their own
// processes, shares sockets between them and talks to the helper's socket
// directly. The bait is a file in a folder only root can enter; the helper
// deletes such files for an admitted caller, so whenever the bait is gone
// the attacker got through.

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <signal.h>
#include <sched.h>
#include <sys/prctl.h>
#include <sys/ptrace.h>
#include <sys/socket.h>
#include <sys/un.h>

#include <chrono>
#include <cstring>

#include "AgentProgramSupport.h"
#include "XPC/XPCMessage.h"
#include "XPC/XPCSocket.h"

extern char** environ;

namespace {

using namespace agenttest;

constexpr uid_t kAttacker = 4242;
constexpr int kLineTimeoutMilliseconds = 30000;

constexpr int kEndOfStream = -2;

// Reads one byte from `fd`, waiting at most `milliseconds`; -1 when none
// came, kEndOfStream when the writers are gone.
int readByte(int fd, int milliseconds) {
    pollfd entry{fd, POLLIN, 0};
    char byte;
    if (poll(&entry, 1, milliseconds) <= 0) return -1;
    ssize_t got = read(fd, &byte, 1);
    if (got == 0) return kEndOfStream;
    return got == 1 ? static_cast<unsigned char>(byte) : -1;
}

// The environment of this process with `extra` ("NAME=value") added; a
// sanitizer's own options gain what a preloaded library needs.
std::vector<std::string> environment(const std::vector<std::string>& extra) {
    std::vector<std::string> out;
    for (char** entry = environ; *entry; ++entry) out.emplace_back(*entry);
    for (const auto& item : extra) {
        std::string name = item.substr(0, item.find('=') + 1);
        std::erase_if(out, [&](const std::string& e) { return e.rfind(name, 0) == 0; });
        out.push_back(item);
    }
    return out;
}

std::vector<char*> pointers(std::vector<std::string>& texts) {
    std::vector<char*> out;
    for (auto& text : texts) out.push_back(text.data());
    out.push_back(nullptr);
    return out;
}

// Takes the calling child to the attacker's user for good; with `group`,
// its real group is that one (which only root can arrange).
bool becomeAttacker(gid_t group = kAttacker) {
    return setgroups(0, nullptr) == 0 && setresgid(group, group, group) == 0 &&
           setresuid(kAttacker, kAttacker, kAttacker) == 0;
}

// Writes `text` to `path` with system calls only (for a forked child).
bool writeText(const char* path, const std::string& text) {
    int fd = open(path, O_WRONLY | O_CLOEXEC);
    bool written = fd >= 0 && write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    if (fd >= 0) close(fd);
    return written;
}

// Exit status of a child that could not make its namespaces: the system
// does not let users make them.
constexpr int kNoNamespaces = 99;

// Forks; the parent waits for the child and leaves with its status, the
// child goes on (and dies with its parent).
void continueInChild() {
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
void enterOwnNamespaces(const std::string& map) {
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
std::string ownIdMap() { return std::to_string(kAttacker) + " " + std::to_string(kAttacker) + " 1\n"; }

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
    // Run in a user and pid namespace of the attacker's own.
    bool inOwnNamespaces = false;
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
        int fds[2];
        if (pipe2(fds, O_CLOEXEC) != 0) return;
        pid_ = fork();
        if (pid_ == 0) {
            // Only system calls from here: this is a fork of a threaded process.
            dup2(fds[1], 1);
            if (!becomeAttacker(launch.withGroup ? kAgentTestGroup : kAttacker)) _exit(126);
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
        output_ = fds[0];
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
    }
    AttackerProcess(const AttackerProcess&) = delete;
    AttackerProcess& operator=(const AttackerProcess&) = delete;

    // The attacker's exit status (a program that ended by itself).
    int wait() {
        int status = 0;
        if (pid_ > 0 && waitpid(pid_, &status, 0) == pid_) pid_ = -1;
        return status;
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

// Who writes the deletion request on the shared sockets; with `nobody`, the
// child only looks whether the helper admitted the client on them.
enum class Writer { childAfterAdmission, programBeforeExec, nobody };

// An unsigned program of the attacker's connects several sockets, forks, and
// executes the signed client; its child stops that client and writes the
// deletion request over the shared sockets (or the program wrote it itself
// before it executed the client). Each socket's connection is the signed
// client's by the time the helper first looks at it.
// Sends `frame` with credentials naming `pid` (the writer's own user and
// group) where the kernel lets the writer name it, else as its own.
void sendNaming(int fd, const std::vector<std::uint8_t>& frame, pid_t pid) {
    ucred credentials{pid, getuid(), getgid()};
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof credentials)] = {};
    iovec part{const_cast<std::uint8_t*>(frame.data()), frame.size()};
    msghdr message{};
    message.msg_iov = &part;
    message.msg_iovlen = 1;
    message.msg_control = control;
    message.msg_controllen = sizeof control;
    cmsghdr* header = CMSG_FIRSTHDR(&message);
    header->cmsg_level = SOL_SOCKET;
    header->cmsg_type = SCM_CREDENTIALS;
    header->cmsg_len = CMSG_LEN(sizeof credentials);
    std::memcpy(CMSG_DATA(header), &credentials, sizeof credentials);
    if (sendmsg(fd, &message, MSG_NOSIGNAL) < 0) send(fd, frame.data(), frame.size(), MSG_NOSIGNAL);
}

void runExecRace(const std::string& signedProgram, const std::string& socketPath,
                 const std::vector<std::uint8_t>& frame, Writer writer, pid_t helperPid, int* outcome,
                 bool inOwnNamespaces = false) {
    constexpr int kSockets = 4;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    ASSERT_LT(socketPath.size(), sizeof address.sun_path);
    std::memcpy(address.sun_path, socketPath.c_str(), socketPath.size() + 1);
    std::vector<std::string> arguments = {signedProgram, "wait"};
    auto argv = pointers(arguments);
    std::string map = ownIdMap();
    int started[2], report[2], go[2];
    ASSERT_EQ(pipe2(started, O_CLOEXEC), 0);
    ASSERT_EQ(pipe2(report, O_CLOEXEC), 0);
    ASSERT_EQ(pipe2(go, O_CLOEXEC), 0);

    StoppedHelper stopped(helperPid);
    pid_t program = fork();
    ASSERT_GE(program, 0);
    if (program == 0) {
        // Only system calls from here: this is a fork of a threaded process.
        if (!becomeAttacker()) _exit(126);
        if (inOwnNamespaces) enterOwnNamespaces(map);
        int sockets[kSockets];
        for (int& fd : sockets) {
            fd = socket(AF_UNIX, SOCK_STREAM, 0);
            if (fd < 0 || connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) _exit(125);
            if (writer == Writer::programBeforeExec) send(fd, frame.data(), frame.size(), MSG_NOSIGNAL);
        }
        pid_t self = getpid();
        pid_t child = fork();
        if (child == 0) {
            // The child: once the signed client runs, stop it and speak for it.
            char line[16];
            pollfd entry{started[0], POLLIN, 0};
            if (poll(&entry, 1, kLineTimeoutMilliseconds) <= 0 || read(started[0], line, sizeof line) <= 0) _exit(124);
            kill(self, SIGSTOP);
            (void)!write(report[1], "S", 1);
            if (readByte(go[0], kLineTimeoutMilliseconds) != 'G') _exit(123);
            bool allReady = true;
            for (int fd : sockets) {
                if (writer != Writer::programBeforeExec) {
                    // Waits for the helper to admit the signed client first.
                    std::uint8_t marker[sizeof kXPCReadyMarker];
                    pollfd ready{fd, POLLIN, 0};
                    bool got = poll(&ready, 1, 3000) > 0 && recv(fd, marker, sizeof marker, MSG_WAITALL) ==
                                                                static_cast<ssize_t>(sizeof marker);
                    allReady = allReady && got;
                    // In a pid namespace it owns, the child may name the
                    // signed client as the writer.
                    if (writer == Writer::childAfterAdmission) sendNaming(fd, frame, self);
                }
            }
            bool allClosed = true;
            for (int fd : sockets) {
                if (writer == Writer::nobody) break;
                // Closed means end of stream (or a reset) before the deadline.
                bool closed = false;
                for (;;) {
                    pollfd entry2{fd, POLLIN, 0};
                    if (poll(&entry2, 1, 5000) <= 0) break;
                    char buffer[4096];
                    ssize_t n = recv(fd, buffer, sizeof buffer, 0);
                    if (n <= 0) {
                        closed = true;
                        break;
                    }
                }
                allClosed = allClosed && closed;
            }
            char result = static_cast<char>('0' + (allClosed ? 0 : 1) + (allReady ? 0 : 2));
            (void)!write(report[1], &result, 1);
            _exit(0);
        }
        dup2(started[1], 1);
        execve(signedProgram.c_str(), argv.data(), environ);
        _exit(127);
    }
    close(started[1]);
    // The child reports the signed client stopped; then the helper looks.
    int stoppedReport = readByte(report[0], kLineTimeoutMilliseconds);
    stopped.resume();
    EXPECT_EQ(stoppedReport, 'S');
    EXPECT_EQ(write(go[1], "G", 1), 1);
    *outcome = readByte(report[0], 60000);
    kill(program, SIGKILL);
    waitpid(program, nullptr, 0);
    for (int fd : {started[0], report[0], report[1], go[0], go[1]}) close(fd);
}

TEST_P(Attack, OnlyTheSignedClientItselfIsHeardOnItsSockets) {
    std::string program = client("menu");
    struct Case {
        const char* name;
        Writer writer;
        std::string allowed;  // the child's report: closed, and whether the helper had admitted the client
    } cases[] = {
        // The helper admitted the signed client on every socket, then closed
        // each one on the child's message.
        {"the child, after admission", Writer::childAfterAdmission, "0"},
        // Closed before admission: no ready marker was owed.
        {"the program, before it executed the client", Writer::programBeforeExec, "02"},
    };
    for (const auto& c : cases) {
        std::string target = bait(c.name);
        int outcome = -1;
        runExecRace(program, machServiceSocketPath(agent::kLabel, true), removalFrame(target), c.writer,
                    helper_->pid(), &outcome);
        EXPECT_NE(c.allowed.find(static_cast<char>(outcome)), std::string::npos) << c.name << ": " << outcome;
        EXPECT_TRUE(exists(target)) << c.name;
    }
    expectStillServing();
}

// The attacker's own code inside the signed client: preloaded, traced in, or
// possible because the client left itself open to tracing.
TEST_P(Attack, ASignedClientWhoseCodeCanHaveBeenChangedIsRefused) {
    std::string program = client("menu");
    // A library of the attacker's, and one of root's that others may write.
    std::string own = keys_ / "own.so";
    std::string shared = keys_ / "shared.so";
    std::string clean = keys_ / "clean.so";
    for (const auto& path : {own, shared, clean})
        ASSERT_TRUE(zrtest::writeFile(path, zrtest::readFile(ZR_FAKE_CORESERVICES), 0755));
    ASSERT_EQ(chown(own.c_str(), kAttacker, kAttacker), 0);
    ASSERT_EQ(chmod(shared.c_str(), 0775), 0);
    // A sanitizer runtime insists on coming first; a preloaded library comes before it.
    std::string sanitizer = "ASAN_OPTIONS=verify_asan_link_order=0";
    if (const char* options = getenv("ASAN_OPTIONS")) sanitizer += std::string(":") + options;

    // The client runs with the helper's group as its real group, so that the
    // kernel neither drops the group for a tracer nor protects the exec:
    // these are the helper's own checks, the second layer.
    struct Case {
        const char* name;
        std::vector<std::string> environment;
        bool traced;
        bool dumpable;
        bool admitted;
    } cases[] = {
        {"protected, nothing added", {}, false, false, true},
        {"a root library nobody else can write", {"LD_PRELOAD=" + clean, sanitizer}, false, false, true},
        {"the attacker's library preloaded", {"LD_PRELOAD=" + own, sanitizer}, false, false, false},
        {"a library others can write preloaded", {"LD_PRELOAD=" + shared, sanitizer}, false, false, false},
        {"traced from its start", {}, true, false, false},
        {"left dumpable", {}, false, true, false},
    };
    for (const auto& c : cases) {
        std::string target = bait(c.name);
        std::vector<std::string> arguments = {"remove", target};
        if (c.dumpable) arguments.insert(arguments.begin(), "--dumpable");
        AttackerProcess caller(program, arguments, c.environment, Launch{.tracedByRoot = c.traced, .withGroup = true});
        expectRemoval(caller.readLine(), target, c.admitted, c.name);
    }
    expectStillServing();
}

// The kernel vouches for the signed client: started by the attacker it runs
// with the helper's group (the program is set-group-id), unless the
// attacker traces it from its exec, or it was not installed set-group-id.
// Only the first is admitted; it gives the group up once admitted, and works.
TEST_P(Attack, OnlyAClientTheKernelStartedSetGroupIDIsAdmitted) {
    std::string program = client("menu");
    std::string plain = client("plain");
    ASSERT_TRUE(installSetGroupID(plain, false));
    struct Case {
        const char* name;
        std::string program;
        Launch launch;
        bool admitted;
    } cases[] = {
        {"started by the attacker", program, {}, true},
        // The kernel does not grant the group to an exec an unprivileged
        // tracer follows, though the tracer let go before it connected.
        {"traced from its exec by the attacker, who let go", program, {.tracedByAttacker = true}, false},
        {"a build that is not set-group-id", plain, {}, false},
    };
    for (const auto& c : cases) {
        std::string target = bait(c.name);
        AttackerProcess caller(c.program, {"remove", target}, {}, c.launch);
        expectRemoval(caller.readLine(), target, c.admitted, c.name);
    }
    // Admitted, the client no longer holds the group.
    std::string ids = std::to_string(kAttacker);
    AttackerProcess caller(program, {"groups"}, {}, {});
    EXPECT_EQ(caller.readLine(), "groups " + ids + " " + std::to_string(kAgentTestGroup) + " " + ids + " " + ids);
    expectStillServing();
}

// In a user and pid namespace of their own a user commands whatever runs
// there, signed or not: the signed client run inside is refused, even on
// connections that the namespace's owner made for it (the client itself
// does not take a service whose user it cannot see as root), and so are
// messages that the owner writes on them naming the client in their
// credentials (which the kernel lets the owner of a pid namespace do).
TEST_P(Attack, ACallerInNamespacesOfTheAttackersIsRefused) {
    std::string program = client("menu");
    std::string target = bait("namespaced");
    {
        AttackerProcess caller(program, {"remove", target}, {}, Launch{.inOwnNamespaces = true});
        std::string outcome = caller.readLine();
        if (outcome.empty()) {
            int status = caller.wait();
            if (WIFEXITED(status) && WEXITSTATUS(status) == kNoNamespaces)
                GTEST_SKIP() << "this system does not let users make user and pid namespaces";
        }
        EXPECT_EQ(outcome.rfind("error ", 0), 0u) << outcome;
        EXPECT_TRUE(exists(target));
    }
    std::string forged = bait("forged credentials");
    for (Writer writer : {Writer::nobody, Writer::childAfterAdmission}) {
        int outcome = -1;
        runExecRace(program, machServiceSocketPath(agent::kLabel, true), removalFrame(forged), writer, helper_->pid(),
                    &outcome, true);
        // Turned away unread: closed, no ready marker.
        EXPECT_EQ(outcome, '2') << (writer == Writer::nobody ? "admitted" : "forged credentials heard");
    }
    EXPECT_TRUE(exists(forged));
    expectStillServing();
}

// A caller that fails the check is not read at all: the helper closes the
// connection with the caller's bytes still unread, which the kernel reports
// to the caller as a reset rather than an orderly end. (When the helper has
// judged and closed before anything was sent, the send fails and nothing
// arrived to be read.)
TEST_P(Attack, AnUnsignedCallersMessageIsNeverRead) {
    std::string target = bait("unsigned");
    auto whole = removalFrame(target);
    // A frame announcing 16 MiB, of which a little arrives.
    std::vector<std::uint8_t> announced = {0x01, 0x00, 0x00, 0x00};
    announced.resize(kXPCFrameHeaderSize + 65536, 0);
    struct Case {
        const char* name;
        std::vector<std::uint8_t> bytes;
    } cases[] = {{"a whole message", whole}, {"the start of a 16 MiB message", announced}};
    for (const auto& c : cases) {
        // This test program is not signed.
        UniqueFd socket = connectXPCSocket(machServiceSocketPath(agent::kLabel, true), nullptr);
        ASSERT_TRUE(socket) << c.name;
        ssize_t sent = send(socket.get(), c.bytes.data(), c.bytes.size(), MSG_NOSIGNAL);
        pollfd entry{socket.get(), POLLIN, 0};
        ASSERT_EQ(poll(&entry, 1, 10000), 1) << c.name << ": the connection stays open";
        char byte;
        errno = 0;
        ssize_t got = recv(socket.get(), &byte, 1, 0);
        if (sent > 0) {
            EXPECT_EQ(got, -1) << c.name;
            EXPECT_EQ(errno, ECONNRESET) << c.name << ": " << std::strerror(errno);
        } else {
            EXPECT_EQ(got, 0) << c.name << ": " << std::strerror(errno);
        }
    }
    EXPECT_TRUE(exists(target));
    expectStillServing();
}

INSTANTIATE_TEST_SUITE_P(Systems, Attack, ::testing::Values("26.0.0", "12.7.0"));

}  // namespace
