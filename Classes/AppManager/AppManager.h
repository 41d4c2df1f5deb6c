#pragma once
// The menu program's coordinator: owns the status item's manager and the
// sampler for the life of the process, asks the privileged helper once for
// its version, registers the handler of the program's own URL scheme and
// acts on the commands it accepts (quit; switch language, then relaunch).
//
// Threads: main thread only, except the helper connection's error and reply
// handlers, which run on the connection's queue, reach the manager through a
// weak reference and hand their state changes to the main queue, so that
// the start-up wait reads isXpcConnected only between its run-loop slices.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "AppManager/ZrURLScheme.h"
#include "Foundation/NSURL.h"
#include "HardwareManager/HardwareManager.h"
#include "XPC/NSXPCConnection.h"
#include "helper/XPCProtocol.h"
#include "menu/controller/StatusManager.h"

// The helper's Mach service.
inline constexpr const char* kAgentServiceName = "com.Quarnix.Velmora.Agent";
// The scheme of the URLs this program accepts.
inline constexpr const char* kMenuScheme = "velmoraofflinemenu";
// How long start-up waits for the helper's answer, and the run-loop slice
// it waits in.
inline constexpr double kHelperWaitSeconds = 10.0;
inline constexpr double kHelperWaitSliceSeconds = 0.02;

class AppManager : public std::enable_shared_from_this<AppManager> {
public:
    // The one instance, made on first use (from any thread, once) with a new
    // StatusManager and then a new HardwareManager, and never released.
    static const std::shared_ptr<AppManager>& shared();

    // Keeps the two managers; connects to nothing and starts nothing.
    AppManager(std::shared_ptr<StatusManager> status, std::shared_ptr<HardwareManager> hardware);
    AppManager(const AppManager&) = delete;
    AppManager& operator=(const AppManager&) = delete;

    const std::shared_ptr<StatusManager>& status() const { return status_; }
    const std::shared_ptr<HardwareManager>& hardware() const { return hardware_; }
    const NSXPCConnectionPtr& xpc() const { return xpc_; }
    void setXpc(NSXPCConnectionPtr connection) { xpc_ = std::move(connection); }
    const std::shared_ptr<XPCProtocol>& proxy() const { return proxy_; }
    void setProxy(std::shared_ptr<XPCProtocol> proxy) { proxy_ = std::move(proxy); }
    bool isXpcConnected() const { return isXpcConnected_; }
    void setIsXpcConnected(bool connected) { isXpcConnected_ = connected; }

    // Start-up, in this order: the helper wait (up to 10 seconds), the
    // sampling timer, the status item, the URL handler's registration, and
    // the first of `urls` unless it is a file URL. Called once.
    void start(std::optional<std::vector<NSURLPtr>> urls);
    // Connects to the helper, asks for its version and serves the main run
    // loop in 0.02-second slices until it answered or 10 seconds passed;
    // whether it answered. A late answer still connects; nothing retries.
    bool startXPC();
    // Drops the connection: invalidated, no invalidation handler, no proxy,
    // not connected.
    void disconnectXPC();
    // The program's commands: app/quit terminates the application;
    // config/sync with a "languageType" of 0 to 9 other than the current
    // language stores it and relaunches a second later. Anything else is
    // ignored silently.
    void handleURLScheme(ZrHost host, std::optional<ZrPath> path,
                         const std::optional<std::vector<NSURLQueryItem>>& queryItems);

private:
    const std::shared_ptr<StatusManager> status_;
    const std::shared_ptr<HardwareManager> hardware_;
    NSXPCConnectionPtr xpc_;
    std::shared_ptr<XPCProtocol> proxy_;
    bool isXpcConnected_ = false;
};

namespace zr::detail {
// The first URL of the list unless it is a file URL; none otherwise.
NSURLPtr firstDispatchableURL(const std::vector<NSURLPtr>& urls);
}  // namespace zr::detail
