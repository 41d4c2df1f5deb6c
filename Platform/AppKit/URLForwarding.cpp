/*
 * Claims a session-bus name derived from the bundle identifier, then either serves calls on it or
 * passes the launch URLs to its present owner. start() derives the name and object path first,
 * because serve() and forward() both rely on them and two processes meet only if they derive them
 * alike. Incoming calls are parsed in serve() and posted to the main queue, where they reach
 * handlers held through shared pointers. The destructor empties those handlers, so work still
 * queued finds nothing to run.
 */
#include "AppKit/URLForwarding.h"

#include "Dispatch/DispatchQueue.h"
#include "Foundation/DBusConnection.h"
#include "Foundation/DBusExportedObject.h"

namespace {

constexpr const char* kApplicationInterface = "org.freedesktop.Application";
// A running instance busy beyond this is treated as gone.
constexpr std::uint64_t kForwardTimeoutMicroseconds = 5'000'000;

// Open and Activate both end in an a{sv} argument, which must be present even when empty for the
// signature to match.
int appendNoPlatformData(sd_bus_message* m) {
    int r = sd_bus_message_open_container(m, 'a', "{sv}");
    if (r >= 0) r = sd_bus_message_close_container(m);
    return r;
}

// Once a step fails, r stays negative and the later steps are skipped, so the caller gets the
// first error.
int appendOpen(sd_bus_message* m, const std::vector<NSURLPtr>& urls) {
    int r = sd_bus_message_open_container(m, 'a', "s");
    for (const auto& url : urls)
        if (r >= 0) r = sd_bus_message_append(m, "s", url->absoluteString().c_str());
    if (r >= 0) r = sd_bus_message_close_container(m);
    if (r >= 0) r = appendNoPlatformData(m);
    return r;
}

// Runs the handler from the main queue, unless its owner has cleared it by
// then.
template <typename Handler, typename... Arguments>
void postToMain(const std::shared_ptr<Handler>& handler, Arguments... arguments) {
    std::weak_ptr<Handler> weak = handler;
    // Both checks count: lock() fails once the handler is freed, and *h is false when it was
    // cleared or never given, like the default activation handler.
    DispatchQueue::main()->async([weak, arguments...] {
        if (auto h = weak.lock(); h && *h) (*h)(arguments...);
    });
}

bool isAbsoluteURL(const NSURLPtr& url) { return url && url->scheme() && !url->scheme()->empty(); }

}  // namespace

// elementStart is true until an element has its first character. "com.3d-app" becomes
// "com._3d_app", and "a..b" becomes "a._.b".
std::string URLForwarding::busNameForBundleIdentifier(const std::string& bundleIdentifier) {
    std::string name;
    bool elementStart = true;
    for (char c : bundleIdentifier) {
        bool alnum = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        if (c == '.') {
            if (elementStart) name += '_';  // no empty elements
            name += '.';
            elementStart = true;
            continue;
        }
        if (elementStart && c >= '0' && c <= '9') name += '_';
        name += alnum || c == '_' ? c : '_';
        elementStart = false;
    }
    // Covers a trailing dot and an empty identifier: "com." ends as "com._", and "" becomes "_"
    // and then "app._".
    if (elementStart) name += '_';
    // A bus name needs two elements.
    if (name.find('.') == std::string::npos) name = "app." + name;
    return name;
}

std::string URLForwarding::objectPathForBusName(const std::string& busName) {
    std::string path = "/";
    for (char c : busName) path += c == '.' ? '/' : c;
    return path;
}

// Order and duplicates are kept; arguments that do not parse or lack a scheme are skipped.
std::vector<NSURLPtr> URLForwarding::URLArguments(const std::vector<std::string>& arguments) {
    std::vector<NSURLPtr> urls;
    for (const auto& argument : arguments)
        if (auto url = NSURL::URLWithString(argument); isAbsoluteURL(url)) urls.push_back(url);
    return urls;
}

std::unique_ptr<URLForwarding> URLForwarding::start(std::shared_ptr<DBusConnection> connection,
                                                    const std::string& bundleIdentifier,
                                                    std::vector<NSURLPtr> launchURLs, Handler handler,
                                                    ActivationHandler activationHandler, bool newInstance) {
    std::unique_ptr<URLForwarding> forwarding(new URLForwarding());
    forwarding->connection_ = std::move(connection);
    forwarding->busName_ = busNameForBundleIdentifier(bundleIdentifier);
    forwarding->path_ = objectPathForBusName(forwarding->busName_);
    forwarding->handler_ = std::make_shared<Handler>(std::move(handler));
    forwarding->activationHandler_ = std::make_shared<ActivationHandler>(std::move(activationHandler));
    if (forwarding->connection_ && newInstance) {
        // Beside the running instance until it goes; later starts keep
        // reaching whichever holds the name.
        auto result = forwarding->connection_->queueForName(forwarding->busName_);
        // The object is exported even while queued, so that it can answer as soon as the bus
        // passes the name on.
        if (result == DBusConnection::NameResult::owned || result == DBusConnection::NameResult::queued)
            if (forwarding->serve())
                forwarding->outcome_ =
                    result == DBusConnection::NameResult::owned ? Outcome::serving : Outcome::waiting;
    } else if (forwarding->connection_) {
        // Two tries: an instance that quits between our asking for the name
        // and handing over leaves the name free for us.
        for (int attempt = 0; attempt < 2; ++attempt) {
            auto result = forwarding->connection_->acquireName(forwarding->busName_);
            if (result == DBusConnection::NameResult::owned) {
                if (forwarding->serve()) forwarding->outcome_ = Outcome::serving;
                // No second try after a failed serve(): it has given the name up, and the outcome
                // stays alone.
                break;
            }
            if (result == DBusConnection::NameResult::failed) break;
            if (forwarding->forward(launchURLs)) {
                forwarding->outcome_ = Outcome::forwarded;
                // Returns before the handler call below, or the URLs would be opened in both
                // instances.
                return forwarding;
            }
        }
    }
    // The launch URLs belong to this start: the handler has them before the
    // caller goes on, as an application has its launch URLs before it
    // finishes launching.
    if (!launchURLs.empty()) (*forwarding->handler_)(launchURLs);
    return forwarding;
}

URLForwarding::~URLForwarding() {
    // Assigns through the pointer, because queued blocks share the function object itself.
    if (handler_) *handler_ = nullptr;
    if (activationHandler_) *activationHandler_ = nullptr;
    // The exported methods hold a bare pointer to this object, so they go before the members they
    // use.
    object_.reset();
    // Also leaves the line for the name.
    if (outcome_ == Outcome::serving || outcome_ == Outcome::waiting) connection_->releaseName(busName_);
}

bool URLForwarding::serve() {
    URLForwarding* self = this;
    object_ = DBusExportedObject::create(
        connection_, path_,
        {{kApplicationInterface,
          {{"Open", "asa{sv}", "",
            [self](sd_bus_message* call) {
                std::vector<NSURLPtr> urls;
                int r = sd_bus_message_enter_container(call, 'a', "s");
                const char* text = nullptr;
                // The read gives a positive value per string, 0 at the end of the array and a
                // negative one on error, which the check after the loop turns into InvalidArgs.
                while (r >= 0 && (r = sd_bus_message_read(call, "s", &text)) > 0)
                    if (auto url = NSURL::URLWithString(text ? text : ""); isAbsoluteURL(url)) urls.push_back(url);
                if (r < 0) return DBusMethodResult::error("org.freedesktop.DBus.Error.InvalidArgs", "Expected URLs");
                // The call is answered without waiting for the handler; a list with no usable URL
                // still succeeds but posts nothing.
                if (!urls.empty()) postToMain(self->handler_, std::move(urls));
                return DBusMethodResult{};
            }},
           // What the desktop's launcher also sends to a running
           // application started again; no platform data is read.
           {"Activate", "a{sv}", "",
            [self](sd_bus_message*) {
                postToMain(self->activationHandler_);
                return DBusMethodResult{};
            }}},
          {},
          {}}});
    // Gives up the name, or the place in line, so that later starts do not hand URLs to an
    // instance without the object.
    if (!object_) connection_->releaseName(busName_);
    return object_ != nullptr;
}

bool URLForwarding::forward(const std::vector<NSURLPtr>& urls) {
    const bool open = !urls.empty();
    // A false result, such as after the timeout, sends start() back to ask for the name again, or
    // leaves it alone after the second try.
    return connection_->callMethod(
        busName_, path_, kApplicationInterface, open ? "Open" : "Activate",
        [&](sd_bus_message* m) { return open ? appendOpen(m, urls) : appendNoPlatformData(m); }, nullptr, nullptr,
        kForwardTimeoutMicroseconds);
}
