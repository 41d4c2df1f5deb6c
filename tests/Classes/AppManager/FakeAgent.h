#pragma once
// A helper for the menu program's tests: the version handshake's far side,
// served on the helper's service name, whose answer the test times; it
// answers the other operations with "no".

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "AppManager/AppManager.h"
#include "XPC/NSXPCListener.h"
#include "helper/XPCProtocolInterface.h"

namespace shelltest {

// The helper's side of the version handshake: it keeps the reply of
// startWithReply until the test answers (or answers at once when told to).
class FakeAgent final : public NSObject, public XPCProtocol {
public:
    std::string className() const override { return "FakeAgent"; }
    // Answer every start at once with these texts.
    void answerAtOnce(std::optional<std::string> version, std::optional<std::string> build) {
        std::lock_guard lock(mutex_);
        immediate_ = {std::move(version), std::move(build)};
    }
    bool received() const {
        std::lock_guard lock(mutex_);
        return static_cast<bool>(held_);
    }
    // Answers the held start; false when none arrived.
    bool answer(const std::optional<std::string>& version, const std::optional<std::string>& build) {
        VersionReply reply;
        {
            std::lock_guard lock(mutex_);
            reply = std::move(held_);
            held_ = nullptr;
        }
        if (!reply) return false;
        reply(version, build);
        return true;
    }

    // Called on the connection's queue when a start arrives.
    std::function<void()> onStart;

    void startWithReply(VersionReply reply) override {
        if (onStart) onStart();
        std::unique_lock lock(mutex_);
        if (immediate_) {
            auto [version, build] = *immediate_;
            lock.unlock();
            reply(version, build);
            return;
        }
        held_ = std::move(reply);
    }
    // The handshake is all the menu program asks; the rest answer "no".
    void uninstallWithReply(EmptyReply reply) override { reply(); }
    void removeWithFilePath(const std::string&, RemovalReply completion) override { completion(false, "refused"); }
    void scanSystemCacheWithReply(RecordsReply reply) override { reply({}); }
    void repairSpotlightWithReply(BoolReply reply) override { reply(false); }
    void setAppServiceWithPlistPath(const std::string&, bool, BoolReply reply) override { reply(false); }
    void removeAppServiceWithPlistPath(const std::string&, const std::optional<std::string>&, BoolReply reply) override {
        reply(false);
    }
    void getWifiRecordsWithReply(RecordsReply reply) override { reply({}); }
    void removeWifiRecords(const std::vector<std::string>&, EmptyReply reply) override { reply(); }
    void getPidsOfBundleId(const std::string&, PidsReply reply) override { reply({}); }
    void appThinWithPath(const std::string&, BoolReply reply) override { reply(false); }
    void getAppLoginItemsWithReply(RecordsReply reply) override { reply({}); }

private:
    mutable std::mutex mutex_;
    VersionReply held_;
    std::optional<std::pair<std::optional<std::string>, std::optional<std::string>>> immediate_;
};

// The helper's service in this process: every connection exports `agent`.
class AgentService final : public NSXPCListenerDelegate {
public:
    explicit AgentService(std::shared_ptr<FakeAgent> agent) : agent_(std::move(agent)) {}
    static std::shared_ptr<AgentService> start(std::shared_ptr<FakeAgent> agent) {
        auto service = std::make_shared<AgentService>(std::move(agent));
        service->listener_ = NSXPCListener::initWithMachServiceName(kAgentServiceName);
        service->listener_->setDelegate(service);
        service->listener_->resume();
        return service->listener_->isListening() ? service : nullptr;
    }
    ~AgentService() override {
        if (listener_) listener_->invalidate();
        dropConnections();
    }
    bool listenerShouldAcceptNewConnection(const std::shared_ptr<NSXPCListener>&,
                                           const std::shared_ptr<NSXPCConnection>& connection) override {
        connection->setExportedInterface(XPCProtocolInterface());
        connection->setExportedObject(agent_);
        // Held before it serves: once the agent has received a request, the
        // connection it came on can be dropped.
        {
            std::lock_guard lock(mutex_);
            connections_.push_back(connection);
        }
        connection->resume();
        return true;
    }
    // Ends every accepted connection, as a helper that crashes does; returns
    // how many there were.
    std::size_t dropConnections() {
        std::vector<std::shared_ptr<NSXPCConnection>> connections;
        {
            std::lock_guard lock(mutex_);
            connections.swap(connections_);
        }
        for (auto& connection : connections) connection->invalidate();
        return connections.size();
    }
    std::size_t connectionCount() const {
        std::lock_guard lock(mutex_);
        return connections_.size();
    }

private:
    std::shared_ptr<FakeAgent> agent_;
    std::shared_ptr<NSXPCListener> listener_;
    mutable std::mutex mutex_;
    std::vector<std::shared_ptr<NSXPCConnection>> connections_;
};

}  // namespace shelltest
