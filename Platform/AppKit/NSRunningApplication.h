#pragma once
// A running application: a process whose executable is the program of an
// installed application (inside <X>.app/Contents/MacOS/, or the program of a
// desktop file that declares a bundle identifier), as /proc shows it.

#include <memory>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

#include "Foundation/NSObject.h"
#include "Foundation/NSURL.h"

class NSRunningApplication : public NSObject {
public:
    // Every running application, by process id.
    static std::vector<std::shared_ptr<NSRunningApplication>> runningApplications();
    // Those whose bundle identifier is `bundleIdentifier` (without regard to
    // case).
    static std::vector<std::shared_ptr<NSRunningApplication>> runningApplicationsWithBundleIdentifier(
        const std::string& bundleIdentifier);
    // The application of a process, when it is one.
    static std::shared_ptr<NSRunningApplication> runningApplicationWithProcessIdentifier(pid_t pid);

    struct Facts {
        pid_t pid = 0;
        unsigned long long startTime = 0;
        std::optional<std::string> bundleIdentifier;
        std::string bundlePath;  // empty for a desktop-file application
        std::string executablePath;
        std::optional<std::string> localizedName;
    };
    explicit NSRunningApplication(Facts facts) : facts_(std::move(facts)) {}
    std::string className() const override { return "NSRunningApplication"; }
    bool isEqual(const NSObject* other) const override;
    std::size_t hash() const override;

    std::optional<std::string> bundleIdentifier() const { return facts_.bundleIdentifier; }
    pid_t processIdentifier() const { return facts_.pid; }
    NSURLPtr bundleURL() const;
    NSURLPtr executableURL() const;
    std::optional<std::string> localizedName() const { return facts_.localizedName; }

    // Asks the application to quit (SIGTERM); false when it has ended or the
    // signal could not be sent.
    bool terminate();
    // Ends it at once (SIGKILL).
    bool forceTerminate();
    // True once the process has ended (a zombie counts as ended).
    bool isTerminated() const;

private:
    Facts facts_;
};

using NSRunningApplicationPtr = std::shared_ptr<NSRunningApplication>;
