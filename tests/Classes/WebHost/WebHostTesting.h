#pragma once
// The web host tests' fixture: the manual clock, the log lines captured,
// a desktop whose tel: and mailto: handler is a recording xdg-open, alerts
// answered by the test, and a controller made as the application makes one.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

#include "AppKit/NSAlert.h"
#include "Base/BaseWebViewController.h"
#include "Dispatch/Clock.h"
#include "Foundation/NSRunLoop.h"
#include "Support/LogCapture.h"
#include "Support/TestSupport.h"
#include "ZrKit/ZrLog.h"
#include "ZrKit/ZrLogOutput.h"

namespace webtest {

inline void pump() {
    for (int i = 0; i < 3; ++i) NSRunLoop::mainRunLoop()->runModeBeforeDate(NSDefaultRunLoopMode, NSDate::distantPast());
}

// A desktop whose tel: and mailto: handler is a recording xdg-open.
class RecordingDesktop {
public:
    RecordingDesktop() {
        zrtest::writeFile(dir / "config/mimeapps.list",
                          "[Default Applications]\nx-scheme-handler/tel=mail.desktop\n"
                          "x-scheme-handler/mailto=mail.desktop\n");
        zrtest::writeFile(dir / "data/applications/mail.desktop",
                          "[Desktop Entry]\nType=Application\nName=Mail\nExec=/bin/true %u\n");
        zrtest::writeFile(dir / "bin/xdg-open", "#!/bin/sh\nprintf '%s\\n' \"$@\" >> '" + dir / "opened" + "'\n", 0755);
    }
    // What xdg-open was handed, waiting on the real clock for the detached
    // child (up to 4 seconds when something is expected).
    std::string opened(bool expectSomething = true) {
        for (int i = 0; i < (expectSomething ? 200 : 10); ++i) {
            std::string text = zrtest::readFile(dir / "opened");
            if (!text.empty()) return text;
            usleep(20000);
        }
        return zrtest::readFile(dir / "opened");
    }
    void forget() { std::remove((dir / "opened").c_str()); }

    zrtest::TempDir dir;

private:
    zrtest::ScopedEnv config_{"XDG_CONFIG_HOME", (dir / "config").c_str()};
    zrtest::ScopedEnv data_{"XDG_DATA_HOME", (dir / "data").c_str()};
    zrtest::ScopedEnv dataDirs_{"XDG_DATA_DIRS", (dir / "none").c_str()};
    zrtest::ScopedEnv path_{"PATH", (dir / "bin" + ":/usr/bin:/bin").c_str()};
};

class WebHostTest : public ::testing::Test {
protected:
    void TearDown() override {
        NSAlert::setResponder(nullptr);
        // Pending delayed loads and heads-up hides run while the fixture lives.
        clock.advance(3600);
        pump();
    }
    std::vector<std::string> lines() { return log_.lines(); }
    void clearLines() { log_.clear(); }
    bool logged(const std::string& text) {
        for (const auto& l : lines())
            if (l.find(text) != std::string::npos) return true;
        return false;
    }
    std::string opened(bool expectSomething = true) { return desktop.opened(expectSomething); }

    RecordingDesktop desktop;
    ScopedManualClock clock;
    std::shared_ptr<BaseWebViewController> controller = BaseViewController::create<BaseWebViewController>();

private:
    zrtest::LogCapture log_{true};
};

// A navigation action as the engine would hand it over.
inline std::shared_ptr<WKNavigationAction> action(const std::string& url, bool download = false) {
    WKNavigationAction::Facts facts;
    if (!url.empty()) facts.request = NSURLRequest::requestWithURL(NSURL::URLWithString(url));
    facts.shouldPerformDownload = download;
    return std::make_shared<WKNavigationAction>(std::move(facts));
}

}  // namespace webtest
