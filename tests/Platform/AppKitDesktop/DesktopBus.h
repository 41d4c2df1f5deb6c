#pragma once
// The desktop tests' world: a private bus, connections on the main run loop
// (one for the code under test, others for the fakes that stand in for the
// tray, the portal or another instance), calls that wait by serving the run
// loop, and a fresh configuration folder for the user defaults.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Foundation/DBusConnection.h"
#include "Foundation/DBusExportedObject.h"
#include "Foundation/DBusRunLoopSource.h"
#include "Foundation/NSURL.h"
#include "Foundation/NSUserDefaults.h"
#include "MainLoopWait.h"
#include "PrivateBus.h"

namespace desktoptest {

// The URLs as texts, for comparing.
inline std::vector<std::string> texts(const std::vector<NSURLPtr>& urls) {
    std::vector<std::string> out;
    for (const auto& u : urls) out.push_back(u->absoluteString());
    return out;
}

// The world itself, for fixtures that also stand on another one (an X
// server): begin() in their set-up, end() in their tear-down.
class DesktopBusWorld {
protected:
    void begin() {
        ASSERT_TRUE(bus_.running()) << bus_.error();
        NSUserDefaults::resetStandardUserDefaults();
    }
    void end() {
        sources_.clear();
        NSUserDefaults::resetStandardUserDefaults();
    }

    // A session-bus connection served on the main run loop.
    std::shared_ptr<DBusConnection> connect() {
        auto connection = DBusConnection::open(DBusConnection::Bus::session);
        EXPECT_TRUE(connection);
        if (connection) sources_.push_back(std::make_unique<DBusRunLoopSource>(connection));
        return connection;
    }

    // Calls a method and serves the run loop until the answer; false on an
    // error answer (its name in `errorName`).
    bool call(const std::shared_ptr<DBusConnection>& from, const std::string& destination, const std::string& path,
              const std::string& interface, const std::string& member, const DBusConnection::MessageFiller& fill,
              const DBusConnection::MessageReader& read, std::string* errorName = nullptr) {
        bool answered = false, ok = false;
        auto pending = from->callMethodAsync(
            destination, path, interface, member, fill,
            [&](sd_bus_message* reply, const std::string& error, const std::string&) {
                answered = true;
                ok = reply != nullptr && (!read || read(reply) >= 0);
                if (errorName) *errorName = error;
            });
        EXPECT_TRUE(pending);
        EXPECT_TRUE(zrtest::runMainUntil([&] { return answered; }));
        return ok;
    }

    void setGlobalDefault(const Any::Dictionary& domain) {
        NSUserDefaults::standardUserDefaults()->setPersistentDomain(domain, NSGlobalDomain);
    }

    zrtest::TempDir dir_;
    zrtest::ScopedEnv home_{"HOME", dir_.path().c_str()};
    zrtest::ScopedEnv config_{"XDG_CONFIG_HOME", (dir_ / "config").c_str()};
    zrtest::PrivateBus bus_{false, true};
    std::vector<std::unique_ptr<DBusRunLoopSource>> sources_;
};

class DesktopBus : public ::testing::Test, protected DesktopBusWorld {
protected:
    void SetUp() override { begin(); }
    void TearDown() override { end(); }
};

}  // namespace desktoptest
