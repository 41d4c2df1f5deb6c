#include "helper/CallerAccess.h"

#include <algorithm>

#include "helper/XPCProtocolInterface.h"

namespace agent {

namespace {

struct CallerCalls {
    std::string_view identifier;
    std::span<const std::string_view> selectors;
};

// The menu-bar program asks which helper is installed, and nothing else.
constexpr std::string_view kMenuCalls[] = {XPCProtocol::selectors[0]};

// The table: every signed program the helper serves, by its verified
// identifier, with the calls it is served.
constexpr CallerCalls kCallers[] = {
    {"com.Quarnix.VelmoraMenu", kMenuCalls},
    // The main cleaner application drives the whole protocol.
    {"com.Quarnix.VelmoraOffline", XPCProtocol::selectors},
};

}  // namespace

std::optional<std::span<const std::string_view>> callsServedTo(std::string_view identifier) {
    for (const auto& caller : kCallers)
        if (caller.identifier == identifier) return caller.selectors;
    return std::nullopt;
}

std::shared_ptr<NSXPCInterface> interfaceServedTo(std::string_view identifier) {
    auto calls = callsServedTo(identifier);
    if (!calls) return nullptr;
    XPCProtocolDescription protocol = XPCProtocolDescriptionOf();
    std::erase_if(protocol.methods, [&](const XPCMethodDescription& method) {
        return std::find(calls->begin(), calls->end(), method.selector) == calls->end();
    });
    return NSXPCInterface::interfaceWithProtocol(std::move(protocol));
}

}  // namespace agent
