/*
 * Runs launchctl on an emulated root with a fake systemctl, and checks the exit status, the
 * messages, the unit files on disk and the exact systemctl commands in their order. A job
 * description becomes a service unit and, if it names a Mach service, a socket unit; unload and
 * bootout take them away again. System jobs live under /etc/systemd/system and use the system
 * manager, while gui/0 jobs live under /run and use the user's manager. The call log grows from
 * run to run, so tests clear it before the step they measure. The folder run/systemd/system in the
 * root decides whether the system manager is called at all.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>

#include "ToolTestSupport.h"

namespace {

// jobPlist and the expected unit names spell this label out themselves, so changing it here alone
// breaks the tests that boot the job out by label.
constexpr const char* kLabel = "com.example.daemon";

// The two switches decide what activates the job: a service makes it start on demand through a
// socket, runAtLoad starts it at once. With neither, loading writes the service unit and starts
// nothing.
std::string jobPlist(bool withService, bool runAtLoad) {
    std::string plist =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n"
        "  <key>Label</key><string>com.example.daemon</string>\n"
        "  <key>ProgramArguments</key><array><string>/opt/example/daemon</string><string>--serve</string></array>\n";
    if (withService)
        plist += "  <key>MachServices</key><dict><key>com.example.daemon.xpc</key><true/></dict>\n";
    // The key is written either way, so false is stated as <false/> and not left out.
    plist += std::string("  <key>RunAtLoad</key><") + (runAtLoad ? "true" : "false") + "/>\n</dict>\n</plist>\n";
    return plist;
}

// Runs as root, as the helper that calls launchctl does: its legacy
// subcommands then act on the system domain.
class Launchctl : public ::testing::Test {
protected:
    void SetUp() override {
        // The skip returns from SetUp at once, and GoogleTest then does not run the test body.
        if (::geteuid() != 0) GTEST_SKIP() << "launchctl's system domain needs root";
        // A failing verb is chosen by FAIL_VERB; "show" answers SHOW.
        sandbox_.addProgram("systemctl",
                            "case \" $* \" in *\" $FAIL_VERB \"*) [ -n \"$FAIL_VERB\" ] && exit \"$FAIL_STATUS\";; esac\n"
                            "case \" $* \" in *\" show \"*) printf '%b' \"$SHOW\";; esac\nexit 0");
        sandbox_.setEnv("XDG_RUNTIME_DIR", "/run/user/0");
        // The default job is activated through its socket and not started at load. Tests that need
        // another job overwrite this file.
        zrtest::writeFile(plist_, jobPlist(true, false));
        // systemd runs the emulated system unless a test says otherwise.
        std::filesystem::create_directories(sandbox_.root() + "/run/systemd/system");
    }
    // Affects later runs in the same test: after failVerb("stop", 5) a stop exits with 5, while
    // other verbs still reach the script's exit 0.
    void failVerb(const std::string& verb, int status) {
        sandbox_.setEnv("FAIL_VERB", verb);
        sandbox_.setEnv("FAIL_STATUS", std::to_string(status));
    }
    std::string systemUnit(const std::string& name) { return sandbox_.root() + "/etc/systemd/system/" + name; }
    // The 0 is the uid from the gui/0 domain, so each user's units have a folder of their own.
    std::string userUnit(const std::string& name) { return sandbox_.root() + "/run/velmora/launchd/gui/0/" + name; }

    zrtest::ToolSandbox sandbox_;
    // Built from sandbox_, which therefore has to be declared first: members are initialised in
    // declaration order.
    std::string plist_ = sandbox_.path("com.example.daemon.plist");
};

TEST_F(Launchctl, LoadWritesTheUnitsAndStartsWhatActivatesTheJob) {
    // persistent adds -w, which turns start into enable --now, so the units also come up at the
    // next boot. A service gets its socket started and the daemon waits for a connection; the
    // service unit is named as well only with runAtLoad. The last case has neither, which leaves
    // just the reload.
    struct Case {
        bool persistent, service, runAtLoad;
        std::vector<std::string> calls;
    } cases[] = {
        {true, true, false, {"systemctl --quiet daemon-reload", "systemctl --quiet enable --now com.example.daemon.socket"}},
        {false, true, false, {"systemctl --quiet daemon-reload", "systemctl --quiet start com.example.daemon.socket"}},
        {true, true, true,
         {"systemctl --quiet daemon-reload",
          "systemctl --quiet enable --now com.example.daemon.socket com.example.daemon.service"}},
        {true, false, true, {"systemctl --quiet daemon-reload", "systemctl --quiet enable --now com.example.daemon.service"}},
        {true, false, false, {"systemctl --quiet daemon-reload"}},
    };
    for (const auto& c : cases) {
        // A sandbox for each case keeps the calls and units of one from satisfying the next. It
        // needs the setup the fixture gives sandbox_, including the run/systemd/system folder,
        // without which systemctl would not be called.
        zrtest::ToolSandbox sandbox;
        sandbox.addProgram("systemctl");
        std::filesystem::create_directories(sandbox.root() + "/run/systemd/system");
        const std::string plist = sandbox.path("job.plist");
        zrtest::writeFile(plist, jobPlist(c.service, c.runAtLoad));
        std::vector<std::string> args = {"load"};
        if (c.persistent) args.push_back("-w");
        args.push_back(plist);
        auto run = sandbox.run("launchctl", args);
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.out + run.err, "") << "success is silent";
        EXPECT_EQ(sandbox.calls(), c.calls);
        const std::string folder = sandbox.root() + "/etc/systemd/system/";
        // After the @, systemd takes the program's path first and then the name the program sees
        // as its argv[0]. The search ends at the path, so the arguments are not checked here.
        EXPECT_NE(zrtest::readFile(folder + "com.example.daemon.service").find("ExecStart=@\"/opt/example/daemon\""),
                  std::string::npos);
        // Compares two booleans: the socket unit must exist exactly when the job has a Mach
        // service.
        EXPECT_EQ(::access((folder + "com.example.daemon.socket").c_str(), F_OK) == 0, c.service);
    }
}

TEST_F(Launchctl, LoadFailsWithoutTouchingTheManagerForABadJob) {
    // A program but no Label: the job has no name to build units from, and the message must say
    // which key is missing.
    zrtest::writeFile(plist_, "<plist version=\"1.0\"><dict><key>Program</key><string>/x</string></dict></plist>");
    auto run = sandbox_.run("launchctl", {"load", "-w", plist_});
    EXPECT_NE(run.status, 0);
    EXPECT_NE(run.err.find("Label"), std::string::npos) << run.err;
    run = sandbox_.run("launchctl", {"load", "-w", sandbox_.path("missing.plist")});
    EXPECT_NE(run.status, 0);
    // Both runs share one log, so this covers the bad job and the missing file together.
    EXPECT_TRUE(sandbox_.calls().empty());
}

TEST_F(Launchctl, AJobFileIsReadOnlyAsARegularFileOfAtMostAMegabyte) {
    // The job is loaded: unloading it through either file would have work.
    ASSERT_EQ(sandbox_.run("launchctl", {"load", "-w", plist_}).status, 0);
    const std::string link = sandbox_.path("link.plist"), large = sandbox_.path("large.plist");
    ASSERT_EQ(::symlink(plist_.c_str(), link.c_str()), 0);
    std::string text = jobPlist(true, false);
    // The padding alone is 1 << 20, or 1048576, bytes, so the file exceeds the limit with the text
    // around it. It goes in before the first </dict>, inside the MachServices dictionary, and
    // leaves the XML well formed.
    text.insert(text.find("</dict>"), "<key>Padding</key><string>" + std::string(1 << 20, 'x') + "</string>");
    ASSERT_TRUE(zrtest::writeFile(large, text));
    struct Case {
        std::string path;
        const char* reason;
    } cases[] = {{link, "symbolic link"}, {large, "larger than"}};
    for (const auto& c : cases) {
        for (const auto& args : std::vector<std::vector<std::string>>{{"load", "-w", c.path},
                                                                       {"unload", "-w", c.path},
                                                                       {"bootstrap", "gui/0", c.path},
                                                                       {"bootout", "system", c.path}}) {
            // Drops the calls of the initial load and of earlier rounds, so the empty log below
            // speaks for this command alone.
            zrtest::writeFile(sandbox_.path("calls"), "");
            auto run = sandbox_.run("launchctl", args);
            EXPECT_NE(run.status, 0) << c.path << ": " << args[0];
            EXPECT_NE(run.err.find(c.reason), std::string::npos) << args[0] << ": " << run.err;
            EXPECT_TRUE(sandbox_.calls().empty()) << c.path << ": " << args[0];
        }
    }
    EXPECT_EQ(::access(systemUnit("com.example.daemon.service").c_str(), F_OK), 0) << "still loaded";
}

TEST_F(Launchctl, AManagerFailureFailsTheLoad) {
    // With -w the units are started through enable, so this fails the start after the reload has
    // succeeded.
    failVerb("enable", 1);
    auto run = sandbox_.run("launchctl", {"load", "-w", plist_});
    EXPECT_EQ(run.status, 1);
    EXPECT_FALSE(run.err.empty());
}

TEST_F(Launchctl, WithoutSystemdLoadEnablesTheUnitsAsFilesAndSaysHowTheUnitWouldStartTheJob) {
    // The command a user can run by hand to start the daemon as the unit would: in /, with 4096
    // open files, an environment holding just PATH, no new privileges, and output appended to the
    // log. setsid -f detaches it from the terminal. The message must end with exactly this line.
    const std::string started =
        "  (cd / && ulimit -n 4096 && exec setsid -f env -i PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin "
        "setpriv --no-new-privs -- '/opt/example/daemon' '--serve' >>/var/log/com.example.daemon.log 2>&1)\n";
    // The job now has both a service and RunAtLoad, so it should start at once as well as on
    // demand.
    zrtest::writeFile(plist_, jobPlist(true, false));
    // remove deletes a folder only if it is empty, as SetUp left it.
    std::filesystem::remove(sandbox_.root() + "/run/systemd/system");
    // No systemd in the root: the manager is not asked (it would only say
    // that it is not running), and nothing failed but the start.
    auto run = sandbox_.run("launchctl", {"load", "-w", plist_});
    EXPECT_EQ(run.status, 1);
    EXPECT_TRUE(sandbox_.calls().empty());
    EXPECT_EQ(run.err.find("failed"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("nothing starts com.example.daemon on demand"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find(sandbox_.root() + "/etc/systemd/system"), std::string::npos) << run.err;
    EXPECT_TRUE(run.err.ends_with(started)) << run.err;
    // Enabled as systemctl would enable it: the socket is wanted by sockets.target.
    std::error_code ec;
    // The target is a path inside the emulated system, without the sandbox's root in front. If the
    // link is missing, the overload with ec returns an empty path, so the test reports a mismatch
    // instead of an exception.
    EXPECT_EQ(std::filesystem::read_symlink(systemUnit("sockets.target.wants/com.example.daemon.socket"), ec),
              "/etc/systemd/system/com.example.daemon.socket");
    EXPECT_TRUE(std::filesystem::exists(systemUnit("com.example.daemon.socket")));

    // Unloaded, the link and the units go, again without a word from a manager.
    run = sandbox_.run("launchctl", {"bootout", "system", kLabel});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out + run.err, "");
    EXPECT_TRUE(sandbox_.calls().empty());
    // exists follows the link, whose target lies outside the sandbox, so it can say false while
    // the link is still there. is_symlink looks at the link itself.
    EXPECT_FALSE(std::filesystem::exists(systemUnit("sockets.target.wants/com.example.daemon.socket"), ec) ||
                 std::filesystem::is_symlink(systemUnit("sockets.target.wants/com.example.daemon.socket"), ec));
    EXPECT_FALSE(std::filesystem::exists(systemUnit("com.example.daemon.socket")));
    EXPECT_FALSE(std::filesystem::exists(systemUnit("com.example.daemon.service")));
}

TEST_F(Launchctl, WhereSystemdRunsItsFailureIsOnlyReported) {
    failVerb("daemon-reload", 1);
    auto run = sandbox_.run("launchctl", {"load", "-w", plist_});
    EXPECT_EQ(run.status, 1);
    // The text is compared in full: where systemd runs, the hint about starting the job by hand
    // must not be added.
    EXPECT_EQ(run.err, "Load failed: 1\n");
}

TEST_F(Launchctl, UnloadAndBootOutRemoveTheJobAndStopItLast) {
    // The order matters. disable drops the links and, with --no-reload, leaves the reload to the
    // next call; the stop comes last, and --no-block keeps launchctl from waiting for the job to
    // end.
    const std::vector<std::string> expected = {
        "systemctl --quiet disable --no-reload com.example.daemon.socket com.example.daemon.service",
        "systemctl --quiet daemon-reload",
        "systemctl --quiet --no-block stop com.example.daemon.socket com.example.daemon.service",
    };
    // Four ways to name the same job: its file with unload or bootout, the domain and label as two
    // arguments, or both joined by a slash.
    for (const auto& args : std::vector<std::vector<std::string>>{
             {"unload", "-w", plist_}, {"bootout", "system", kLabel}, {"bootout", "system", plist_},
             {"bootout", std::string("system/") + kLabel}}) {
        zrtest::writeFile(sandbox_.path("calls"), "");
        ASSERT_EQ(sandbox_.run("launchctl", {"load", "-w", plist_}).status, 0);
        // Cleared once more, because the load just made calls of its own that would come before
        // the expected ones.
        zrtest::writeFile(sandbox_.path("calls"), "");
        auto run = sandbox_.run("launchctl", args);
        EXPECT_EQ(run.status, 0) << args[0] << ": " << run.err;
        EXPECT_EQ(run.out + run.err, "");
        EXPECT_EQ(sandbox_.calls(), expected) << args[0];
        EXPECT_NE(::access(systemUnit("com.example.daemon.service").c_str(), F_OK), 0);
        EXPECT_NE(::access(systemUnit("com.example.daemon.socket").c_str(), F_OK), 0);
    }
}

TEST_F(Launchctl, LabelsThatCannotNameAUnitAreRefusedAsLoadRefusesThem) {
    // Units beside the unit folder that a label walking out of it would name.
    const std::string bait = sandbox_.root() + "/bait/victim";
    for (const char* suffix : {".service", ".socket"}) ASSERT_TRUE(zrtest::writeFile(bait + suffix, "[Unit]\n"));
    // Three steps up from etc/systemd/system reach the root, so the first label plus .service
    // would name the bait exactly. The second hides the same path behind a leading ./, and
    // systemctl would take -victim for an option.
    for (const std::string label : {"../../../bait/victim", "./../../../bait/victim", "-victim"}) {
        zrtest::writeFile(plist_, "<plist version=\"1.0\"><dict><key>Label</key><string>" + label +
                                      "</string><key>Program</key><string>/x</string></dict></plist>");
        // The first four commands take the label from the file, the other four from the command
        // line, so both ways in are covered.
        for (const auto& args : std::vector<std::vector<std::string>>{{"load", "-w", plist_},
                                                                       {"unload", "-w", plist_},
                                                                       {"bootout", "system", plist_},
                                                                       {"bootout", "gui/0", plist_},
                                                                       {"bootout", "system", "-victim"},
                                                                       {"bootout", "gui/0/-victim"},
                                                                       {"disable", "gui/0/-victim"},
                                                                       {"print", "gui/0/-victim"}}) {
            zrtest::writeFile(sandbox_.path("calls"), "");
            auto run = sandbox_.run("launchctl", args);
            EXPECT_NE(run.status, 0) << label << ": " << args[0];
            EXPECT_NE(run.err, "") << label << ": " << args[0];
            EXPECT_TRUE(sandbox_.calls().empty()) << label << ": " << args[0];
        }
        for (const char* suffix : {".service", ".socket"}) EXPECT_EQ(::access((bait + suffix).c_str(), F_OK), 0) << label;
    }
}

TEST_F(Launchctl, UnloadingAnIdleJobIsNoFailureButAnUnknownOneIs) {
    ASSERT_EQ(sandbox_.run("launchctl", {"load", "-w", plist_}).status, 0);
    failVerb("stop", 5);  // systemd: the unit is not loaded any more
    // The failed stop is not passed on: bootout in the system domain still succeeds.
    EXPECT_EQ(sandbox_.run("launchctl", {"bootout", "system", kLabel}).status, 0);
    zrtest::writeFile(sandbox_.path("calls"), "");
    auto run = sandbox_.run("launchctl", {"bootout", "system", kLabel});
    // The first bootout removed the units, so the same command now finds no job. That gives 113
    // without asking systemctl.
    EXPECT_EQ(run.status, 113);
    EXPECT_NE(run.err.find("Could not find specified service"), std::string::npos);
    EXPECT_TRUE(sandbox_.calls().empty());
}

TEST_F(Launchctl, AUsersAgentIsBootstrappedIntoItsManagerAndBootedOut) {
    auto run = sandbox_.run("launchctl", {"bootstrap", "gui/0", plist_});
    EXPECT_EQ(run.status, 0) << run.err;
    // The units lie outside the folders systemd searches, so link gets their full paths, and
    // --runtime makes the links last until the next reboot. --machine=root@.host reaches the user
    // manager of uid 0 on this machine. Only the socket is started, because RunAtLoad is false.
    EXPECT_EQ(sandbox_.calls(),
              (std::vector<std::string>{
                  "systemctl --user --machine=root@.host --quiet link --runtime " +
                      userUnit("com.example.daemon.socket") + " " + userUnit("com.example.daemon.service"),
                  "systemctl --user --machine=root@.host --quiet start com.example.daemon.socket"}));
    // The socket's path joins the user's runtime folder and the Mach service's name, not the job's
    // label.
    EXPECT_NE(zrtest::readFile(userUnit("com.example.daemon.socket"))
                  .find("ListenStream=/run/user/0/velmora/xpc/com.example.daemon.xpc.sock\n"),
              std::string::npos);

    zrtest::writeFile(sandbox_.path("calls"), "");
    run = sandbox_.run("launchctl", {"bootout", "gui/0/com.example.daemon"});
    EXPECT_EQ(run.status, 0) << run.err;
    // The opposite order to the system domain: the stop comes first and is waited for, and the
    // links are removed afterwards.
    EXPECT_EQ(sandbox_.calls(),
              (std::vector<std::string>{
                  "systemctl --user --machine=root@.host --quiet stop com.example.daemon.socket com.example.daemon.service",
                  "systemctl --user --machine=root@.host --quiet disable --runtime com.example.daemon.socket "
                  "com.example.daemon.service"}));
    EXPECT_NE(::access(userUnit("com.example.daemon.service").c_str(), F_OK), 0);
}

TEST_F(Launchctl, BootingOutAnAgentThatIsNotRunningFails) {
    ASSERT_EQ(sandbox_.run("launchctl", {"bootstrap", "gui/0", plist_}).status, 0);
    failVerb("stop", 5);
    // For an agent the status of the stop, 5, becomes launchctl's own, whereas the system domain
    // ignores it. A label that was never bootstrapped gives 113.
    EXPECT_EQ(sandbox_.run("launchctl", {"bootout", "gui/0/com.example.daemon"}).status, 5);
    EXPECT_EQ(sandbox_.run("launchctl", {"bootout", "gui/0/com.example.other"}).status, 113);
}

TEST_F(Launchctl, EnableAndDisableUnmaskAndMaskAUsersJob) {
    // Nothing has been bootstrapped here: both verbs work from the label alone and need no unit
    // files.
    EXPECT_EQ(sandbox_.run("launchctl", {"enable", "gui/0/com.example.daemon"}).status, 0);
    EXPECT_EQ(sandbox_.run("launchctl", {"disable", "gui/0/com.example.daemon"}).status, 0);
    // The verbs do not map to systemctl's enable and disable. Masking keeps a unit from being
    // started at all, even by hand, until it is unmasked.
    EXPECT_EQ(sandbox_.calls(),
              (std::vector<std::string>{
                  "systemctl --user --machine=root@.host --quiet unmask com.example.daemon.socket com.example.daemon.service",
                  "systemctl --user --machine=root@.host --quiet mask com.example.daemon.socket com.example.daemon.service"}));
}

TEST_F(Launchctl, PrintSucceedsOnlyForALoadedJob) {
    // The doubled backslash keeps \n as two characters in the environment, and the fake systemctl
    // expands it when it prints. Of these states only loaded counts as success; a masked unit is
    // reported like a missing one, with 113.
    struct Case {
        const char* show;
        int status;
    } cases[] = {
        {"LoadState=loaded\\nActiveState=active\\n", 0},
        {"LoadState=not-found\\nActiveState=inactive\\n", 113},
        {"LoadState=masked\\nActiveState=inactive\\n", 113},
    };
    for (const auto& c : cases) {
        sandbox_.setEnv("SHOW", c.show);
        auto run = sandbox_.run("launchctl", {"print", "gui/0/com.example.daemon"});
        EXPECT_EQ(run.status, c.status) << c.show;
        if (c.status == 0) {
            EXPECT_EQ(run.out, "gui/0/com.example.daemon = {\n\tstate = active\n}\n");
        }
    }
    // The log holds a call for each case, so the first one is enough to check the command.
    EXPECT_EQ(sandbox_.calls().front(), "systemctl --user --machine=root@.host --quiet show --property=LoadState "
                                        "--property=ActiveState com.example.daemon.service");
}

TEST_F(Launchctl, RefusesWhatItDoesNotKnow) {
    // Each entry fails in its own way: no verb, a verb it does not take, a uid that is not a
    // number, a target without a label, an unknown domain, and a missing file argument.
    for (const auto& args : std::vector<std::vector<std::string>>{
             {}, {"list"}, {"print", "gui/x/label"}, {"enable", "gui/0"}, {"bootstrap", "moon/1", "p"}, {"load"}}) {
        EXPECT_EQ(sandbox_.run("launchctl", args).status, 64);
    }
    // This target is well formed, so it is no usage error, and the test asks only for some failure
    // status.
    EXPECT_NE(sandbox_.run("launchctl", {"enable", "gui/4000000/x"}).status, 0) << "no such user";
    EXPECT_TRUE(sandbox_.calls().empty());
}

}  // namespace
