#pragma once
// The XPC tests' fixture: a platform root of its own (so the service
// sockets live in a temporary folder), in-process clients and listeners of
// the test protocol, and a wait for asynchronous outcomes.

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <optional>

#include "Foundation/MachServicePath.h"
#include "Foundation/PlatformSettings.h"
#include "PeerProcess.h"
#include "Support/TestSupport.h"
#include "TestProtocol.h"
#include "XPC/NSXPCConnection.h"
#include "XPC/NSXPCListener.h"

namespace xpctest {

// A value some other thread delivers once.
template <class T>
class Outcome {
public:
    void set(T value) {
        std::lock_guard lock(mutex_);
        if (!value_) value_ = std::move(value);
        changed_.notify_all();
    }
    // Waits for the value; a generous bound turns a hang into a failure.
    std::optional<T> wait() {
        std::unique_lock lock(mutex_);
        changed_.wait_for(lock, std::chrono::seconds(30), [this] { return value_.has_value(); });
        return value_;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::optional<T> value_;
};

class XPCTest : public ::testing::Test {
protected:
    void SetUp() override { PlatformSettings::reload(); }
    void TearDown() override {
        root_.reset();
        runtime_.reset();
        PlatformSettings::reload();
    }

    // Listeners run in the system domain as root, in the user's otherwise;
    // clients look where the listener is.
    static bool systemDomain() { return geteuid() == 0; }

    std::shared_ptr<NSXPCConnection> client() {
        auto connection =
            NSXPCConnection::initWithMachServiceName(service_, systemDomain() ? NSXPCConnectionPrivileged : 0);
        connection->setRemoteObjectInterface(NSXPCInterface::interfaceWithProtocol(testProtocol()));
        return connection;
    }
    // The first line a peer prints once its listener is up.
    std::unique_ptr<PeerProcess> startServer() {
        auto peer = std::make_unique<PeerProcess>(ZR_XPC_TEST_PEER, std::vector<std::string>{"serve", service_});
        EXPECT_EQ(peer->readLine(), "ready");
        return peer;
    }
    std::string socketPath() const { return machServiceSocketPath(service_, systemDomain()); }
    std::string domainArgument() const { return systemDomain() ? "privileged" : "user"; }

    zrtest::TempDir dir_;
    std::unique_ptr<zrtest::ScopedEnv> root_ = std::make_unique<zrtest::ScopedEnv>(kPlatformRootVariable, dir_.path().c_str());
    std::unique_ptr<zrtest::ScopedEnv> runtime_ = std::make_unique<zrtest::ScopedEnv>("XDG_RUNTIME_DIR", (dir_ / "user").c_str());
    std::string service_ = "com.Quarnix.Velmora.TestService";
};

}  // namespace xpctest
