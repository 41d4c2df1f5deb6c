// A view controller's departure: its registrations and monitors go, and one
// log line names it.
#include <gtest/gtest.h>

#include <memory>
#include <cctype>
#include <string>
#include <vector>

#include "AppKit/NSEvent.h"
#include "Base/BaseViewController.h"
#include "EventMonitors/EventMonitors.h"
#include "Foundation/NSNotification.h"
#include "NSObject/Notifications.h"
#include "PanelTestSupport.h"
#include "Support/LogCapture.h"
#include "menu/controller/MenuViewController.h"

namespace {

// The log line takes its name from className(), so a subclass that overrides it must appear under
// its own name.
class TileListController : public BaseViewController {
public:
    std::string className() const override { return "TileListController"; }
};

class ControllerRelease : public ::testing::Test {
protected:
    std::vector<std::string> messages() { return log_.lines(); }
    zrtest::LogCapture log_{true};
};

// Releases three controllers in turn: a subclass, the base class, and a real one with its view
// loaded. After each release the newest log line is checked.
TEST_F(ControllerRelease, LogLineNamesTheClassAndAddress) {
    struct Case {
        std::shared_ptr<BaseViewController> controller;
        std::string name;
    };
    std::vector<Case> cases;
    cases.push_back({BaseViewController::create<TileListController>(), "TileListController"});
    cases.push_back({BaseViewController::create(), "BaseViewController"});
    // The panel's controller, loaded (its tiles' images come from the
    // program's bundle), with its update registration.
    NSBundle::setMainBundlePath(zrtest::binaryDir() + "/bin/Velmora Menu.app");
    auto panel = BaseViewController::create<MenuViewController>();
    panel->loadViewIfNeeded();
    NSBundle::setMainBundlePath(std::nullopt);
    cases.push_back({panel, "MenuViewController"});
    // The local reference has to go, or resetting the one in the list would leave the controller
    // alive and log nothing.
    panel.reset();
    for (auto& c : cases) {
        char address[32];
        // The address is written out before the release, while the pointer can still be read.
        // Zeros pad it to 16 digits, so 0x7f10 would become 0x0000000000007f10; with the prefix
        // and the terminator that takes 19 of the 32 bytes.
        std::snprintf(address, sizeof address, "0x%016llx",
                      static_cast<unsigned long long>(reinterpret_cast<std::uintptr_t>(c.controller.get())));
        // This drops the last reference, so the controller is destroyed here and its line must be
        // the newest one when the log is read next.
        c.controller.reset();
        auto all = messages();
        ASSERT_FALSE(all.empty());
        const std::string& line = all.back();
        EXPECT_NE(line.find(c.name + " [" + address + "] deinit"), std::string::npos) << line;
        // Sixteen lower-case hexadecimal digits after 0x.
        std::string digits(address + 2);
        EXPECT_EQ(digits.size(), 16u);
        // The cast is needed because isdigit is undefined for negative values, which a plain char
        // may hold.
        for (char ch : digits) EXPECT_TRUE(std::isdigit(static_cast<unsigned char>(ch)) || (ch >= 'a' && ch <= 'f'));
        // For TileListController this name is not part of the class name, so it must come from
        // elsewhere in the line.
        EXPECT_NE(line.find("BaseViewController"), std::string::npos) << line;
        EXPECT_NE(line.find("25"), std::string::npos) << line;
    }
}

// Registers one notification and one event monitor, then checks that both end with the controller
// without being removed by hand.
TEST_F(ControllerRelease, RegistrationsAndMonitorsGoWithTheController) {
    auto controller = BaseViewController::create<TileListController>();
    int heard = 0;
    zr::addNotification(controller, "PanelTestPing", {}, [&](const NSNotificationPtr&) { ++heard; });
    auto centre = NSNotificationCenter::defaultCenter();
    centre->postNotificationName("PanelTestPing", {});
    // The first post proves that the registration works; without it, an unchanged count after the
    // release would prove nothing.
    EXPECT_EQ(heard, 1);
    zr::addEventMonitor(*controller, NSEventMaskLeftMouseDown, [](const std::shared_ptr<NSEvent>& e) { return e; });
    ASSERT_TRUE(zr::eventMonitors(*controller));
    // Weak references watch the monitors without keeping them alive, so that expiry can show their
    // release.
    std::vector<std::weak_ptr<NSObject>> monitors;
    auto tokens = zr::eventMonitors(*controller);
    ASSERT_TRUE(tokens);
    for (const auto& token : *tokens) monitors.push_back(token);
    // The copied list holds strong references and would keep the monitors alive past the
    // controller, so it is dropped before the release.
    tokens.reset();
    // An empty list would let the final loop pass without checking anything.
    ASSERT_FALSE(monitors.empty());

    controller.reset();
    // The handler refers to a local counter, so a registration that survived the controller would
    // raise it to 2 here.
    centre->postNotificationName("PanelTestPing", {});
    EXPECT_EQ(heard, 1);
    for (const auto& monitor : monitors) EXPECT_TRUE(monitor.expired());
}

}  // namespace
