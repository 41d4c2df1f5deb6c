#pragma once
// Helpers shared by the test executables.

#include <string>
#include <sys/types.h>

namespace zrtest {

// A fresh folder under the system's temporary folder, removed with its
// contents when the object goes.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& path() const { return path_; }
    std::string operator/(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

// Path of a file under tests/fixtures of the source tree.
std::string fixturePath(const std::string& relative);
// The build tree's root.
std::string binaryDir();

// Writes `contents` to `path`, creating parent folders; returns success.
bool writeFile(const std::string& path, const std::string& contents, int mode = 0644);
// The whole file, or empty when it cannot be read.
std::string readFile(const std::string& path);

// Sets an environment variable for the scope and restores the old value.
class ScopedEnv {
public:
    ScopedEnv(std::string name, const char* value);
    ~ScopedEnv();

private:
    std::string name_;
    bool had_ = false;
    std::string old_;
};

// Waits up to five seconds for a child that was told to quit, then kills it;
// the child is reaped either way.
void reapChild(pid_t pid);

}  // namespace zrtest
