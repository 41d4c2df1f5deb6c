/*
 * Runs a dbus-daemon as a child process for one test. The constructor writes a configuration into
 * the temporary folder, starts the daemon with one end of a pipe as descriptor 3, and reads the
 * listening address back from the other end. Only when an address has arrived are the bus
 * environment variables set. A step that fails leaves its reason in the error text and returns
 * early, so running() is false. The destructor drops the environment variables first, then stops
 * and reaps the child.
 */
#include "PrivateBus.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace zrtest {

namespace {
const char* kAllowEverything =
    "  <policy context=\"default\">\n"
    "    <allow user=\"*\"/>\n"
    "    <allow own=\"*\"/>\n"
    "    <allow send_type=\"method_call\"/>\n"
    "    <allow send_type=\"signal\"/>\n"
    "    <allow send_type=\"method_return\"/>\n"
    "    <allow send_type=\"error\"/>\n"
    "    <allow receive_type=\"method_call\"/>\n"
    "    <allow receive_type=\"signal\"/>\n"
    "    <allow receive_type=\"method_return\"/>\n"
    "    <allow receive_type=\"error\"/>\n"
    "  </policy>\n";

// A non-empty policy replaces kAllowEverything as a whole; the two are not merged, so a caller
// must also allow the basics such as connecting.
std::string busConfig(const std::string& socket, const std::string& policy) {
    return "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-BUS Bus Configuration 1.0//EN\"\n"
           " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
           "<busconfig>\n"
           "  <listen>unix:path=" + socket + "</listen>\n"
           "  <auth>EXTERNAL</auth>\n" + (policy.empty() ? std::string(kAllowEverything) : policy) +
           "</busconfig>\n";
}

// Reads the address line the daemon prints once it listens.
std::string readAddress(int fd, std::string& error) {
    std::string text;
    // Up to 100 turns of at most 100 ms give the daemon about ten seconds. Timeouts and
    // interrupted polls each use up a turn.
    for (int waited = 0; waited < 100; ++waited) {
        pollfd p{fd, POLLIN, 0};
        int r = ::poll(&p, 1, 100);
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) continue;
        char buffer[512];
        ssize_t n = ::read(fd, buffer, sizeof buffer);
        // End of file means that no writer is left, as when the daemon exits early. This works
        // because the constructor closes its own write end before calling here.
        if (n <= 0) break;
        text.append(buffer, static_cast<size_t>(n));
        // The line may come in pieces, so text is gathered across reads until a newline shows up;
        // the newline itself is not returned.
        if (auto end = text.find('\n'); end != std::string::npos) return text.substr(0, end);
    }
    error = "dbus-daemon printed no address";
    return {};
}
}  // namespace

std::string unreachableBusAddress(const TempDir& dir) { return "unix:path=" + dir.path() + "/no-bus-here"; }

PrivateBus::PrivateBus(bool exportAsSystemBus, bool exportAsSessionBus, const std::string& policy) {
    ::chmod(dir_.path().c_str(), 0755);
    const std::string config = dir_ / "bus.conf";
    if (!writeFile(config, busConfig(dir_ / "bus", policy))) {
        error_ = "cannot write " + config;
        return;
    }
    int pipeFds[2];
    if (::pipe2(pipeFds, O_CLOEXEC) != 0) {
        error_ = std::strerror(errno);
        return;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The duplicate at descriptor 3 does not inherit close-on-exec, so it survives into the
    // daemon, which is told to print there by --print-address=3.
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 3);
    posix_spawn_file_actions_addclosefrom_np(&actions, 4);
    std::string configArg = "--config-file=" + config;
    const char* argv[] = {"dbus-daemon", configArg.c_str(), "--nofork", "--nopidfile", "--print-address=3",
                          nullptr};
    int r = posix_spawnp(&pid_, "dbus-daemon", &actions, nullptr, const_cast<char* const*>(argv), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipeFds[1]);
    // posix_spawnp returns the error number instead of setting errno. Putting pid_ back to -1
    // keeps the destructor from signalling a process that was never started.
    if (r != 0) {
        pid_ = -1;
        error_ = std::string("cannot start dbus-daemon: ") + std::strerror(r);
        ::close(pipeFds[0]);
        return;
    }
    address_ = readAddress(pipeFds[0], error_);
    ::close(pipeFds[0]);
    // The child may still be running here. pid_ stays set, so running() is false but the
    // destructor still ends and reaps it.
    if (address_.empty()) return;
    // Other users may connect (the daemon authenticates them by their
    // credentials, the policy lets everyone in).
    ::chmod((dir_ / "bus").c_str(), 0777);
    if (exportAsSystemBus) systemAddress_ = std::make_unique<ScopedEnv>("DBUS_SYSTEM_BUS_ADDRESS", address_.c_str());
    if (exportAsSessionBus)
        sessionAddress_ = std::make_unique<ScopedEnv>("DBUS_SESSION_BUS_ADDRESS", address_.c_str());
}

PrivateBus::~PrivateBus() {
    systemAddress_.reset();
    sessionAddress_.reset();
    if (pid_ > 0) {
        ::kill(pid_, SIGTERM);
        int status = 0;
        while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
        }
    }
}

}  // namespace zrtest
