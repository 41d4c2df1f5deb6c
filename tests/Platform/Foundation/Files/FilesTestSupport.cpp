/*
 * Runs check bodies without root's privileges and wraps the few POSIX calls the file tests need.
 * runUnprivileged forks, drops to an ordinary user in the child, and brings the body's verdict
 * back through a pipe, because a test failure recorded in the child would not reach the parent.
 */
#include "FilesTestSupport.h"

#include <cerrno>
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace filestest {

std::string runUnprivileged(const std::function<std::string()>& body) {
    if (::geteuid() != 0) return body();
    int channel[2];
    if (::pipe(channel) != 0) return "pipe failed";
    pid_t child = ::fork();
    if (child < 0) return "fork failed";
    if (child == 0) {
        ::close(channel[0]);
        std::string result;
        // Groups and group id go first: after setuid the process no longer has the right to change
        // them.
        if (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0)
            result = "could not become nobody";
        else
            result = body();
        ssize_t ignored = ::write(channel[1], result.data(), result.size());
        (void)ignored;
        ::_exit(0);
    }
    ::close(channel[1]);
    std::string result;
    char buffer[512];
    // Reading ends when the child's end of the pipe closes, which is why the parent closes its own
    // write end first.
    for (ssize_t n; (n = ::read(channel[0], buffer, sizeof buffer)) != 0;) {
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) break;
        result.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(channel[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return "child ended abnormally";
    return result;
}

void openUp(const std::string& path) { ::chmod(path.c_str(), 0777); }

bool makeFolder(const std::string& path, int mode) {
    // mkdir's mode is reduced by the umask; the chmod sets it exactly.
    return ::mkdir(path.c_str(), static_cast<mode_t>(mode)) == 0 && ::chmod(path.c_str(), static_cast<mode_t>(mode)) == 0;
}

bool makeLink(const std::string& target, const std::string& path) { return ::symlink(target.c_str(), path.c_str()) == 0; }

bool exists(const std::string& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0;
}

int modeOf(const std::string& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0 ? static_cast<int>(info.st_mode & 07777) : -1;
}

long underlyingCode(const NSErrorPtr& error) {
    auto underlying = error ? error->underlyingError() : nullptr;
    return underlying && underlying->domain() == NSPOSIXErrorDomain ? underlying->code() : 0;
}

}  // namespace filestest
