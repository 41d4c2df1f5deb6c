#pragma once
// The object the helper exports on each accepted connection: it serves the
// twelve operations of XPCProtocol as root. It has no state; every operation
// runs to its end on the calling connection's serial queue and then calls
// its reply exactly once (uninstallWithReply replies first).
//
// System tools run through the kit's process runner by their macOS paths,
// which the platform maps to its stand-ins; fixed system files are read
// under the platform root.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

#include "Foundation/NSObject.h"
#include "Foundation/NSURL.h"
#include "helper/XPCProtocol.h"

class XPCService : public NSObject, public XPCProtocol {
public:
    static std::shared_ptr<XPCService> create() { return std::make_shared<XPCService>(); }
    std::string className() const override { return "XPCService"; }

    // The user logged in at the console; none when nobody is, when the login
    // window shows, or when it is root.
    static std::optional<uid_t> consoleUserUID();

    void startWithReply(VersionReply reply) override;
    void uninstallWithReply(EmptyReply reply) override;
    void removeWithFilePath(const std::string& path, RemovalReply completion) override;
    void scanSystemCacheWithReply(RecordsReply reply) override;
    void repairSpotlightWithReply(BoolReply reply) override;
    void setAppServiceWithPlistPath(const std::string& plistPath, bool enabled, BoolReply reply) override;
    void removeAppServiceWithPlistPath(const std::string& plistPath, const std::optional<std::string>& exePath,
                                       BoolReply reply) override;
    void getWifiRecordsWithReply(RecordsReply reply) override;
    void removeWifiRecords(const std::vector<std::string>& names, EmptyReply reply) override;
    void getPidsOfBundleId(const std::string& bundleId, PidsReply reply) override;
    void appThinWithPath(const std::string& path, BoolReply reply) override;
    void getAppLoginItemsWithReply(RecordsReply reply) override;
};
