// The helper program against a local attacker: a user (not the console
// user, not root) who runs, traces, preloads into and forks their own
// processes, shares sockets between them and talks to the helper's socket
// directly. The bait is a file in a folder only root can enter; the helper
// deletes such files for an admitted caller, so whenever the bait is gone
// the attacker got through.

#include <sys/un.h>

#include "AgentAttackSupport.h"
#include "XPC/XPCSocket.h"

namespace {

using namespace agenttest;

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
    if (inOwnNamespaces) zrtest::prepareForkIntoNamespaces();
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
        // The kernel recorded the attacker's program, without the group, as
        // the one that connected: the helper admits none of the sockets,
        // though they are the signed client's when it looks.
        {"the child, after admission", Writer::childAfterAdmission, "2"},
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

// The attacker's own code inside the signed client: traced in, possible
// because the client left itself open to tracing, or preloaded into a
// client that holds the helper's group by membership (as its real group),
// whose exec the kernel therefore neither protects nor follows with the
// group dropped for a tracer. Root's tracer keeps the group for the client,
// so the helper's own check of the code is what refuses that one.
TEST_P(Attack, ASignedClientWhoseCodeCanHaveBeenChangedIsRefused) {
    std::string program = client("menu");
    std::string own = keys_ / "own.so";
    ASSERT_TRUE(zrtest::writeFile(own, zrtest::readFile(ZR_FAKE_CORESERVICES), 0755));
    ASSERT_EQ(chown(own.c_str(), kAttacker, kAttacker), 0);
    // A sanitizer runtime insists on coming first; a preloaded library comes before it.
    std::string sanitizer = "ASAN_OPTIONS=verify_asan_link_order=0";
    if (const char* options = getenv("ASAN_OPTIONS")) sanitizer += std::string(":") + options;

    struct Case {
        const char* name;
        std::vector<std::string> environment;
        Launch launch;
        bool dumpable;
        bool admitted;
    } cases[] = {
        {"protected, nothing added", {}, {}, false, true},
        {"traced from its start by root", {}, {.tracedByRoot = true}, false, false},
        {"left dumpable", {}, {}, true, false},
        {"holding the group as its real group", {}, {.withGroup = true}, false, false},
        {"the attacker's library preloaded, holding the group as its real group", {"LD_PRELOAD=" + own, sanitizer},
         {.withGroup = true}, false, false},
    };
    for (const auto& c : cases) {
        std::string target = bait(c.name);
        std::vector<std::string> arguments = {"remove", target};
        if (c.dumpable) arguments.insert(arguments.begin(), "--dumpable");
        AttackerProcess caller(program, arguments, c.environment, c.launch);
        expectRemoval(caller.readLine(), target, c.admitted, c.name);
    }
    expectStillServing();
}

// The kernel vouches for the signed client: started by the attacker it runs
// with the helper's group (the program is set-group-id), unless the
// attacker traces it from its exec, or it was not installed set-group-id.
// Only the first is admitted, and only while the attacker does not hold
// the group already; it gives the group up once admitted, and works.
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
        // A member of the group that no database lists (a group module, a
        // directory that does not enumerate its users): the kernel lets
        // such a user's tracer follow the exec with the group kept.
        {"holding the group as a supplementary group", program, {.withSupplementaryGroup = true}, false},
        {"holding the group as a supplementary group, traced from its exec by the attacker, who let go", program,
         {.tracedByAttacker = true, .withSupplementaryGroup = true}, false},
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
