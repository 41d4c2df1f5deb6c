#pragma once
// An English session whose home folder and preferences live in a temporary
// folder, for the kit's tests that read bundles and user defaults.

#include "Support/TestSupport.h"

namespace kittest {

class EnglishSession {
public:
    zrtest::TempDir dir;

private:
    zrtest::ScopedEnv config_{"XDG_CONFIG_HOME", (dir / "config").c_str()};
    zrtest::ScopedEnv home_{"HOME", (dir / "home").c_str()};
    zrtest::ScopedEnv language_{"LANGUAGE", nullptr};
    zrtest::ScopedEnv all_{"LC_ALL", nullptr};
    zrtest::ScopedEnv messages_{"LC_MESSAGES", nullptr};
    zrtest::ScopedEnv lang_{"LANG", "en_US.UTF-8"};
};

}  // namespace kittest
