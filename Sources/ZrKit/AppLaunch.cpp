/*
 * Starts other applications through the shared workspace, choosing the call by system version.
 * RunAppWithBundleID and RunAppWithName first look for a running copy and launch nothing if they
 * find one, while RunAppAtPath always asks the workspace to open the path. On newer systems the
 * launches by identifier and by path report from the workspace's handler; on older ones they
 * report before the function returns.
 */
#include <cstdio>

#include "AppKit/NSRunningApplication.h"
#include "AppKit/NSWorkspace.h"
#include "Dispatch/DispatchQueue.h"
#include "Foundation/NSProcessInfo.h"
#include "ZrKit/AppInfo.h"

namespace {

// The patch number is fixed at 0, so 11.0 and everything after it satisfies systemIsAtLeast(11).
bool systemIsAtLeast(std::int64_t major, std::int64_t minor = 0) {
    return NSProcessInfo::processInfo()->isOperatingSystemAtLeastVersion({major, minor, 0});
}

}  // namespace

void RunAppWithBundleID(const std::string& bundleId, const std::optional<std::vector<std::string>>& arguments,
                        bool activates, std::function<void(bool)> completion) {
    // Holds the completion by reference, so it may be called only until the completion is moved
    // into the launch handler below.
    auto done = [&completion](bool launched) {
        if (completion) completion(launched);
    };
    if (!NSRunningApplication::runningApplicationsWithBundleIdentifier(bundleId).empty()) return done(true);

    const auto workspace = NSWorkspace::sharedWorkspace();
    if (!systemIsAtLeast(11)) {
        auto options = activates ? NSWorkspaceLaunchDefault : NSWorkspaceLaunchWithoutActivation;
        return done(workspace->launchAppWithBundleIdentifier(bundleId, options));
    }
    NSURLPtr url = workspace->URLForApplicationWithBundleIdentifier(bundleId);
    if (!url) return done(false);
    auto configuration = NSWorkspaceOpenConfiguration::configuration();
    configuration->setActivates(activates);
    configuration->setArguments(arguments.value_or(std::vector<std::string>{}));
    // The handler takes ownership of the completion because it can run after this function has
    // returned.
    workspace->openApplicationAtURL(url, configuration,
                                    [completion = std::move(completion)](NSRunningApplicationPtr app, NSErrorPtr error) {
                                        bool launched = app && !error;
                                        // The workspace may call the handler off the main thread.
                                        // The outcome is reduced to a flag first, so only that and
                                        // the completion cross to the main queue.
                                        DispatchQueue::main()->async([completion, launched] {
                                            if (completion) completion(launched);
                                        });
                                    });
}

void RunAppWithName(const std::string& name, double delay, std::function<void()> success) {
    const auto workspace = NSWorkspace::sharedWorkspace();
    bool running = false;
    for (const auto& app : workspace->runningApplications())
        if (app->localizedName() == name) running = true;
    // An application already running under that name skips the launch and still counts as success.
    if (!running && !workspace->launchApplication(name)) return;
    if (!success) return;
    // A delay of zero or less calls success on the caller's thread, before this function returns.
    if (delay > 0)
        DispatchQueue::main()->asyncAfter(delay, std::move(success));
    else
        success();
}

void RunAppAtPath(const std::string& path, std::function<void(bool)> completion) {
    NSURLPtr url = NSURL::fileURLWithPath(path);
    const auto workspace = NSWorkspace::sharedWorkspace();
    if (systemIsAtLeast(10, 15)) {
        workspace->openApplicationAtURL(url, NSWorkspaceOpenConfiguration::configuration(),
                                        [completion = std::move(completion)](NSRunningApplicationPtr app,
                                                                             NSErrorPtr error) {
                                            // The completion runs directly inside the workspace's
                                            // handler, without the hop to the main queue that
                                            // RunAppWithBundleID makes.
                                            if (completion) completion(app && !error);
                                        });
        return;
    }
    NSErrorPtr error;
    bool launched = workspace->launchApplicationAtURL(url, NSWorkspaceLaunchDefault, {}, &error) != nullptr;
    if (!launched) {
        // The error can still be null after a failed launch; the text after "error: " is then
        // empty.
        std::string line = "RunAppWithPath: " + path + ", error: " + (error ? error->description() : std::string());
        std::printf("%s\n", line.c_str());
        // Output to a pipe or file is buffered, so the flush makes the line appear at once.
        std::fflush(stdout);
    }
    if (completion) completion(launched);
}
