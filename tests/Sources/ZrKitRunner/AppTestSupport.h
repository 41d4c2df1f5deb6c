#pragma once
// Installed applications for the kit's application tests: bundle folders
// with an information dictionary and, when asked, a real program; and a
// machine of their own (platform root, home, XDG folders) to find them in.

#include <filesystem>
#include <string>

#include "Foundation/NSPropertyListSerialization.h"
#include "RunnerTestSupport.h"

namespace zrtest {

// Writes <folder>/<name>.app with `info` as its Contents/Info.plist and, with
// `withProgram`, the workspace tests' application program as its executable (named by
// "CFBundleExecutable", else after the bundle).
inline std::string makeApp(const std::string& folder, const std::string& name, const Any::Dictionary& info,
                           bool withProgram = false) {
    const std::string bundle = folder + "/" + name + ".app";
    auto data = NSPropertyListSerialization::dataWithPropertyList(Any(info), NSPropertyListXMLFormat_v1_0);
    EXPECT_TRUE(data.has_value());
    EXPECT_TRUE(writeFile(bundle + "/Contents/Info.plist", data ? data->string() : ""));
    if (withProgram) {
        auto found = info.find("CFBundleExecutable");
        const std::string* executable = found != info.end() ? found->second.asString() : nullptr;
        const std::string program = bundle + "/Contents/MacOS/" + (executable ? *executable : name);
        std::filesystem::create_directories(std::filesystem::path(program).parent_path());
        std::filesystem::copy_file(ZR_TEST_APP, program);
    }
    return bundle;
}

// A platform root with /Applications, a home folder with ~/Applications and
// empty XDG folders, so that only the applications a test makes exist.
class ScopedApplicationsMachine {
public:
    std::string systemApplications() const { return root_ / "Applications"; }
    std::string userApplications() const { return home_ + "/Applications"; }
    const std::string& home() const { return home_; }

private:
    TempDir root_;
    std::string home_ = root_ / "home/user";
    ScopedPlatformSetting setting_{"ZR_PLATFORM_ROOT", root_.path()};
    ScopedEnv homeVariable_{"HOME", home_.c_str()};
    ScopedEnv dataHome_{"XDG_DATA_HOME", (home_ + "/.local/share").c_str()};
    ScopedEnv dataDirs_{"XDG_DATA_DIRS", (root_ / "usr/share").c_str()};
    ScopedEnv configHome_{"XDG_CONFIG_HOME", (home_ + "/.config").c_str()};
    ScopedEnv configDirs_{"XDG_CONFIG_DIRS", (root_ / "etc/xdg").c_str()};
    ScopedEnv folders_{"ZR_APPLICATIONS_PATH", nullptr};
};

}  // namespace zrtest
