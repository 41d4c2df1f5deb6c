// The system maintenance operations of the service object, with fake tools
// under a temporary platform root.

#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>

#include "Foundation/NSPropertyListSerialization.h"
#include "HelperTestSupport.h"
#include "helper/AgentPaths.h"
#include "helper/XPCService.h"

namespace {

using agenttest::exists;
using agenttest::kNobody;
using Calls = std::vector<std::string>;

// Drives XPCService's maintenance calls against a temporary platform root, with fake command line
// tools in place of the real ones. A test writes the files a call looks for, runs the call through
// replyOf() and compares the reply, the recorded tool calls and the files left on disk. The
// launchctl tests share a fixture with a daemon job, an agent job and a console user, and also
// check which bytes the tool was given. The order of recorded lines matters, since they are
// compared as a sequence.
bool writePlist(const std::string& path, const Any& plist, NSPropertyListFormat format = NSPropertyListXMLFormat_v1_0) {
    auto data = NSPropertyListSerialization::dataWithPropertyList(plist, format);
    return data && zrtest::writeFile(path, data->string());
}

// Calls `operation` with a reply that records its one value.
template <class T, class Operation>
T replyOf(Operation operation) {
    int calls = 0;
    T value{};
    // The lambda refers to locals of this function, so the reply has to come before the operation
    // returns; a later one would count as missing and write to dead variables.
    operation([&](const T& v) {
        ++calls;
        value = v;
    });
    EXPECT_EQ(calls, 1);
    return value;
}

class Maintenance : public ::testing::Test {
protected:
    std::shared_ptr<XPCService> service_ = XPCService::create();
    agenttest::FakeTools tools_;
};

TEST_F(Maintenance, CacheSizesOfTheFoldersThatExist) {
    agenttest::ScopedRoot root;
    using Records = std::vector<AnyDictionary>;
    // Neither cache folder exists yet, and that gives an empty list, not records of size zero.
    EXPECT_TRUE(replyOf<Records>([&](auto reply) { service_->scanSystemCacheWithReply(reply); }).empty());

    const std::string icons = root / agent::kIconServicesCache;
    ASSERT_TRUE(zrtest::writeFile(icons + "/a", std::string(10, 'a')));
    ASSERT_TRUE(zrtest::writeFile(icons + "/.hidden/b", std::string(5, 'b')));
    Records records = replyOf<Records>([&](auto reply) { service_->scanSystemCacheWithReply(reply); });
    ASSERT_EQ(records.size(), 1u);
    // 10 bytes in a plus 5 in .hidden/b make 15: hidden folders count, and the path is reported
    // with the platform root in front.
    EXPECT_EQ(records[0], (AnyDictionary{{"path", Any(icons)}, {"size", Any(15ull)}}));

    ASSERT_TRUE(zrtest::writeFile(root / agent::kSymbolicationCache + "/c", "xyz"));
    records = replyOf<Records>([&](auto reply) { service_->scanSystemCacheWithReply(reply); });
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[1]["size"], Any(3ull));
}

TEST_F(Maintenance, SpotlightRepairFallsBackToRebuildingTheIndex) {
    agenttest::ScopedRoot root;
    struct Case {
        const char* mdutil;  // the fake's answer to its arguments "$1"
        bool result;
        Calls calls;
    };
    // The second script succeeds only when its first argument is -i, so -E fails and the fallback
    // works. In the third both fail, and the reply is false.
    const Case cases[] = {
        {"exit 0", true, {"mdutil [-E] [/]"}},
        {"[ \"$1\" = -i ]", true, {"mdutil [-E] [/]", "mdutil [-i] [on] [/]"}},
        {"exit 1", false, {"mdutil [-E] [/]", "mdutil [-i] [on] [/]"}},
    };
    for (const auto& c : cases) {
        // Each case gets its own record, as calls() returns everything written so far and would
        // otherwise include lines of earlier cases.
        agenttest::FakeTools tools;
        tools.add("mdutil", c.mdutil);
        // Written anew for each case because the fallback deletes the index folder.
        ASSERT_TRUE(zrtest::writeFile(root / agent::kSpotlightIndex + "/store", "x"));
        EXPECT_EQ(replyOf<bool>([&](auto reply) { service_->repairSpotlightWithReply(reply); }), c.result) << c.mdutil;
        EXPECT_EQ(tools.calls(), c.calls) << c.mdutil;
        // One call means that -E was enough and the index was kept. Two calls mean that the folder
        // was deleted, even when the rebuild then failed.
        EXPECT_EQ(exists(root / agent::kSpotlightIndex), c.calls.size() == 1) << c.mdutil;
    }
}

// Sets up one job in the daemons folder and one outside it, with uid 1000 as console user. The
// set() and remove() helpers return the service's single reply, and read() gives the line that a
// fake launchctl records for a job file.
class LaunchServices : public Maintenance {
protected:
    void SetUp() override {
        AGENT_REQUIRE_ROOT();
        daemons_ = root_ / agent::kLaunchDaemonsFolder;
        ASSERT_TRUE(writePlist(daemons_ + "/job.plist", AnyDictionary{{"Label", Any("com.example.job")}}));
        ASSERT_TRUE(writePlist(agent_, AnyDictionary{{"Label", Any("com.example.agent")}}));
    }
    bool set(const std::string& path, bool enabled) {
        return replyOf<bool>([&](auto reply) { service_->setAppServiceWithPlistPath(path, enabled, reply); });
    }
    bool remove(const std::string& path) {
        return replyOf<bool>([&](auto reply) { service_->removeAppServiceWithPlistPath(path, std::nullopt, reply); });
    }
    // What launchctl finds in the job file it is handed, as a fake that
    // reads its last argument records it.
    static std::string read(const std::string& path) {
        std::string text = zrtest::readFile(path);
        // The fake strips line breaks with tr before it records a file, so the expected text must
        // lose them too.
        std::erase(text, '\n');
        return "read " + text;
    }
    // A job that the caller may not read: in a folder that only root may
    // enter.
    std::string rootOnlyJob() {
        const std::string folder = root_ / "/private";
        EXPECT_TRUE(writePlist(folder + "/rootonly.plist",
                               AnyDictionary{{"Label", Any("com.example.rootonly")}, {"Program", Any("/bin/true")}}));
        // Mode 0700 on a folder that root owns stops other users at the folder, whatever the mode
        // of the file in it.
        EXPECT_EQ(::chmod(folder.c_str(), 0700), 0);
        return folder + "/rootonly.plist";
    }
    agenttest::ScopedRoot root_{1000, "alice"};
    zrtest::TempDir home_;
    std::string daemons_;
    // Initialised from home_, which must therefore stay declared before it.
    std::string agent_ = home_ / "agent.plist";
};

TEST_F(LaunchServices, ADaemonLoadsOnlyWhenTheToolSaysNothing) {
    tools_.addReadingLast("launchctl");
    EXPECT_TRUE(set(daemons_ + "/job.plist", true));
    // The extra slash and dot name the same file, and the path must still be recognised as lying
    // directly in the daemons folder.
    EXPECT_TRUE(set(daemons_ + "//./job.plist", false));
    // launchctl reads a copy of what the helper read, which is gone after.
    const std::string job = read(daemons_ + "/job.plist");
    EXPECT_EQ(agenttest::namingCopies(tools_.calls()), (Calls{"launchctl [load] [-w] [<copy>/job.plist]", job,
                                                               "launchctl [unload] [-w] [<copy>/job.plist]", job}));
    for (const std::string& copy : agenttest::copiesIn(tools_.calls())) EXPECT_FALSE(exists(copy)) << copy;

    agenttest::FakeTools warning;
    // The fake exits with 0, so the line on stderr alone turns the reply to false.
    warning.add("launchctl", "echo 'Load failed: already loaded' >&2");
    EXPECT_FALSE(set(daemons_ + "/job.plist", true));
}

// Each file in the loop misses one condition: group-writable, owned by another user, one folder
// too deep, in a folder whose name merely begins like the right one, or outside once the dots are
// resolved. All are then handled as agents of the console user.
TEST_F(LaunchServices, OnlyARootOwnedFileDirectlyInTheDaemonsFolderIsADaemon) {
    tools_.add("launchctl");
    ASSERT_TRUE(writePlist(daemons_ + "/writable.plist", AnyDictionary{{"Label", Any("w")}}));
    ASSERT_EQ(::chmod((daemons_ + "/writable.plist").c_str(), 0664), 0);
    ASSERT_TRUE(writePlist(daemons_ + "/users.plist", AnyDictionary{{"Label", Any("u")}}));
    ASSERT_EQ(::chown((daemons_ + "/users.plist").c_str(), kNobody, kNobody), 0);
    ASSERT_TRUE(writePlist(daemons_ + "/sub/deeper.plist", AnyDictionary{{"Label", Any("d")}}));
    ASSERT_TRUE(writePlist(daemons_ + "X/lookalike.plist", AnyDictionary{{"Label", Any("x")}}));
    ASSERT_TRUE(writePlist(root_ / "/Library/escaped.plist", AnyDictionary{{"Label", Any("e")}}));
    ASSERT_EQ(::symlink(agent_.c_str(), (daemons_ + "/link.plist").c_str()), 0);
    for (const std::string name : {"/writable.plist", "/users.plist", "/sub/deeper.plist", "X/lookalike.plist",
                                   "/../escaped.plist"}) {
        set(daemons_ + name, false);
        Calls calls = tools_.calls();
        ASSERT_FALSE(calls.empty()) << name;
        // A daemon would have been unloaded with no domain named; disable with gui/1000 shows the
        // agent's route.
        EXPECT_EQ(calls.front().rfind("launchctl [disable] [gui/1000/", 0), 0u) << name << ": " << calls.front();
        // The fake appends to its record, so deleting it lets the next path, and the check after
        // the loop, start with no calls.
        std::remove(tools_.recordFile().c_str());
    }
    // A job file named through a link is not read at all.
    EXPECT_FALSE(set(daemons_ + "/link.plist", false));
    EXPECT_EQ(tools_.calls(), Calls{});
}

TEST_F(LaunchServices, AgentsGoThroughTheConsoleUsersDomain) {
    struct Case {
        const char* launchctl;
        bool enabled, result;
        Calls calls;
    };
    const std::string target = "[gui/1000/com.example.agent]";
    // Only bootstrap ends with the name of a regular file, so this line follows that call and none
    // of the others.
    const std::string job = read(agent_);
    // If print succeeds, the agent is already loaded and enabling was enough; if it fails,
    // bootstrap follows and decides the result. A failed enable ends the work at once. Switching
    // off needs bootout to succeed as well as disable.
    const Case cases[] = {
        {"exit 0", true, true, {"launchctl [enable] " + target, "launchctl [print] " + target}},
        {"[ \"$1\" != print ]", true, true,
         {"launchctl [enable] " + target, "launchctl [print] " + target,
          "launchctl [bootstrap] [gui/1000] [<copy>/agent.plist]", job}},
        {"[ \"$1\" = enable ]", true, false,
         {"launchctl [enable] " + target, "launchctl [print] " + target,
          "launchctl [bootstrap] [gui/1000] [<copy>/agent.plist]", job}},
        {"exit 1", true, false, {"launchctl [enable] " + target}},
        {"exit 0", false, true, {"launchctl [disable] " + target, "launchctl [bootout] " + target}},
        {"[ \"$1\" != bootout ]", false, false, {"launchctl [disable] " + target, "launchctl [bootout] " + target}},
    };
    for (const auto& c : cases) {
        agenttest::FakeTools tools;
        tools.addReadingLast("launchctl", c.launchctl);
        EXPECT_EQ(set(agent_, c.enabled), c.result) << c.launchctl;
        EXPECT_EQ(agenttest::namingCopies(tools.calls()), c.calls) << c.launchctl;
    }
}

TEST_F(LaunchServices, LaunchctlReadsTheJobTheHelperReadNotWhatThePathNamesLater) {
    // The caller swaps its job file for a link to a root-only job while the
    // helper works on it: here as soon as the agent is enabled.
    const std::string secret = rootOnlyJob();
    // Taken before the call, because afterwards the agent's path leads to the root-only job.
    const std::string job = read(agent_);
    // At enable the script swaps the file and then exits with 0, as the argument is not print. At
    // print it exits with 1, which forces the bootstrap that hands over the job. Reading the path
    // again at that point would pick up the root-only text.
    tools_.addReadingLast("launchctl", "[ \"$1\" = enable ] && ln -sf '" + secret + "' '" + agent_ +
                                           "'\n[ \"$1\" != print ]");
    EXPECT_TRUE(set(agent_, true));
    const Calls calls = tools_.calls();
    EXPECT_EQ(agenttest::namingCopies(calls),
              (Calls{"launchctl [enable] [gui/1000/com.example.agent]", "launchctl [print] [gui/1000/com.example.agent]",
                     "launchctl [bootstrap] [gui/1000] [<copy>/agent.plist]", job}));
    for (const std::string& copy : agenttest::copiesIn(calls)) EXPECT_FALSE(exists(copy)) << copy;
}

TEST_F(LaunchServices, RemovingAJobUnloadsWhatWasReadAndDeletesTheFile) {
    tools_.addReadingLast("launchctl");
    const std::string job = read(agent_);
    // The unload needs only the copy, so what shows that the caller's own file was deleted is the
    // last check.
    EXPECT_TRUE(remove(agent_));
    EXPECT_EQ(agenttest::namingCopies(tools_.calls()), (Calls{"launchctl [unload] [-w] [<copy>/agent.plist]", job}));
    for (const std::string& copy : agenttest::copiesIn(tools_.calls())) EXPECT_FALSE(exists(copy)) << copy;
    EXPECT_FALSE(exists(agent_));
}

TEST_F(LaunchServices, AJobPathThatCannotBeReadSafelyIsNeitherReadNorActedOn) {
    const std::string secret = rootOnlyJob();
    const std::string secretText = zrtest::readFile(secret);
    std::string large = secretText;
    // Placed before the closing tag, the padding keeps the property list well formed. Its 1048576
    // characters plus the rest put the file just above 1 MiB, so size is the only thing wrong with
    // it.
    large.insert(large.find("</dict>"), "<key>Padding</key><string>" + std::string(1 << 20, 'x') + "</string>");
    struct Case {
        const char* what;
        std::string name;  // in a folder of the caller's own
        std::function<int(const std::string& folder)> make;
        bool removed;  // the entry at the path; nothing through a linked folder
    };
    const Case cases[] = {
        {"a final link", "final.plist",
         [&](const std::string& folder) { return ::symlink(secret.c_str(), (folder + "/final.plist").c_str()); }, true},
        {"a linked folder", "dirlink/rootonly.plist",
         [&](const std::string& folder) {
             return ::symlink((root_ / "/private").c_str(), (folder + "/dirlink").c_str());
         },
         false},
        // Nothing ever writes to it: a reader that waits would wait for ever.
        {"a FIFO", "job.fifo", [](const std::string& folder) { return ::mkfifo((folder + "/job.fifo").c_str(), 0644); },
         true},
        // /dev/zero's device: a reader that does not stop fills its memory.
        {"a device", "zero",
         [](const std::string& folder) { return ::mknod((folder + "/zero").c_str(), S_IFCHR | 0644, makedev(1, 5)); },
         true},
        {"an oversized job", "large.plist",
         [&](const std::string& folder) { return zrtest::writeFile(folder + "/large.plist", large) ? 0 : -1; }, true},
    };
    for (const auto& c : cases) {
        zrtest::TempDir folder;
        // The makers return 0 on success, as the system calls they wrap do.
        ASSERT_EQ(c.make(folder.path()), 0) << c.what;
        const std::string path = folder / c.name;
        EXPECT_FALSE(set(path, true)) << c.what;
        // The reply is true even for the linked folder, where the entry stays, so the result is
        // checked on disk below.
        EXPECT_TRUE(remove(path)) << c.what;
        EXPECT_EQ(tools_.calls(), Calls{}) << c.what;
        // lstat does not follow a final link, so for that case this asks whether the link is gone;
        // the next check shows that its target was kept.
        EXPECT_EQ(exists(path), !c.removed) << c.what;
        EXPECT_EQ(zrtest::readFile(secret), secretText) << c.what;
        std::remove(tools_.recordFile().c_str());
    }
}

TEST_F(LaunchServices, NoToolRunsWithoutJobOrConsoleUser) {
    tools_.add("launchctl");
    ASSERT_TRUE(writePlist(home_ / "nolabel.plist", AnyDictionary{{"Program", Any("/bin/true")}}));
    ASSERT_TRUE(writePlist(home_ / "array.plist", Any::Array{Any("Label")}));
    for (const std::string& path : {std::string(), home_ / "missing.plist", home_ / "nolabel.plist", home_ / "array.plist"})
        EXPECT_FALSE(set(path, true)) << path;
    // Root at the seat, or the login window's account, does not count as a console user to act
    // for, so no request is carried out.
    for (auto [uid, name] : {std::pair<uid_t, const char*>{0, "root"}, {120, "loginwindow"}}) {
        agenttest::ScopedRoot console(uid, name);
        EXPECT_FALSE(set(daemons_ + "/job.plist", true));
        EXPECT_FALSE(set(agent_, true));
    }
    agenttest::ScopedRoot nobodyThere;
    EXPECT_FALSE(set(daemons_ + "/job.plist", true));
    EXPECT_TRUE(tools_.calls().empty());
}

TEST_F(Maintenance, KnownNetworksAreNamedFromTheirDataOrKey) {
    agenttest::ScopedRoot root;
    using Records = std::vector<AnyDictionary>;
    EXPECT_TRUE(replyOf<Records>([&](auto reply) { service_->getWifiRecordsWithReply(reply); }).empty());

    // Home has no SSID data and takes its name from the key without the prefix. Cafe is named by
    // its data. The byte 0xff is not valid UTF-8, so plain falls back to its key, which has no
    // prefix to cut. The entry that is not a dictionary is dropped, leaving three records in key
    // order.
    AnyDictionary networks{
        {"wifi.network.ssid.Home", Any(AnyDictionary{{"AddedAt", Any(1)}})},
        {"wifi.network.ssid.Cafe", Any(AnyDictionary{{"SSID", Any(NSData::fromString("Café ☕"))}})},
        {"plain", Any(AnyDictionary{{"SSID", Any(NSData::fromString("\xff"))}})},
        {"wifi.network.ssid.skipped", Any("not a dictionary")},
    };
    ASSERT_TRUE(writePlist(root / agent::kKnownNetworks, networks, NSPropertyListBinaryFormat_v1_0));
    Records records = replyOf<Records>([&](auto reply) { service_->getWifiRecordsWithReply(reply); });
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(records[0], (AnyDictionary{{"SSID", Any("plain")}}));
    EXPECT_EQ(records[1], (AnyDictionary{{"SSID", Any("Café ☕")}}));
    EXPECT_EQ(records[2], (AnyDictionary{{"SSID", Any("Home")}, {"AddedAt", Any(1)}}));
}

TEST_F(Maintenance, ForgettingNetworksRunsTheToolForEachName) {
    // A failing tool must neither stop the loop before the second name nor hold back the reply.
    tools_.add("networksetup", "exit 1");
    int replies = 0;
    service_->removeWifiRecords({}, [&] { ++replies; });
    EXPECT_TRUE(tools_.calls().empty());
    // The name with a leading dash and a space has to arrive as one argument, which the brackets
    // in the record make visible.
    service_->removeWifiRecords({"Home", "-x y"}, [&] { ++replies; });
    EXPECT_EQ(replies, 2);
    EXPECT_EQ(tools_.calls(), (Calls{"networksetup [-removepreferredwirelessnetwork] [en0] [Home]",
                                     "networksetup [-removepreferredwirelessnetwork] [en0] [-x y]"}));
}

TEST_F(Maintenance, ProcessIdentifiersFromLaunchServicesWhereTheSystemHasIt) {
    agenttest::ScopedRoot root;
    using Pids = std::vector<std::int32_t>;
    auto pids = [&](const std::string& id) {
        return replyOf<Pids>([&](auto reply) { service_->getPidsOfBundleId(id, reply); });
    };
    EXPECT_TRUE(pids("com.example.running").empty()) << "no launch services, and no such application runs";
    // The service object is the same one that has just answered with nothing, so the absence of
    // the file must not be remembered.
    ASSERT_TRUE(zrtest::writeFile(root / agent::kCoreServices, zrtest::readFile(ZR_FAKE_CORESERVICES), 0755));
    EXPECT_EQ(pids("com.example.running"), (Pids{101, 202}));
    EXPECT_TRUE(pids("com.example.failing").empty());
}

TEST_F(Maintenance, WithoutLaunchServicesTheRunningApplicationsAnswer) {
    zrtest::TempDir dir;
    const std::string bundle = dir / "Runner.app";
    ASSERT_TRUE(writePlist(bundle + "/Contents/Info.plist",
                           AnyDictionary{{"CFBundleIdentifier", Any("com.example.runner")},
                                         {"CFBundleExecutable", Any("runner")}}));
    // A copy of sleep inside the bundle gives a process whose executable belongs to the
    // application.
    ASSERT_TRUE(zrtest::writeFile(bundle + "/Contents/MacOS/runner", zrtest::readFile("/bin/sleep"), 0755));
    pid_t child = ::fork();
    if (child == 0) {
        const std::string program = bundle + "/Contents/MacOS/runner";
        const char* argv[] = {program.c_str(), "30", nullptr};
        ::execv(argv[0], const_cast<char* const*>(argv));
        ::_exit(127);
    }
    ASSERT_GT(child, 0);
    // Declared before the checks that follow, so the child is killed and reaped however the test
    // ends, and before the folder with its program is deleted.
    struct Reaper {
        pid_t pid;
        ~Reaper() {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
    } reaper{child};
    // Until execv has run, the child is still a copy of the test program. Its name is polled every
    // 10 ms for at most 500 rounds, about 5 seconds.
    for (int i = 0; i < 500 && zrtest::readFile("/proc/" + std::to_string(child) + "/comm") != "runner\n"; ++i)
        ::usleep(10000);

    using Pids = std::vector<std::int32_t>;
    Pids pids = replyOf<Pids>([&](auto reply) { service_->getPidsOfBundleId("com.example.runner", reply); });
    EXPECT_EQ(pids, Pids{child});
    EXPECT_TRUE(replyOf<Pids>([&](auto reply) { service_->getPidsOfBundleId("COM.EXAMPLE.RUNNER", reply); }).empty())
        << "identifiers match exactly";
}

}  // namespace
