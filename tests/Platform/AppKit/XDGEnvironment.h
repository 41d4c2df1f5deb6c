#pragma once
// Points the XDG variables of a test at the workspace fixture folders.

#include <memory>
#include <string>
#include <vector>

#include "Support/TestSupport.h"

namespace zrtest {

class XDGEnvironment {
public:
    // `desktop`: XDG_CURRENT_DESKTOP, or null for none.
    explicit XDGEnvironment(const char* desktop = nullptr) {
        const std::string root = fixturePath("workspace/xdg");
        set("HOME", home_.path());
        set("XDG_CONFIG_HOME", root + "/config");
        set("XDG_CONFIG_DIRS", root + "/config-dirs");
        set("XDG_DATA_HOME", root + "/data");
        set("XDG_DATA_DIRS", root + "/data-dirs");
        scoped_.push_back(std::make_unique<ScopedEnv>("XDG_CURRENT_DESKTOP", desktop));
    }
    const TempDir& home() const { return home_; }

private:
    void set(const char* name, const std::string& value) {
        scoped_.push_back(std::make_unique<ScopedEnv>(name, value.c_str()));
    }
    TempDir home_;
    std::vector<std::unique_ptr<ScopedEnv>> scoped_;
};

}  // namespace zrtest
