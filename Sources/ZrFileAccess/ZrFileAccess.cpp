/*
 * Gives a sandboxed app lasting access to files and folders by keeping security-scoped bookmarks
 * in the user defaults, keyed by URL string. A request first looks for a stored bookmark of the
 * item or of a folder above it and starts access from that; otherwise it shows an open panel on
 * the item and saves a bookmark of what the user picks. Broken or stale entries are dropped or
 * renewed wherever they are met. The asynchronous request keeps its panel, completion and options
 * in openPanelModel_, which the panel's handler and the root button both work on.
 */
#include "ZrFileAccess/ZrFileAccess.h"

#include <iostream>

#include "AppKit/NSApplication.h"
#include "AppKit/NSButton.h"
#include "AppKit/NSColor.h"
#include "AppKit/NSTextField.h"
#include "AppKit/NSView.h"
#include "Async/Async.h"
#include "Foundation/NSBundle.h"
#include "Foundation/NSFileManager.h"
#include "Foundation/NSProcessInfo.h"
#include "Foundation/NSURLBookmarks.h"
#include "Foundation/NSUserDefaults.h"
#include "NSString/Paths.h"
#include "NSString/TextFormat.h"
#include "ZrKit/BundleFacts.h"
#include "ZrKit/ModuleBundle.h"

namespace {

// The two flags are 1024 and 256. The second keeps resolving from putting up dialogs, so a lookup
// stays silent and the open panel is what the user sees.
constexpr NSURLBookmarkResolutionOptions kResolveOptions =
    NSURLBookmarkResolutionWithSecurityScope | NSURLBookmarkResolutionWithoutUI;  // 1280

// The function static finds the module's bundle on the first call and keeps it for later ones.
std::string localized(const std::string& key) {
    static const std::shared_ptr<NSBundle> bundle = zr::requireModuleBundle("ZrFileAccess");
    return bundle->localizedStringForKey(key, "", "");
}

// Path components without the root's "/" entries.
std::vector<std::string> namedComponents(const std::string& path) {
    // "/a//b/" gives {"a", "b"}: a slash found right at `start` marks an empty piece, which is
    // skipped.
    std::vector<std::string> names;
    std::size_t start = 0;
    while (start < path.size()) {
        std::size_t slash = path.find('/', start);
        if (slash == std::string::npos) slash = path.size();
        if (slash > start) names.push_back(path.substr(start, slash - start));
        start = slash + 1;
    }
    return names;
}

// "/a/b//" becomes "/a/b", while "/" stays, because the loop stops at one character.
std::string withoutTrailingSlashes(std::string path) {
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    return path;
}

// "/a/b" gives "/a" and "/a" gives "/". Text without a slash gives an empty string, which also
// ends the upward walk in makeOpenPanelModel.
std::string withoutLastComponent(const std::string& path) {
    std::size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return "";
    return slash == 0 ? "/" : path.substr(0, slash);
}

}  // namespace

namespace zr::detail {

// Cuts a folder down to a home folder or a top-level one: "/Users/me/Docs" gives "/Users/me",
// "/Applications/Tools" gives "/Applications", and "/" gives "/Users".
std::string reducedStartFolder(const std::string& folder) {
    auto names = namedComponents(folder);
    if (names.empty()) return "/Users";
    if (names[0] == "Users" && names.size() >= 2) return "/Users/" + names[1];
    return "/" + names[0];
}

}  // namespace zr::detail

// Enables just the item asked for: a parent or child has a different list of components. `paths`
// is taken from the resolved target in makeOpenPanelModel.
bool ZrFileAccessOpenPanelDelegate::panelShouldEnableURL(NSSavePanel&, const NSURLPtr& candidate) {
    return candidate && candidate->pathComponents() == paths;
}

// Made with make_shared because the asynchronous request and the root button call
// shared_from_this, which needs an object already owned by a shared_ptr.
const std::shared_ptr<ZrFileAccess>& ZrFileAccess::shared() {
    static const std::shared_ptr<ZrFileAccess> instance = std::make_shared<ZrFileAccess>();
    return instance;
}

// Newest first, since each test also matches all later versions: 15.3 is at least 14.8 too and
// would come out false if that test ran earlier. So 14.7 gives true, 14.8 false, 15.6 true, and
// 15.7 and later false.
bool ZrFileAccess::rootPathAuthIsAvailableOn(const OperatingSystemVersion& version) {
    auto atLeast = [&](OperatingSystemVersion than) { return OperatingSystemVersionCompare(version, than) >= 0; };
    if (atLeast({15, 7, 0})) return false;
    if (atLeast({15, 0, 0})) return true;
    if (atLeast({14, 8, 0})) return false;
    return true;
}

ZrFileAccess::ZrFileAccess()
    : rootPathAuthIsAvailable_(rootPathAuthIsAvailableOn(NSProcessInfo::processInfo()->operatingSystemVersion())) {}

// Worked out once and cached; without a main bundle the name is empty.
const std::string& ZrFileAccess::appName() {
    static const std::string name = [] {
        auto bundle = NSBundle::mainBundle();
        return bundle ? zr::detail::bundleDisplayName(*bundle) : std::string();
    }();
    return name;
}

// Hands out a copy, so callers may change it freely; nothing is kept until writeBookmarks. A
// missing entry reads as an empty dictionary.
AnyDictionary ZrFileAccess::storedBookmarks() const {
    auto stored = NSUserDefaults::standardUserDefaults()->dictionaryForKey(kZrBookmarkDatasKey);
    return stored ? *stored : AnyDictionary();
}

void ZrFileAccess::writeBookmarks(const AnyDictionary& bookmarks) {
    auto defaults = NSUserDefaults::standardUserDefaults();
    defaults->setObject(Any(bookmarks), kZrBookmarkDatasKey);
    defaults->synchronize();
}

std::optional<ZrFileAccess::Grant> ZrFileAccess::coveringGrant(const NSURLPtr& start) const {
    if (!start) return std::nullopt;
    const AnyDictionary bookmarks = storedBookmarks();
    auto dataUnder = [&](const NSURLPtr& url) -> std::optional<Grant> {
        auto found = bookmarks.find(url->absoluteString());
        if (found == bookmarks.end() || !found->second.asData()) return std::nullopt;
        return Grant{found->first, *found->second.asData()};
    };
    NSURLPtr url = start;
    while (url->path().size() > 1) {
        if (auto grant = dataUnder(url)) return grant;
        url = url->URLByDeletingLastPathComponent();
    }
    return dataUnder(url);
}

// The data may belong to a folder above `url`, since the lookup goes through coveringGrant.
std::optional<NSData> ZrFileAccess::bookmarkData(const NSURLPtr& url) const {
    auto grant = coveringGrant(url);
    if (!grant) return std::nullopt;
    return grant->data;
}

// Reads the whole dictionary, changes one entry and writes it all back. No lock joins these steps,
// so changes must come from one thread at a time.
void ZrFileAccess::storeBookmark(const NSData& data, const NSURLPtr& url) {
    AnyDictionary bookmarks = storedBookmarks();
    bookmarks[url->absoluteString()] = Any(data);
    writeBookmarks(bookmarks);
}

void ZrFileAccess::removeBookmarkKey(const std::string& key) {
    AnyDictionary bookmarks = storedBookmarks();
    bookmarks.erase(key);
    writeBookmarks(bookmarks);
}

// Drops only the entry stored under exactly this URL; a grant on a folder above stays and goes on
// covering the item.
void ZrFileAccess::removeBookmark(const NSURLPtr& url) {
    if (url) removeBookmarkKey(url->absoluteString());
}

// A temporary grant skips the store but still needs its bookmark to be made, so a failure there
// ends both kinds. The result tells whether access started, not whether the bookmark was stored.
bool ZrFileAccess::saveBookmark(const NSURLPtr& url, bool tempAuth) {
    NSErrorPtr error;
    auto data = NSURLBookmarkData(url, NSURLBookmarkCreationWithSecurityScope, &error);
    if (!data) {
        std::cout << "Error saving bookmark data: " << (error ? error->description() : "") << std::endl;
        return false;
    }
    if (!tempAuth) storeBookmark(*data, url);
    return NSURLStartAccessingSecurityScopedResource(url);
}

bool ZrFileAccess::startAccessing(const std::string& path) { return startAccessing(NSURL::fileURLWithPath(path)); }

bool ZrFileAccess::startAccessing(const NSURLPtr& requested) {
    if (!requested) return false;
    // The same form as a request stored it under, so that a grant made
    // through a linked path is found through that path again.
    NSURLPtr url = requested->URLByStandardizingPath()->URLByResolvingSymlinksInPath();
    auto grant = coveringGrant(url);
    if (!grant) return false;
    NSErrorPtr error;
    auto resolved = NSURLResolveBookmarkData(grant->data, kResolveOptions, &error);
    if (!resolved) {
        std::cout << "Error resolving bookmark data: " << (error ? error->description() : "") << std::endl;
        // The broken entry is the one that was used, which may be an ancestor's.
        removeBookmarkKey(grant->key);
        return false;
    }
    // A stale bookmark still resolves but has to be made anew. The old key goes first: if the URL
    // is unchanged the new entry has the same key, and removing afterwards would delete it. If the
    // item has moved, the entry moves to its new URL.
    if (resolved->isStale) {
        removeBookmarkKey(grant->key);
        return saveBookmark(resolved->url, false);
    }
    return NSURLStartAccessingSecurityScopedResource(resolved->url);
}

void ZrFileAccess::restoreAccess() {
    // The loop walks a copy, so entries can be removed and stored inside it; those added on the
    // way are not visited.
    for (const auto& [key, value] : storedBookmarks()) {
        (void)value;
        NSURLPtr url = NSURL::URLWithString(key);
        if (!url) continue;
        // Looked up afresh, because an earlier round may have dropped this entry; then a folder
        // above may answer, or nothing.
        auto grant = coveringGrant(url);
        if (!grant) continue;
        NSErrorPtr error;
        auto resolved = NSURLResolveBookmarkData(grant->data, kResolveOptions, &error);
        if (!resolved) {
            std::cout << "Error resolving bookmark data: " << (error ? error->description() : "") << std::endl;
            removeBookmarkKey(grant->key);
            continue;
        }
        // Renews the entry without saveBookmark, which would start access itself; here fresh and
        // renewed bookmarks share the one start below.
        if (resolved->isStale) {
            removeBookmarkKey(grant->key);
            NSErrorPtr saveError;
            auto data = NSURLBookmarkData(resolved->url, NSURLBookmarkCreationWithSecurityScope, &saveError);
            if (!data) {
                std::cout << "Error saving bookmark data: " << (saveError ? saveError->description() : "")
                          << std::endl;
                continue;
            }
            storeBookmark(*data, resolved->url);
        }
        // The result is ignored so that one item that cannot be opened does not keep the rest from
        // being restored.
        NSURLStartAccessingSecurityScopedResource(resolved->url);
    }
}

// Returns no model once access has started from a stored bookmark, which the requestAccess methods
// take as success. Otherwise it returns a configured panel that has not been shown yet.
std::optional<ZrFileAccessOpenPanelModel> ZrFileAccess::makeOpenPanelModel(const NSURLPtr& url) {
    if (!url) return std::nullopt;
    NSURLPtr target = url->URLByStandardizingPath()->URLByResolvingSymlinksInPath();
    if (auto grant = coveringGrant(target)) {
        NSErrorPtr error;
        auto resolved = NSURLResolveBookmarkData(grant->data, kResolveOptions, &error);
        if (!resolved) {
            std::cout << "Error resolving bookmark data: " << (error ? error->description() : "") << std::endl;
            removeBookmarkKey(grant->key);
        } else if (!resolved->isStale) {
            // When starting fails the entry stays, and the user is asked through the panel.
            if (NSURLStartAccessingSecurityScopedResource(resolved->url)) return std::nullopt;
        } else {
            removeBookmarkKey(grant->key);
            if (saveBookmark(resolved->url, false)) return std::nullopt;
        }
    }

    auto files = NSFileManager::defaultManager();
    // Without this, taking the last component off "/a/b/" would give "/a/b" again instead of "/a".
    const std::string targetPath = withoutTrailingSlashes(target->path());
    // Climbs to the nearest folder that exists: with only "/a" on disk, "/a/b/c" starts at "/a".
    std::string start = targetPath;
    while (start.size() > 1 && !files->fileExistsAtPath(start)) start = withoutLastComponent(start);
    // Comes before the comparison below, which must see the final folder: "/Applications" reduces
    // to itself, equals the target and so opens at "/".
    if (!rootPathAuthIsAvailable_) start = zr::detail::reducedStartFolder(start);
    // The desktop's dialog offers the items of the folder it shows, and
    // either files or folders: the item asked for is shown in its own folder
    // (opened inside, the dialog would offer only what lies below it), and
    // the dialog picks its kind.
    if (start == targetPath && start != "/") start = withoutLastComponent(start);
    bool isFolder = false;
    // For an item that does not exist, the form of the URL is the only hint of its kind.
    if (!files->fileExistsAtPath(targetPath, &isFolder)) isFolder = target->hasDirectoryPath() || targetPath == "/";

    // Also returned in the model, so the delegate lives as long as the request however the panel
    // holds it.
    auto delegate = std::make_shared<ZrFileAccessOpenPanelDelegate>(target, target->pathComponents());
    auto panel = NSOpenPanel::openPanel();
    panel->setCanCreateDirectories(false);
    panel->setCanChooseFiles(true);
    panel->setCanChooseDirectories(true);
    panel->setDesktopDialogChoosesDirectories(isFolder);
    panel->setAllowsMultipleSelection(false);
    panel->setShowsHiddenFiles(false);
    panel->setExtensionHidden(false);
    panel->setPrompt(localized("File access prompt"));
    panel->setTitle(localized("File access title"));
    panel->setMessage(zr::formatText(localized("File access message"), {appName()}));
    panel->setDirectoryURL(NSURL::fileURLWithPath(start, true));
    panel->setDelegate(delegate);
    return ZrFileAccessOpenPanelModel{panel, delegate, nullptr, false};
}

bool ZrFileAccess::requestAccess(const std::string& path, bool tempAuth) {
    return requestAccess(NSURL::fileURLWithPath(path), tempAuth);
}

// Blocks in runModal until the user answers. It leaves openPanelModel_ alone and offers no root
// button.
bool ZrFileAccess::requestAccess(const NSURLPtr& url, bool tempAuth) {
    auto model = makeOpenPanelModel(url);
    if (!model) return true;
    NSApp()->activateIgnoringOtherApps(true);
    NSModalResponse response = model->openPanel->runModal();
    if (response == NSModalResponseOK && model->openPanel->URL())
        return saveBookmark(model->openPanel->URL(), tempAuth);
    return false;
}

void ZrFileAccess::requestAccess(const std::string& path, bool tempAuth, std::function<void(bool)> completion) {
    requestAccess(NSURL::fileURLWithPath(path), tempAuth, std::move(completion));
}

void ZrFileAccess::requestAccess(const NSURLPtr& url, bool tempAuth, std::function<void(bool)> completion) {
    auto model = makeOpenPanelModel(url);
    if (!model) {
        // Here the completion runs before requestAccess returns, so callers must be ready for
        // that.
        if (completion) completion(true);
        return;
    }
    model->completionHandler = completion;
    model->tempAuth = tempAuth;
    // Stores a copy, so the completion and the flag have to be set before this line.
    openPanelModel_ = model;
    auto panel = model->openPanel;
    if (rootPathAuthIsAvailable_ && model->delegate->url->path() != "/" && allowRootOption_)
        panel->setAccessoryView(makeRootAccessory());
    NSApp()->activateIgnoringOtherApps(true);
    // The handler holds a strong reference, keeping this object alive while the panel is open.
    auto self = std::static_pointer_cast<ZrFileAccess>(shared_from_this());
    panel->beginWithCompletionHandler([self, completion](NSModalResponse response) {
        bool granted = false;
        // The bookmark is made for the URL the panel reports, which then also becomes its key.
        if (response == NSModalResponseOK && self->openPanelModel_ && self->openPanelModel_->openPanel->URL())
            granted = self->saveBookmark(self->openPanelModel_->openPanel->URL(), self->openPanelModel_->tempAuth);
        // Ended before the caller hears of it, so that the caller may ask again.
        self->openPanelModel_.reset();
        if (completion) completion(granted);
    });
}

std::shared_ptr<NSView> ZrFileAccess::makeRootAccessory() {
    auto self = std::static_pointer_cast<ZrFileAccess>(shared_from_this());
    // The button's target is this very object, which is what makes the static_cast in the action
    // valid.
    auto button = NSButton::buttonWithTitle(localized("Authorization root directory"), self,
                                            [](NSObject& target, const std::shared_ptr<NSControl>& sender) {
                                                static_cast<ZrFileAccess&>(target).authRootPath(
                                                    std::dynamic_pointer_cast<NSButton>(sender));
                                            });
    button->setBezelColor(NSColor::controlAccentColor());
    button->sizeToFit();
    auto label = NSTextField::wrappingLabelWithString(
        zr::formatText(localized("Authorization root directory message"), {appName()}));
    constexpr CGFloat kLabelWidth = 360;
    CGSize labelSize = label->sizeThatFits({kLabelWidth, 0});
    CGSize buttonSize = button->frame().size;
    // Leaves 15 points above and below the label. With a 120 by 32 button and a label 48 high, the
    // height is 78, the label starts at x 150 and the view is 530 wide; the button sits at y 23
    // and the label at y 15.
    const CGFloat height = labelSize.height + 30;
    const CGFloat buttonX = 20, labelX = buttonX + buttonSize.width + 10;
    auto accessory = std::make_shared<NSView>(CGRect{{0, 0}, {labelX + kLabelWidth + 20, height}});
    button->setFrame({{buttonX, (height - buttonSize.height) / 2}, buttonSize});
    label->setFrame({{labelX, (height - labelSize.height) / 2}, labelSize});
    accessory->addSubview(button);
    accessory->addSubview(label);
    return accessory;
}

void ZrFileAccess::authRootPath(const std::shared_ptr<NSButton>& sender) {
    // Keeps the button from being pressed again during the wait below.
    if (sender) sender->setEnabled(false);
    if (openPanelModel_) openPanelModel_->openPanel->close();
    auto self = std::static_pointer_cast<ZrFileAccess>(shared_from_this());
    Async::after(0.2, [self] {
        // If the panel's handler has run in the meantime, it has cleared the model and the caller
        // has its answer.
        if (!self->openPanelModel_) return;
        // A copy, because the new request overwrites openPanelModel_ while the old completion is
        // still needed. As its target is "/", the new panel shows no root button.
        auto model = *self->openPanelModel_;
        if (!model.completionHandler) {
            // Nobody waits for the answer: the closed panel's request simply ends.
            self->openPanelModel_.reset();
            return;
        }
        self->requestAccess(NSURL::fileURLWithPath("/", true), model.tempAuth, model.completionHandler);
    });
}

void ZrFileAccess::revokeAccess(const std::string& path) { revokeAccess(NSURL::fileURLWithPath(path)); }

void ZrFileAccess::revokeAccess(const NSURLPtr& url) { removeBookmark(url); }

// Drops the whole dictionary at once, after which storedBookmarks reads as empty.
void ZrFileAccess::revokeAllAccess() {
    auto defaults = NSUserDefaults::standardUserDefaults();
    defaults->removeObjectForKey(kZrBookmarkDatasKey);
    defaults->synchronize();
}
