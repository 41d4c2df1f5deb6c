/*
 * Routes the application's launch and URL events to the manager that provider_ supplies. The
 * launch flag decides whether a delivered list is held in urls_ for start() or its first URL goes
 * to ZrURLScheme::handle().
 */
#include "AppManager/AppDelegate.h"

#include "AppManager/AppManager.h"

AppDelegate::AppDelegate() : AppDelegate([] { return AppManager::shared(); }) {}

AppDelegate::AppDelegate(ManagerProvider provider) : provider_(std::move(provider)) {}

void AppDelegate::applicationDidFinishLaunching(const std::shared_ptr<NSNotification>&) {
    // Set before start(), which serves the run loop while it waits for the helper: a URL delivered
    // during that wait already takes the dispatching branch of applicationOpenURLs.
    isApplicationDidFinishLaunching_ = true;
    auto manager = provider_();
    manager->start(urls_);
}

void AppDelegate::applicationOpenURLs(const std::shared_ptr<NSApplication>&, const std::vector<NSURLPtr>& urls) {
    if (!isApplicationDidFinishLaunching_) {
        urls_ = urls;
        return;
    }
    urls_ = std::nullopt;
    provider_();
    if (auto url = zr::detail::firstDispatchableURL(urls)) ZrURLScheme::handle(url);
}

void AppDelegate::applicationWillTerminate(const std::shared_ptr<NSNotification>&) {}

bool AppDelegate::applicationSupportsSecureRestorableState(const std::shared_ptr<NSApplication>&) { return true; }
