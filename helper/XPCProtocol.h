#pragma once
// The whole interface between the helper com.Quarnix.Velmora.Agent and its
// clients: twelve asynchronous operations, each answered through its reply
// callback. The helper serves it with XPCService; the menu program's client
// connection speaks the same interface.
//
// Calling convention, which the server keeps and clients rely on: a
// connection's messages run one after the other on that connection's own
// serial queue; each reply callback is called exactly once, after the work,
// except uninstallWithReply, which replies first and then works; failures
// travel only as reply values (false, an empty list, absent texts, a
// message), never as errors.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Foundation/Any.h"

class XPCProtocol {
public:
    using VersionReply = std::function<void(const std::optional<std::string>& shortVersion,
                                            const std::optional<std::string>& version)>;
    using EmptyReply = std::function<void()>;
    using RemovalReply = std::function<void(bool success, const std::string& message)>;
    using BoolReply = std::function<void(bool)>;
    using RecordsReply = std::function<void(const std::vector<AnyDictionary>&)>;
    using PidsReply = std::function<void(const std::vector<std::int32_t>&)>;

    // The selectors in declaration order, as the runtime names them; a
    // client and the helper match messages by these.
    static constexpr std::string_view selectors[] = {
        "startWithReply:",
        "uninstallWithReply:",
        "removeWithFilePath:completion:",
        "scanSystemCacheWithReply:",
        "repairSpotlightWithReply:",
        "setAppServiceWithPlistPath:enabled:reply:",
        "removeAppServiceWithPlistPath:exePath:reply:",
        "getWifiRecordsWithReply:",
        "removeWifiRecords:reply:",
        "getPidsOfBundleId:reply:",
        "appThinWithPath:reply:",
        "getAppLoginItemsWithReply:",
    };

    virtual ~XPCProtocol() = default;

    // The installed helper's short version and build number.
    virtual void startWithReply(VersionReply reply) = 0;
    // Replies at once, then removes the installed helper and ends it.
    virtual void uninstallWithReply(EmptyReply reply) = 0;
    virtual void removeWithFilePath(const std::string& path, RemovalReply completion) = 0;
    // Records {"path": text, "size": unsigned bytes}.
    virtual void scanSystemCacheWithReply(RecordsReply reply) = 0;
    virtual void repairSpotlightWithReply(BoolReply reply) = 0;
    virtual void setAppServiceWithPlistPath(const std::string& plistPath, bool enabled, BoolReply reply) = 0;
    // `exePath` is absent when the client sent none.
    virtual void removeAppServiceWithPlistPath(const std::string& plistPath, const std::optional<std::string>& exePath,
                                               BoolReply reply) = 0;
    // The known networks' records, each with "SSID" as text.
    virtual void getWifiRecordsWithReply(RecordsReply reply) = 0;
    virtual void removeWifiRecords(const std::vector<std::string>& names, EmptyReply reply) = 0;
    virtual void getPidsOfBundleId(const std::string& bundleId, PidsReply reply) = 0;
    virtual void appThinWithPath(const std::string& path, BoolReply reply) = 0;
    // Records {"name", "bid", "parentId", "path": text, "enabled": true}.
    virtual void getAppLoginItemsWithReply(RecordsReply reply) = 0;
};
