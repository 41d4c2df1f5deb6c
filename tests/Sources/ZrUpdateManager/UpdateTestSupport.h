#pragma once
// The update tests' world: an application bundle (Notes 1.9,
// com.example.notes) as the main bundle for the whole process, and per test
// a private home whose desktop opens https addresses through a recording
// xdg-open, a loopback lookup server, alerts answered and recorded by the
// alert hook, and terminations counted instead of ending the process.

#include <gtest/gtest.h>

#include <deque>
#include <sstream>
#include <string>
#include <vector>

#include "AppKit/NSAlert.h"
#include "AppKit/NSApplication.h"
#include "Foundation/NSBundle.h"
#include "Foundation/NSUserDefaults.h"
#include "Platform/DBus/support/MainLoopWait.h"
#include "Sources/ZrKitRunner/LoopbackHttpServer.h"
#include "Support/TestSupport.h"
#include "ZrUpdateManager/ZrUpdateManager.h"
#include "ZrUpdateManager/ZrUpdateWindowController.h"

namespace zrtest {

struct ShownAlert {
    std::string message, informative;
    std::vector<std::string> buttons;
    NSAlertStyle style;
};

class UpdateTest : public ::testing::Test {
protected:
    UpdateTest() {
        NSUserDefaults::resetStandardUserDefaults();
        writeFile(dir / "config/mimeapps.list", "[Default Applications]\nx-scheme-handler/https=browser.desktop\n");
        writeFile(dir / "data/applications/browser.desktop",
                  "[Desktop Entry]\nType=Application\nName=Browser\nExec=/bin/true %u\n");
        writeFile(dir / "bin/xdg-open", "#!/bin/sh\nprintf '%s\\n' \"$@\" >> '" + dir / "opened" + "'\n", 0755);
        NSAlert::setResponder([this](NSAlert& alert) {
            ShownAlert shown{alert.messageText(), alert.informativeText(), {}, alert.alertStyle()};
            for (const auto& button : alert.buttons()) shown.buttons.push_back(button->title());
            alerts.push_back(shown);
            NSModalResponse answer = answers.empty() ? NSAlertFirstButtonReturn : answers.front();
            if (!answers.empty()) answers.pop_front();
            return answer;
        });
        NSApplication::setTerminationHandler([this] { ++terminations; });
    }
    ~UpdateTest() override {
        for (const auto& controller : ZrUpdateWindowController::shownControllers()) controller->window()->close();
        serveMain();
        NSAlert::setResponder({});
        NSApplication::setTerminationHandler(nullptr);
        std::cout.rdbuf(old_);
        NSUserDefaults::resetStandardUserDefaults();
    }
    // Runs what the main queue holds now.
    static void serveMain() {
        for (int i = 0; i < 5; ++i)
            NSRunLoop::mainRunLoop()->runModeBeforeDate(NSDefaultRunLoopMode, NSDate::now());
    }
    // What xdg-open was asked to open, one address a line (waits for it).
    std::string opened() {
        std::string text;
        runMainUntil([&] { return !(text = readFile(dir / "opened")).empty(); });
        return text;
    }
    std::string output() const { return out_.str(); }
    static std::vector<std::shared_ptr<ZrUpdateWindowController>> windows() {
        return ZrUpdateWindowController::shownControllers();
    }

    TempDir dir;
    LoopbackHttpServer server;
    std::deque<NSModalResponse> answers;
    std::vector<ShownAlert> alerts;
    int terminations = 0;
    std::shared_ptr<ZrUpdateManager> manager = std::make_shared<ZrUpdateManager>();

private:
    ScopedEnv config_{"XDG_CONFIG_HOME", (dir / "config").c_str()};
    ScopedEnv data_{"XDG_DATA_HOME", (dir / "data").c_str()};
    ScopedEnv dataDirs_{"XDG_DATA_DIRS", (dir / "none").c_str()};
    ScopedEnv home_{"HOME", (dir / "home").c_str()};
    ScopedEnv path_{"PATH", (dir / "bin" + ":/usr/bin:/bin").c_str()};
    ScopedEnv loopback_{"ZR_ALLOW_LOOPBACK_HTTP", "1"};
    ScopedEnv lookup_{"ZR_STORE_LOOKUP_HOST", server.baseURL().substr(7).c_str()};
    ScopedEnv store_{"ZR_STORE_WEB_SERVICE_HOST", "store.example.invalid"};
    ScopedEnv pages_{"ZR_STORE_WEB_PAGES_HOST", "pages.example.invalid"};
    std::ostringstream out_;
    std::streambuf* old_ = std::cout.rdbuf(out_.rdbuf());
};

}  // namespace zrtest
