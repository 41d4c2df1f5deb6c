// Thinning an executable in place, stopping and removing a launchd service,
// and the login items that applications registered.

#include <gtest/gtest.h>

#include <csignal>
#include <sys/wait.h>

#include "Foundation/NSFileManager.h"
#include "Foundation/NSPropertyListSerialization.h"
#include "HelperTestSupport.h"
#include "helper/LoginItemsReport.h"
#include "helper/XPCService.h"

namespace {

using agenttest::exists;
using agenttest::modeOf;
using Calls = std::vector<std::string>;

// Each test starts with a folder whose sole entry is "Program", holding "universal". Content, mode
// and folder listing together then show whether the service replaced the file, left it alone or
// left something beside it.
class Thinning : public ::testing::Test {
protected:
    // Mode 0644 differs from the 0755 expected after a replacement, so the mode alone tells the
    // two outcomes apart.
    void SetUp() override { ASSERT_TRUE(zrtest::writeFile(program_, "universal", 0644)); }
    // The reply writes to locals by reference, so it has to arrive before appThinWithPath returns.
    // Counting the calls catches both a missing reply and a second one.
    bool thin() {
        int calls = 0;
        bool result = false;
        service_->appThinWithPath(program_, [&](bool ok) {
            ++calls;
            result = ok;
        });
        EXPECT_EQ(calls, 1);
        return result;
    }
    // Everything in the program's folder: nothing may be left beside it.
    std::vector<std::string> folder() {
        // A folder that cannot be listed gives an empty list, which fails the comparison with
        // {"Program"} instead of passing unnoticed.
        return NSFileManager::defaultManager()->contentsOfDirectoryAtPath(dir_.path()).value_or(std::vector<std::string>{});
    }

    // dir_ has to be declared before program_, whose initializer uses it.
    zrtest::TempDir dir_;
    std::string program_ = dir_ / "Program";
    agenttest::FakeTools tools_;
    std::shared_ptr<XPCService> service_ = XPCService::create();
};

TEST_F(Thinning, TheThinnedCopyTakesTheOriginalsPlace) {
    // The service calls lipo as -thin x86_64 INPUT -output OUTPUT, so $3 is the input and $5 the
    // output. The program has no newline of its own, so the appended echo gives "universal
    // thin\n".
    tools_.add("lipo", "cp \"$3\" \"$5\" && echo ' thin' >> \"$5\"");
    zrtest::CapturedLog log;
    EXPECT_TRUE(thin());
    EXPECT_EQ(zrtest::readFile(program_), "universal thin\n");
    EXPECT_EQ(modeOf(program_), 0755u);
    EXPECT_EQ(folder(), std::vector<std::string>{"Program"});
    Calls calls = tools_.calls();
    ASSERT_EQ(calls.size(), 1u);
    // lipo reads the program and writes into the helper's private folder
    // only through the helper's descriptors of them.
    const std::string held = "/proc/" + std::to_string(::getpid()) + "/fd/";
    // Accepts the descriptor prefix followed by digits to the end: with process 123,
    // "/proc/123/fd/7" passes, while "/proc/123/fd/" fails on size and "/proc/123/fd/7/x" on the
    // slash.
    auto isHeld = [&](const std::string& path) {
        return path.starts_with(held) && path.size() > held.size() &&
               path.find_first_not_of("0123456789", held.size()) == std::string::npos;
    };
    // Descriptor numbers differ from run to run, so the recorded call is matched by the fixed text
    // around the two paths, which are then checked by themselves.
    const std::string head = "lipo [-thin] [x86_64] [", middle = "] [-output] [", tail = "/thin]";
    const std::size_t split = calls[0].find(middle);
    ASSERT_TRUE(calls[0].starts_with(head) && calls[0].ends_with(tail) && split != std::string::npos) << calls[0];
    EXPECT_TRUE(isHeld(calls[0].substr(head.size(), split - head.size()))) << calls[0];
    const std::size_t output = split + middle.size();
    // Leaving out the tail's length drops "/thin]", so what remains is the folder's descriptor
    // path without the output's file name.
    EXPECT_TRUE(isHeld(calls[0].substr(output, calls[0].size() - tail.size() - output))) << calls[0];
    auto lines = log.messages();
    EXPECT_NE(std::find(lines.begin(), lines.end(), "App 路径瘦身: " + program_ + ", 瘦身成功"), lines.end());
    EXPECT_EQ(lines.back(), "✅ App 路径瘦身: " + program_ + ", 替换原文件 成功");
}

TEST_F(Thinning, FailuresLeaveTheOriginalAlone) {
    struct Case {
        const char* lipo;
        std::string lastLine;
    };
    // The three scripts fail at different steps: lipo reports an error, lipo succeeds but writes
    // nothing, and lipo leaves a link to the input as its output. The first ends at thinning, the
    // other two at replacing the original.
    const Case cases[] = {
        {"echo 'not a universal file' >&2; exit 1", "❌ App内路径: " + program_ + ", 瘦身失败"},
        {"exit 0", "❌ App 路径瘦身: " + program_ + ", 替换原文件 失败: "},
        // An output that is a link is never followed, whatever it points to.
        {"ln -s \"$3\" \"$5\"", "❌ App 路径瘦身: " + program_ + ", 替换原文件 失败: "},
    };
    // SetUp ran once, so the program is not written again between cases: each one also depends on
    // the case before having left it intact.
    for (const auto& c : cases) {
        agenttest::FakeTools tools;
        tools.add("lipo", c.lipo);
        zrtest::CapturedLog log;
        EXPECT_FALSE(thin()) << c.lipo;
        EXPECT_EQ(zrtest::readFile(program_), "universal");
        EXPECT_EQ(modeOf(program_), 0644u);
        EXPECT_EQ(folder(), std::vector<std::string>{"Program"}) << c.lipo;
        ASSERT_FALSE(log.messages().empty());
        // rfind with position 0 is a prefix test; the replacement messages go on with an error
        // text that is not compared.
        EXPECT_EQ(log.messages().back().rfind(c.lastLine, 0), 0u) << log.messages().back();
    }
}

TEST_F(Thinning, NothingIsReachedThroughALink) {
    // This lipo would succeed, so a refusal below can only come from the service itself.
    tools_.add("lipo", "cp \"$3\" \"$5\" && echo ' thin' >> \"$5\"");
    zrtest::TempDir links;
    ASSERT_EQ(::symlink(dir_.path().c_str(), (links / "folder").c_str()), 0);
    ASSERT_EQ(::symlink(program_.c_str(), (links / "program").c_str()), 0);
    // The first path has the link in a parent folder, the second has it as the last component;
    // both must be refused.
    for (const std::string& path : {links / "folder/Program", links / "program"}) {
        zrtest::CapturedLog log;
        // Starts as true so that a reply that never comes fails the check as well.
        bool answer = true;
        service_->appThinWithPath(path, [&](bool ok) { answer = ok; });
        EXPECT_FALSE(answer) << path;
        ASSERT_FALSE(log.messages().empty());
        EXPECT_EQ(log.messages().back(), "❌ App内路径: " + path + ", 瘦身失败");
    }
    EXPECT_TRUE(tools_.calls().empty());
    EXPECT_EQ(zrtest::readFile(program_), "universal");
    EXPECT_EQ(folder(), std::vector<std::string>{"Program"});
}

class ServiceRemoval : public ::testing::Test {
protected:
    bool remove(const std::string& plist, const std::optional<std::string>& exe) {
        int calls = 0;
        bool result = false;
        service_->removeAppServiceWithPlistPath(plist, exe, [&](bool ok) {
            ++calls;
            result = ok;
        });
        EXPECT_EQ(calls, 1);
        return result;
    }
    zrtest::TempDir dir_;
    agenttest::FakeTools tools_;
    std::shared_ptr<XPCService> service_ = XPCService::create();
};

TEST_F(ServiceRemoval, UnloadsAndDeletesTheJobFile) {
    // launchctl fails throughout this test, which shows that its exit status does not decide the
    // answer.
    tools_.add("launchctl", "exit 3");
    // An empty path is the case that is answered with false, and before any tool runs.
    EXPECT_FALSE(remove("", std::nullopt));
    EXPECT_TRUE(tools_.calls().empty());
    ASSERT_TRUE(zrtest::writeFile(dir_ / "job.plist", "<plist/>"));
    EXPECT_TRUE(remove(dir_ / "job.plist", std::nullopt));
    // launchctl is handed a copy of the job file under the same file name, not the path given by
    // the caller.
    EXPECT_EQ(agenttest::namingCopies(tools_.calls()), Calls{"launchctl [unload] [-w] [<copy>/job.plist]"});
    EXPECT_FALSE(exists(dir_ / "job.plist"));
    // Now the file is gone too, so neither step can succeed, and the answer is still true.
    EXPECT_TRUE(remove(dir_ / "job.plist", std::nullopt)) << "success whatever the steps gave";
}

TEST_F(ServiceRemoval, StopsTheProgramEvenWhenItsNameStartsWithADash) {
    AGENT_REQUIRE_ROOT();
    if (!exists("/usr/bin/killall")) GTEST_SKIP() << "no killall";
    tools_.add("launchctl");
    // The remainder keeps the name to 8 characters at most (process 1234567 gives "-zr34567").
    // Linux cuts comm to 15 characters, and the wait below compares the whole name.
    const std::string name = "-zr" + std::to_string(::getpid() % 100000);
    const std::string program = dir_ / name;
    // A copy of sleep under its own name lets killall hit this child without touching other sleep
    // processes.
    ASSERT_TRUE(zrtest::writeFile(program, zrtest::readFile("/bin/sleep"), 0755));
    pid_t child = ::fork();
    if (child == 0) {
        const char* argv[] = {program.c_str(), "30", nullptr};
        ::execv(argv[0], const_cast<char* const*>(argv));
        ::_exit(127);
    }
    ASSERT_GT(child, 0);
    // Wait until the child runs the program, so killall can find it by name.
    for (int i = 0; i < 500 && zrtest::readFile("/proc/" + std::to_string(child) + "/comm") != name + "\n"; ++i)
        ::usleep(10000);
    // The wait above gives up without failing after 500 rounds of 10 ms, about 5 seconds.
    ASSERT_TRUE(zrtest::writeFile(dir_ / "job.plist", "<plist/>"));
    EXPECT_TRUE(remove(dir_ / "job.plist", program));
    int status = 0;
    // If nothing kills the child, sleep ends by itself after 30 seconds, so this cannot hang; the
    // exit is then a normal one and the signal check fails.
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
}

// One block of the report, as the system's tool prints it.
std::string block(const std::string& name, const std::string& bid, const std::string& parent, const std::string& url,
                  const std::string& disposition = "[enabled, allowed, visible, notified]",
                  const std::string& type = "login item (0x4)") {
    // The parent goes in as given, so callers choose whether it has a numeric prefix such as "2.".
    // The block ends without a blank line; callers add "\n" to separate it from the next.
    return " #1:\n UUID: 5C0E\n Name: " + name + "\n Developer Name: Example\n Type: " + type +
           "\n Disposition: " + disposition + "\n Identifier: 4." + bid + "\n URL: " + url +
           "\n Bundle Identifier: " + bid + "\n Parent Identifier: " + parent + "\n";
}

const std::string kItemURL = "file:///Applications/Owner.app/Contents/Library/LoginItems/Helper%20One.app/";

TEST(LoginItemsReport, FieldsAreReadAsTheToolWritesThem) {
    std::string report = block("Helper", "com.example.helper", "2.com.example.owner", kItemURL) + "\n" +
                         "Name:NoSpace\nName :ignored\nURL: %zz\nParent Identifier: x.com.example\n"
                         "Disposition: [disabled, allowed]\nType: login item\n\n\n" +
                         "Parent Identifier: com.example.app\nDisposition: [allowed,,enabled ]\n" +
                         "Parent Identifier: -3.one\nParent Identifier: 99999999999999999999.big\n";
    auto blocks = parseLoginItemReport(report);
    // A run of several blank lines separates blocks just as one does, and adds no empty block.
    ASSERT_EQ(blocks.size(), 3u);
    EXPECT_EQ(blocks[0].name, "Helper");
    EXPECT_EQ(blocks[0].bundleIdentifier, "com.example.helper");
    // The leading number and its dot are dropped: "2.com.example.owner" becomes
    // "com.example.owner".
    EXPECT_EQ(blocks[0].parentIdentifier, "com.example.owner");
    EXPECT_EQ(blocks[0].url, "file:///Applications/Owner.app/Contents/Library/LoginItems/Helper One.app/");
    EXPECT_EQ(blocks[0].type, "login item (0x4)");
    EXPECT_TRUE(blocks[0].enabled);
    // "Name :ignored" has a space before the colon, so it does not count as the Name field and
    // cannot overwrite this value.
    EXPECT_EQ(blocks[1].name, "NoSpace");
    // "%zz" is no valid percent escape, so the text is kept undecoded.
    EXPECT_EQ(blocks[1].url, "%zz");
    // "x" is not a number, so nothing is dropped.
    EXPECT_EQ(blocks[1].parentIdentifier, "x.com.example");
    EXPECT_FALSE(blocks[1].enabled);
    // The prefix is too large for a signed 64-bit integer and so stays, unlike the "-3." of the
    // line before it.
    EXPECT_EQ(blocks[2].parentIdentifier, "99999999999999999999.big") << "a later line overwrites";
    // Order, an empty entry and a trailing space in "[allowed,,enabled ]" make no difference.
    EXPECT_TRUE(blocks[2].enabled);
    EXPECT_EQ(parseLoginItemReport("Parent Identifier: -3.one")[0].parentIdentifier, "one");
    EXPECT_EQ(parseLoginItemReport("Parent Identifier: .one")[0].parentIdentifier, ".one");
    // Without the closing bracket the list is not accepted, although it names both words.
    EXPECT_EQ(parseLoginItemReport("Disposition: [enabled, allowed\n")[0].enabled, false);
}

TEST(LoginItemsReport, OnlyEnabledItemsOfInstalledOtherApplicationsQualify) {
    auto installed = [](const std::string& id) { return id != "com.example.gone"; };
    struct Case {
        std::string block;
        bool qualifies;
    };
    // The first case qualifies and each later one changes a single thing in it: disabled, not
    // allowed, owner not installed, an Apple identifier on the item or on its owner, a URL outside
    // an application, another type, an empty name.
    const Case cases[] = {
        {block("A", "com.example.a", "com.example.owner", kItemURL), true},
        {block("A", "com.example.a", "com.example.owner", kItemURL, "[disabled, allowed]"), false},
        {block("A", "com.example.a", "com.example.owner", kItemURL, "[enabled]"), false},
        {block("A", "com.example.a", "com.example.gone", kItemURL), false},
        {block("A", "com.apple.a", "com.example.owner", kItemURL), false},
        {block("A", "com.example.a", "com.apple.owner", kItemURL), false},
        {block("A", "com.example.a", "com.example.owner", "file:///usr/local/bin/a"), false},
        {block("A", "com.example.a", "com.example.owner", kItemURL, "[enabled, allowed]", "app (0x2)"), false},
        {block("", "com.example.a", "com.example.owner", kItemURL), false},
    };
    for (const auto& c : cases) {
        auto blocks = parseLoginItemReport(c.block);
        // Items that do not qualify are still parsed; rejecting them is left to qualifies.
        ASSERT_EQ(blocks.size(), 1u);
        EXPECT_EQ(blocks[0].qualifies(installed), c.qualifies) << c.block;
    }
}

TEST(LoginItems, TheServiceFiltersTheToolsReport) {
    agenttest::ScopedRoot root;
    auto info = NSPropertyListSerialization::dataWithPropertyList(
        AnyDictionary{{"CFBundleIdentifier", Any("com.example.owner")}, {"CFBundleName", Any("Owner")}},
        NSPropertyListXMLFormat_v1_0);
    // This Info.plist is what makes com.example.owner count as installed; com.example.gone has
    // none.
    ASSERT_TRUE(info && zrtest::writeFile(root / "/Applications/Owner.app/Contents/Info.plist", info->string()));
    zrtest::TempDir dir;
    // Of the three items one survives: "Agent" has the wrong type and the owner of "Orphan" is not
    // installed. The heading above them must not become a record.
    ASSERT_TRUE(zrtest::writeFile(dir / "report",
                                  "========\n Records for UID 501 : ABC\n========\n\n" +
                                      block("Helper One", "com.example.helper", "7.com.example.owner", kItemURL) +
                                      "\n" + block("Agent", "com.example.agent", "com.example.owner", kItemURL,
                                                   "[enabled, allowed]", "agent (0x8)") +
                                      "\n" + block("Orphan", "com.example.orphan", "com.example.gone", kItemURL)));
    agenttest::FakeTools tools;
    tools.add("sfltool", "cat '" + (dir / "report") + "'");
    zrtest::CapturedLog log;
    std::vector<AnyDictionary> records;
    int calls = 0;
    XPCService::create()->getAppLoginItemsWithReply([&](const std::vector<AnyDictionary>& r) {
        ++calls;
        records = r;
    });
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(tools.calls(), Calls{"sfltool [dumpbtm]"});
    const std::string path = "file:///Applications/Owner.app/Contents/Library/LoginItems/Helper One.app/";
    ASSERT_EQ(records.size(), 1u);
    // The record carries the parent without its "7." and the URL with "%20" decoded.
    EXPECT_EQ(records[0], (AnyDictionary{{"name", Any("Helper One")},
                                         {"bid", Any("com.example.helper")},
                                         {"parentId", Any("com.example.owner")},
                                         {"path", Any(path)},
                                         {"enabled", Any(true)}}));
    auto lines = log.messages();
    EXPECT_EQ(lines.back(), "xpc获取到登录项: Helper One, com.example.helper, com.example.owner, " + path);

    agenttest::FakeTools failing;
    failing.add("sfltool", "exit 1");
    // The stale entry makes the check meaningful: the list ends up empty only if the reply came
    // and delivered an empty list.
    records = {{{"stale", Any(1)}}};
    XPCService::create()->getAppLoginItemsWithReply([&](const std::vector<AnyDictionary>& r) { records = r; });
    EXPECT_TRUE(records.empty());
}

}  // namespace
