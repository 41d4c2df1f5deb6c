// The menu program itself against a local attacker who starts it, installed
// set-group-id, with GDK_PIXBUF_MODULE_FILE naming a loaders file of their
// own that maps pictures (SVG, PNG) to a module of theirs. The menu is
// admitted while it holds the group, gives it up and then decodes its
// status item's picture; a module loaded then runs inside the admitted
// process and has a deletion of root's bait sent on its connection, from
// code that stays mapped or that is gone before the request is written.
// The menu keeps no such variable: the module is never loaded, the bait
// stays, and the menu decodes its picture with the system's own loader.

#include <sched.h>
#include <signal.h>
#include <sys/mount.h>

#include <chrono>
#include <filesystem>

#include "AgentProgramSupport.h"
#include "XPC/XPCMessage.h"

namespace {

using namespace agenttest;

constexpr uid_t kStranger = 4343;

// Exit status of a menu's child that could not make its mount namespace.
constexpr int kNoMountNamespace = 125;

// Long enough for the menu to start and decode its first picture on a
// loaded machine; only a menu that never gets there runs into it.
constexpr auto kPictureTimeout = std::chrono::seconds(240);

class ModuleAttack : public AgentProgram {
protected:
    void SetUp() override {
        AgentProgram::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        // The stranger may run the installed menu and reach the socket; the
        // bait's folder stays root's alone.
        ASSERT_EQ(chmod(keys_.path().c_str(), 0755), 0);
        ASSERT_EQ(chmod(root_.path().c_str(), 0755), 0);
        ASSERT_TRUE(zrtest::writeFile(keys_ / "vault/bait", "root's"));
        ASSERT_EQ(chmod((keys_ / "vault").c_str(), 0700), 0);

        // The menu, installed as its package installs it, signed with the
        // identity the helper admits.
        std::error_code error;
        std::filesystem::copy(ZR_MENU_APP, app_, std::filesystem::copy_options::recursive, error);
        ASSERT_FALSE(error) << error.message();
        auto image = readBytes(menu_);
        auto secret = readSecretKeyFile(keys_ / "anchor.key");
        ASSERT_TRUE(secret && signCodeImage(image, "com.Quarnix.VelmoraMenu", "K5W2N8R1T6",
                                            "Developer ID Application: Quarnix (K5W2N8R1T6)", *secret, nullptr));
        ASSERT_TRUE(writeProgram(menu_, image));
        ASSERT_TRUE(installSetGroupID(menu_));

        // The stranger's own folder: a home, the module and its loaders file.
        for (const auto& folder : {own_.path(), home_, runtime_}) {
            ASSERT_TRUE(folder == own_.path() || std::filesystem::create_directories(folder));
            ASSERT_EQ(chown(folder.c_str(), kStranger, kStranger), 0);
            ASSERT_EQ(chmod(folder.c_str(), folder == runtime_ ? 0700 : 0755), 0);
        }
        ASSERT_TRUE(zrtest::writeFile(module_, zrtest::readFile(ZR_PIXBUF_ATTACK_MODULE), 0755));
        ASSERT_TRUE(zrtest::writeFile(own_ / "loaders.cache", loadersFile(module_)));
        auto frame = *encodeXPCFrame({XPCMessage::Kind::call, 1, "removeWithFilePath:completion:", {Any(bait_)}});
        ASSERT_TRUE(zrtest::writeFile(module_ + ".frame", std::string(frame.begin(), frame.end())));
        for (const auto& path : {module_, own_ / "loaders.cache", module_ + ".frame"})
            ASSERT_EQ(chown(path.c_str(), kStranger, kStranger), 0);
    }

    // A loaders file as gdk-pixbuf-query-loaders writes one, with the
    // system's signatures for SVG and PNG and the stranger's module for both.
    static std::string loadersFile(const std::string& module) {
        return "\"" + module + "\"\n"
               "\"svg\" 6 \"gdk-pixbuf\" \"Scalable Vector Graphics\" \"LGPL\"\n"
               "\"image/svg+xml\" \"image/svg\" \"image/svg-xml\" \"text/xml-svg\" \"\"\n"
               "\"svg\" \"svgz\" \"svg.gz\" \"\"\n"
               "\" <svg\" \"*    \" 100\n"
               "\" <!DOCTYPE svg\" \"*             \" 100\n"
               "\n"
               "\"" + module + "\"\n"
               "\"png\" 5 \"gdk-pixbuf\" \"PNG\" \"LGPL\"\n"
               "\"image/png\" \"\"\n"
               "\"png\" \"\"\n"
               "\"\\211PNG\\r\\n\\032\\n\" \"\" 100\n"
               "\n";
    }

    // Starts the installed menu as the stranger, in a mount namespace of its
    // own in which /run is the platform root's: the menu finds the helper's
    // socket where the installed helper has it, whether or not it takes the
    // platform root from its environment. (Root makes that namespace before
    // the stranger's exec; a user could not, and the helper does not look
    // at mount namespaces.)
    pid_t startMenu(const std::string& mode) {
        EXPECT_TRUE(zrtest::writeFile(module_ + ".conf",
                                      marker_ + "\n" + machServiceSocketPath(agent::kLabel, true) + "\n" + mode + "\n"));
        EXPECT_EQ(chown((module_ + ".conf").c_str(), kStranger, kStranger), 0);
        std::vector<std::string> texts = {
            "GDK_PIXBUF_MODULE_FILE=" + own_ / "loaders.cache", "HOME=" + home_, "XDG_RUNTIME_DIR=" + runtime_,
            "LANG=C.UTF-8", "ZR_PLATFORM_ROOT=" + root_.path(), "PATH=/usr/bin:/bin"};
        if (const char* options = getenv("ASAN_OPTIONS")) texts.push_back(std::string("ASAN_OPTIONS=") + options);
        std::vector<char*> envp;
        for (auto& text : texts) envp.push_back(text.data());
        envp.push_back(nullptr);
        std::string program = menu_, run = root_ / "/run";
        char* argv[] = {program.data(), nullptr};
        int output = open("/dev/null", O_WRONLY | O_CLOEXEC);
        pid_t child = fork();
        if (child == 0) {
            // Only system calls from here: this is a fork of a threaded process.
            dup2(output, 0);
            dup2(output, 1);
            if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
                mount(run.c_str(), "/run", nullptr, MS_BIND, nullptr) != 0)
                _exit(kNoMountNamespace);
            if (setgroups(0, nullptr) != 0 || setresgid(kStranger, kStranger, kStranger) != 0 ||
                setresuid(kStranger, kStranger, kStranger) != 0)
                _exit(126);
            execve(program.c_str(), argv, envp.data());
            _exit(127);
        }
        if (output >= 0) close(output);
        return child;
    }

    // Waits until the menu has decoded a picture through gdk-pixbuf: with
    // the stranger's module (its marker appears) or with the system's own
    // SVG loader (mapped into the menu), or the menu has ended.
    void awaitPicture(pid_t menu) {
        std::string maps = "/proc/" + std::to_string(menu) + "/maps";
        auto deadline = std::chrono::steady_clock::now() + kPictureTimeout;
        while (std::chrono::steady_clock::now() < deadline) {
            if (exists(marker_)) return;
            if (zrtest::readFile(maps).find("/libpixbufloader-svg.so") != std::string::npos) {
                systemLoaderUsed_ = true;
                return;
            }
            int status = 0;
            if (waitpid(menu, &status, WNOHANG) == menu) {
                if (WIFEXITED(status) && WEXITSTATUS(status) == kNoMountNamespace)
                    noMountNamespace_ = true;
                else
                    ADD_FAILURE() << "the menu ended before it decoded a picture, status " << status;
                return;
            }
            ::usleep(20000);
        }
        ADD_FAILURE() << "the menu decoded no picture";
    }

    void expectRefused(const std::string& mode) {
        pid_t menu = startMenu(mode);
        ASSERT_GT(menu, 0);
        awaitPicture(menu);
        if (noMountNamespace_) GTEST_SKIP() << "this system does not let root make a mount namespace";
        if (exists(marker_)) {
            // Loaded: give the request the time the module takes to send it,
            // so that the outcome is on record too.
            for (int i = 0; i < 500 && exists(bait_); ++i) ::usleep(20000);
        }
        kill(menu, SIGKILL);
        waitpid(menu, nullptr, 0);
        EXPECT_FALSE(exists(marker_)) << "the stranger's module ran in the menu: " << zrtest::readFile(marker_);
        EXPECT_TRUE(systemLoaderUsed_);
        EXPECT_TRUE(exists(bait_));
        EXPECT_EQ(call(client("offline"), {"start"}), "version 1.0.0 2026110801");
    }

    std::string app_ = keys_ / "Velmora Menu.app";
    std::string menu_ = app_ + "/Contents/MacOS/VelmoraMenu";
    std::string bait_ = keys_ / "vault/bait";
    zrtest::TempDir own_;
    std::string home_ = own_ / "home";
    std::string runtime_ = own_ / "run";
    std::string module_ = own_ / "loader.so";
    std::string marker_ = own_ / "loaded";
    bool systemLoaderUsed_ = false;
    bool noMountNamespace_ = false;
};

TEST_F(ModuleAttack, AModuleThatStaysMappedIsNeverLoaded) { expectRefused("mapped"); }

TEST_F(ModuleAttack, AModuleThatUnmapsItselfBeforeItsRequestIsWrittenIsNeverLoaded) { expectRefused("unmapped"); }

}  // namespace
