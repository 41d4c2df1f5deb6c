#pragma once
// The permission tests' session: an English desktop that says it is GNOME,
// whose settings program and URL opener are fake programs recording their
// arguments; a home folder and platform root of its own for the guarded
// files; a main bundle named "Perm Tester"; no display unless a test starts
// one; no session bus. And a helper that returns the manager to its first
// state after each test.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <utility>
#include <string>
#include <thread>
#include <vector>

#include "ApplicationServices/PrivacyPermissions.h"
#include "Foundation/NSBundle.h"
#include "Foundation/NSPropertyListSerialization.h"
#include "Foundation/NSRunLoop.h"
#include "Sources/ZrKitRunner/RunnerTestSupport.h"
#include "Support/TestSupport.h"
#include "ZrPermissionManager/ZrPermissionManager.h"
#include "ZrPermissionManager/ZrPermissionWindowController.h"

namespace zrtest {

class PermissionSession : public ::testing::Environment {
public:
    TempDir dir;
    std::string home = dir / "home";
    std::string root = dir / "root";
    std::string bin = dir / "bin";
    std::string settingsRecord = dir / "settings-record";
    std::string openRecord = dir / "open-record";
    std::string app = dir / "Apps/Perm Tester.app";

    void SetUp() override {
        for (auto [name, value] : std::initializer_list<std::pair<const char*, std::string>>{
                 {"HOME", home},
                 {"XDG_CONFIG_HOME", dir / "config"},
                 {"XDG_DATA_HOME", dir / "data"},
                 {"XDG_DATA_DIRS", dir / "share"},
                 {"XDG_CONFIG_DIRS", dir / "xdg"},
                 {"XDG_CURRENT_DESKTOP", "GNOME"},
                 {"PATH", bin + ":/usr/bin:/bin"},
                 {"DBUS_SESSION_BUS_ADDRESS", "unix:path=" + (dir / "no-bus")},
                 {"LANG", "en_US.UTF-8"},
                 {"ZR_RESOURCE_PATH", binaryDir() + "/bin"}})
            env_.push_back(std::make_unique<ScopedEnv>(name, value.c_str()));
        for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "APP_SANDBOX_CONTAINER_ID", "LANGUAGE", "LC_ALL",
                                 "LC_MESSAGES", "ZR_SYNTHETIC_MOUSE"})
            env_.push_back(std::make_unique<ScopedEnv>(name, nullptr));
        root_.emplace("ZR_PLATFORM_ROOT", root);
        std::filesystem::create_directories(home);
        std::filesystem::create_directories(root);
        const std::string recorder = "#!/bin/sh\nprintf '%s\\n' \"$*\" >> '";
        writeFile(bin + "/gnome-control-center", recorder + settingsRecord + "'\n", 0755);
        writeFile(bin + "/xdg-open", recorder + openRecord + "'\n", 0755);
        auto info = NSPropertyListSerialization::dataWithPropertyList(
            Any(AnyDictionary{{"CFBundleIdentifier", Any("com.test.PermTester")},
                              {"CFBundleDisplayName", Any("Perm Tester")},
                              {"CFBundleExecutable", Any("PermTester")}}),
            NSPropertyListXMLFormat_v1_0);
        writeFile(app + "/Contents/Info.plist", info ? info->string() : "");
        NSBundle::setMainBundlePath(app);
    }
    void TearDown() override {
        root_.reset();
        while (!env_.empty()) env_.pop_back();
    }

private:
    std::vector<std::unique_ptr<ScopedEnv>> env_;
    std::optional<ScopedPlatformSetting> root_;
};

PermissionSession& permissionSession();

// Runs what is due on the main run loop.
inline void pump() {
    for (int i = 0; i < 3; ++i)
        NSRunLoop::mainRunLoop()->runModeBeforeDate(NSDefaultRunLoopMode, NSDate::distantPast());
}

// The lines a fake program recorded, waiting up to ten seconds for at least
// `atLeast` of them (the programs run detached).
inline std::vector<std::string> recordedLines(const std::string& record, std::size_t atLeast = 1) {
    std::vector<std::string> lines;
    for (int attempt = 0; attempt < 200; ++attempt) {
        lines.clear();
        std::string text = readFile(record);
        std::size_t start = 0;
        while (start < text.size()) {
            auto end = text.find('\n', start);
            if (end == std::string::npos) break;
            lines.push_back(text.substr(start, end - start));
            start = end + 1;
        }
        if (lines.size() >= atLeast) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return lines;
}

// The manager as it was at launch: no timer, no guide, no handlers, not
// skipped; and every permission left to the machine.
inline void resetPermissionManager() {
    auto& manager = *ZrPermissionManager::shared();
    if (manager.monitorTimer()) manager.monitorTimer()->invalidate();
    manager.setMonitorTimer(nullptr);
    if (auto controller = manager.permissionWC()) {
        controller->setCloseHandler(nullptr);
        controller->window()->close();
    }
    manager.setPermissionWC(nullptr);
    manager.setAuthTypes({});
    manager.setSecond(0);
    manager.setSkipped(false);
    manager.setSkipHandler(nullptr);
    manager.setQuitHandler(nullptr);
    manager.setAllAuthPassedHandler(nullptr);
    manager.setTutorialLink(std::nullopt);
    for (auto p : {PrivacyPermission::accessibility, PrivacyPermission::screenCapture, PrivacyPermission::fullDiskAccess})
        PrivacyPermissionSetDenied(p, false);
}

}  // namespace zrtest
