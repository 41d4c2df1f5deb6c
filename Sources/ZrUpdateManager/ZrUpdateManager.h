#pragma once
// Keeps an application current and enforces its end of life. The store
// edition asks the store's lookup service for the newest version and offers
// it in the update window; both editions can read an update description
// (XML, at an address the application configures) that forces an update or
// declares the build expired from a date or a system version on, and can
// check an expiry date configured in the application. Forced updates and
// expired builds end in an alert after which the application quits.
//
// Requests go out over https only (plain http reaches loopback hosts only
// while StoreSettings allows it, for tests); answers are read with size
// caps, and release notes are shown as plain text. Configure on the main
// thread before checking; request results are evaluated on the URL
// session's queue, and every alert and window goes to the main queue.

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "Foundation/NSData.h"
#include "Foundation/NSDate.h"
#include "Foundation/NSError.h"
#include "Foundation/NSObject.h"

inline constexpr const char* kZrUpdateSkipVersionKey = "ZrUpdateSkipVersion";

class ZrUpdateManager : public NSObject {
public:
    static const std::shared_ptr<ZrUpdateManager>& shared();
    ZrUpdateManager() = default;
    std::string className() const override { return "ZrUpdateManager"; }

    // The main bundle's display name or name (localised first); kept from
    // the first call.
    static const std::string& appName();

    void setupAppStore(const std::string& appID, const std::optional<std::string>& forceUpdateUrl,
                       const std::optional<std::string>& expiredDate, bool isSkipEnable);
    void setupOffline(const std::optional<std::string>& forceUpdateUrl, const std::optional<std::string>& expiredDate,
                      const std::string& offlineDownloadUrl);
    // The configured expiry date: when it has passed, the expired alert.
    void checkExpiration();
    // Asks the lookup service. `silent`: an automatic check that shows
    // nothing unless a newer version is found.
    void checkUpdate(bool silent);

    const std::optional<std::string>& appID() const { return appID_; }
    void setAppID(std::optional<std::string> v) { appID_ = std::move(v); }
    bool isSkipEnable() const { return isSkipEnable_; }
    void setIsSkipEnable(bool v) { isSkipEnable_ = v; }
    const std::optional<std::string>& forceUpdateUrl() const { return forceUpdateUrl_; }
    void setForceUpdateUrl(std::optional<std::string> v) { forceUpdateUrl_ = std::move(v); }
    const std::optional<std::string>& offlineDownloadUrl() const { return offlineDownloadUrl_; }
    void setOfflineDownloadUrl(std::optional<std::string> v) { offlineDownloadUrl_ = std::move(v); }
    const std::optional<NSDate>& localExpiredDate() const { return localExpiredDate_; }
    void setLocalExpiredDate(std::optional<NSDate> v) { localExpiredDate_ = v; }
    const std::optional<std::string>& appStoreUrl() const { return appStoreUrl_; }
    void setAppStoreUrl(std::optional<std::string> v) { appStoreUrl_ = std::move(v); }
    const std::optional<std::string>& appUpdateUrl() const { return appUpdateUrl_; }
    void setAppUpdateUrl(std::optional<std::string> v) { appUpdateUrl_ = std::move(v); }
    const std::optional<std::string>& appIntroduceUrl() const { return appIntroduceUrl_; }
    void setAppIntroduceUrl(std::optional<std::string> v) { appIntroduceUrl_ = std::move(v); }

    // Module-internal steps, reachable for the module's tests.
    void makeStoreUrls();
    void handleLookupResult(const std::optional<NSData>& data, const NSErrorPtr& error, bool silent);
    void handleForceUpdateXML(const std::optional<NSData>& data, const NSErrorPtr& error, const std::string& appStoreUrl,
                              const std::string& currentVersion, const std::string& newVersion,
                              const std::string& releaseNotes, bool silent);
    void handleOfflineUpdateXML(const std::optional<NSData>& data, const NSErrorPtr& error,
                                const std::string& offlineDownloadUrl);
    void showUpdateWindow(const std::string& newVersion, const std::string& releaseNotes, bool silent);
    void showLatestVersionAlert();
    void showForceUpdateAlert(const std::string& url);
    void showExpireAlert(const std::string& url);
    void showOSExpireAlert(const std::string& url);

private:
    // The expiry check that stands in when a request brings nothing.
    void expiryFallback();
    // A terminating alert: the first button opens `url`, either button quits.
    // Only the first one of the manager shows; later ones are dropped.
    void showTerminatingAlert(const std::string& informative, const std::string& firstButton, const std::string& url);
    // Fetches `url` when it is a permitted address; false when not.
    bool request(const std::string& url, std::function<void(std::optional<NSData>, NSErrorPtr)> completion);

    std::optional<std::string> appID_;
    bool isSkipEnable_ = false;
    std::optional<std::string> forceUpdateUrl_;
    std::optional<std::string> offlineDownloadUrl_;
    std::optional<NSDate> localExpiredDate_;
    std::optional<std::string> appStoreUrl_;
    std::optional<std::string> appUpdateUrl_;
    std::optional<std::string> appIntroduceUrl_;
    // A terminating alert is on its way or shown: the application ends after
    // it, so it is the last one (set from the URL session's queue too).
    std::atomic<bool> terminatingAlertShown_{false};
};
