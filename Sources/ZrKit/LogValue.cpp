/*
 * Answers the formatter's questions for a value held in an Any by testing its kind: each
 * conversion returns a result for its own kinds and nothing for the rest. Nested dictionaries and
 * arrays become child values that borrow from the parent's Any and share its ownership, so the
 * contents are not copied.
 */
#include "ZrKit/LogValue.h"

ZrLogValue::ZrLogValue() : node_(std::make_shared<zr::detail::NilNode>("Optional")) {}

namespace zr::detail {

std::optional<std::string> AnyNode::text() const {
    if (auto* s = value_->asString()) return *s;
    return std::nullopt;
}

std::optional<ZrLogNumber> AnyNode::number() const {
    // The variant keeps the stored kind, so true is answered as a bool and not as the integer 1.
    if (auto* b = value_->asBool()) return ZrLogNumber(*b);
    if (auto* i = value_->asInteger()) return ZrLogNumber(*i);
    if (auto* u = value_->asUnsigned()) return ZrLogNumber(*u);
    if (auto* d = value_->asReal()) return ZrLogNumber(*d);
    return std::nullopt;
}

std::optional<NSDate> AnyNode::date() const {
    if (auto* d = value_->asDate()) return *d;
    return std::nullopt;
}

std::optional<NSData> AnyNode::data() const {
    if (auto* d = value_->asData()) return *d;
    return std::nullopt;
}

std::optional<ZrLogNode::Entries> AnyNode::entries() const {
    auto* dict = value_->asDictionary();
    if (!dict) return std::nullopt;
    Entries entries;
    // The key is copied, but the child points at the value inside the dictionary, which value_
    // keeps alive.
    for (const auto& [key, value] : *dict) entries.emplace_back(key, child(value, value_));
    return entries;
}

std::optional<std::vector<ZrLogValue>> AnyNode::elements() const {
    auto* array = value_->asArray();
    if (!array) return std::nullopt;
    std::vector<ZrLogValue> elements;
    for (const auto& element : *array) elements.push_back(child(element, value_));
    return elements;
}

std::string AnyNode::typeName() const {
    switch (value_->kind()) {
        case Any::Kind::null: return "NSNull";
        case Any::Kind::boolean: return "Bool";
        case Any::Kind::integer: return "Int";
        case Any::Kind::unsignedInteger: return "UInt";
        case Any::Kind::real: return "Double";
        case Any::Kind::string: return "String";
        case Any::Kind::data: return "Data";
        case Any::Kind::date: return "Date";
        case Any::Kind::array: return "Array";
        case Any::Kind::dictionary: return "Dictionary";
        // An object has no fixed name, so its dynamic type is looked up after the switch.
        case Any::Kind::object: break;
    }
    auto object = value_->asObject();
    return object ? dynamicTypeName(*object) : "NSObject";
}

std::string AnyNode::description() const {
    if (value_->isNull()) return "<null>";
    if (auto* b = value_->asBool()) return *b ? "true" : "false";
    if (auto* i = value_->asInteger()) return std::to_string(*i);
    if (auto* u = value_->asUnsigned()) return std::to_string(*u);
    if (auto* d = value_->asReal()) return doubleDescription(*d);
    if (auto* s = value_->asString()) return *s;
    if (auto* d = value_->asData()) return dataDescription(*d);
    if (auto* d = value_->asDate()) return dateDescription(*d);
    // Containers give only a count, such as "3 elements"; their contents come from elements() and
    // entries().
    if (auto* a = value_->asArray()) return std::to_string(a->size()) + " elements";
    if (auto* d = value_->asDictionary()) return std::to_string(d->size()) + " key/value pairs";
    auto object = value_->asObject();
    return object ? object->description() : "<null>";
}

std::shared_ptr<const ZrLogNode> objectNode(std::shared_ptr<const std::shared_ptr<NSObject>> holder) {
    // The static type is NSObject here, but the node's dynamic casts still find the log interfaces
    // of a derived class.
    return std::make_shared<ObjectNode<NSObject>>(std::move(holder));
}

}  // namespace zr::detail
