/*
 * Checks how a LaunchdJob is turned into systemd units: a service and, if the job offers Mach
 * services, a socket that starts it on demand. The fixture fixes the platform root and the runtime
 * folder, so the expected paths do not depend on the machine. Most tests start from helperJob(),
 * change a field and look at the generated text or at the refusal. The later ones write the units
 * to disk, remove them again and, where systemd-analyze is installed, let it judge the result.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <optional>

#include "Foundation/MachServicePath.h"
#include "Foundation/NSFileHandle.h"
#include "Foundation/NSPipe.h"
#include "Foundation/NSTask.h"
#include "Foundation/PlatformSettings.h"
#include "ServiceManagement/SystemdUnits.h"
#include "Support/TestSupport.h"

namespace {

// The arguments repeat the program, as the parser leaves them for a job that has only a Program
// key. runAtLoad keeps its default, so the tests that need it set it themselves.
LaunchdJob helperJob() {
    LaunchdJob job;
    job.label = "com.Quarnix.Velmora.Agent";
    job.machServices = {"com.Quarnix.Velmora.Agent"};
    job.program = "/Library/PrivilegedHelperTools/com.Quarnix.Velmora.Agent";
    job.arguments = {job.program};
    return job;
}

class SystemdUnits : public ::testing::Test {
protected:
    // Both variables must be in place before the reload, which is what makes the settings follow
    // the environment.
    void SetUp() override {
        rootSetting_.emplace("ZR_PLATFORM_ROOT", root_.path().c_str());
        runtime_.emplace("XDG_RUNTIME_DIR", "/run/user/1000");
        PlatformSettings::reload();
    }
    void TearDown() override {
        // The overrides have to end before the reload, or it would pick up the test's values
        // again. That is why they are optional members: plain ones would last until the fixture is
        // destroyed, after TearDown.
        rootSetting_.reset();
        runtime_.reset();
        PlatformSettings::reload();
    }
    zrtest::TempDir root_;
    std::optional<zrtest::ScopedEnv> rootSetting_, runtime_;
};

TEST_F(SystemdUnits, ASystemDaemonListensOnItsServiceSocket) {
    auto units = systemdUnitsForJob(helperJob(), LaunchdDomain::system);
    ASSERT_TRUE(units);
    ASSERT_TRUE(units->socket);
    const std::string socketPath = machServiceSocketPath("com.Quarnix.Velmora.Agent", true);
    EXPECT_EQ(socketPath, root_.path() + "/run/velmora/xpc/com.Quarnix.Velmora.Agent.sock");
    EXPECT_EQ(units->socket->name, "com.Quarnix.Velmora.Agent.socket");
    EXPECT_EQ(units->socket->text,
              "[Unit]\nDescription=Sockets of com.Quarnix.Velmora.Agent\n\n"
              "[Socket]\nListenStream=" + socketPath + "\nAccept=no\nDirectoryMode=0755\n\n"
              "[Install]\nWantedBy=sockets.target\n");
    EXPECT_EQ(units->service.name, "com.Quarnix.Velmora.Agent.service");
    // The "@" makes systemd take the second word as the program's argument zero, so the path
    // appears twice: once as the file to run and once as arguments[0]. There is no [Install]
    // section, because this job does not run at load.
    EXPECT_EQ(units->service.text,
              "[Unit]\nDescription=com.Quarnix.Velmora.Agent\n"
              "Requires=com.Quarnix.Velmora.Agent.socket\nAfter=com.Quarnix.Velmora.Agent.socket\n\n"
              "[Service]\nType=simple\n"
              "ExecStart=@\"/Library/PrivilegedHelperTools/com.Quarnix.Velmora.Agent\" "
              "\"/Library/PrivilegedHelperTools/com.Quarnix.Velmora.Agent\"\n"
              "Restart=no\nLimitNOFILE=4096\nNoNewPrivileges=yes\nProtectSystem=yes\n");
    // Only the socket is activated; systemd starts the service when a client connects.
    EXPECT_EQ(units->activationUnits(), std::vector<std::string>{"com.Quarnix.Velmora.Agent.socket"});
}

TEST_F(SystemdUnits, AUserAgentListensInTheUsersRuntimeFolderWithoutRootHardening) {
    LaunchdJob job = helperJob();
    job.runAtLoad = true;
    auto units = systemdUnitsForJob(job, LaunchdDomain::user);
    ASSERT_TRUE(units);
    // The path starts at the XDG_RUNTIME_DIR set by the fixture, without the platform root in
    // front.
    EXPECT_NE(units->socket->text.find("ListenStream=/run/user/1000/velmora/xpc/com.Quarnix.Velmora.Agent.sock\n"),
              std::string::npos);
    EXPECT_EQ(units->service.text.find("NoNewPrivileges"), std::string::npos);
    // Running at load gives the service an [Install] section of its own and adds it to the
    // activation units, after the socket. A user's service hangs on default.target, a system one
    // on multi-user.target.
    EXPECT_NE(units->service.text.find("\n[Install]\nWantedBy=default.target\n"), std::string::npos);
    EXPECT_EQ(units->activationUnits(),
              (std::vector<std::string>{"com.Quarnix.Velmora.Agent.socket", "com.Quarnix.Velmora.Agent.service"}));
}

TEST_F(SystemdUnits, AJobWithoutServicesIsAServiceAlone) {
    LaunchdJob job;
    job.label = "org.example.job";
    job.program = "/opt/example/run";
    // Each word tests one rule of quoting. systemd expands "%" and "$", so both are doubled: 100%
    // becomes 100%% and $HOME becomes $$HOME. Quotes and backslashes get a backslash, the line
    // break turns into \n and the bell character into \x07.
    job.arguments = {"run", "a b", "100%", "$HOME", "say \"hi\"", "back\\slash", "two\nlines", std::string("bell\a")};
    job.runAtLoad = true;
    auto units = systemdUnitsForJob(job, LaunchdDomain::system);
    ASSERT_TRUE(units);
    EXPECT_FALSE(units->socket);
    EXPECT_EQ(units->service.text.find("Requires="), std::string::npos);
    // Only a program that serves connections needs room for their descriptors.
    EXPECT_EQ(units->service.text.find("LimitNOFILE="), std::string::npos);
    // Every word quoted, so that systemd hands the program these arguments unchanged.
    EXPECT_NE(units->service.text.find("ExecStart=@\"/opt/example/run\" \"run\" \"a b\" \"100%%\" \"$$HOME\" "
                                       "\"say \\\"hi\\\"\" \"back\\\\slash\" \"two\\nlines\" \"bell\\x07\"\n"),
              std::string::npos);
    EXPECT_NE(units->service.text.find("\n[Install]\nWantedBy=multi-user.target\n"), std::string::npos);
    EXPECT_EQ(units->activationUnits(), std::vector<std::string>{"org.example.job.service"});

    // With neither a socket nor a run at load there is nothing to activate, though the units are
    // still generated.
    job.runAtLoad = false;
    EXPECT_TRUE(systemdUnitsForJob(job, LaunchdDomain::system)->activationUnits().empty());
}

// A line break would let a name add lines of its own to the unit, such as a new [Service] section,
// and systemd would expand "%t" in a path. A label of 250 letters plus ".service" makes 258
// characters, more than the 255 a file name may have, and a service name of 120 letters alone
// exceeds the 108 bytes of a Unix socket address. A leading "-" in ExecStart is an instruction to
// systemd, not part of the program's name.
TEST_F(SystemdUnits, RefusesJobsThatCannotBecomeUnits) {
    struct Case {
        const char* name;
        void (*change)(LaunchdJob&);
    } cases[] = {
        {"label with a space", [](LaunchdJob& j) { j.label = "com.example agent"; }},
        {"label with a line break", [](LaunchdJob& j) { j.label = "a\n[Service]"; }},
        {"label starting with a dot", [](LaunchdJob& j) { j.label = ".hidden"; }},
        {"label too long", [](LaunchdJob& j) { j.label = std::string(250, 'a'); }},
        {"service name with a slash", [](LaunchdJob& j) { j.machServices = {"a/b"}; }},
        {"service name with a line break", [](LaunchdJob& j) { j.machServices = {"a\nListenStream=/x"}; }},
        {"service name with a percent sign", [](LaunchdJob& j) { j.machServices = {"a%t"}; }},
        {"socket path too long", [](LaunchdJob& j) { j.machServices = {std::string(120, 's')}; }},
        {"relative program with folders", [](LaunchdJob& j) { j.program = "bin/agent"; }},
        {"program with a command prefix", [](LaunchdJob& j) { j.program = "-agent"; }},
    };
    for (const auto& c : cases) {
        // Every case starts from a fresh job that is accepted unchanged, so the refusal comes from
        // the one field it alters.
        LaunchdJob job = helperJob();
        c.change(job);
        std::string error;
        EXPECT_FALSE(systemdUnitsForJob(job, LaunchdDomain::system, &error)) << c.name;
        EXPECT_FALSE(error.empty()) << c.name;
    }
    LaunchdJob plain = helperJob();
    plain.program = "sleep";
    EXPECT_TRUE(systemdUnitsForJob(plain, LaunchdDomain::system)) << "a plain name is looked up by systemd";
}

TEST_F(SystemdUnits, WritesUnitsReplacingLinksAndRemovesThem) {
    auto units = systemdUnitsForJob(helperJob(), LaunchdDomain::system);
    ASSERT_TRUE(units);
    const std::string folder = root_ / "etc/systemd/system";
    // A link planted at a unit's path must not redirect the write.
    ASSERT_TRUE(zrtest::writeFile(root_ / "victim", "keep"));
    // Brings the folder into being, which symlink needs.
    ASSERT_TRUE(zrtest::writeFile(folder + "/placeholder", ""));
    ASSERT_EQ(::symlink((root_ / "victim").c_str(), (folder + "/com.Quarnix.Velmora.Agent.service").c_str()), 0);

    ::umask(077);
    std::string error;
    ASSERT_TRUE(writeSystemdUnits(folder, *units, &error)) << error;
    ::umask(022);
    EXPECT_EQ(zrtest::readFile(root_ / "victim"), "keep");
    for (const auto& unit : units->all()) {
        struct stat st {};
        // lstat does not follow links, so a link left at the unit's path would be seen as one
        // instead of passing for its target.
        ASSERT_EQ(::lstat((folder + "/" + unit.name).c_str(), &st), 0);
        EXPECT_TRUE(S_ISREG(st.st_mode));
        // Under the mask 077 a file created with mode 0644 would end up as 0600, so this holds
        // only if the mode is set regardless of the mask.
        EXPECT_EQ(st.st_mode & 0777, 0644u) << unit.name;
        EXPECT_EQ(zrtest::readFile(folder + "/" + unit.name), unit.text);
    }

    ASSERT_TRUE(removeSystemdUnits(folder, "com.Quarnix.Velmora.Agent", &error)) << error;
    EXPECT_NE(::access((folder + "/com.Quarnix.Velmora.Agent.socket").c_str(), F_OK), 0);
    EXPECT_NE(::access((folder + "/com.Quarnix.Velmora.Agent.service").c_str(), F_OK), 0);
    EXPECT_TRUE(removeSystemdUnits(folder, "com.Quarnix.Velmora.Agent")) << "missing units are no error";
    // The victim is a regular file, so no folder can be made beneath it.
    EXPECT_FALSE(writeSystemdUnits(root_ / "victim/folder", *units, &error)) << "a file where the folder goes";
}

}  // namespace

namespace {

TEST_F(SystemdUnits, SystemdAcceptsTheGeneratedUnits) {
    if (::access("/usr/bin/systemd-analyze", X_OK) != 0) GTEST_SKIP() << "systemd-analyze is not installed";
    LaunchdJob job = helperJob();
    // systemd-analyze checks that the command exists and can be executed, which the helper's own
    // path would fail on a machine without it.
    job.program = "/bin/echo";
    job.arguments = {"echo", "a b", "100%", "$HOME", "say \"hi\"", "two\nlines"};
    job.runAtLoad = true;
    auto units = systemdUnitsForJob(job, LaunchdDomain::system);
    ASSERT_TRUE(units);
    const std::string folder = root_ / "units";
    ASSERT_TRUE(writeSystemdUnits(folder, *units));

    auto task = NSTask::create();
    task->setLaunchPath("/usr/bin/systemd-analyze");
    // Both files are named because the service requires the socket.
    task->setArguments({"verify", "--man=no", folder + "/" + units->socket->name, folder + "/" + units->service.name});
    auto errors = NSPipe::pipe();
    task->setStandardError(errors);
    ASSERT_TRUE(task->run());
    // Reads to the end before waiting: if the tool filled the pipe while nobody read it, it would
    // never exit and the wait would never return.
    NSData output = errors->fileHandleForReading()->readDataToEndOfFile();
    task->waitUntilExit();
    EXPECT_EQ(task->terminationStatus(), 0);
    // The tool can print a warning and still exit with zero, so its error output must be empty
    // too.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(output.bytes()), output.length()), "");
}

}  // namespace
