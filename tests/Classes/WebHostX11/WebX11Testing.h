#pragma once
// The real web view's tests: the shared Xvfb and the application on it, a
// loopback server for the pages, a window that shows a controller's view,
// and waits on the main run loop long enough for a web process to start.

#include "Platform/AppKitWindows/WindowSystemTesting.h"

#include <chrono>
#include <string>

#include "Base/BaseWebViewController.h"
#include "Sources/ZrKitRunner/LoopbackHttpServer.h"

namespace webx11 {

// A page with its title, body and script.
inline std::string page(const std::string& title, const std::string& body, const std::string& script = "") {
    return "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>" + title +
           "</title><style>html,body{margin:0;height:100%;background:#1e90ff;}</style></head><body>" + body +
           "<script>" + script + "</script></body></html>";
}

inline zrtest::LoopbackHttpServer::Response html(std::string text) {
    return {200, std::move(text), {"Content-Type: text/html; charset=utf-8"}};
}

inline std::string textOf(const Any& value) { return value.asString() ? *value.asString() : "(not text)"; }
inline std::int64_t integerOf(const Any& value) { return value.asInteger() ? *value.asInteger() : -1; }

class WebTest : public x11test::WindowSystemTest {
protected:
    // The web process needs a while to start on a loaded machine.
    template <class Predicate>
    static bool waitLong(Predicate done, double seconds = 60) {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(static_cast<long>(seconds * 1000));
        while (!done()) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            NSRunLoop::mainRunLoop()->runModeBeforeDate(NSDefaultRunLoopMode,
                                                        NSDate::dateWithTimeIntervalSinceNow(0.05));
        }
        return true;
    }
    // Turns the run loop for a while (for things that must not happen).
    static void serveFor(double seconds) {
        waitLong([] { return false; }, seconds);
    }

    // A controller for `path` on the server, shown in a titled window.
    std::shared_ptr<BaseWebViewController> show(const std::string& path) {
        auto c = BaseViewController::create<BaseWebViewController>();
        c->setUrl(server.baseURL() + path);
        c->setDidFinishLoadHandler([this](bool ok) { finishes.push_back(ok); });
        auto w = make({{100, 100}, {640, 480}}, NSWindowStyleMaskTitled);
        w->setContentViewController(c);
        w->makeKeyAndOrderFront();
        window = w;
        return c;
    }
    // Runs a script and waits for its answer.
    Any evaluate(BaseWebViewController& c, const std::string& script) {
        bool done = false;
        Any result;
        c.webView()->evaluateJavaScript(script, [&](const Any& r, const std::shared_ptr<NSError>& e) {
            EXPECT_EQ(e, nullptr) << (e ? e->localizedDescription() : "");
            result = r;
            done = true;
        });
        EXPECT_TRUE(waitLong([&] { return done; }, 30)) << script;
        return result;
    }
    void TearDown() override {
        if (window) {
            window->setContentViewController(nullptr);
            window->setContentView(NSView::create());
            window = nullptr;
        }
        x11test::WindowSystemTest::TearDown();
    }

    zrtest::LoopbackHttpServer server;
    std::vector<bool> finishes;
    std::shared_ptr<NSWindow> window;
};

}  // namespace webx11
