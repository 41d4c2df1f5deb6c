/*
 * Starts a program through two forks and learns over a pipe whether exec worked. The intermediate
 * process opens a new session, forks the program's process, reports its pid and exits at once, so
 * the launcher can reap it and the program is re-parented. execProgram() resets inherited state
 * and execs; a failure sends a report of its own, while success closes the pipe's last write end.
 * LaunchDetached() therefore blocks until end of file, then merges the reports.
 */
#include "AppKit/DetachedLaunch.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <linux/close_range.h>
#include <string_view>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include "AppKit/DesktopEntry.h"

extern char** environ;

namespace {
// What the two forked processes tell the launcher through the pipe.
struct Report {
    int kind;  // 1: the program's pid, 2: exec failed with errno `value`
    int value;
};

void sendReport(int fd, int kind, int value) {
    // Far below PIPE_BUF, so the two writers' reports cannot interleave.
    Report report{kind, value};
    while (::write(fd, &report, sizeof report) < 0 && errno == EINTR) {
    }
}

// Runs in the grandchild, between fork and exec: async-signal-safe calls only.
[[noreturn]] void execProgram(const char* program, char* const* argv, char* const* envp, int reportFd) {
    sigset_t all;
    sigemptyset(&all);
    sigprocmask(SIG_SETMASK, &all, nullptr);
    struct sigaction defaults {};
    defaults.sa_handler = SIG_DFL;
    // Ignored signals stay ignored across exec, so each is reset; the calls for SIGKILL and
    // SIGSTOP fail without effect.
    for (int signal = 1; signal < NSIG; ++signal) sigaction(signal, &defaults, nullptr);
    int null = ::open("/dev/null", O_RDWR);
    if (null >= 0) {
        ::dup2(null, 0);
        ::dup2(null, 1);
        ::dup2(null, 2);
    }
    // Every other descriptor closes at exec; the report pipe then too, which
    // tells the launcher that the exec worked.
    if (::syscall(SYS_close_range, 3u, ~0u, CLOSE_RANGE_CLOEXEC) != 0) {
        // Fallback when the kernel refuses the call; the report pipe has the flag from pipe2()
        // already.
        for (int fd = 3; fd < 65536; ++fd)
            if (fd != reportFd) ::fcntl(fd, F_SETFD, FD_CLOEXEC);
    }
    ::execve(program, argv, envp);
    sendReport(reportFd, 2, errno);
    ::_exit(127);
}
}  // namespace

DetachedLaunchResult LaunchDetached(const std::vector<std::string>& arguments,
                                    const std::vector<std::string>& environment) {
    if (arguments.empty()) return {-1, EINVAL};
    // Searched in this process's PATH, even if `environment` sets another.
    auto program = FindProgram(arguments[0]);
    if (!program) return {-1, ENOENT};
    // Everything the forked processes need is made before forking.
    std::vector<char*> argv;
    for (const auto& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (char** entry = environ; *entry; ++entry) {
        const std::string_view text(*entry);
        bool replaced = false;
        for (const auto& setting : environment) {
            auto equals = setting.find('=');
            // The prefix includes the equals sign: LANG=C drops an inherited LANG=de_DE but keeps
            // LANGUAGE=de.
            replaced = replaced || (equals != std::string::npos && text.starts_with(setting.substr(0, equals + 1)));
        }
        if (!replaced) envp.push_back(*entry);
    }
    for (const auto& setting : environment) envp.push_back(const_cast<char*>(setting.c_str()));
    envp.push_back(nullptr);

    int pipeFds[2];
    if (::pipe2(pipeFds, O_CLOEXEC) != 0) return {-1, errno};
    pid_t intermediate = ::fork();
    if (intermediate < 0) {
        // Saved, since close() may overwrite errno.
        int error = errno;
        ::close(pipeFds[0]);
        ::close(pipeFds[1]);
        return {-1, error};
    }
    if (intermediate == 0) {
        ::close(pipeFds[0]);
        ::setsid();
        // The grandchild is not the session leader, so it cannot gain a controlling terminal just
        // by opening one.
        pid_t grandchild = ::fork();
        if (grandchild == 0) execProgram(program->c_str(), argv.data(), envp.data(), pipeFds[1]);
        if (grandchild < 0)
            sendReport(pipeFds[1], 2, errno);
        else
            sendReport(pipeFds[1], 1, grandchild);
        ::_exit(0);
    }
    ::close(pipeFds[1]);
    int status = 0;
    while (::waitpid(intermediate, &status, 0) < 0 && errno == EINTR) {
    }
    DetachedLaunchResult result;
    Report report{};
    // Reports come in either order. If exec fails with EACCES, both the pid and the error arrive,
    // and the error wins: {-1, EACCES}.
    for (;;) {
        ssize_t n = ::read(pipeFds[0], &report, sizeof report);
        if (n < 0 && errno == EINTR) continue;
        if (n != static_cast<ssize_t>(sizeof report)) break;
        if (report.kind == 1) result.pid = report.value;
        if (report.kind == 2) result.error = report.value ? report.value : ECHILD;
    }
    ::close(pipeFds[0]);
    // Neither report came, as when the intermediate process was killed early.
    if (result.error == 0 && result.pid <= 0) result.error = ECHILD;
    if (result.error != 0) result.pid = -1;
    return result;
}
