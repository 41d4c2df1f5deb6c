#pragma once
// The application's delegate: holds the URLs the desktop delivers before
// launching has finished and hands them to AppManager's start-up; from then
// on a delivered URL is dispatched at once. Main thread only.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "AppKit/NSApplication.h"
#include "Foundation/NSObject.h"

class AppManager;

class AppDelegate : public NSObject, public NSApplicationDelegate {
public:
    using ManagerProvider = std::function<std::shared_ptr<AppManager>()>;

    // The delegate of the program, which reaches AppManager::shared().
    AppDelegate();
    // A delegate that reaches the manager `provider` gives (each call must
    // give the same one).
    explicit AppDelegate(ManagerProvider provider);
    std::string className() const override { return "AppDelegate"; }

    const std::optional<std::vector<NSURLPtr>>& urls() const { return urls_; }
    void setUrls(std::optional<std::vector<NSURLPtr>> urls) { urls_ = std::move(urls); }
    bool isApplicationDidFinishLaunching() const { return isApplicationDidFinishLaunching_; }
    void setIsApplicationDidFinishLaunching(bool finished) { isApplicationDidFinishLaunching_ = finished; }

    // Sets the launch flag, makes the manager and runs its start-up with the
    // URLs held so far.
    void applicationDidFinishLaunching(const std::shared_ptr<NSNotification>& notification) override;
    // Before launching has finished the list replaces the held one; after,
    // the held list is dropped and only the first URL, unless it is a file
    // URL, is dispatched.
    void applicationOpenURLs(const std::shared_ptr<NSApplication>& application,
                             const std::vector<NSURLPtr>& urls) override;
    void applicationWillTerminate(const std::shared_ptr<NSNotification>& notification) override;
    bool applicationSupportsSecureRestorableState(const std::shared_ptr<NSApplication>& application) override;

private:
    ManagerProvider provider_;
    std::optional<std::vector<NSURLPtr>> urls_;
    bool isApplicationDidFinishLaunching_ = false;
};
