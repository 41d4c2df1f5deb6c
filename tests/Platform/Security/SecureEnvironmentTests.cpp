// What a program with rights its user does not have keeps of its
// environment: entry by entry, and in a program the tests install
// set-group-id and run as another user with a hostile environment.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "Security/SecureEnvironment.h"
#include "Support/TestSupport.h"

namespace {

// The complete entry, name included, because it is compared both with what the filter returns and
// with whole lines the probe prints.
constexpr const char* kSystemPath = "PATH=/usr/local/bin:/usr/bin:/bin";

// Compares pointers, not text: an entry counts as kept only if the filter hands back the very
// pointer it was given. A dropped entry comes back as nullptr and a replaced PATH as another
// string, so neither passes here.
bool kept(const char* entry) { return SecAllowedEnvironmentEntry(entry) == entry; }

// TZ passes in three forms: a zone name, a rule such as CET-1CEST, and the system's own
// /etc/localtime behind a colon. The test of values further down refuses other paths under the
// same name, so being on the list of names is not enough.
TEST(SecureEnvironment, KeepsTheSessionsNamesFoldersAndLanguage) {
    for (const char* entry : {"DISPLAY=:0", "WAYLAND_DISPLAY=wayland-0", "XAUTHORITY=/run/user/1000/.Xauthority",
                              "HOME=/home/alice", "USER=alice", "LOGNAME=alice", "LANG=de_DE.UTF-8",
                              "LANGUAGE=de:en", "LC_ALL=C.UTF-8", "LC_TIME=en_GB.UTF-8", "LC_MESSAGES=zh_CN.UTF-8",
                              "XDG_CONFIG_HOME=/home/alice/.config", "XDG_DATA_HOME=/home/alice/.local/share",
                              "XDG_CACHE_HOME=/home/alice/.cache", "XDG_STATE_HOME=/home/alice/.local/state",
                              "XDG_RUNTIME_DIR=/run/user/1000", "XDG_CURRENT_DESKTOP=GNOME:ubuntu",
                              "XDG_SESSION_TYPE=x11", "XDG_SESSION_ID=7", "TZ=Europe/Berlin", "TZ=CET-1CEST",
                              "TZ=:/etc/localtime", "DBUS_SESSION_BUS_ADDRESS=unix:path=/run/user/1000/bus",
                              "https_proxy=http://proxy:3128", "ZR_NEW_INSTANCE=1"})
        EXPECT_TRUE(kept(entry)) << entry;
}

// Harmless-looking values such as SHELL=/bin/sh and TERM=xterm go as well, so a name must be known
// to be kept. The prefix does not decide either: ZR_NEW_INSTANCE passes in the test above, while
// the ZR_ names here do not. The last three entries are malformed: no equals sign, no name, and
// nothing at all.
TEST(SecureEnvironment, DropsWhatLoadsCodeNamesProgramsOrMovesThePlatform) {
    for (const char* entry :
         {"LD_PRELOAD=/tmp/evil.so", "LD_LIBRARY_PATH=/tmp", "LD_AUDIT=/tmp/a.so", "GCONV_PATH=/tmp", "LOCPATH=/tmp",
          "NLSPATH=/tmp/%N", "MALLOC_CHECK_=3", "GLIBC_TUNABLES=glibc.malloc.check=3", "TMPDIR=/tmp/x",
          "GDK_PIXBUF_MODULE_FILE=/tmp/loaders.cache", "GDK_PIXBUF_MODULEDIR=/tmp", "GIO_EXTRA_MODULES=/tmp",
          "GIO_MODULE_DIR=/tmp", "GSETTINGS_BACKEND=evil", "GTK_MODULES=evil", "GTK3_MODULES=evil", "GTK_PATH=/tmp",
          "GTK_IM_MODULE_FILE=/tmp/im", "GST_PLUGIN_PATH=/tmp", "PANGO_RC_FILE=/tmp/rc",
          "FONTCONFIG_FILE=/tmp/fonts.conf", "XLOCALEDIR=/tmp", "XMODIFIERS=@im=evil", "CANBERRA_DRIVER=evil",
          "ALSA_CONFIG_PATH=/tmp/asound.conf", "PULSE_SERVER=unix:/tmp/s", "OPENSSL_CONF=/tmp/openssl.cnf",
          "OPENSSL_MODULES=/tmp", "SSL_CERT_FILE=/tmp/ca.pem", "ICU_DATA=/tmp", "XDG_DATA_DIRS=/tmp/share",
          "XDG_CONFIG_DIRS=/tmp/etc", "DBUS_SYSTEM_BUS_ADDRESS=unix:path=/tmp/bus", "SHELL=/bin/sh", "TERM=xterm",
          "ASAN_OPTIONS=log_path=/tmp/x", "APP_SANDBOX_CONTAINER_ID=x", "ZR_PLATFORM_ROOT=/tmp/root",
          "ZR_PLATFORM_TOOLS=/tmp/tools", "ZR_TRUST_ANCHOR=/tmp/anchor.pub", "ZR_SMC_KEY_TABLE=/tmp/smc",
          "ZR_RESOURCE_PATH=/tmp", "ZR_APPLICATIONS_PATH=/tmp", "ZR_PUBLIC_IP_SERVICE=http://x",
          "ZR_STORE_LOOKUP_HOST=x", "ZR_ALLOW_LOOPBACK_HTTP=1", "ZR_MACOS_VERSION=12.0", "ZR_AGENT_GROUP=0",
          "NOEQUALS", "=value", ""})
        EXPECT_EQ(SecAllowedEnvironmentEntry(entry), nullptr) << entry;
    // A null entry gives null instead of being read.
    EXPECT_EQ(SecAllowedEnvironmentEntry(nullptr), nullptr);
}

// These names pass in the first test, so here it is the value that gets the entry refused. One bad
// part spoils the whole: the second bus address starts with an acceptable unix: part, yet the
// alternative after the semicolon would run a program. The last TZ begins in the zone folder but
// climbs three levels to the root and ends at /tmp/zone, so looking at the start of a path is not
// enough.
TEST(SecureEnvironment, KeepsAVariableOnlyWithAValueThatNamesNothingToRun) {
    for (const char* entry : {// sd-bus runs the program of such an address
                              "DBUS_SESSION_BUS_ADDRESS=unixexec:path=/tmp/evil",
                              "DBUS_SESSION_BUS_ADDRESS=unix:path=/run/user/1000/bus;unixexec:path=/tmp/evil",
                              "DBUS_SESSION_BUS_ADDRESS=autolaunch:", "DBUS_SESSION_BUS_ADDRESS=",
                              // a locale with a "/" is a path to locale files
                              "LANG=/tmp/locale", "LC_ALL=../../tmp/x", "LANGUAGE=de:/tmp/x",
                              // a zone file of the user's
                              "TZ=/tmp/zone", "TZ=:/home/alice/zone", "TZ=../../tmp/zone",
                              "TZ=/usr/share/zoneinfo/../../../tmp/zone",
                              // folders must be absolute; names carry no path
                              "HOME=home", "XDG_RUNTIME_DIR=", "XAUTHORITY=.Xauthority", "USER=../alice",
                              "XDG_CURRENT_DESKTOP=/tmp/x"})
        EXPECT_EQ(SecAllowedEnvironmentEntry(entry), nullptr) << entry;
}

// PATH is the one variable here that is neither kept nor dropped. The user's list is not filtered
// folder by folder: /usr/bin is in it and acceptable, but the whole value still gives way to the
// fixed one.
TEST(SecureEnvironment, SearchesForProgramsOnlyWhereTheSystemKeepsThem) {
    const char* replaced = SecAllowedEnvironmentEntry("PATH=/home/alice/bin:/usr/bin");
    ASSERT_NE(replaced, nullptr);
    EXPECT_STREQ(replaced, kSystemPath);
}

// Of the six entries three survive and close up: HOME moves from index 1 to 0, PATH from 3 to 1
// and LANG from 4 to 2, with the terminating null at 3. The returned count leaves the null out.
TEST(SecureEnvironment, ReducesTheArrayInPlaceInItsOrder) {
    // The strings own the text and the vector below holds only pointers into them, so they must
    // outlive it.
    std::string entries[] = {"LD_PRELOAD=/tmp/evil.so", "HOME=/home/alice", "GTK_MODULES=evil", "PATH=/tmp",
                             "LANG=C.UTF-8", "ZR_PLATFORM_ROOT=/tmp/root"};
    std::vector<char*> environment;
    for (auto& entry : entries) environment.push_back(entry.data());
    // The array carries no length; as with environ, the null pointer marks its end.
    environment.push_back(nullptr);
    EXPECT_EQ(SecReduceEnvironment(environment.data()), 3u);
    ASSERT_NE(environment[0], nullptr);
    EXPECT_STREQ(environment[0], "HOME=/home/alice");
    // The kept entry is the caller's own storage, not a copy with equal text.
    EXPECT_EQ(environment[0], entries[1].data());
    ASSERT_NE(environment[1], nullptr);
    EXPECT_STREQ(environment[1], kSystemPath);
    ASSERT_NE(environment[2], nullptr);
    EXPECT_STREQ(environment[2], "LANG=C.UTF-8");
    EXPECT_EQ(environment[3], nullptr);
    EXPECT_EQ(SecReduceEnvironment(nullptr), 0u);
}

// Covers the negative answer in this process. The positive one needs a program started
// set-group-id, which the fixture below provides.
TEST(SecureEnvironment, ThisTestRunsWithItsOwnRights) { EXPECT_FALSE(SecStartedWithForeignRights()); }

// --- the probe program, started by another user

constexpr uid_t kProbeUser = 4242;
// A group no account of this system has, which the probe is installed
// set-group-id to.
constexpr gid_t kProbeGroup = 47392;

// What the probe printed, by line, when run as kProbeUser with `environment`.
std::vector<std::string> runProbeAsUser(const std::string& program, const std::vector<std::string>& environment) {
    // execve wants pointers to writable characters, so the texts are copied and envp points into
    // the copies. Neither vector may change after that. All of it, the path included, is prepared
    // before the fork, because the child must not allocate memory.
    std::vector<std::string> texts = environment;
    std::vector<char*> envp;
    for (auto& text : texts) envp.push_back(text.data());
    envp.push_back(nullptr);
    std::string path = program;
    char* argv[] = {path.data(), nullptr};
    int fds[2];
    // Both ends close by themselves when the child executes the probe. The duplicate that dup2
    // puts on descriptor 1 does not inherit the flag, so standard output stays open as the only
    // way into the pipe.
    if (pipe2(fds, O_CLOEXEC) != 0) return {};
    pid_t child = fork();
    if (child == 0) {
        // Only system calls from here: this is a fork of a threaded process.
        dup2(fds[1], 1);
        // The order matters: the groups go first and the user last, since a process that has given
        // up root may no longer change its groups. Real, effective and saved ids are all set, so
        // no trace of root is left and only the file's set-group-id bit can make the probe's
        // effective group differ from its real one.
        if (setgroups(0, nullptr) != 0 || setresgid(kProbeUser, kProbeUser, kProbeUser) != 0 || setresuid(kProbeUser, kProbeUser, kProbeUser) != 0)
            _exit(126);
        // Returns only on failure. The parent does not look at the exit status; a failed start
        // shows as empty output, which is why both tests first assert that there are lines.
        execve(path.c_str(), argv, envp.data());
        _exit(127);
    }
    // While the parent holds a write end of its own, the pipe never reports its end, and the loop
    // below would run until the deadline.
    close(fds[1]);
    std::string output;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    // A failed fork leaves child at -1, which skips the loop and the kill below and returns no
    // lines.
    while (child > 0 && std::chrono::steady_clock::now() < deadline) {
        pollfd entry{fds[0], POLLIN, 0};
        // Waiting at most a second at a time lets the loop look at the deadline again even if the
        // probe prints nothing.
        if (poll(&entry, 1, 1000) <= 0) continue;
        char buffer[4096];
        ssize_t got = read(fds[0], buffer, sizeof buffer);
        // Zero means that the last writer has closed the pipe, so the output is complete; an error
        // ends the reading too.
        if (got <= 0) break;
        output.append(buffer, static_cast<std::size_t>(got));
    }
    close(fds[0]);
    if (child > 0) {
        // Ends a probe that is still running at the deadline, so that waitpid cannot block for
        // ever. For one that has already exited the signal does nothing, and its process id stays
        // reserved until waitpid collects it.
        kill(child, SIGKILL);
        waitpid(child, nullptr, 0);
    }
    std::vector<std::string> lines;
    std::istringstream stream(output);
    for (std::string line; std::getline(stream, line);) lines.push_back(line);
    return lines;
}

// Matches whole lines, so a longer line that merely contains the text does not count.
bool has(const std::vector<std::string>& lines, const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// Each test gets its own folder with its own copy of the probe, then chooses with install()
// whether the copy carries the set-group-id bit. The environment handed over is the same in both
// tests, which makes their results comparable.
class SecureEnvironmentProgram : public ::testing::Test {
protected:
    void SetUp() override {
        if (geteuid() != 0) GTEST_SKIP() << "installing a program set-group-id and running it as a user needs root";
        ASSERT_EQ(getgrgid(kProbeGroup), nullptr) << "the test group's id is taken on this system";
        struct statvfs info {};
        ASSERT_EQ(statvfs(folder_.path().c_str(), &info), 0);
        // On such a mount the kernel ignores the set-group-id bit, and the probe would start with
        // the user's own rights however it was installed.
        if (info.f_flag & ST_NOSUID) GTEST_SKIP() << "the temporary folder is mounted nosuid";
        // kProbeUser does not own the folder and needs search permission on it to reach the probe.
        ASSERT_EQ(chmod(folder_.path().c_str(), 0755), 0);
        ASSERT_TRUE(zrtest::writeFile(probe_, zrtest::readFile(ZR_ENVIRONMENT_PROBE), 0755));
    }

    // Installed as the helper's callers are: root's, set-group-id (chown
    // drops the bit, so the mode comes after it).
    bool install(bool setGroupID) {
        // The mode 02755 is 0755 plus the set-group-id bit 02000. Without that bit the file's
        // group has no effect on the rights the probe runs with.
        return chown(probe_.c_str(), 0, setGroupID ? kProbeGroup : 0) == 0 &&
               chmod(probe_.c_str(), setGroupID ? 02755 : 0755) == 0;
    }

    // What a user who runs the program hands it: what the session holds,
    // and what would load their code into it or move its platform.
    const std::vector<std::string> safe_ = {"DISPLAY=:7", "HOME=/home/mallory", "LANG=de_DE.UTF-8",
                                            "XDG_RUNTIME_DIR=/run/user/4242",
                                            "DBUS_SESSION_BUS_ADDRESS=unix:path=/run/user/4242/bus"};
    // Three of these also change what the probe prints after its variables: ZR_PLATFORM_ROOT,
    // ZR_PLATFORM_TOOLS and ZR_TRUST_ANCHOR show up again in the lines for the platform root, the
    // tools and the trust anchor.
    const std::vector<std::string> hostile_ = {"GTK_MODULES=evil",
                                               "GIO_EXTRA_MODULES=/home/mallory/gio",
                                               "GDK_PIXBUF_MODULE_FILE=/home/mallory/loaders.cache",
                                               "LD_PRELOAD=/home/mallory/evil.so",
                                               "ZR_PLATFORM_ROOT=/home/mallory/root",
                                               "ZR_PLATFORM_TOOLS=/home/mallory/tools",
                                               "ZR_TRUST_ANCHOR=/home/mallory/anchor.pub",
                                               "ZR_SMC_KEY_TABLE=/home/mallory/smc",
                                               "ZR_RESOURCE_PATH=/home/mallory/bundles",
                                               "ZR_APPLICATIONS_PATH=/home/mallory/apps",
                                               "ZR_MACOS_VERSION=12.0"};
    std::vector<std::string> environment() const {
        std::vector<std::string> all = safe_;
        all.insert(all.end(), hostile_.begin(), hostile_.end());
        // Belongs to neither list, because one test expects it replaced and the other expects it
        // unchanged.
        all.push_back("PATH=/home/mallory/bin:/usr/bin");
        return all;
    }

    // Must stay declared before probe_, whose initializer uses it.
    zrtest::TempDir folder_;
    std::string probe_ = folder_ / "probe";
};

TEST_F(SecureEnvironmentProgram, StartedSetGroupIDItSeesNoneOfTheHostileVariables) {
    ASSERT_TRUE(install(true));
    auto lines = runProbeAsUser(probe_, environment());
    ASSERT_FALSE(lines.empty());
    // The real group is 4242 and the effective one 47392; this difference is what the probe
    // reports.
    EXPECT_TRUE(has(lines, "foreign-rights 1"));
    // Not even the constructor of a library it links saw them.
    EXPECT_TRUE(has(lines, "library saw DISPLAY HOME LANG"));
    // Variables are told from the probe's other lines by having an equals sign and no space, so
    // the values in the fixture's lists must stay free of spaces. Comparing whole sets makes the
    // order irrelevant and lets an unexpected extra variable fail the test.
    std::set<std::string> variables;
    for (const auto& line : lines)
        if (line.find('=') != std::string::npos && line.find(' ') == std::string::npos) variables.insert(line);
    std::set<std::string> expected(safe_.begin(), safe_.end());
    expected.insert(kSystemPath);
    EXPECT_EQ(variables, expected);
    // The platform stands where it is installed.
    EXPECT_TRUE(has(lines, "platform root /"));
    EXPECT_TRUE(has(lines, "trust anchor /etc/velmora/trust-anchor.pub"));
    // Only rules out the user's folder; which folder is used instead is not fixed here.
    EXPECT_FALSE(has(lines, "tools /home/mallory/tools"));
}

// The same program, not installed set-group-id, is the user's to configure:
// what the other test sees is the reduction, not the way the probe runs.
TEST_F(SecureEnvironmentProgram, WithoutForeignRightsItKeepsItsWholeEnvironment) {
    ASSERT_TRUE(install(false));
    auto lines = runProbeAsUser(probe_, environment());
    ASSERT_FALSE(lines.empty());
    EXPECT_TRUE(has(lines, "foreign-rights 0"));
    // (The loader finds no library at LD_PRELOAD's path and goes on.)
    EXPECT_TRUE(has(lines, "library saw LD_PRELOAD GTK_MODULES GIO_EXTRA_MODULES GDK_PIXBUF_MODULE_FILE "
                           "ZR_PLATFORM_ROOT DISPLAY HOME LANG"));
    // Shows that each hostile entry really reaches the probe, without which its absence in the
    // other test would prove nothing.
    for (const auto& entry : hostile_) EXPECT_TRUE(has(lines, entry)) << entry;
    EXPECT_TRUE(has(lines, "PATH=/home/mallory/bin:/usr/bin"));
    EXPECT_TRUE(has(lines, "platform root /home/mallory/root"));
    EXPECT_TRUE(has(lines, "tools /home/mallory/tools"));
    EXPECT_TRUE(has(lines, "trust anchor /home/mallory/anchor.pub"));
}

}  // namespace
