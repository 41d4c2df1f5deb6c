#pragma once
// One receiving instance per application for the URLs it is opened with:
// the running instance owns a well-known session-bus name made from the
// bundle identifier and offers org.freedesktop.Application's Open there; a
// program started later with URLs hands them to it and ends.
//
// The application object calls start() once, before its run loop turns,
// with the URLs among its arguments (URLArguments()). On `forwarded` it
// exits with status 0 at once. Otherwise the handler (what it routes to
// application:openURLs:) receives the launch URLs within start(), and then
// every list that later starts hand over, each URL once, in arrival order,
// from the main queue. Main thread only.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Foundation/NSURL.h"

class DBusConnection;
class DBusExportedObject;

class URLForwarding {
public:
    enum class Outcome {
        serving,    // this instance owns the name and receives
        forwarded,  // the launch URLs went to the running instance: exit with 0
        alone,      // no bus, or the name is held and there was nothing to hand over
    };
    using Handler = std::function<void(const std::vector<NSURLPtr>&)>;

    // `connection` may be null (no session bus): the launch URLs still reach
    // the handler.
    static std::unique_ptr<URLForwarding> start(std::shared_ptr<DBusConnection> connection,
                                                const std::string& bundleIdentifier,
                                                std::vector<NSURLPtr> launchURLs, Handler handler);
    ~URLForwarding();
    URLForwarding(const URLForwarding&) = delete;
    URLForwarding& operator=(const URLForwarding&) = delete;

    Outcome outcome() const { return outcome_; }
    const std::string& busName() const { return busName_; }

    // The bus name for a bundle identifier: its characters outside
    // [A-Za-z0-9_.] become "_", and elements that start with a digit get a
    // leading "_".
    static std::string busNameForBundleIdentifier(const std::string& bundleIdentifier);
    // "/" and the name with "." as "/".
    static std::string objectPathForBusName(const std::string& busName);
    // The arguments (without the program's own path) that are absolute
    // URLs with a scheme.
    static std::vector<NSURLPtr> URLArguments(const std::vector<std::string>& arguments);

private:
    URLForwarding() = default;
    bool serve();
    bool forward(const std::vector<NSURLPtr>& urls);
    void deliver(std::vector<NSURLPtr> urls);

    std::shared_ptr<DBusConnection> connection_;
    std::string busName_;
    std::string path_;
    Outcome outcome_ = Outcome::alone;
    // Shared with deliveries waiting on the main queue; cleared when this
    // object goes, so that none arrives late.
    std::shared_ptr<Handler> handler_;
    std::unique_ptr<DBusExportedObject> object_;
};
