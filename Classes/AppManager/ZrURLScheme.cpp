/*
 * Translates between URLs and commands made of a host, an action and query items. An incoming URL
 * goes through handle(), which finds the handler by scheme, reads host and action with the
 * raw-value tables and calls the handler. An outgoing command is built by URL() from the same
 * tables and passed to the workspace by open(). The handler table is shared state and is reached
 * inside blocks on lock().
 */
#include "AppManager/ZrURLScheme.h"

#include <map>

#include "AppKit/NSWorkspace.h"
#include "ZrKit/ValueText.h"

namespace {

// Both tables are indexed by enumerator value, so their order must match ZrHost and ZrPath:
// ZrHost::config is 2 and kHosts[2] is "config". A new enumerator needs its text at the same
// position.
constexpr std::string_view kHosts[] = {"app", "function", "config"};
constexpr std::string_view kPaths[] = {"quit",        "sync",    "autoStart", "start",
                                       "checkUpdate", "setting", "smartScan", "diskAnalysis"};

// Changes ASCII letters only, independent of the locale; other bytes stay as they are.
std::string lowercased(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return text;
}

// Built on first use, so a registration made during static initialisation would still find a
// constructed table. It takes no lock itself.
std::map<std::string, ZrURLScheme::Handler>& handlers() {
    static std::map<std::string, ZrURLScheme::Handler> table;
    return table;
}

ZrURLScheme::Workspace& testWorkspace() {
    static ZrURLScheme::Workspace workspace;
    return workspace;
}

// The value as string interpolation writes it.
std::string plainText(const Any& value) {
    // A string is written bare at the top level but quoted inside a container: the string a gives
    // a, while an array of a and 1 gives ["a", 1].
    switch (value.kind()) {
        case Any::Kind::null: return "nil";
        case Any::Kind::boolean: return *value.asBool() ? "true" : "false";
        case Any::Kind::integer: return std::to_string(*value.asInteger());
        case Any::Kind::unsignedInteger: return std::to_string(*value.asUnsigned());
        case Any::Kind::real: return zr::detail::doubleDescription(*value.asReal());
        case Any::Kind::string: return *value.asString();
        case Any::Kind::data: return zr::detail::dataDescription(*value.asData());
        case Any::Kind::date: return zr::detail::dateDescription(*value.asDate());
        case Any::Kind::array: {
            std::string text = "[";
            for (const auto& element : *value.asArray()) {
                // Text longer than the opening bracket means an element has been written, so a
                // separator is due.
                if (text.size() > 1) text += ", ";
                text += element.asString() ? "\"" + *element.asString() + "\"" : plainText(element);
            }
            return text + "]";
        }
        case Any::Kind::dictionary: {
            std::string text = "[";
            for (const auto& [key, element] : *value.asDictionary()) {
                if (text.size() > 1) text += ", ";
                text += "\"" + key + "\": " + (element.asString() ? "\"" + *element.asString() + "\"" : plainText(element));
            }
            // An empty dictionary is written [:] to tell it from an empty array, which is [].
            return text == "[" ? "[:]" : text + "]";
        }
        case Any::Kind::object: return value.asObject()->description();
    }
    return "";
}

}  // namespace

namespace zr {

std::string_view rawValue(ZrHost host) { return kHosts[static_cast<std::size_t>(host)]; }

std::string_view rawValue(ZrPath path) { return kPaths[static_cast<std::size_t>(path)]; }

std::optional<ZrHost> hostFromRawValue(std::string_view raw) {
    for (std::size_t i = 0; i < std::size(kHosts); ++i)
        if (kHosts[i] == raw) return static_cast<ZrHost>(i);
    return std::nullopt;
}

std::optional<ZrPath> pathFromRawValue(std::string_view raw) {
    for (std::size_t i = 0; i < std::size(kPaths); ++i)
        if (kPaths[i] == raw) return static_cast<ZrPath>(i);
    return std::nullopt;
}

}  // namespace zr

const std::shared_ptr<DispatchQueue>& ZrURLScheme::lock() {
    static const std::shared_ptr<DispatchQueue> queue = DispatchQueue::create("ZrURLScheme.lock");
    return queue;
}

// Does not enter lock() itself: callers already run inside a synchronous block on that queue, and
// a nested one would deadlock.
void ZrURLScheme::registerScheme(const std::string& scheme, Handler handler) {
    handlers()[lowercased(scheme)] = std::move(handler);
}

void ZrURLScheme::removeAllHandlersForTesting() {
    lock()->sync([] { handlers().clear(); });
}

void ZrURLScheme::handle(const NSURLPtr& url) {
    if (!url) return;
    auto scheme = url->scheme();
    if (!scheme) return;
    // The handler is copied out inside the block and called after it, so it may register schemes
    // or dispatch another URL without deadlocking, and replacing its table entry does not destroy
    // the function while it runs.
    Handler handler;
    lock()->sync([&] {
        auto found = handlers().find(lowercased(*scheme));
        if (found != handlers().end()) handler = found->second;
    });
    if (!handler) return;
    auto hostText = url->host();
    if (!hostText) return;
    auto host = zr::hostFromRawValue(*hostText);
    if (!host) return;
    auto components = NSURLComponents::componentsWithURL(url, false);
    if (!components) {
        // The host is known by now, so the handler is still called, with neither action nor items.
        handler(*host, std::nullopt, std::nullopt);
        return;
    }
    std::string path = components->path();
    // Strips slashes at both ends: in "//quit/" the first other character is at 2 and the last at
    // 5, so 5 - 2 + 1 = 4 characters give "quit". Inner slashes stay, so "/quit/now" matches no
    // action, and a path of slashes alone becomes empty.
    std::size_t first = path.find_first_not_of('/');
    path = first == std::string::npos ? std::string() : path.substr(first, path.find_last_not_of('/') - first + 1);
    handler(*host, zr::pathFromRawValue(path), components->queryItems());
}

std::optional<std::string> ZrURLScheme::queryValue(const std::string& name, const std::vector<NSURLQueryItem>& items) {
    // The first match decides even when it has no value; a later item of the same name is not
    // consulted.
    for (const auto& item : items)
        if (item.name == name) return item.value;
    return std::nullopt;
}

std::optional<std::uint8_t> ZrURLScheme::uint8Value(const std::string& name, const std::vector<NSURLQueryItem>& items) {
    auto text = queryValue(name, items);
    if (!text || text->empty()) return std::nullopt;
    std::size_t i = 0;
    bool negative = false;
    if ((*text)[0] == '+' || (*text)[0] == '-') {
        negative = (*text)[0] == '-';
        i = 1;
    }
    // A sign without digits is no number.
    if (i == text->size()) return std::nullopt;
    unsigned value = 0;
    for (; i < text->size(); ++i) {
        char c = (*text)[i];
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + static_cast<unsigned>(c - '0');
        // Checked after each digit, so value never exceeds 255 * 10 + 9 = 2559 and a long run of
        // digits cannot overflow. "256" is refused at its last digit, while "007" gives 7.
        if (value > 255) return std::nullopt;
    }
    // "-0" is accepted as 0, "-1" is not.
    if (negative && value != 0) return std::nullopt;
    return static_cast<std::uint8_t>(value);
}

NSURLPtr ZrURLScheme::URL() const {
    auto components = NSURLComponents::create();
    components->setScheme(scheme);
    components->setHost(std::string(zr::rawValue(host)));
    components->setPath("/" + std::string(zr::rawValue(path)));
    std::vector<NSURLQueryItem> items;
    // Entries of params go first, so a receiver that reads with queryValue() gets them in
    // preference to a queryItems entry of the same name.
    if (params)
        for (const auto& [key, value] : *params) items.push_back({key, plainText(value)});
    if (queryItems) items.insert(items.end(), queryItems->begin(), queryItems->end());
    components->setQueryItems(items);
    return components->URL();
}

void ZrURLScheme::open(bool activate) const {
    auto url = URL();
    if (!url) return;
    // The two members are replaced independently: with only one set, the other step still uses the
    // shared workspace.
    const auto& fake = testWorkspace();
    auto application = fake.applicationToOpen ? fake.applicationToOpen(url)
                                              : NSWorkspace::sharedWorkspace()->URLForApplicationToOpenURL(url);
    if (!application) return;
    auto configuration = NSWorkspaceOpenConfiguration::configuration();
    configuration->setAddsToRecentItems(false);
    if (!activate) {
        configuration->setActivates(false);
        configuration->setHides(true);
    }
    if (fake.open) fake.open(url, configuration);
    else NSWorkspace::sharedWorkspace()->openURL(url, configuration, nullptr);
}

void ZrURLScheme::openSetting(int index) {
    ZrURLScheme{kMainApplicationScheme, ZrHost::app, ZrPath::setting, std::nullopt,
                std::vector<NSURLQueryItem>{{"index", std::to_string(index)}}}
        .open(false);
}

void ZrURLScheme::setWorkspaceForTesting(Workspace workspace) { testWorkspace() = std::move(workspace); }
