/*
 * File, environment and process helpers for tests. TempDir and ScopedEnv undo in their destructors
 * what their constructors did, so nested ScopedEnv objects for one variable must end in reverse
 * order. The file functions report failure through their result and do not throw for a file that
 * cannot be opened.
 */
#include "Support/TestSupport.h"

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace zrtest {

TempDir::TempDir() {
    std::string pattern = (fs::temp_directory_path() / "zrtest-XXXXXX").string();
    // mkdtemp fills in the X's in place. On failure path_ stays empty, and the destructor then
    // removes nothing.
    if (char* made = mkdtemp(pattern.data())) path_ = made;
}

TempDir::~TempDir() {
    std::error_code ec;
    if (!path_.empty()) fs::remove_all(path_, ec);
}

std::string fixturePath(const std::string& relative) {
    return std::string(ZR_TEST_SOURCE_DIR) + "/tests/fixtures/" + relative;
}

std::string binaryDir() { return ZR_TEST_BINARY_DIR; }

bool writeFile(const std::string& path, const std::string& contents, int mode) {
    std::error_code ec;
    fs::create_directories(fs::path(path).parent_path(), ec);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out) return false;
    out << contents;
    out.close();
    // The mode is set explicitly because the umask limits the one given at creation. good() comes
    // after close(), so a failed final flush counts too.
    return ::chmod(path.c_str(), static_cast<mode_t>(mode)) == 0 && out.good();
}

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

ScopedEnv::ScopedEnv(std::string name, const char* value) : name_(std::move(name)) {
    if (const char* old = std::getenv(name_.c_str())) {
        // Tells a variable that was set but empty from one that was unset.
        had_ = true;
        old_ = old;
    }
    if (value)
        ::setenv(name_.c_str(), value, 1);
    else
        ::unsetenv(name_.c_str());
}

ScopedEnv::~ScopedEnv() {
    if (had_)
        ::setenv(name_.c_str(), old_.c_str(), 1);
    else
        ::unsetenv(name_.c_str());
}

void reapChild(pid_t pid) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    int status = 0;
    // Zero means still running; the child's pid or -1 (no such child) ends the loop.
    while (::waitpid(pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            return;
        }
        ::usleep(10000);
    }
}

}  // namespace zrtest
