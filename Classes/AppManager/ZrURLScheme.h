#pragma once
// Commands between this program and the main cleaner application, written
// as scheme://host/action?query URLs: a registry of handlers by scheme with
// the dispatcher of delivered URLs, and the outgoing command value, opened
// through the workspace only when some application claims its URL.
//
// Threads: registration and lookup run synchronously on the serial queue
// "ZrURLScheme.lock", so the registry may be touched from any thread; a
// handler runs on the dispatching thread, outside that queue. Sending runs on
// the caller's thread; the workspace opens the URL asynchronously.
//
//   ZrURLScheme::lock()->sync([&] { ZrURLScheme::registerScheme("velmoraofflinemenu", handler); });
//   ZrURLScheme{"velmoraoffline", ZrHost::function, ZrPath::smartScan}.open(false);

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "AppKit/NSWorkspaceOpenConfiguration.h"
#include "Dispatch/DispatchQueue.h"
#include "Foundation/Any.h"
#include "Foundation/NSURL.h"
#include "Foundation/NSURLComponents.h"

// The command's host; raw values are matched exactly, case included.
enum class ZrHost { app, function, config };

// The command's action; raw values are matched exactly, case included.
enum class ZrPath { quit, sync, autoStart, start, checkUpdate, setting, smartScan, diskAnalysis };

namespace zr {
std::string_view rawValue(ZrHost host);
std::string_view rawValue(ZrPath path);
std::optional<ZrHost> hostFromRawValue(std::string_view raw);
std::optional<ZrPath> pathFromRawValue(std::string_view raw);
}  // namespace zr

// The scheme of the main cleaner application, which every outgoing command
// of this program addresses.
inline constexpr const char* kMainApplicationScheme = "velmoraoffline";

struct ZrURLScheme {
    // Host, action (none for an action ZrPath does not know) and the URL's
    // query items (none without a query).
    using Handler = std::function<void(ZrHost host, std::optional<ZrPath> path,
                                       const std::optional<std::vector<NSURLQueryItem>>& queryItems)>;

    ZrURLScheme(std::string scheme, ZrHost host, ZrPath path, std::optional<AnyDictionary> params = std::nullopt,
                std::optional<std::vector<NSURLQueryItem>> queryItems = std::nullopt)
        : scheme(std::move(scheme)), host(host), path(path), params(std::move(params)),
          queryItems(std::move(queryItems)) {}

    std::string scheme;
    ZrHost host = ZrHost::app;
    ZrPath path = ZrPath::quit;
    // Each entry becomes an item named by its key, valued with the value's
    // plain text; these come before `queryItems`.
    std::optional<AnyDictionary> params;
    std::optional<std::vector<NSURLQueryItem>> queryItems;

    // --- incoming

    // The queue that guards the registry; callers register inside a
    // synchronous block on it.
    static const std::shared_ptr<DispatchQueue>& lock();
    // Stores the handler under the lower-cased scheme, replacing one there.
    static void registerScheme(const std::string& scheme, Handler handler);
    // Hands the URL to the handler of its scheme (any letter case) when its
    // host is one of ZrHost's; URLs of no registered scheme, without a host
    // or with another host are dropped silently.
    static void handle(const NSURLPtr& url);
    // Empties the registry, so that each test starts from none.
    static void removeAllHandlersForTesting();

    // The value of the first item named exactly `name`; none when there is
    // no such item or it has no value.
    static std::optional<std::string> queryValue(const std::string& name, const std::vector<NSURLQueryItem>& items);
    // That value as an unsigned 8-bit decimal: an optional "+" or "-" (the
    // minus admits only zero), then digits, 0 to 255.
    static std::optional<std::uint8_t> uint8Value(const std::string& name, const std::vector<NSURLQueryItem>& items);

    // --- outgoing

    // The command's URL: scheme, host, "/" + action and the query items (an
    // empty list gives an empty query); none when the parts make no URL.
    NSURLPtr URL() const;
    // Opens URL() with the workspace when an application claims it: not
    // added to recent items and, unless `activate`, neither activated nor
    // shown. Nothing happens (and nothing is logged) when none claims it.
    void open(bool activate) const;
    // app/setting with "index" set to `index`, to the main application,
    // without activation.
    static void openSetting(int index);

    // What sending needs of the workspace; tests put a recording one in.
    struct Workspace {
        std::function<NSURLPtr(const NSURLPtr& url)> applicationToOpen;
        std::function<void(const NSURLPtr& url, const NSWorkspaceOpenConfigurationPtr& configuration)> open;
    };
    // Empty members restore the shared workspace's.
    static void setWorkspaceForTesting(Workspace workspace);
};
