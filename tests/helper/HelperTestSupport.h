#pragma once
// Helpers of the helper's tests: a temporary platform root with a console
// user, fake tools that record their calls, and small file chores.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "Sources/ZrKitRunner/RunnerTestSupport.h"

namespace agenttest {

inline constexpr uid_t kNobody = 65534;

// A temporary platform root for the scope; with a console user, seat0's
// active session belongs to that user.
class ScopedRoot {
public:
    explicit ScopedRoot(std::optional<uid_t> consoleUser = std::nullopt, const std::string& name = "nobody") {
        if (consoleUser) {
            EXPECT_TRUE(zrtest::writeFile(dir_ / "run/systemd/seats/seat0", "ACTIVE=7\nACTIVE_UID=" +
                                                                                 std::to_string(*consoleUser) + "\n"));
            EXPECT_TRUE(zrtest::writeFile(dir_ / "run/systemd/sessions/7",
                                          "UID=" + std::to_string(*consoleUser) + "\nUSER=" + name + "\nCLASS=user\n"));
        }
    }
    const std::string& path() const { return dir_.path(); }
    std::string operator/(const std::string& macPath) const { return dir_.path() + macPath; }

private:
    zrtest::TempDir dir_;
    zrtest::ScopedPlatformSetting setting_{"ZR_PLATFORM_ROOT", dir_.path()};
};

// Fake tools that append one line per call to a shared record: the tool's
// name and each argument in brackets. Each answers with `script`.
class FakeTools {
public:
    void add(const std::string& name, const std::string& script = "") {
        tools_.addTool(name, "n=$(basename \"$0\"); for a in \"$@\"; do n=\"$n [$a]\"; done; echo \"$n\" >> '" +
                                 record_.path() + "/calls'\n" + script);
    }
    // The same, and when the last argument names a regular file, the tool
    // also records what it reads there: "read " and the file's lines joined,
    // on the line after its call.
    void addReadingLast(const std::string& name, const std::string& script = "") {
        add(name, "for last; do :; done\nif [ -f \"$last\" ]; then printf 'read %s\\n' \"$(tr -d '\\n' < \"$last\")\" >> '" +
                      recordFile() + "'; fi\n" + script);
    }
    // The record's file: a tool's script may add lines of its own.
    std::string recordFile() const { return record_ / "calls"; }
    std::vector<std::string> calls() const {
        std::vector<std::string> lines;
        std::string text = zrtest::readFile(record_ / "calls");
        for (std::size_t start = 0, end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
            lines.push_back(text.substr(start, end - start));
        return lines;
    }

private:
    zrtest::TempDir record_;
    zrtest::ScopedToolsFolder tools_;
};

// What the helper hands launchctl in place of a job file that a client
// named: a private copy, alone in a folder of the temporary folder made for
// the one call. The calls with each such folder written "<copy>".
inline std::vector<std::string> namingCopies(std::vector<std::string> calls) {
    static const std::regex copy(R"(\[/[^\]]*/com\.Quarnix\.Velmora\.Agent\.[A-Za-z0-9]{6}/)");
    for (auto& call : calls) call = std::regex_replace(call, copy, "[<copy>/");
    return calls;
}

// The paths of those copies in the calls.
inline std::vector<std::string> copiesIn(const std::vector<std::string>& calls) {
    static const std::regex copy(R"(\[(/[^\]]*/com\.Quarnix\.Velmora\.Agent\.[A-Za-z0-9]{6}/[^\]]*)\])");
    std::vector<std::string> paths;
    for (const auto& call : calls)
        for (std::sregex_iterator it(call.begin(), call.end(), copy), end; it != end; ++it) paths.push_back((*it)[1]);
    return paths;
}

#define AGENT_REQUIRE_ROOT() \
    if (::geteuid() != 0) GTEST_SKIP() << "needs root, as the helper runs"

inline mode_t modeOf(const std::string& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0 ? info.st_mode & 07777 : 0;
}

inline bool exists(const std::string& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0;
}

// Sets or clears the immutable attribute; false where the file system or the
// process cannot.
inline bool setLocked(const std::string& path, bool locked) {
    int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    int flags = 0;
    bool done = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    if (done) {
        flags = locked ? flags | FS_IMMUTABLE_FL : flags & ~FS_IMMUTABLE_FL;
        done = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    }
    ::close(fd);
    return done;
}

inline bool isLocked(const std::string& path) {
    int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    int flags = 0;
    bool read = fd >= 0 && ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    if (fd >= 0) ::close(fd);
    return read && (flags & FS_IMMUTABLE_FL);
}

// Unlocks what a failed test may have left locked, so the folder can go.
struct Unlocker {
    std::vector<std::string> paths;
    ~Unlocker() {
        for (const auto& path : paths) setLocked(path, false);
    }
};

}  // namespace agenttest
