#pragma once
// One receiving instance per application: the running instance owns a
// well-known session-bus name made from the bundle identifier and offers
// org.freedesktop.Application's Open and Activate there. A program started
// later hands its URLs over (Open), or, started without any, asks the
// running instance to come forward (Activate), and ends. A start that asks
// for a new instance (what `open -n` launches) runs beside the running one
// and stands in line for the name, so that it receives once the other has
// gone.
//
// The application object calls start() once, before its run loop turns,
// with the URLs among its arguments (URLArguments()). On `forwarded` it
// exits with status 0 at once. Otherwise the handler (what it routes to
// application:openURLs:) receives the launch URLs within start(), and then
// every list that later starts hand over, each URL once, in arrival order,
// from the main queue; the activation handler runs, from the main queue,
// for every later start without URLs. Main thread only.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Foundation/NSURL.h"

class DBusConnection;
class DBusExportedObject;

// Set to "1" in the environment of a program launched as a further
// instance beside a running one.
inline constexpr const char* kNewInstanceEnvironmentVariable = "ZR_NEW_INSTANCE";

class URLForwarding {
public:
    enum class Outcome {
        serving,    // this instance owns the name and receives
        forwarded,  // the start went to the running instance (its URLs, or
                    // an activation): exit with 0
        waiting,    // a new instance beside the running one, in line for the name
        alone,      // no bus, or the running instance could not be reached
    };
    using Handler = std::function<void(const std::vector<NSURLPtr>&)>;
    using ActivationHandler = std::function<void()>;

    // `connection` may be null (no session bus): the launch URLs still reach
    // the handler. A `newInstance` start never hands over: it keeps its
    // launch URLs and waits for the name.
    static std::unique_ptr<URLForwarding> start(std::shared_ptr<DBusConnection> connection,
                                                const std::string& bundleIdentifier,
                                                std::vector<NSURLPtr> launchURLs, Handler handler,
                                                ActivationHandler activationHandler = {}, bool newInstance = false);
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
    // Open with `urls`, or Activate when there are none.
    bool forward(const std::vector<NSURLPtr>& urls);

    std::shared_ptr<DBusConnection> connection_;
    std::string busName_;
    std::string path_;
    Outcome outcome_ = Outcome::alone;
    // Shared with deliveries waiting on the main queue; cleared when this
    // object goes, so that none arrives late.
    std::shared_ptr<Handler> handler_;
    std::shared_ptr<ActivationHandler> activationHandler_;
    std::unique_ptr<DBusExportedObject> object_;
};
