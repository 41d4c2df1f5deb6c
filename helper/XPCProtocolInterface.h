#pragma once
// XPCProtocol as the connection sees it: every selector with the types of
// its arguments and of its reply's values, which both ends check each
// message against, and how the exporting side reaches the exported object.
// The helper exports its service with it; clients set it as their remote
// interface, so both programs agree on it by construction.

#include <limits.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "XPC/NSXPCInterface.h"
#include "helper/XPCProtocol.h"

namespace xpcprotocol {

inline Any optionalText(const std::optional<std::string>& text) { return text ? Any(*text) : Any(nullptr); }

inline Any records(const std::vector<AnyDictionary>& list) {
    AnyArray values;
    values.reserve(list.size());
    for (const auto& record : list) values.emplace_back(record);
    return Any(std::move(values));
}

inline std::optional<std::string> textArgument(const Any& value) {
    if (auto text = value.asString()) return *text;
    return std::nullopt;
}

inline std::vector<std::string> textsArgument(const Any& value) {
    std::vector<std::string> texts;
    if (auto list = value.asArray())
        for (const auto& element : *list)
            if (auto text = element.asString()) texts.push_back(*text);
    return texts;
}

// Runs `body` on the exported object when it serves the protocol; an object
// that does not drops the reply, which tells the caller none will come.
template <class Body>
XPCInvoker invoker(Body body) {
    return [body](NSObject& target, const AnyArray& arguments, XPCReplyBlock reply) {
        if (auto* service = dynamic_cast<XPCProtocol*>(&target)) body(*service, arguments, std::move(reply));
    };
}

// The largest message a client of this protocol sends, and so the largest
// the helper reads (it calls nothing itself: all it reads are calls). A
// call is its kind, id, selector and arguments on the wire (XPCMessage);
// what bounds it is what the arguments can be:
// - every text is a path, or a name the helper hands on to the system (a
//   bundle identifier): the kernel takes no path of PATH_MAX bytes or more,
//   and no longer text names anything the helper could act on;
// - the one list is the Wi-Fi networks to forget, each named by its SSID,
//   which is at most 32 bytes, and never more of them than any machine
//   remembers.
// The other selectors carry no text and are smaller than any of these.
inline constexpr std::size_t kLongestText = PATH_MAX;
inline constexpr std::size_t kLongestNetworkName = 32;
inline constexpr std::size_t kMostNetworkNames = 4096;

constexpr std::size_t textValue(std::size_t bytes) { return 1 + 4 + bytes; }  // tag, length, bytes
constexpr std::size_t callBody(std::string_view selector, std::size_t arguments) {
    return 1 + 8 + 4 + selector.size() + 4 + arguments;  // kind, id, selector, argument count, arguments
}

inline constexpr std::size_t kLargestCall = std::max({
    callBody(XPCProtocol::selectors[2], textValue(kLongestText)),
    callBody(XPCProtocol::selectors[5], textValue(kLongestText) + 1),
    callBody(XPCProtocol::selectors[6], 2 * textValue(kLongestText)),
    callBody(XPCProtocol::selectors[8], 1 + 4 + kMostNetworkNames * textValue(kLongestNetworkName)),
    callBody(XPCProtocol::selectors[9], textValue(kLongestText)),
    callBody(XPCProtocol::selectors[10], textValue(kLongestText)),
});

}  // namespace xpcprotocol

inline XPCProtocolDescription XPCProtocolDescriptionOf() {
    using namespace xpcprotocol;
    using T = XPCType;
    const auto records = T::arrayOf(T::dictionary());
    const auto& s = XPCProtocol::selectors;
    return {
        "XPCProtocol",
        {
            {std::string(s[0]), {}, std::vector<T>{T::string(true), T::string(true)},
             invoker([](XPCProtocol& service, const AnyArray&, XPCReplyBlock reply) {
                 service.startWithReply([reply](const auto& shortVersion, const auto& version) {
                     reply({optionalText(shortVersion), optionalText(version)});
                 });
             })},
            {std::string(s[1]), {}, std::vector<T>{}, invoker([](XPCProtocol& service, const AnyArray&, XPCReplyBlock reply) {
                 service.uninstallWithReply([reply] { reply({}); });
             })},
            {std::string(s[2]), {T::string()}, std::vector<T>{T::boolean(), T::string()},
             invoker([](XPCProtocol& service, const AnyArray& arguments, XPCReplyBlock reply) {
                 service.removeWithFilePath(*textArgument(arguments[0]), [reply](bool success, const std::string& message) {
                     reply({Any(success), Any(message)});
                 });
             })},
            {std::string(s[3]), {}, std::vector<T>{records},
             invoker([](XPCProtocol& service, const AnyArray&, XPCReplyBlock reply) {
                 service.scanSystemCacheWithReply([reply](const auto& list) { reply({xpcprotocol::records(list)}); });
             })},
            {std::string(s[4]), {}, std::vector<T>{T::boolean()},
             invoker([](XPCProtocol& service, const AnyArray&, XPCReplyBlock reply) {
                 service.repairSpotlightWithReply([reply](bool done) { reply({Any(done)}); });
             })},
            {std::string(s[5]), {T::string(), T::boolean()}, std::vector<T>{T::boolean()},
             invoker([](XPCProtocol& service, const AnyArray& arguments, XPCReplyBlock reply) {
                 service.setAppServiceWithPlistPath(*textArgument(arguments[0]), *arguments[1].asBool(),
                                                    [reply](bool done) { reply({Any(done)}); });
             })},
            {std::string(s[6]), {T::string(), T::string(true)}, std::vector<T>{T::boolean()},
             invoker([](XPCProtocol& service, const AnyArray& arguments, XPCReplyBlock reply) {
                 service.removeAppServiceWithPlistPath(*textArgument(arguments[0]), textArgument(arguments[1]),
                                                       [reply](bool done) { reply({Any(done)}); });
             })},
            {std::string(s[7]), {}, std::vector<T>{records},
             invoker([](XPCProtocol& service, const AnyArray&, XPCReplyBlock reply) {
                 service.getWifiRecordsWithReply([reply](const auto& list) { reply({xpcprotocol::records(list)}); });
             })},
            {std::string(s[8]), {T::arrayOf(T::string())}, std::vector<T>{},
             invoker([](XPCProtocol& service, const AnyArray& arguments, XPCReplyBlock reply) {
                 service.removeWifiRecords(textsArgument(arguments[0]), [reply] { reply({}); });
             })},
            {std::string(s[9]), {T::string()}, std::vector<T>{T::arrayOf(T::int32())},
             invoker([](XPCProtocol& service, const AnyArray& arguments, XPCReplyBlock reply) {
                 service.getPidsOfBundleId(*textArgument(arguments[0]), [reply](const std::vector<std::int32_t>& pids) {
                     AnyArray values(pids.begin(), pids.end());
                     reply({Any(std::move(values))});
                 });
             })},
            {std::string(s[10]), {T::string()}, std::vector<T>{T::boolean()},
             invoker([](XPCProtocol& service, const AnyArray& arguments, XPCReplyBlock reply) {
                 service.appThinWithPath(*textArgument(arguments[0]), [reply](bool done) { reply({Any(done)}); });
             })},
            {std::string(s[11]), {}, std::vector<T>{records},
             invoker([](XPCProtocol& service, const AnyArray&, XPCReplyBlock reply) {
                 service.getAppLoginItemsWithReply([reply](const auto& list) { reply({xpcprotocol::records(list)}); });
             })},
        },
    };
}

inline std::shared_ptr<NSXPCInterface> XPCProtocolInterface() {
    return NSXPCInterface::interfaceWithProtocol(XPCProtocolDescriptionOf());
}
