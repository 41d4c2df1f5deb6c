// The helper program end to end: the built executable, installed under a
// temporary platform root and started there, serving signed test clients
// over its real socket, with fake tools where its operations run system
// tools.

#include <dirent.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <fstream>
#include <limits>
#include <thread>

#include "AgentProgramSupport.h"
#include "Foundation/NSFileManager.h"
#include "Platform/XPC/ProcessUsage.h"
#include "XPC/XPCMessage.h"
#include "XPC/XPCSocket.h"

namespace {

using namespace agenttest;

TEST_F(AgentProgram, AnAdmittedClientReachesAllTwelveOperations) {
    // killall is the machine's own; it finds no process of that name.
    for (const char* tool : {"launchctl", "mdutil", "networksetup", "sfltool"}) tools_.add(tool);
    std::string caller = client("offline");
    ASSERT_TRUE(zrtest::writeFile(root_ / "/Library/Caches/com.apple.iconservices.store/a", "12345"));
    ASSERT_TRUE(zrtest::writeFile(keys_ / "doomed/file", "x"));
    std::string daemon = root_ / "/Library/LaunchDaemons/com.example.job.plist";
    ASSERT_TRUE(zrtest::writeFile(daemon, "<plist version=\"1.0\"><dict><key>Label</key><string>com.example.job</string>"
                                          "</dict></plist>"));
    std::string gone = keys_ / "gone.plist";
    ASSERT_TRUE(zrtest::writeFile(gone, "x"));

    struct Case {
        std::vector<std::string> arguments;
        std::string reply;
    } cases[] = {
        {{"start"}, "version 1.0.0 2026110801"},
        {{"remove", keys_ / "doomed/./"}, "removed true removed"},
        {{"scanCache"}, "records 1 {path=" + (root_ / "/Library/Caches/com.apple.iconservices.store") + ";size=5;}"},
        {{"spotlight"}, "bool true"},
        {{"setService", daemon, "true"}, "bool true"},
        {{"removeService", gone, "/Applications/-Tool.app"}, "bool true"},
        {{"wifi"}, "records 0"},
        {{"forgetWifi", "Home"}, "forgotten"},
        {{"pids", "com.example.none"}, "pids"},
        {{"thin", keys_ / "missing"}, "bool false"},
        {{"loginItems"}, "records 0"},
    };
    for (const auto& c : cases) EXPECT_EQ(call(caller, c.arguments), c.reply) << c.arguments[0];
    EXPECT_FALSE(agenttest::exists(keys_ / "doomed"));
    EXPECT_FALSE(agenttest::exists(gone));
    EXPECT_EQ(agenttest::namingCopies(tools_.calls()), (std::vector<std::string>{
                                  "mdutil [-E] [/]",
                                  "launchctl [load] [-w] [<copy>/com.example.job.plist]",
                                  "launchctl [unload] [-w] [<copy>/gone.plist]",
                                  "networksetup [-removepreferredwirelessnetwork] [en0] [Home]",
                                  "sfltool [dumpbtm]",
                              }));

    // The twelfth: it answers first, deletes both installed files and ends
    // the helper, which stops its own job on the way out.
    EXPECT_EQ(call(caller, {"uninstall"}), "uninstalling");
    int status = helper_->wait();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_FALSE(agenttest::exists(executable_));
    EXPECT_FALSE(agenttest::exists(job_));
    EXPECT_EQ(tools_.calls().back(), "launchctl [bootout] [system] [com.Quarnix.Velmora.Agent]");
}

// What a user can do in a folder of theirs while the helper works in it:
// keep replacing every folder that appears beside `keep` with a link to
// `bait` (moving it aside when it cannot be removed).
class LinkSwapper {
public:
    LinkSwapper(std::string folder, std::string keep, std::string bait)
        : folder_(std::move(folder)), keep_(std::move(keep)), bait_(std::move(bait)), thread_([this] { run(); }) {}
    ~LinkSwapper() {
        stop_ = true;
        thread_.join();
    }
    int swaps() const { return swaps_; }

private:
    void run() {
        while (!stop_) {
            DIR* listing = ::opendir(folder_.c_str());
            if (!listing) continue;
            while (dirent* entry = ::readdir(listing)) {
                const std::string name = entry->d_name;
                if (name == "." || name == ".." || name == keep_ || name.ends_with(".aside")) continue;
                const std::string path = folder_ + "/" + name;
                struct stat info {};
                if (::lstat(path.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) continue;
                if (::rmdir(path.c_str()) != 0 && ::rename(path.c_str(), (path + ".aside").c_str()) != 0) continue;
                if (::symlink(bait_.c_str(), path.c_str()) == 0) ++swaps_;
            }
            ::closedir(listing);
        }
    }

    std::string folder_, keep_, bait_;
    std::atomic<bool> stop_{false};
    std::atomic<int> swaps_{0};
    std::thread thread_;
};

TEST_F(AgentProgram, ThinningNeverWritesThroughWhatTheUserSwapsIn) {
    const std::string app = keys_ / "app", program = app + "/Program", bait = keys_ / "bait";
    ASSERT_EQ(::mkdir(bait.c_str(), 0700), 0);
    const std::string thin = "cp \"$3\" \"$5\" && echo ' thin' >> \"$5\"";
    struct Case {
        const char* name;
        std::string lipo;
        bool racing;
        std::string reply;  // empty: either, the race decides
        std::string thinnedAt;
    } cases[] = {
        // The private folder replaced by a link while lipo starts.
        {"output folder", "sleep 0.3; " + thin, true, "", ""},
        // The program's folder moved aside and replaced by a link once lipo
        // has written: the thinned file still lands in the folder moved.
        {"program folder", thin + " && mv '" + app + "' '" + app + ".moved' && ln -s '" + bait + "' '" + app + "'",
         false, "bool true", app + ".moved/Program"},
    };
    for (const auto& c : cases) {
        // The helper took its tools folder when it started.
        tools_.add("lipo", c.lipo);
        ASSERT_TRUE(zrtest::writeFile(program, "universal", 0644));
        std::string reply;
        int swaps = 0;
        if (c.racing) {
            LinkSwapper swapper(app, "Program", bait);
            reply = call(client("thinner"), {"thin", program});
            swaps = swapper.swaps();
            EXPECT_GT(swaps, 0) << c.name << ": the race never ran";
        } else {
            reply = call(client("thinner"), {"thin", program});
        }
        if (!c.reply.empty()) {
            EXPECT_EQ(reply, c.reply) << c.name;
        }
        if (!c.thinnedAt.empty()) {
            EXPECT_EQ(zrtest::readFile(c.thinnedAt), "universal thin\n") << c.name;
        }
        if (c.racing) {
            EXPECT_EQ(zrtest::readFile(program).rfind("universal", 0), 0u) << c.name;
        }
        DIR* listing = ::opendir(bait.c_str());
        ASSERT_TRUE(listing);
        std::vector<std::string> written;
        while (dirent* entry = ::readdir(listing))
            if (std::string(entry->d_name) != "." && std::string(entry->d_name) != "..") written.push_back(entry->d_name);
        ::closedir(listing);
        EXPECT_TRUE(written.empty()) << c.name << ": root wrote " << written.front() << " into the bait";
        ASSERT_TRUE(NSFileManager::defaultManager()->removeItemAtPath(app));
        NSFileManager::defaultManager()->removeItemAtPath(app + ".moved");
    }
}

TEST_F(AgentProgram, JobsWhoseLabelsLeaveTheUnitFolderAreNotUnloaded) {
    // The real launchctl, with a service manager that does whatever it is told.
    zrtest::TempDir bin;
    ASSERT_TRUE(zrtest::writeFile(bin / "systemctl", "#!/bin/sh\nexit 0\n", 0755));
    tools_.add("launchctl", "ZR_PLATFORM_ROOT='" + root_.path() + "' PATH='" + bin.path() +
                                ":/usr/bin:/bin' exec '" ZR_LAUNCHCTL_TOOL "' \"$@\"");
    // Units beside the system's unit folder that a label walking out of it
    // would name.
    ASSERT_TRUE(zrtest::writeFile(root_ / "/etc/systemd/system/other.service", "[Unit]\n"));
    const std::string bait = root_ / "/bait/victim";
    for (const char* suffix : {".service", ".socket"}) ASSERT_TRUE(zrtest::writeFile(bait + suffix, "[Unit]\n"));
    const std::string job = root_ / "/Library/LaunchDaemons/com.example.hostile.plist";
    std::string caller = client("offline");
    for (const std::string label : {"../../../bait/victim", "./../../../bait/victim"}) {
        const std::string plist =
            "<plist version=\"1.0\"><dict><key>Label</key><string>" + label +
            "</string><key>Program</key><string>/x</string></dict></plist>";
        ASSERT_TRUE(zrtest::writeFile(job, plist));
        EXPECT_EQ(call(caller, {"setService", job, "false"}), "bool false") << label;
        EXPECT_EQ(call(caller, {"removeService", job}), "bool true") << label;
        for (const char* suffix : {".service", ".socket"}) EXPECT_TRUE(agenttest::exists(bait + suffix)) << label << suffix;
    }
}

// True when the helper closed `fd` within `milliseconds`.
bool closedByHelper(int fd, int milliseconds) {
    for (auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
         std::chrono::steady_clock::now() < end;) {
        pollfd entry{fd, POLLIN | POLLRDHUP, 0};
        if (poll(&entry, 1, 100) <= 0) continue;
        char chunk[256];
        ssize_t got = recv(fd, chunk, sizeof chunk, MSG_DONTWAIT);
        if (got == 0 || (got < 0 && errno != EAGAIN && errno != EINTR)) return true;
    }
    return false;
}

// The attacks below come from this test program: unsigned, as any local
// user's own program is.
TEST_F(AgentProgram, AnUnsignedCallersLargeFrameCostsTheHelperNoMemory) {
    const std::string socket = machServiceSocketPath(agent::kLabel, true);
    const pid_t helper = helper_->pid();
    // One small refused call first: what the first check loads once is not
    // counted. The helper judges the caller as it connects and may hang up
    // before the call is sent: sending then fails.
    auto small = encodeXPCFrame({XPCMessage::Kind::call, 1, "startWithReply:", {}});
    UniqueFd first = connectXPCSocket(socket, nullptr);
    ASSERT_TRUE(first);
    sendAllBytes(first.get(), small->data(), small->size());
    ASSERT_TRUE(closedByHelper(first.get(), 30000));

    // A call whose one argument is an array of nulls filling 16 MiB: one
    // byte each on the wire, tens of bytes each decoded.
    const std::string selector = "removeWifiRecords:reply:";
    const std::size_t length = kXPCDefaultMaximumMessageSize;
    std::vector<std::uint8_t> frame;
    auto u32 = [&](std::uint32_t value, bool bigEndian) {
        for (int i = 0; i < 4; ++i) frame.push_back(static_cast<std::uint8_t>(value >> (8 * (bigEndian ? 3 - i : i))));
    };
    u32(static_cast<std::uint32_t>(length), true);
    frame.push_back(1);
    frame.insert(frame.end(), {1, 0, 0, 0, 0, 0, 0, 0});
    u32(static_cast<std::uint32_t>(selector.size()), false);
    frame.insert(frame.end(), selector.begin(), selector.end());
    u32(1, false);
    frame.push_back(9);
    const std::size_t nulls = kXPCFrameHeaderSize + length - frame.size() - 4;
    u32(static_cast<std::uint32_t>(nulls), false);
    frame.resize(kXPCFrameHeaderSize + length, 0);

    long before = xpctest::statusKilobytes(helper, "VmRSS");
    ASSERT_GT(before, 0);
    ASSERT_TRUE(xpctest::resetPeakResident(helper));
    UniqueFd attacker = connectXPCSocket(socket, nullptr);
    ASSERT_TRUE(attacker);
    // The helper may hang up before the last byte: sending then fails.
    sendAllBytes(attacker.get(), frame.data(), frame.size());
    EXPECT_TRUE(closedByHelper(attacker.get(), 60000));
    long peak = xpctest::statusKilobytes(helper, "VmHWM");
    EXPECT_LE(peak - before, 16 * 1024) << "kilobytes resident beyond the start";
    EXPECT_EQ(call(client("offline"), {"start"}), "version 1.0.0 2026110801");
}

TEST_F(AgentProgram, IdleUnsignedConnectionsLockOutNoSignedClient) {
    // The open-file limit a service gets from systemd unless its unit sets one.
    rlimit helperFiles{1024, 1024};
    ASSERT_EQ(prlimit(helper_->pid(), RLIMIT_NOFILE, &helperFiles, nullptr), 0);
    constexpr int kIdle = 1100;
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &saved), 0);
    ASSERT_GE(saved.rlim_max, static_cast<rlim_t>(kIdle + 256));
    rlimit raised{saved.rlim_max, saved.rlim_max};
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &raised), 0);
    struct Restore {
        rlimit limit;
        ~Restore() { setrlimit(RLIMIT_NOFILE, &limit); }
    } restore{saved};

    const std::string socket = machServiceSocketPath(agent::kLabel, true);
    std::vector<UniqueFd> idle;
    for (int i = 0; i < kIdle; ++i) {
        idle.push_back(connectXPCSocket(socket, nullptr));
        ASSERT_TRUE(idle.back()) << i;
    }
    EXPECT_EQ(call(client("offline"), {"start"}), "version 1.0.0 2026110801");
    // Nor does the helper spin over connections it cannot take. The
    // connections it closed to make room may still be going away on a
    // loaded machine, so it has ten seconds to fall quiet; one that spins
    // never does.
    xpctest::ThreadTimes threads(helper_->pid());
    threads.runnableSeconds();
    double quietest = std::numeric_limits<double>::infinity();
    for (int second = 0; second < 10 && quietest >= 0.3; ++second) {
        std::this_thread::sleep_for(std::chrono::seconds(1));
        quietest = std::min(quietest, threads.runnableSeconds());
    }
    EXPECT_LT(quietest, 0.3) << "seconds wanting a processor in its quietest second";
}

// Callers judged once as they connect, so that a flood of calls costs the
// helper the calls alone and the test stays quick; what is under test
// works the same either way.
class JudgedOnce : public AgentProgram {
protected:
    std::string systemVersion() const override { return "12.7.0"; }
};

// An admitted caller that sends call after call and never reads a reply:
// the helper does not wait on it, closes it once it leaves more unread
// than the helper keeps for it, and serves everybody else meanwhile.
TEST_F(JudgedOnce, ACallerThatNeverReadsHoldsUpNobody) {
    PeerProcess flooder(client("flooder"), {"flood", "20000"});
    std::string sent = flooder.readLine();
    EXPECT_EQ(sent.rfind("sent ", 0), 0u) << sent;
    EXPECT_EQ(call(client("offline"), {"start"}), "version 1.0.0 2026110801");
    EXPECT_EQ(flooder.readLine(), "closed");
    EXPECT_EQ(call(client("offline"), {"start"}), "version 1.0.0 2026110801");
}

// Admitted callers that each start a message of 16 MiB less a byte and
// send two megabytes of it: no call of the helper's protocol is that long,
// so each connection is closed at the announcement, and the helper takes
// in next to nothing (what it was sent would be 128 MiB).
TEST_F(AgentProgram, AdmittedCallersLargeUnfinishedMessagesAreRefusedAndCostLittle) {
    const pid_t helper = helper_->pid();
    // What the first calls load once is not counted.
    EXPECT_EQ(call(client("offline"), {"start"}), "version 1.0.0 2026110801");
    long before = xpctest::statusKilobytes(helper, "VmRSS");
    ASSERT_GT(before, 0);
    ASSERT_TRUE(xpctest::resetPeakResident(helper));
    PeerProcess holder(client("holder"), {"hold", "64", std::to_string(kXPCDefaultMaximumMessageSize - 1),
                                          std::to_string(2 << 20)});
    EXPECT_EQ(holder.readLine(), "closed 64 open 0");
    long peak = xpctest::statusKilobytes(helper, "VmHWM");
    // Allowing for what the sanitizers keep of 64 connections' checks.
    EXPECT_LE(peak - before, 48 * 1024) << "kilobytes resident beyond the start";
    EXPECT_EQ(call(client("offline"), {"start"}), "version 1.0.0 2026110801");
}

class CallerCheck : public AgentProgram, public ::testing::WithParamInterface<const char*> {
protected:
    std::string systemVersion() const override { return GetParam(); }
};

TEST_P(CallerCheck, AdmitsTheMenuProgramToo) {
    EXPECT_EQ(call(client("menu", "anchor.key", "com.Quarnix.VelmoraMenu"), {"start"}), "version 1.0.0 2026110801");
}

TEST_P(CallerCheck, RefusesCallersThatDoNotSatisfyTheRequirement) {
    std::string modified = client("modified");
    auto image = readBytes(modified);
    auto comment = findElfSection(image, ".comment");
    ASSERT_TRUE(comment && comment->size > 0);
    image[comment->offset] ^= 0x20;
    ASSERT_TRUE(writeProgram(modified, image));
    struct Case {
        const char* name;
        std::string program;
    } cases[] = {
        {"unsigned", client("unsigned", "")},
        {"wrong identifier", client("wrong-id", "anchor.key", "com.Quarnix.Other")},
        {"wrong team", client("wrong-team", "anchor.key", "com.Quarnix.VelmoraOffline", "AAAAAAAAAA")},
        {"signed by another key", client("other-key", "other.key")},
        {"modified after signing", modified},
    };
    for (const auto& c : cases) {
        std::string outcome = call(c.program, {"remove", keys_ / "kept"});
        EXPECT_EQ(outcome.rfind("error ", 0), 0u) << c.name << ": " << outcome;
    }
    // Refusals leave the helper serving.
    EXPECT_EQ(call(client("offline"), {"start"}), "version 1.0.0 2026110801");
}

INSTANTIATE_TEST_SUITE_P(Systems, CallerCheck, ::testing::Values("26.0.0", "12.7.0"));

// A helper whose group setting names no group of this system.
class UnknownGroup : public AgentProgram {
protected:
    zrtest::ScopedEnv unknown_{agent::kAgentGroupVariable, "zr-no-such-group"};
};

TEST_F(UnknownGroup, RefusesEveryCallerAndKeepsRunning) {
    std::string caller = client("offline");
    for (int i = 0; i < 2; ++i) EXPECT_EQ(call(caller, {"start"}).rfind("error ", 0), 0u);
    EXPECT_EQ(::kill(helper_->pid(), 0), 0);
}

TEST(CallerRequirement, NamesBothClientsSignedByTheAnchor) {
    EXPECT_EQ(AgentDelegate::callerRequirement(),
              "(anchor apple generic and identifier \"com.Quarnix.VelmoraOffline\" and certificate leaf[subject.OU] = "
              "\"K5W2N8R1T6\") or (anchor apple generic and identifier \"com.Quarnix.VelmoraMenu\")");
}

}  // namespace
