/*
 * Finds the applications that handle a URL or carry an identifier, starts programs detached, moves
 * files to the trash and relays sleep and wake notices. Opening a URL hands it to xdg-open, except
 * for settings URLs; the methods that start an application go through launch, which hands back a
 * running copy or starts a new one. Launching is done before the method returns and its completion
 * is then queued on the main queue, while trashing runs on a background queue. Sleep signals reach
 * the notification centre through a callback that holds the workspace weakly.
 */
#include "AppKit/NSWorkspace.h"
#include "AppKit/StoreScheme.h"

#include <filesystem>
#include <strings.h>

#include "AppKit/ApplicationDirectory.h"
#include "AppKit/DesktopEntry.h"
#include "AppKit/DetachedLaunch.h"
#include "AppKit/MimeApps.h"
#include "AppKit/ProcessTable.h"
#include "AppKit/SettingsPanes.h"
#include "AppKit/SleepWatcher.h"
#include "AppKit/Trash.h"
#include "AppKit/URLForwarding.h"
#include "Dispatch/DispatchQueue.h"
#include "Foundation/DBusConnection.h"
#include "Foundation/DBusRunLoopSource.h"

namespace fs = std::filesystem;

const NSNotificationName NSWorkspaceWillSleepNotification = "NSWorkspaceWillSleepNotification";
const NSNotificationName NSWorkspaceDidWakeNotification = "NSWorkspaceDidWakeNotification";

namespace {

// A null URL just leaves its key out of the info, so a missing argument can be reported through
// here too.
NSErrorPtr launchServicesError(long status, const NSURLPtr& url) {
    AnyDictionary info;
    if (url) info[NSURLErrorKey] = Any(std::static_pointer_cast<NSObject>(url));
    return NSError::errorWithDomain(NSOSStatusErrorDomain, status, std::move(info));
}

// Takes an errno value. An empty path or a null URL leaves its key out of the info.
NSErrorPtr posixError(int error, const std::string& path, const NSURLPtr& url) {
    AnyDictionary info;
    if (!path.empty()) info[NSFilePathErrorKey] = Any(path);
    if (url) info[NSURLErrorKey] = Any(std::static_pointer_cast<NSObject>(url));
    return NSError::errorWithDomain(NSPOSIXErrorDomain, error, std::move(info));
}

// Schemes are compared without regard to case, so "MAILTO" becomes "mailto". The URL must not be
// null. The cast to unsigned char matters because tolower is undefined for negative char values.
std::string lowerScheme(const NSURLPtr& url) {
    std::string scheme = url->scheme().value_or("");
    for (auto& c : scheme) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return scheme;
}

}  // namespace

std::shared_ptr<NSWorkspace> NSWorkspace::sharedWorkspace() {
    // Made once and kept for the process (never destroyed: sleep signals may
    // arrive while static objects go away).
    static auto* workspace = new std::shared_ptr<NSWorkspace>(create());
    return *workspace;
}

std::shared_ptr<NSWorkspace> NSWorkspace::create() {
    auto workspace = std::make_shared<NSWorkspace>();
    // Must follow make_shared: watchSleep takes a weak reference to the workspace, which needs a
    // shared owner.
    workspace->watchSleep();
    return workspace;
}

NSWorkspace::NSWorkspace() : notificationCenter_(std::make_shared<NSNotificationCenter>()) {}

// Defined here because the header only forward-declares SleepWatcher and DBusRunLoopSource, and
// unique_ptr needs the complete types to delete them.
NSWorkspace::~NSWorkspace() = default;

void NSWorkspace::watchSleep() {
    // logind lives on the system bus; without one there is no sleep to hear of.
    auto connection = DBusConnection::open(DBusConnection::Bus::system);
    if (!connection) return;
    // The workspace owns the watcher, so a strong reference in its callback would keep the
    // workspace alive through its own member.
    std::weak_ptr<NSWorkspace> weak = weakSelf<NSWorkspace>();
    sleepWatcher_ = SleepWatcher::watch(connection, [weak](bool goingToSleep) {
        auto workspace = weak.lock();
        if (!workspace) return;
        workspace->notificationCenter_->postNotificationName(
            goingToSleep ? NSWorkspaceWillSleepNotification : NSWorkspaceDidWakeNotification, Any(workspace));
    });
    // Without a watcher nothing here needs the connection's messages, so no run loop source is
    // made for it.
    if (sleepWatcher_) sleepSource_ = std::make_unique<DBusRunLoopSource>(connection);
}

NSURLPtr NSWorkspace::URLForApplicationToOpenURL(const NSURLPtr& url) const {
    if (!url || !url->scheme()) return nullptr;
    std::string mimeType;
    if (url->isFileURL()) {
        std::error_code ec;
        const std::string path = url->path();
        // The error_code form does not throw. A path that does not exist counts as no directory,
        // and its file name alone then decides the type, so the lookup also works for files not
        // yet written.
        if (fs::is_directory(path, ec)) {
            mimeType = "inode/directory";
        } else if (auto type = MimeApps::mimeTypeForFileName(fs::path(path).filename().string())) {
            mimeType = *type;
        } else {
            return nullptr;
        }
    } else {
        mimeType = "x-scheme-handler/" + lowerScheme(url);
    }
    auto handler = MimeApps::defaultApplication(mimeType);
    return handler ? NSURL::fileURLWithPath(handler->path(), false) : nullptr;
}

bool NSWorkspace::openURL(const NSURLPtr& link) {
    // Everything below works on the converted URL, not on the link passed in.
    const NSURLPtr url = StoreWebPageForURL(link);
    if (!url || !url->scheme()) return false;
    // Taken before the handler lookup, so a settings URL needs no desktop handler for its scheme.
    if (SettingsPanes::isSettingsURL(*url)) return SettingsPanes::open(*url);
    std::string target;
    if (url->isFileURL()) {
        std::error_code ec;
        target = url->path();
        // xdg-open runs detached and only its start is reported back, so a missing file has to be
        // caught here.
        if (!fs::exists(target, ec)) return false;
    } else {
        // For the same reason the handler is looked up first, although xdg-open is given the URL
        // and not the handler.
        if (!URLForApplicationToOpenURL(url)) return false;
        target = url->absoluteString();
    }
    // Both forms start with "/" or a scheme, so xdg-open never reads them as
    // an option.
    return LaunchDetached({"xdg-open", target}).error == 0;
}

void NSWorkspace::openURL(const NSURLPtr& url, const NSWorkspaceOpenConfigurationPtr&, OpenCompletion completion) {
    NSErrorPtr error;
    if (!openURL(url)) {
        // openURL returns no cause, so it is worked out afterwards. A null URL, one without a
        // scheme or one that nothing handles gives kLSApplicationNotFoundErr; other failures give
        // ENOENT.
        bool handled = url && url->scheme() && (url->isFileURL() || URLForApplicationToOpenURL(url));
        error = handled ? posixError(ENOENT, "xdg-open", url) : launchServicesError(kLSApplicationNotFoundErr, url);
    }
    if (!completion) return;
    // Queued even on failure, so a caller on the main thread gets its method call back before the
    // completion runs.
    DispatchQueue::main()->async([completion = std::move(completion), error] { completion(nullptr, error); });
}

NSURLPtr NSWorkspace::URLForApplicationWithBundleIdentifier(const std::string& bundleIdentifier) const {
    auto app = ApplicationDirectory::preferredApplication(bundleIdentifier);
    // isBundle doubles as the directory flag of the URL: a bundle is a folder, a desktop file is
    // not.
    return app ? NSURL::fileURLWithPath(app->path, app->isBundle) : nullptr;
}

std::vector<NSURLPtr> NSWorkspace::URLsForApplicationsWithBundleIdentifier(
    const std::string& bundleIdentifier) const {
    std::vector<NSURLPtr> urls;
    for (const auto& app : ApplicationDirectory::applicationsWithBundleIdentifier(bundleIdentifier))
        urls.push_back(NSURL::fileURLWithPath(app.path, app.isBundle));
    return urls;
}

std::vector<NSRunningApplicationPtr> NSWorkspace::runningApplications() const {
    return NSRunningApplication::runningApplications();
}

NSRunningApplicationPtr NSWorkspace::launch(const NSURLPtr& applicationURL, const std::vector<std::string>& arguments,
                                            bool newInstance, NSErrorPtr* error) {
    // Lets each failure below fill in the error and return null in one statement; callers that do
    // not want the reason pass a null pointer.
    auto fail = [&](NSErrorPtr e) -> NSRunningApplicationPtr {
        if (error) *error = std::move(e);
        return nullptr;
    };
    if (!applicationURL || !applicationURL->isFileURL())
        return fail(launchServicesError(kLSApplicationNotFoundErr, applicationURL));
    auto app = ApplicationDirectory::applicationAt(applicationURL->path());
    if (!app) return fail(launchServicesError(kLSApplicationNotFoundErr, applicationURL));
    if (app->executable.empty()) return fail(launchServicesError(kLSNoExecutableErr, applicationURL));

    if (!newInstance) {
        for (auto& running : NSRunningApplication::runningApplications()) {
            auto bundle = running->bundleURL();
            // A bundle is matched by its folder's path, so another copy elsewhere does not count
            // as running. A desktop file is matched by its executable. The arguments are not used
            // when a running copy is handed back.
            bool same = app->isBundle ? bundle && bundle->path() == applicationURL->path()
                                      : running->executableURL() && running->executableURL()->path() == app->executable;
            if (same && !running->isTerminated()) return running;
        }
    }

    std::vector<std::string> command;
    if (app->isBundle) {
        // Each argument stays an element of its own, so "a b" is not split at the space.
        command.push_back(app->executable);
        command.insert(command.end(), arguments.begin(), arguments.end());
    } else {
        // The desktop entry builds the command itself, since its Exec line decides where arguments
        // go. An entry that cannot be loaded and one that yields no command are both reported as
        // having no executable.
        auto entry = DesktopEntry::load(app->path, fs::path(app->path).filename().string());
        auto line = entry ? entry->commandLine(arguments) : std::nullopt;
        if (!line) return fail(launchServicesError(kLSNoExecutableErr, applicationURL));
        command = std::move(*line);
    }
    // The program learns that it is to run beside a running copy of itself.
    std::vector<std::string> environment;
    if (newInstance) environment.push_back(std::string(kNewInstanceEnvironmentVariable) + "=1");
    auto launched = LaunchDetached(command, environment);
    // The error names the program that was to be started, and the URL the caller asked for.
    if (launched.error != 0) return fail(posixError(launched.error, command.front(), applicationURL));

    NSRunningApplication::Facts facts;
    facts.pid = launched.pid;
    // The start time is 0 when the process table has none for the new process, for example if it
    // has already exited.
    facts.startTime = ProcessTable::startTime(launched.pid).value_or(0);
    if (!app->bundleIdentifier.empty()) facts.bundleIdentifier = app->bundleIdentifier;
    if (app->isBundle) facts.bundlePath = app->path;
    facts.executablePath = app->executable;
    facts.localizedName = app->name;
    return std::make_shared<NSRunningApplication>(std::move(facts));
}

void NSWorkspace::openApplicationAtURL(const NSURLPtr& applicationURL,
                                       const NSWorkspaceOpenConfigurationPtr& configuration,
                                       OpenCompletion completion) {
    // A null configuration means the defaults.
    auto config = configuration ? configuration : NSWorkspaceOpenConfiguration::configuration();
    NSErrorPtr error;
    // The launch happens here, on the caller's thread, whether or not there is a completion to
    // tell.
    auto app = launch(applicationURL, config->arguments(), config->createsNewApplicationInstance(), &error);
    if (!completion) return;
    DispatchQueue::main()->async([completion = std::move(completion), app, error] { completion(app, error); });
}

NSRunningApplicationPtr NSWorkspace::launchApplicationAtURL(const NSURLPtr& applicationURL,
                                                            NSWorkspaceLaunchOptions options,
                                                            const AnyDictionary& configuration, NSErrorPtr* error) {
    std::vector<std::string> arguments;
    if (auto it = configuration.find(NSWorkspaceLaunchConfigurationArguments); it != configuration.end()) {
        // A value that is not an array gives no arguments, and items that are not strings are
        // skipped: "-a", 3, "b" passes on "-a" and "b".
        if (auto* list = it->second.asArray())
            for (const auto& item : *list)
                if (auto* text = item.asString()) arguments.push_back(*text);
    }
    // Options are bits that may be combined: 0x00090000 (default plus new instance) masked with
    // 0x00080000 is not zero, so it asks for a new instance.
    return launch(applicationURL, arguments, (options & NSWorkspaceLaunchNewInstance) != 0, error);
}

bool NSWorkspace::launchAppWithBundleIdentifier(const std::string& bundleIdentifier,
                                                NSWorkspaceLaunchOptions options) {
    auto url = URLForApplicationWithBundleIdentifier(bundleIdentifier);
    // True also when a running copy was handed back, since launch returns null only on failure.
    return url && launch(url, {}, (options & NSWorkspaceLaunchNewInstance) != 0, nullptr) != nullptr;
}

bool NSWorkspace::launchApplication(const std::string& applicationName) {
    auto app = ApplicationDirectory::applicationNamed(applicationName);
    return app && launch(NSURL::fileURLWithPath(app->path, app->isBundle), {}, false, nullptr) != nullptr;
}

void NSWorkspace::recycleURLs(const std::vector<NSURLPtr>& urls, RecycleCompletion completion) {
    // The block keeps its own copy of the URLs, because the caller's vector may be gone when it
    // runs. It does not capture the workspace, so it does not depend on its lifetime.
    DispatchQueue::global(DispatchQoS::userInitiated)->async([urls, completion = std::move(completion)] {
        std::vector<std::pair<NSURLPtr, NSURLPtr>> moved;
        NSErrorPtr firstError;
        for (const auto& url : urls) {
            // Null entries are passed over without counting as errors.
            if (!url) continue;
            NSErrorPtr error;
            if (!url->isFileURL()) {
                AnyDictionary info;
                info[NSURLErrorKey] = Any(std::static_pointer_cast<NSObject>(url));
                error = NSError::errorWithDomain(NSCocoaErrorDomain, NSFileWriteUnsupportedSchemeError, std::move(info));
            } else {
                auto outcome = Trash::moveToTrash(url->path());
                // The new path and the error are checked separately, so one outcome can add a pair
                // and an error as well.
                if (!outcome.trashedPath.empty())
                    moved.emplace_back(url, NSURL::fileURLWithPath(outcome.trashedPath));
                if (outcome.error != 0) error = posixError(outcome.error, url->path(), url);
            }
            // A failure does not end the loop. If the second of three URLs fails and the others
            // succeed, the completion gets two pairs and the second URL's error.
            if (error && !firstError) firstError = error;
        }
        if (!completion) return;
        // mutable allows the pairs to be moved on into the completion; in a plain lambda the
        // captured vector would be const and be copied.
        DispatchQueue::main()->async([completion, moved = std::move(moved), firstError]() mutable {
            completion(std::move(moved), firstError);
        });
    });
}
