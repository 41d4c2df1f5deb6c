#pragma once
// Shared set-up of the user-defaults and bundle tests: a temporary home and
// configuration folder, a known language environment, and a main bundle.

#include <filesystem>
#include <optional>
#include <string>

#include "Foundation/NSBundle.h"
#include "Foundation/NSUserDefaults.h"
#include "Support/TestSupport.h"

namespace datatest {

// Copies a fixture tree into `destination` (parents created).
inline void copyTree(const std::string& source, const std::string& destination) {
    std::filesystem::create_directories(std::filesystem::path(destination).parent_path());
    std::filesystem::copy(source, destination, std::filesystem::copy_options::recursive);
}

class Environment {
public:
    // The main bundle is a fresh copy of the Sample.app fixture unless
    // `mainBundle` names another folder.
    explicit Environment(std::optional<std::string> mainBundle = std::nullopt)
        : config_("XDG_CONFIG_HOME", (dir / "config").c_str()),
          home_("HOME", (dir / "home").c_str()),
          language_("LANGUAGE", nullptr),
          all_("LC_ALL", nullptr),
          messages_("LC_MESSAGES", nullptr),
          lang_("LANG", "en_US.UTF-8"),
          resources_("ZR_RESOURCE_PATH", nullptr) {
        if (!mainBundle) {
            copyTree(zrtest::fixturePath("data/Sample.app"), dir / "Sample.app");
            mainBundle = dir / "Sample.app";
        }
        NSBundle::setMainBundlePath(mainBundle);
        NSUserDefaults::resetStandardUserDefaults();
    }
    ~Environment() {
        NSUserDefaults::resetStandardUserDefaults();
        NSBundle::setMainBundlePath(std::nullopt);
    }
    std::string preferencesFile(const std::string& domain) const {
        return dir / ("config/velmora/preferences/" + domain + ".plist");
    }

    zrtest::TempDir dir;

private:
    zrtest::ScopedEnv config_, home_, language_, all_, messages_, lang_, resources_;
};

}  // namespace datatest
