/*
 * Checks values against the types a protocol declares, and one protocol's signatures against
 * another's. XPCValuesMatch hands each value of a list to XPCType::accepts, which recurses into
 * array members and dictionary values. conformsToProtocol finds each wanted selector through
 * method() and compares types with XPCType::operator==. A mismatch is only returned, as false or
 * null.
 */
#include "XPC/NSXPCInterface.h"

#include <cstdint>
#include <limits>

#include "XPC/XPCMessage.h"

bool XPCType::accepts(const Any& value, int depth) const {
    if (depth > kXPCMaximumNesting) return false;
    // Null is settled before the switch, so the cases below see real values; any takes null even
    // when nullable is false.
    if (value.isNull()) return nullable || kind == Kind::any;
    switch (kind) {
    case Kind::any:
        return value.kind() != Any::Kind::object;
    case Kind::boolean:
        return value.asBool() != nullptr;
    case Kind::int32:
        if (auto v = value.asInteger())
            return *v >= std::numeric_limits<std::int32_t>::min() && *v <= std::numeric_limits<std::int32_t>::max();
        // An unsigned 3000000000 exceeds 2147483647 and is refused rather than wrapped to a
        // negative number.
        if (auto v = value.asUnsigned()) return *v <= static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max());
        return false;
    case Kind::integer:
        return value.asInteger() != nullptr ||
               (value.asUnsigned() != nullptr &&
                *value.asUnsigned() <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()));
    case Kind::unsignedInteger:
        return value.asUnsigned() != nullptr || (value.asInteger() != nullptr && *value.asInteger() >= 0);
    case Kind::real:
        return value.isNumber();
    case Kind::string:
        return value.asString() != nullptr;
    case Kind::data:
        return value.asData() != nullptr;
    case Kind::date:
        return value.asDate() != nullptr;
    case Kind::array:
        if (!value.asArray()) return false;
        if (element)
            for (const Any& member : *value.asArray())
                if (!element->accepts(member, depth + 1)) return false;
        return true;
    case Kind::dictionary:
        if (!value.asDictionary()) return false;
        if (element)
            for (const auto& [key, member] : *value.asDictionary())
                if (!element->accepts(member, depth + 1)) return false;
        return true;
    }
    return false;
}

bool XPCType::operator==(const XPCType& other) const {
    if (kind != other.kind || nullable != other.nullable) return false;
    // If either element is missing, the types match only when both are, so the dereferences below
    // never meet null.
    if (!element || !other.element) return !element && !other.element;
    return *element == *other.element;
}

const XPCMethodDescription* NSXPCInterface::method(const std::string& selector) const {
    // The returned pointer leads into protocol_ and is good only while this interface lives.
    for (const auto& method : protocol_.methods)
        if (method.selector == selector) return &method;
    return nullptr;
}

bool NSXPCInterface::conformsToProtocol(const XPCProtocolDescription& protocol) const {
    for (const auto& wanted : protocol.methods) {
        const XPCMethodDescription* have = method(wanted.selector);
        // A method without a reply block differs from one whose reply block takes no values.
        if (!have || have->arguments != wanted.arguments || have->reply != wanted.reply) return false;
    }
    return true;
}

bool XPCValuesMatch(const AnyArray& values, const std::vector<XPCType>& types) {
    // Equal counts keep types[i] in range.
    if (values.size() != types.size()) return false;
    for (std::size_t i = 0; i < values.size(); ++i)
        if (!types[i].accepts(values[i])) return false;
    return true;
}
