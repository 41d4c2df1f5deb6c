// The kernel vouches for a caller at connect() too, and no user's
// connections can fill the helper for the others.

#include <sys/un.h>

#include <filesystem>

#include "AgentAttackSupport.h"
#include "XPC/XPCSocket.h"

namespace {

using namespace agenttest;

std::string executableOf(pid_t pid) {
    std::error_code ec;
    return std::filesystem::read_symlink("/proc/" + std::to_string(pid) + "/exe", ec).string();
}

// One line from `fd` (a failure timeout bounds each byte).
std::string lineFrom(int fd) {
    std::string line;
    for (int byte; (byte = readByte(fd, kLineTimeoutMilliseconds)) >= 0 && byte != '\n';) line.push_back(static_cast<char>(byte));
    return line;
}

// A program of the attacker's connects sockets to the helper, keeps them
// across its exec and executes the signed menu, which connects its own: by
// the time the helper looks, all of them are the menu's, running with the
// group. The kernel recorded at connect() who connected the first ones,
// without the group; only the menu's own connection is admitted.
TEST_P(Attack, SocketsConnectedBeforeTheSetGroupIDExecAreNotAdmitted) {
    constexpr int kSockets = 8;
    std::string menu = client("menu identity", "anchor.key", kMenuIdentity);
    std::string socketPath = machServiceSocketPath(agent::kLabel, true);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    ASSERT_LT(socketPath.size(), sizeof address.sun_path);
    std::memcpy(address.sun_path, socketPath.c_str(), socketPath.size() + 1);
    std::vector<std::string> arguments = {menu, "start"};
    auto argv = pointers(arguments);
    int output[2], report[2], go[2];
    ASSERT_EQ(pipe2(output, O_CLOEXEC), 0);
    ASSERT_EQ(pipe2(report, O_CLOEXEC), 0);
    ASSERT_EQ(pipe2(go, O_CLOEXEC), 0);

    StoppedHelper stopped(helper_->pid());
    pid_t program = fork();
    ASSERT_GE(program, 0);
    if (program == 0) {
        // Only system calls from here: this is a fork of a threaded process.
        if (!becomeAttacker()) _exit(126);
        int sockets[kSockets];
        for (int& fd : sockets) {
            fd = socket(AF_UNIX, SOCK_STREAM, 0);
            if (fd < 0 || connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) _exit(125);
        }
        if (fork() == 0) {
            // Keeps the sockets too, and counts those the helper admits.
            if (readByte(go[0], kLineTimeoutMilliseconds) != 'G') _exit(123);
            int admitted = 0;
            for (int fd : sockets) {
                std::uint8_t marker[sizeof kXPCReadyMarker];
                pollfd ready{fd, POLLIN, 0};
                admitted += poll(&ready, 1, kLineTimeoutMilliseconds) > 0 &&
                            recv(fd, marker, sizeof marker, MSG_WAITALL) == static_cast<ssize_t>(sizeof marker);
            }
            char count = static_cast<char>('0' + admitted);
            (void)!write(report[1], &count, 1);
            _exit(0);
        }
        dup2(output[1], 1);
        execve(menu.c_str(), argv.data(), environ);
        _exit(127);
    }
    close(output[1]);
    close(report[1]);
    // The helper looks once the menu runs and waits on its own connection.
    bool set = false;
    for (int i = 0; i < 3000 && !set; ++i) {
        set = executableOf(program) == menu && socketsOf(program) > kSockets;
        if (!set) usleep(10000);
    }
    EXPECT_TRUE(set) << "the menu did not connect";
    stopped.resume();
    EXPECT_EQ(write(go[1], "G", 1), 1);
    EXPECT_EQ(lineFrom(output[0]), "version 1.0.0 2026110801");
    EXPECT_EQ(readByte(report[0], 60000), '0') << "sockets admitted";
    kill(program, SIGKILL);
    waitpid(program, nullptr, 0);
    for (int fd : {output[0], report[0], go[0], go[1]}) close(fd);
    expectStillServing();
}

// What an admitted connection holds of the helper's descriptors, measured,
// is what the helper's total counts for it against its open-file limit.
TEST_P(Attack, AnAdmittedConnectionHoldsTheDescriptorsTheHelperCountsFor) {
    constexpr std::size_t kConnections = 4;
    std::string menu = client("menu identity", "anchor.key", kMenuIdentity);
    // The first admission also loads what the helper keeps from then on.
    AttackerProcess first(menu, {"idle", "1"}, {}, {});
    ASSERT_EQ(first.readLine(), "idle 1");
    const std::size_t before = descriptorsOf(helper_->pid());
    AttackerProcess holder(menu, {"idle", std::to_string(kConnections)}, {}, {});
    ASSERT_EQ(holder.readLine(), "idle " + std::to_string(kConnections));
    EXPECT_EQ(descriptorsOf(helper_->pid()) - before, kConnections * kXPCDescriptorsPerConnection);
}

// The helper with room for four connections in all (its open-file limit
// lowers its total), against a user who takes every place.
class FullHelper : public Attack {
protected:
    static constexpr int kPlaces = 4;
    std::pair<std::string, std::vector<std::string>> helperCommand() const override {
        std::size_t files = kXPCReservedDescriptors + kPlaces * kXPCDescriptorsPerConnection;
        return {"/usr/bin/prlimit", {"--nofile=" + std::to_string(files), executable_}};
    }
};

constexpr uid_t kConsoleUser = 1000;

TEST_P(FullHelper, AnotherUsersConnectionsDoNotLockTheConsoleUserOut) {
    std::string menu = client("menu identity", "anchor.key", kMenuIdentity);
    AttackerProcess holder(menu, {"idle", std::to_string(kPlaces)}, {}, {});
    ASSERT_EQ(holder.readLine(), "idle " + std::to_string(kPlaces));
    // The place is made by closing the oldest of the attacker's.
    AttackerProcess console(menu, {"start"}, {}, Launch{.user = kConsoleUser});
    EXPECT_EQ(console.readLine(), "version 1.0.0 2026110801");
}

// A caller that the helper turns away takes nobody's place on its way out,
// however full the helper is.
TEST_P(FullHelper, ACallerTurnedAwayTakesNobodysPlace) {
    std::string menu = client("menu identity", "anchor.key", kMenuIdentity);
    AttackerProcess holder(menu, {"idle", std::to_string(kPlaces)}, {}, {});
    ASSERT_EQ(holder.readLine(), "idle " + std::to_string(kPlaces));
    for (int i = 0; i < 2; ++i) {
        // This test program is not signed.
        UniqueFd turnedAway = connectXPCSocket(machServiceSocketPath(agent::kLabel, true), nullptr);
        ASSERT_TRUE(turnedAway);
        EXPECT_FALSE(awaitXPCReady(turnedAway.get(), kLineTimeoutMilliseconds));
    }
    ASSERT_TRUE(holder.writeLine("count"));
    EXPECT_EQ(holder.readLine(), "open " + std::to_string(kPlaces));
}

INSTANTIATE_TEST_SUITE_P(Systems, FullHelper, ::testing::Values("26.0.0", "12.7.0"));

}  // namespace
