#pragma once
// The Debian package the build made for the tests, a command runner, and a
// throw-away root the package is unpacked into.

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "Support/TestSupport.h"

namespace packagetest {

struct CommandResult {
    int status = -1;  // the exit status, -1 when it did not exit
    std::string output;  // standard output and error together
};

inline std::string shellQuoted(const std::string& text) {
    std::string out = "'";
    for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

inline CommandResult runCommand(const std::string& command) {
    CommandResult result;
    FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
    if (!pipe) return result;
    char chunk[4096];
    for (std::size_t got; (got = std::fread(chunk, 1, sizeof chunk, pipe)) > 0;) result.output.append(chunk, got);
    int status = ::pclose(pipe);
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

// The one package file in the folder the packaging step of the tests
// writes to; empty when there is none or more than one.
inline std::string packageFile() {
    std::vector<std::string> found;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(ZR_PACKAGE_DIR, ec))
        if (entry.path().extension() == ".deb") found.push_back(entry.path().string());
    return found.size() == 1 ? found.front() : std::string();
}

inline std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    for (std::size_t start = 0, end; start < text.size(); start = end + 1) {
        end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        if (end > start) out.push_back(text.substr(start, end - start));
    }
    return out;
}

// The package unpacked into a temporary root, as dpkg lays it out.
class UnpackedPackage : public ::testing::Test {
protected:
    void SetUp() override {
        deb_ = packageFile();
        ASSERT_FALSE(deb_.empty()) << "no single package in " << ZR_PACKAGE_DIR;
        auto unpacked = runCommand("dpkg-deb -x " + shellQuoted(deb_) + " " + shellQuoted(root_.path()));
        ASSERT_EQ(unpacked.status, 0) << unpacked.output;
    }
    // A path of the installed system ("/usr/lib/...") in the root.
    std::string installed(const std::string& path) const { return root_.path() + path; }

    std::string deb_;
    zrtest::TempDir root_;
};

}  // namespace packagetest
