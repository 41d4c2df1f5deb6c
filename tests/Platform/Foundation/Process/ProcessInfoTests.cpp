/*
 * Checks the version value type, the platform settings read from ZR_ variables, the paths built
 * from them, and the facts NSProcessInfo reports. The settings are cached for the whole process,
 * so tests that change one follow an order: declare a SettingsReload, then the ScopedEnv values,
 * then call reloadSettingsForTesting, and query after that. Destruction runs the other way round,
 * so the environment is back in place before the last reload and the next test starts from the
 * real one. The death tests at the end do their work in child processes, because they look at what
 * happens while a process exits.
 */
#include <gtest/gtest.h>

#include <climits>
#include <filesystem>
#include <set>
#include <unistd.h>

#include "Foundation/NSCharacterSet.h"
#include "Foundation/NSHost.h"
#include "Foundation/NSProcessInfo.h"
#include "Foundation/PlatformSettings.h"
#include "ProcessTestSupport.h"
#include "Support/ExitSurvival.h"
#include "Support/TestSupport.h"

using processtest::SettingsReload;
using zrtest::ScopedEnv;
using zrtest::TempDir;

namespace {

OperatingSystemVersion V(std::int64_t major, std::int64_t minor, std::int64_t patch) { return {major, minor, patch}; }

// Equality rests on the compare function, which ComparesFieldByFieldMajorFirst checks separately
// by its sign.
bool same(const OperatingSystemVersion& a, const OperatingSystemVersion& b) {
    return OperatingSystemVersionCompare(a, b) == 0;
}

}  // namespace

TEST(OperatingSystemVersionTest, ParsesOneToThreeFields) {
    struct Case {
        const char* text;
        std::optional<OperatingSystemVersion> expected;
    };
    // Fields left out count as zero, so "26" is 26.0.0. Text is taken whole or not at all: an
    // empty field, a fourth field, a sign, a leading space or trailing letters give no value. The
    // last entry has twenty digits, more than a signed 64-bit integer can hold, and must be
    // refused, not wrapped or clamped.
    const Case cases[] = {
        {"26", V(26, 0, 0)},         {"14.2", V(14, 2, 0)},   {"14.2.1", V(14, 2, 1)}, {"10.15.7", V(10, 15, 7)},
        {"0.0.0", V(0, 0, 0)},       {"", std::nullopt},      {"abc", std::nullopt},   {"14.", std::nullopt},
        {".14", std::nullopt},       {"14..2", std::nullopt}, {"14.2.1.5", std::nullopt},
        {"-1", std::nullopt},        {"+14", std::nullopt},   {"14.x", std::nullopt},  {" 14", std::nullopt},
        {"99999999999999999999", std::nullopt},
    };
    for (const auto& c : cases) {
        auto parsed = OperatingSystemVersionFromString(c.text);
        // This must stop the test on a mismatch: the branch below dereferences both optionals
        // after testing only the parsed one.
        ASSERT_EQ(parsed.has_value(), c.expected.has_value()) << c.text;
        if (parsed) {
            EXPECT_TRUE(same(*parsed, *c.expected)) << c.text << " -> " << OperatingSystemVersionDescription(*parsed);
        }
    }
}

TEST(OperatingSystemVersionTest, ComparesFieldByFieldMajorFirst) {
    struct Case {
        OperatingSystemVersion a, b;
        int order;
    };
    // 14.2 against 14.10 must give -1; comparing as text would say the opposite, since '2' sorts
    // after '1'. 15.0.0 against 14.99.99 shows that a larger major field settles the order
    // whatever follows it.
    const Case cases[] = {
        {V(14, 2, 0), V(14, 2, 0), 0},  {V(14, 2, 0), V(14, 10, 0), -1}, {V(15, 0, 0), V(14, 99, 99), 1},
        {V(13, 0, 1), V(13, 0, 0), 1},  {V(12, 7, 1), V(13, 0, 0), -1},  {V(26, 0, 0), V(10, 15, 7), 1},
    };
    for (const auto& c : cases) {
        int order = OperatingSystemVersionCompare(c.a, c.b);
        // Reduces the result to -1, 0 or 1, so the compare function may return any negative or
        // positive number. For an order of -8 this is 0 - 1 = -1.
        EXPECT_EQ((order > 0) - (order < 0), c.order)
            << OperatingSystemVersionDescription(c.a) << " vs " << OperatingSystemVersionDescription(c.b);
    }
}

TEST(PlatformSettingsTest, DefaultsWhenNothingIsSet) {
    SettingsReload reload;
    // Null stands for a variable that is not set, which keeps values from the shell that started
    // the tests out of the defaults.
    ScopedEnv root("ZR_PLATFORM_ROOT", nullptr), version("ZR_MACOS_VERSION", nullptr), tools("ZR_PLATFORM_TOOLS", nullptr);
    NSProcessInfo::reloadSettingsForTesting();
    auto info = NSProcessInfo::processInfo();
    EXPECT_EQ(PlatformRoot(), "/");
    EXPECT_TRUE(same(info->operatingSystemVersion(), V(26, 0, 0)));
    // A zero patch field is left out of the text, while 13.6.1 further down keeps all three
    // fields.
    EXPECT_EQ(info->operatingSystemVersionString(), "Version 26.0");
    // The test program lives in the build tree, whose tools folder sits beside
    // the program's folder only once tools are built; otherwise the installed one.
    std::string beside = std::filesystem::path(std::filesystem::read_symlink("/proc/self/exe")).parent_path().parent_path() / "tools";
    std::string expected = std::filesystem::is_directory(beside) ? beside : "/usr/lib/velmora/tools";
    EXPECT_EQ(PlatformToolsFolder(), expected);
}

TEST(PlatformSettingsTest, ToolsFolderBesideTheProgramFolderIsFound) {
    // A copy of the helper program in <tmp>/bin, with <tmp>/tools beside it,
    // reports the tools folder it finds without ZR_PLATFORM_TOOLS.
    TempDir dir;
    std::filesystem::create_directories(dir / "bin");
    std::filesystem::create_directories(dir / "tools");
    std::filesystem::copy_file(processtest::helperPath(), dir / "bin/probe");
    std::filesystem::permissions(dir / "bin/probe", std::filesystem::perms::owner_all);
    auto outcome = processtest::run(dir / "bin/probe", {"settings"},
                                    [&](NSTask& task) {
                                        // setEnvironment gives the child a complete environment,
                                        // not additions to ours, so this starts from the present
                                        // one and changes a single entry.
                                        auto env = NSProcessInfo::processInfo()->environment();
                                        env["ZR_PLATFORM_TOOLS"] = "";  // empty counts as not set
                                        task.setEnvironment(env);
                                    });
    ASSERT_TRUE(outcome.launched);
    EXPECT_EQ(outcome.status, 0) << outcome.out << outcome.err;
    // The newline is part of the searched text, so a longer path that merely starts with this
    // folder does not match.
    EXPECT_NE(outcome.out.find("tools=" + (dir / "tools") + "\n"), std::string::npos) << outcome.out;
}

TEST(PlatformSettingsTest, ReadsEachSettingOnceUntilReloaded) {
    TempDir dir;
    SettingsReload reload;
    ScopedEnv root("ZR_PLATFORM_ROOT", dir.path().c_str()), version("ZR_MACOS_VERSION", "14.2"),
        tools("ZR_PLATFORM_TOOLS", (dir / "tools").c_str());
    NSProcessInfo::reloadSettingsForTesting();
    auto info = NSProcessInfo::processInfo();
    EXPECT_EQ(PlatformRoot(), dir.path());
    EXPECT_TRUE(same(info->operatingSystemVersion(), V(14, 2, 0)));
    EXPECT_EQ(info->operatingSystemVersionString(), "Version 14.2");
    EXPECT_EQ(PlatformToolsFolder(), dir / "tools");

    // A changed environment is not seen until the settings are read again.
    ScopedEnv later("ZR_MACOS_VERSION", "13.6.1");
    EXPECT_TRUE(same(info->operatingSystemVersion(), V(14, 2, 0)));
    NSProcessInfo::reloadSettingsForTesting();
    // The info object was fetched before the reload and still reports the new version, so it must
    // look the setting up on each call and not keep its own copy.
    EXPECT_TRUE(same(info->operatingSystemVersion(), V(13, 6, 1)));
    EXPECT_EQ(info->operatingSystemVersionString(), "Version 13.6.1");
}

TEST(PlatformSettingsTest, UnparsableVersionFallsBackToTheDefault) {
    SettingsReload reload;
    ScopedEnv version("ZR_MACOS_VERSION", "fourteen");
    NSProcessInfo::reloadSettingsForTesting();
    EXPECT_TRUE(same(NSProcessInfo::processInfo()->operatingSystemVersion(), V(26, 0, 0)));
}

TEST(PlatformSettingsTest, RelativeValuesBecomeAbsolute) {
    SettingsReload reload;
    // The root has a doubled slash, a "." part and a trailing slash, and all three must be gone
    // from the result. From /work it becomes /work/fixtures/root.
    ScopedEnv root("ZR_PLATFORM_ROOT", "fixtures//./root/"), tools("ZR_PLATFORM_TOOLS", "./tools");
    NSProcessInfo::reloadSettingsForTesting();
    std::string cwd = std::filesystem::current_path().string();
    // With "/" as the working folder the prefix must be empty, or the expected path would begin
    // with two slashes.
    EXPECT_EQ(PlatformRoot(), (cwd == "/" ? "" : cwd) + "/fixtures/root");
    EXPECT_EQ(PlatformToolsFolder(), (cwd == "/" ? "" : cwd) + "/tools");
}

TEST(PlatformSettingsTest, AtLeastVersionComparesWithTheEmulatedVersion) {
    SettingsReload reload;
    ScopedEnv version("ZR_MACOS_VERSION", "14.2.1");
    NSProcessInfo::reloadSettingsForTesting();
    auto info = NSProcessInfo::processInfo();
    struct Case {
        OperatingSystemVersion asked;
        bool atLeast;
    };
    // Emulating 14.2.1: 14.2.2 fails on the patch field alone, while 13.99.0 passes because major
    // 13 is below 14 and the 99 is never weighed.
    const Case cases[] = {
        {V(14, 2, 1), true},  {V(14, 2, 0), true},  {V(14, 2, 2), false}, {V(11, 0, 0), true},
        {V(14, 3, 0), false}, {V(15, 0, 0), false}, {V(26, 0, 0), false}, {V(13, 99, 0), true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(info->isOperatingSystemAtLeastVersion(c.asked), c.atLeast) << OperatingSystemVersionDescription(c.asked);
}

TEST(PlatformPathTest, JoinsPathsUnderTheRoot) {
    struct Case {
        const char* root;
        const char* path;
        const char* expected;
    };
    // Exactly one slash ends up between root and path, whether the inputs bring none, one or two.
    // Asking for "/" gives the root without a trailing slash. The ".." stays as written: folding
    // it as text could name another folder when the part before it is a symbolic link.
    const Case cases[] = {
        {"/", "/proc/stat", "/proc/stat"},
        {"/", "proc/stat", "/proc/stat"},
        {"/", "/", "/"},
        {"/srv/fixture", "/proc/stat", "/srv/fixture/proc/stat"},
        {"/srv/fixture/", "/proc/stat", "/srv/fixture/proc/stat"},
        {"/srv/fixture", "//sys/class/power_supply", "/srv/fixture/sys/class/power_supply"},
        {"/srv/fixture", "/", "/srv/fixture"},
        {"/srv/fixture", "/sys/class/net/../block", "/srv/fixture/sys/class/net/../block"},
    };
    for (const auto& c : cases) {
        // Declared inside the loop so that each case restores the variable and reloads before the
        // next one sets its own root.
        SettingsReload reload;
        ScopedEnv root("ZR_PLATFORM_ROOT", c.root);
        NSProcessInfo::reloadSettingsForTesting();
        EXPECT_EQ(PlatformPath(c.path), c.expected) << c.root << " + " << c.path;
    }
}

TEST(PlatformToolPathTest, RedirectsOnlyTheProvidedMacTools) {
    SettingsReload reload;
    ScopedEnv tools("ZR_PLATFORM_TOOLS", "/opt/zr/tools");
    NSProcessInfo::reloadSettingsForTesting();
    const std::pair<const char*, const char*> redirected[] = {
        {"/bin/launchctl", "/opt/zr/tools/launchctl"},
        {"/usr/bin/mdutil", "/opt/zr/tools/mdutil"},
        {"/usr/sbin/networksetup", "/opt/zr/tools/networksetup"},
        {"/usr/bin/lipo", "/opt/zr/tools/lipo"},
        {"/usr/bin/sfltool", "/opt/zr/tools/sfltool"},
        {"/usr/bin/codesign", "/opt/zr/tools/codesign"},
        {"/usr/sbin/system_profiler", "/opt/zr/tools/system_profiler"},
        {"/usr/bin/defaults", "/opt/zr/tools/defaults"},
        {"/usr/bin/open", "/opt/zr/tools/open"},
    };
    for (const auto& [mac, stand] : redirected) EXPECT_EQ(PlatformToolPath(mac), std::optional<std::string>(stand)) << mac;
    // The whole path has to match. A bare name, the same tool in another folder, or a trailing
    // slash gives no redirect, just as ordinary Unix programs do.
    for (const char* direct : {"/bin/rm", "/usr/bin/killall", "/bin/bash", "/usr/bin/awk", "/bin/sh", "system_profiler",
                               "/usr/local/bin/system_profiler", "/usr/sbin/system_profiler/"})
        EXPECT_EQ(PlatformToolPath(direct), std::nullopt) << direct;
}

TEST(ProcessInfoTest, MachineFactsComeFromThePlatformRoot) {
    SettingsReload reload;
    ScopedEnv root("ZR_PLATFORM_ROOT", zrtest::fixturePath("process/root").c_str());
    NSProcessInfo::reloadSettingsForTesting();
    auto info = NSProcessInfo::processInfo();
    // The expected figure is in units of 1024 bytes and comes to 16709980160. The ull suffix
    // matters, since the product does not fit in a 32-bit int.
    EXPECT_EQ(info->physicalMemory(), 16318340ull * 1024);
    // Ranges are counted, not read as a highest number: 0-5 is six and 8-9 is two, making 8 and
    // not 10. The active list gives four for 0-3 and one for 8.
    EXPECT_EQ(info->processorCount(), 8u);        // 0-5,8-9
    EXPECT_EQ(info->activeProcessorCount(), 5u);  // 0-3,8
}

TEST(ProcessInfoTest, ProcessorsFallBackToProcStatAndMissingFactsAreZero) {
    SettingsReload reload;
    ScopedEnv root("ZR_PLATFORM_ROOT", zrtest::fixturePath("process/stat-only").c_str());
    NSProcessInfo::reloadSettingsForTesting();
    auto info = NSProcessInfo::processInfo();
    // With only the fallback source there is one count to go by, so both figures are the same.
    EXPECT_EQ(info->processorCount(), 4u);
    EXPECT_EQ(info->activeProcessorCount(), 4u);
    EXPECT_EQ(info->physicalMemory(), 0u);

    // An empty root has neither source, and the count must then be 0, not a value kept from the
    // root before.
    TempDir empty;
    ScopedEnv emptyRoot("ZR_PLATFORM_ROOT", empty.path().c_str());
    NSProcessInfo::reloadSettingsForTesting();
    EXPECT_EQ(info->processorCount(), 0u);
}

TEST(ProcessInfoTest, RealMachineFactsAreInRange) {
    SettingsReload reload;
    ScopedEnv root("ZR_PLATFORM_ROOT", nullptr);
    NSProcessInfo::reloadSettingsForTesting();
    auto info = NSProcessInfo::processInfo();
    EXPECT_EQ(info->activeProcessorCount(), static_cast<std::size_t>(sysconf(_SC_NPROCESSORS_ONLN)));
    EXPECT_GE(info->processorCount(), info->activeProcessorCount());
    // The bound is 64 MiB, or 67108864 bytes; it is low enough for small machines yet catches a
    // figure left in kilobytes on many of them.
    EXPECT_GT(info->physicalMemory(), 64ull << 20);
    EXPECT_GT(info->systemUptime(), 0.0);
    // The buffer starts zeroed and gethostname is told of one byte less, so even a name that is
    // cut short ends in a NUL.
    char host[256] = {};
    gethostname(host, sizeof host - 1);
    EXPECT_EQ(info->hostName(), host);
}

TEST(ProcessInfoTest, DescribesThisProcess) {
    auto info = NSProcessInfo::processInfo();
    EXPECT_EQ(info, NSProcessInfo::processInfo());
    EXPECT_EQ(info->processIdentifier(), getpid());
    auto args = info->arguments();
    ASSERT_FALSE(args.empty());
    EXPECT_EQ(std::filesystem::path(args[0]).filename(), "FoundationProcessTests");
    EXPECT_EQ(info->processName(), "FoundationProcessTests");
    info->setProcessName("renamed");
    EXPECT_EQ(info->processName(), "renamed");
    // The name belongs to the one shared object, so it is put back, or later tests in this process
    // would see "renamed".
    info->setProcessName("FoundationProcessTests");

    // The value itself holds an "=", so a split at the last one would give a wrong name and value.
    // No reload is called before reading: unlike the settings, the environment is looked up
    // afresh.
    ScopedEnv marker("ZR_PROCESS_INFO_MARKER", "a=b c");
    auto env = info->environment();
    EXPECT_EQ(env["ZR_PROCESS_INFO_MARKER"], "a=b c");
}

TEST(ProcessInfoTest, GloballyUniqueStringsDiffer) {
    auto info = NSProcessInfo::processInfo();
    std::set<std::string> seen;
    for (int i = 0; i < 100; ++i) seen.insert(info->globallyUniqueString());
    // A set drops repeats, so 100 entries means that all 100 strings differed.
    EXPECT_EQ(seen.size(), 100u);
    std::string one = info->globallyUniqueString();
    EXPECT_NE(one.find("-" + std::to_string(getpid()) + "-"), std::string::npos) << one;
}

// What a worker still running while the process exits may read: the tools'
// places, the machine's name and the standard character sets.
TEST(ProcessInfoDeathTest, WhatWorkersReadStaysUsableAfterStaticDestruction) {
    // The threadsafe style starts the test program anew for the child instead of only forking, so
    // the child builds and destroys its own statics and inherits no half-held locks from other
    // threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const std::pair<const char*, std::function<bool()>> uses[] = {
        {"tool path", [] { return PlatformToolPath("/usr/sbin/system_profiler").has_value(); }},
        {"platform path", [] { return !PlatformPath("/proc/stat").empty(); }},
        {"host name",
         [] {
             // The name is fetched only to exercise the access; the outcome depends on the pointer
             // alone.
             const auto host = NSHost::currentHost();
             if (host) (void)host->localizedName();
             return host != nullptr;
         }},
        {"white space", [] { return NSCharacterSet::whitespaceAndNewlineCharacterSet().characterIsMember(U'\n'); }},
        {"digits", [] { return NSCharacterSet::decimalDigitCharacterSet().characterIsMember(U'7'); }},
        {"URL query", [] { return !NSCharacterSet::URLQueryAllowedCharacterSet().characterIsMember(U' '); }},
    };
    // Each use gets a child of its own, so one that crashes cannot hide the result of the next.
    for (const auto& [name, use] : uses)
        EXPECT_EXIT(zrtest::exitUsingAfterStatics(use), ::testing::ExitedWithCode(0), "") << name;
}

TEST(ProcessInfoDeathTest, SharedObjectOutlivesStaticDestruction) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // A weak pointer lets the check see whether the object is still alive without keeping it alive
    // itself.
    auto info = [] { return std::weak_ptr<const void>(NSProcessInfo::processInfo()); };
    EXPECT_EXIT(zrtest::exitCheckingSurvival(info), ::testing::ExitedWithCode(0), "");
}
