#pragma once
// The user's grants of access to files and folders: bookmarks stored in the
// user defaults under "ZrBookmarkDatas" (file-URL text -> bookmark data),
// made by choosing the very item asked for in an open panel, and renewed,
// used and removed here. A stored folder covers everything below it. On
// systems that allow it the asynchronous request offers to grant the whole
// disk instead. Diagnostics go to standard output. Main thread only.

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "Foundation/Any.h"
#include "Foundation/NSData.h"
#include "Foundation/NSObject.h"
#include "Foundation/NSURL.h"
#include "Foundation/OperatingSystemVersion.h"
#include "ZrFileAccess/ZrFileAccessOpenPanel.h"

class NSButton;
class NSView;

inline constexpr const char* kZrBookmarkDatasKey = "ZrBookmarkDatas";

class ZrFileAccess : public NSObject {
public:
    static const std::shared_ptr<ZrFileAccess>& shared();
    ZrFileAccess();
    std::string className() const override { return "ZrFileAccess"; }

    // Whether a system of `version` lets the panel grant the root folder.
    static bool rootPathAuthIsAvailableOn(const OperatingSystemVersion& version);
    // "CFBundleDisplayName", else "CFBundleName" of the main bundle
    // (localised first); "" without either. Kept from the first call.
    static const std::string& appName();

    bool allowRootOption() const { return allowRootOption_; }
    void setAllowRootOption(bool on) { allowRootOption_ = on; }
    bool rootPathAuthIsAvailable() const { return rootPathAuthIsAvailable_; }
    const std::optional<ZrFileAccessOpenPanelModel>& openPanelModel() const { return openPanelModel_; }
    void setOpenPanelModel(std::optional<ZrFileAccessOpenPanelModel> model) { openPanelModel_ = std::move(model); }

    // Starts using the stored grant that covers the item; false without one.
    bool startAccessing(const std::string& path);
    bool startAccessing(const NSURLPtr& url);
    // Renews and starts every stored grant.
    void restoreAccess();
    // Modal request: true when access is there afterwards.
    bool requestAccess(const std::string& path, bool tempAuth);
    bool requestAccess(const NSURLPtr& url, bool tempAuth);
    // Asynchronous request: the completion learns, exactly once, whether
    // access is there afterwards.
    void requestAccess(const std::string& path, bool tempAuth, std::function<void(bool)> completion);
    void requestAccess(const NSURLPtr& url, bool tempAuth, std::function<void(bool)> completion);
    // Removes the entry stored under the URL's text; access already started
    // is not stopped.
    void revokeAccess(const std::string& path);
    void revokeAccess(const NSURLPtr& url);
    void revokeAllAccess();

    // The panel for a request of `url`; none when a working grant already
    // gives access.
    std::optional<ZrFileAccessOpenPanelModel> makeOpenPanelModel(const NSURLPtr& url);
    // The root-folder button's action.
    void authRootPath(const std::shared_ptr<NSButton>& sender);

    // The stored grants; a stored value of another type counts as none.
    AnyDictionary storedBookmarks() const;
    // The data of the nearest stored grant at or above the URL.
    std::optional<NSData> bookmarkData(const NSURLPtr& url) const;
    void storeBookmark(const NSData& data, const NSURLPtr& url);
    void removeBookmark(const NSURLPtr& url);
    // Creates the grant, stores it unless `tempAuth`, and starts access.
    bool saveBookmark(const NSURLPtr& url, bool tempAuth);

private:
    struct Grant {
        std::string key;
        NSData data;
    };
    std::optional<Grant> coveringGrant(const NSURLPtr& url) const;
    void removeBookmarkKey(const std::string& key);
    void writeBookmarks(const AnyDictionary& bookmarks);
    std::shared_ptr<NSView> makeRootAccessory();

    bool allowRootOption_ = false;
    const bool rootPathAuthIsAvailable_;
    std::optional<ZrFileAccessOpenPanelModel> openPanelModel_;
};

namespace zr::detail {
// Where the panel opens when the root folder cannot be granted: a user's
// home folder for items below /Users, else the item's top-level folder;
// "/Users" for the root itself.
std::string reducedStartFolder(const std::string& folder);
}  // namespace zr::detail
