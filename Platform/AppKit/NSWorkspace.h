#pragma once
// The shared workspace without windows: its notification centre (sleep and
// wake from systemd-logind), the desktop's handlers for URLs (XDG MIME
// associations, opened with xdg-open), applications by bundle identifier and
// name, running applications, launching, and the trash.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "AppKit/NSRunningApplication.h"
#include "AppKit/NSWorkspaceOpenConfiguration.h"
#include "Foundation/NSError.h"
#include "Foundation/NSNotification.h"
#include "Foundation/NSURL.h"

class DBusRunLoopSource;
class NSImage;
class SleepWatcher;
class UTType;

// A four-character type code ('fldr').
using OSType = std::uint32_t;
// The file type text of a type code: the four characters in single quotes
// ("'fldr'"), as iconForFileType: takes it.
std::string NSFileTypeForHFSTypeCode(OSType code);

// Posted on the workspace's centre, object the workspace, on the main thread.
extern const NSNotificationName NSWorkspaceWillSleepNotification;  // "NSWorkspaceWillSleepNotification"
extern const NSNotificationName NSWorkspaceDidWakeNotification;    // "NSWorkspaceDidWakeNotification"

// launchAppWithBundleIdentifier:options:... and launchApplicationAtURL:...
enum NSWorkspaceLaunchOptions : unsigned long {
    NSWorkspaceLaunchDefault = 0x00010000,
    NSWorkspaceLaunchWithoutActivation = 0x00000200,
    NSWorkspaceLaunchNewInstance = 0x00080000,
    NSWorkspaceLaunchAndHide = 0x00100000,
};
// launchApplicationAtURL: configuration key: an array of argument texts.
inline constexpr const char* NSWorkspaceLaunchConfigurationArguments = "NSWorkspaceLaunchConfigurationArguments";

// The Launch Services status codes the workspace reports (OSStatus domain).
inline constexpr long kLSApplicationNotFoundErr = -10814;
inline constexpr long kLSNoExecutableErr = -10827;

class NSWorkspace : public NSObject {
public:
    static std::shared_ptr<NSWorkspace> sharedWorkspace();
    // A workspace of its own, listening for sleep on the system bus the
    // environment names (the shared one is made this way, once).
    static std::shared_ptr<NSWorkspace> create();
    std::string className() const override { return "NSWorkspace"; }

    // The workspace's own centre (not the default centre).
    std::shared_ptr<NSNotificationCenter> notificationCenter() const { return notificationCenter_; }

    // The application that opens `url`: the desktop's handler of
    // x-scheme-handler/<scheme>, or for a file URL of the file's type (by
    // its extension in the shared MIME database; a folder is
    // inode/directory). A file URL to the handler's desktop file; none when
    // nothing handles it.
    NSURLPtr URLForApplicationToOpenURL(const NSURLPtr& url) const;
    // Hands the URL to xdg-open (started detached, no shell). False when
    // nothing handles the URL or xdg-open cannot be started.
    bool openURL(const NSURLPtr& url);
    using OpenCompletion = std::function<void(NSRunningApplicationPtr, NSErrorPtr)>;
    // The same; the completion (when given) runs on the main queue with no
    // application and the error, if any.
    void openURL(const NSURLPtr& url, const NSWorkspaceOpenConfigurationPtr& configuration,
                 OpenCompletion completion);

    // The preferred copy of an application (the newest version); none when
    // no application has the identifier.
    NSURLPtr URLForApplicationWithBundleIdentifier(const std::string& bundleIdentifier) const;
    // Every copy, in the order of the application folders.
    std::vector<NSURLPtr> URLsForApplicationsWithBundleIdentifier(const std::string& bundleIdentifier) const;

    std::vector<NSRunningApplicationPtr> runningApplications() const;

    // activateFileViewerSelectingURLs: — shows the items in the desktop's
    // file manager (org.freedesktop.FileManager1 on the session bus), else
    // opens the folder that holds the first one. False when neither works.
    bool activateFileViewerSelectingURLs(const std::vector<NSURLPtr>& fileURLs);

    // Icons from the desktop's icon theme, 32 points square; null when the
    // theme has none for the type. (These come with the drawing classes.)
    // iconForFile: — by the file's type (its name's, or a folder's).
    std::shared_ptr<NSImage> iconForFile(const std::string& path) const;
    // iconForFileType: — a type identifier, a filename extension or a
    // type-code text ("'fldr'" is the folder).
    std::shared_ptr<NSImage> iconForFileType(const std::string& fileType) const;
    std::shared_ptr<NSImage> iconForContentType(const UTType& contentType) const;

    // Starts the application at `applicationURL` (a bundle folder or a
    // desktop file) detached, with the configuration's arguments; unless the
    // configuration asks for a new instance, one already running is handed
    // back instead. The completion runs on the main queue.
    void openApplicationAtURL(const NSURLPtr& applicationURL, const NSWorkspaceOpenConfigurationPtr& configuration,
                              OpenCompletion completion);
    // launchApplicationAtURL:options:configuration:error: — at once; none
    // with `error` set on failure.
    NSRunningApplicationPtr launchApplicationAtURL(const NSURLPtr& applicationURL, NSWorkspaceLaunchOptions options,
                                                   const AnyDictionary& configuration, NSErrorPtr* error = nullptr);
    // launchAppWithBundleIdentifier:options:additionalEventParamDescriptor:
    // launchIdentifier: — the preferred copy; true when it runs.
    bool launchAppWithBundleIdentifier(const std::string& bundleIdentifier, NSWorkspaceLaunchOptions options);
    // launchApplication: — an application by name ("Velmora" or
    // "Velmora.app"); true when it runs (started now or already running).
    bool launchApplication(const std::string& applicationName);

    // recycleURLs:completionHandler: — each file URL to the user's trash, on
    // a background queue; the completion runs on the main queue with the
    // (original, new) pairs of what was moved and the first error.
    using RecycleCompletion = std::function<void(std::vector<std::pair<NSURLPtr, NSURLPtr>>, NSErrorPtr)>;
    void recycleURLs(const std::vector<NSURLPtr>& urls, RecycleCompletion completion);

    NSWorkspace();
    ~NSWorkspace() override;

private:
    // The running application for a launch, or the error.
    NSRunningApplicationPtr launch(const NSURLPtr& applicationURL, const std::vector<std::string>& arguments,
                                   bool newInstance, NSErrorPtr* error);
    void watchSleep();

    std::shared_ptr<NSNotificationCenter> notificationCenter_;
    std::unique_ptr<DBusRunLoopSource> sleepSource_;
    std::unique_ptr<SleepWatcher> sleepWatcher_;
};
