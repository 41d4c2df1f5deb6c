#pragma once
// A copy of one or more machine trees of tests/fixtures/hardware under a
// fresh folder that serves as the platform root for the scope. Later trees
// are copied over earlier ones; tests may change files of the copy.

#include <initializer_list>
#include <optional>
#include <string>

#include "Support/TestSupport.h"

namespace zrtest {

class ScopedMachine {
public:
    ScopedMachine(std::initializer_list<const char*> trees);
    explicit ScopedMachine(const char* tree) : ScopedMachine({tree}) {}
    ~ScopedMachine();
    ScopedMachine(const ScopedMachine&) = delete;
    ScopedMachine& operator=(const ScopedMachine&) = delete;

    const std::string& root() const { return root_.path(); }
    // Writes a file of the machine ("/proc/stat").
    void write(const std::string& path, const std::string& contents);
    void remove(const std::string& path);

private:
    TempDir root_;
    std::optional<ScopedEnv> env_;
};

}  // namespace zrtest
