#pragma once
// Interfaces of XPC connections, built from a protocol description: the
// selectors with the types of their arguments and of their reply block's
// arguments. Both ends check every message against them, as the runtime's
// method signatures do on the platform; a description may also carry, for
// the exporting side, how a selector reaches the exported object.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Foundation/Any.h"
#include "Foundation/NSObject.h"

// The type of one argument or reply value.
struct XPCType {
    enum class Kind { boolean, int32, integer, unsignedInteger, real, string, data, date, array, dictionary, any };
    Kind kind = Kind::any;
    bool nullable = false;  // nil is allowed (object types only)
    // Array elements or dictionary values; none leaves them unchecked.
    std::shared_ptr<const XPCType> element;

    static XPCType boolean() { return {Kind::boolean, false, nullptr}; }
    static XPCType int32() { return {Kind::int32, false, nullptr}; }
    static XPCType integer() { return {Kind::integer, false, nullptr}; }
    static XPCType string(bool nullable = false) { return {Kind::string, nullable, nullptr}; }
    static XPCType data(bool nullable = false) { return {Kind::data, nullable, nullptr}; }
    static XPCType arrayOf(XPCType element, bool nullable = false) {
        return {Kind::array, nullable, std::make_shared<const XPCType>(std::move(element))};
    }
    static XPCType dictionary(bool nullable = false) { return {Kind::dictionary, nullable, nullptr}; }

    bool accepts(const Any& value, int depth = 0) const;
    bool operator==(const XPCType& other) const;
};

// The reply block of an exported method: called with the reply's values.
// It answers exactly once: later calls are ignored, and a block dropped
// without a call tells the caller that no reply will come.
using XPCReplyBlock = std::function<void(AnyArray values)>;
// How the exporting side runs a selector on its exported object.
using XPCInvoker = std::function<void(NSObject& target, const AnyArray& arguments, XPCReplyBlock reply)>;

struct XPCMethodDescription {
    std::string selector;
    std::vector<XPCType> arguments;
    // The reply block's argument types; none for a method without a reply block.
    std::optional<std::vector<XPCType>> reply;
    XPCInvoker invoke;  // needed only on the exporting side
};

struct XPCProtocolDescription {
    std::string name;
    std::vector<XPCMethodDescription> methods;
};

class NSXPCInterface : public NSObject {
public:
    explicit NSXPCInterface(XPCProtocolDescription protocol) : protocol_(std::move(protocol)) {}
    static std::shared_ptr<NSXPCInterface> interfaceWithProtocol(XPCProtocolDescription protocol) {
        return std::make_shared<NSXPCInterface>(std::move(protocol));
    }

    const XPCProtocolDescription& protocol() const { return protocol_; }
    const XPCMethodDescription* method(const std::string& selector) const;
    // True when every method of `protocol` is here with the same signature
    // (protocols match by selector and signature, not by name).
    bool conformsToProtocol(const XPCProtocolDescription& protocol) const;
    std::string className() const override { return "NSXPCInterface"; }

private:
    XPCProtocolDescription protocol_;
};

// True when `values` match `types` in number and type.
bool XPCValuesMatch(const AnyArray& values, const std::vector<XPCType>& types);
