/*
 * Values become nodes in zrMakeLogNode, which picks the node class from the static type at compile
 * time; only null pointers and the kind inside an Any are told apart at run time. The formatter
 * then puts its questions to the node through ZrLogNode's virtual methods. Container nodes answer
 * with child values that share the parent's ownership, so a child can outlive the wrapper it came
 * from. Each such call builds one level of children and goes no deeper, so wrapping a cycle comes
 * to an end.
 */
#pragma once
// What the log formatter can see of a value of any kind: its display kind,
// the parts it converts to (text, number, date, URL, bytes, entries,
// elements, members, fields), its identity, type name and description.
// A ZrLogValue is made from any C++ value; parts are produced on demand, so
// an object graph with cycles is safe to wrap.

#include <concepts>
#include <cstdint>
#include <iterator>
#include <memory>
#include <optional>
#include <ranges>
#include <sstream>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <typeinfo>
#include <utility>
#include <variant>
#include <vector>

#include "Foundation/Any.h"
#include "Foundation/NSData.h"
#include "Foundation/NSDate.h"
#include "Foundation/NSObject.h"
#include "ZrKit/ValueText.h"

class ZrLogNode;

// A handle to a const node, which copies share. Each constructor sets the node, and an empty value
// has a NilNode rather than a null pointer.
class ZrLogValue {
public:
    // An empty optional ("nil").
    ZrLogValue();
    // Wraps a copy of `value` (moved when it is a temporary).
    template <class T>
        requires(!std::same_as<std::remove_cvref_t<T>, ZrLogValue>)
    ZrLogValue(T&& value);
    // Wraps `value` without copying it; `owner` keeps it alive (none: the
    // caller guarantees it outlives the wrapper).
    template <class T>
    static ZrLogValue borrowing(const T& value, std::shared_ptr<const void> owner = {});

    // Dereferences without a check, so a moved-from ZrLogValue must not be asked for its node.
    const ZrLogNode& node() const { return *node_; }

private:
    // The tag keeps this constructor apart from the converting one, which would take a shared
    // pointer as a value to wrap.
    struct NodeTag {};
    ZrLogValue(NodeTag, std::shared_ptr<const ZrLogNode> node) : node_(std::move(node)) {}
    template <class T>
    friend std::shared_ptr<const ZrLogNode> zrMakeLogNode(std::shared_ptr<const T> value);

    std::shared_ptr<const ZrLogNode> node_;
};

// One reflected field: its label (absent for an unlabelled one) and value.
struct ZrLogField {
    std::optional<std::string> label;
    ZrLogValue value;
};
using ZrLogFields = std::vector<ZrLogField>;

// A type that chooses what it shows in the log.
class ZrLogRepresentable {
public:
    virtual ~ZrLogRepresentable() = default;
    // Found through the static type where that has the method, otherwise by a dynamic_cast to this
    // class when the object sits behind a shared pointer.
    virtual ZrLogValue logValue() const = 0;
};

// A type that lists its fields for the log: its own in declaration order,
// then its base class's (an override appends its own fields and then calls
// the base class's logFields).
class ZrLogReflecting {
public:
    virtual ~ZrLogReflecting() = default;
    // Appends to the caller's list, so an override must leave the fields already there.
    virtual void logFields(ZrLogFields& fields) const = 0;
};

using ZrLogNumber = std::variant<bool, std::int64_t, std::uint64_t, double>;

// The formatter's questions; each answers "no" unless a kind says otherwise.
class ZrLogNode {
public:
    // Text, numbers, dates, maps and sequences all report other; they are told apart by which
    // conversion returns a value.
    enum class DisplayKind { optional, set, structure, class_, other };
    using Entries = std::vector<std::pair<std::string, ZrLogValue>>;

    virtual ~ZrLogNode() = default;
    virtual DisplayKind displayKind() const { return DisplayKind::other; }
    // For the optional display kind: the wrapped value, none when empty.
    virtual std::optional<ZrLogValue> wrapped() const { return std::nullopt; }
    // True for a null inside an Any. Nil pointers and empty optionals answer false and show up as
    // the optional kind with nothing wrapped.
    virtual bool isNull() const { return false; }
    virtual std::optional<std::string> text() const { return std::nullopt; }
    virtual std::optional<ZrLogNumber> number() const { return std::nullopt; }
    virtual std::optional<NSDate> date() const { return std::nullopt; }
    virtual std::optional<std::string> url() const { return std::nullopt; }
    virtual std::optional<NSData> data() const { return std::nullopt; }
    // For the class display kind: the instance's identity.
    virtual const void* identity() const { return nullptr; }
    virtual std::optional<ZrLogValue> logValue() const { return std::nullopt; }
    // Entries keyed by the key's description, in any order.
    virtual std::optional<Entries> entries() const { return std::nullopt; }
    virtual std::optional<std::vector<ZrLogValue>> elements() const { return std::nullopt; }
    // For the set display kind.
    virtual std::vector<ZrLogValue> members() const { return {}; }
    // For the structure and class display kinds: own fields, then the bases'.
    virtual ZrLogFields fields() const { return {}; }
    // Name and description have no default, so a node that answers no to every question still has
    // something to show.
    virtual std::string typeName() const = 0;
    virtual std::string description() const = 0;
};

namespace zr::detail {

template <class T>
concept LogStreamable = requires(std::ostream& os, const T& v) { os << v; };
template <class T>
concept HasLogValue = requires(const T& v) {
    { v.logValue() } -> std::convertible_to<ZrLogValue>;
};
template <class T>
concept HasLogFields = requires(const T& v, ZrLogFields& f) { v.logFields(f); };
template <class T>
concept HasAbsoluteString = requires(const T& v) {
    { v.absoluteString() } -> std::convertible_to<std::string>;
};
template <class T>
concept MapLike = requires { typename T::key_type; typename T::mapped_type; } && std::ranges::range<T>;
// Maps have a key type too, so they must be ruled out here for the two concepts to stay apart.
template <class T>
concept SetLike = requires { typename T::key_type; } && !MapLike<T> && std::ranges::range<T>;
// Holds for std::string, std::string_view and char pointers. It tests the type only, so a null
// pointer has to be caught before the conversion.
template <class T>
concept TextLike = std::convertible_to<const T&, std::string_view>;
template <class T>
struct IsOptional : std::false_type {};
template <class T>
struct IsOptional<std::optional<T>> : std::true_type {};
template <class T>
struct IsSharedPtr : std::false_type {};
template <class T>
struct IsSharedPtr<std::shared_ptr<T>> : std::true_type {};
// std::tuple_size also exists for std::array, which the range test leaves to the sequence
// handling.
template <class T>
concept TupleLike = requires { std::tuple_size<T>::value; } && !std::ranges::range<T>;
// Character types count as arithmetic in C++. Naming them here lets the number branches pass them
// over, so 'A' is described as A and not as 65.
template <class T>
concept CharType = std::same_as<T, char> || std::same_as<T, wchar_t> || std::same_as<T, char8_t> ||
                   std::same_as<T, char16_t> || std::same_as<T, char32_t>;

// A child value that shares its parent's ownership.
template <class T>
ZrLogValue child(const T& value, const std::shared_ptr<const void>& owner) {
    // The value has to be stored within what the owner keeps alive, because only its address is
    // taken.
    return ZrLogValue::borrowing(value, owner);
}

template <class T>
std::string dynamicTypeName(const T& value) {
    // For a polymorphic type, typeid looks at the object itself, so a derived instance seen
    // through a base reference gives the derived name.
    if constexpr (std::is_polymorphic_v<T>) return typeName(typeid(value));
    else return typeName(typeid(T));
}

// The standard description of a value that has no log form of its own.
template <class T>
std::string describe(const T& value);

template <class Tuple, std::size_t... I>
std::string describeTuple(const Tuple& t, std::index_sequence<I...>) {
    // The fold runs from left to right and puts a comma before each element but the first: 1 and
    // true give "(1, true)", and an empty tuple gives "()". Nested tuples come back here through
    // describe, which is why that is declared beforehand.
    std::string text = "(";
    ((text += (I == 0 ? "" : ", ") + describe(std::get<I>(t))), ...);
    return text + ")";
}

template <class T>
std::string describe(const T& value) {
    // The first matching branch wins, so the order matters. bool and char are integral and must
    // come before std::to_string, which would print numbers for them. An unscoped enum can be
    // streamed as an integer and so prints its bare number, while a scoped enum without its own
    // operator<< reaches the enum branch and prints its type name with the number, ending in "(2)"
    // for the value 2.
    if constexpr (std::same_as<T, bool>) return value ? "true" : "false";
    else if constexpr (std::floating_point<T>) return doubleDescription(static_cast<double>(value));
    else if constexpr (std::same_as<T, char>) return std::string(1, value);
    else if constexpr (std::integral<T> && !CharType<T>) return std::to_string(value);
    else if constexpr (TextLike<T>) return std::string(std::string_view(value));
    else if constexpr (std::is_base_of_v<NSObject, T>) return value.description();
    else if constexpr (TupleLike<T>) return describeTuple(value, std::make_index_sequence<std::tuple_size_v<T>>{});
    else if constexpr (LogStreamable<T>) {
        std::ostringstream out;
        out << value;
        return out.str();
    } else if constexpr (std::is_enum_v<T>) {
        return dynamicTypeName(value) + "(" + std::to_string(static_cast<std::underlying_type_t<T>>(value)) + ")";
    } else {
        // Nothing is known about the contents, so the type name has to do.
        return dynamicTypeName(value);
    }
}

// Shared by the nodes below: what every kind answers about itself.
template <class T>
class ValueNode : public ZrLogNode {
public:
    explicit ValueNode(std::shared_ptr<const T> value) : value_(std::move(value)) {}
    std::string typeName() const override { return dynamicTypeName(*value_); }
    std::string description() const override { return describe(*value_); }

protected:
    // Must not be null, as the methods dereference it unchecked. Container nodes also pass it to
    // their children as the owner.
    std::shared_ptr<const T> value_;
};

// nil: an empty optional, a null pointer.
class NilNode final : public ZrLogNode {
public:
    // The name is handed in because there is no value to take it from.
    explicit NilNode(std::string typeName) : typeName_(std::move(typeName)) {}
    DisplayKind displayKind() const override { return DisplayKind::optional; }
    std::string typeName() const override { return typeName_; }
    std::string description() const override { return "nil"; }

private:
    std::string typeName_;
};

// The dynamic "any" value: each kind answers as the platform's boxed value would.
class AnyNode final : public ValueNode<Any> {
public:
    using ValueNode::ValueNode;
    bool isNull() const override { return value_->isNull(); }
    std::optional<std::string> text() const override;
    std::optional<ZrLogNumber> number() const override;
    std::optional<NSDate> date() const override;
    std::optional<NSData> data() const override;
    std::optional<Entries> entries() const override;
    std::optional<std::vector<ZrLogValue>> elements() const override;
    std::string typeName() const override;
    std::string description() const override;
};

// A platform object or any other instance reached through a shared pointer.
template <class T>
class ObjectNode final : public ZrLogNode {
public:
    // The inner pointer must not be null, since object() is dereferenced unchecked; zrMakeLogNode
    // turns a null shared pointer into a NilNode before it gets this far.
    explicit ObjectNode(std::shared_ptr<const std::shared_ptr<T>> holder) : holder_(std::move(holder)) {}
    DisplayKind displayKind() const override { return DisplayKind::class_; }
    const void* identity() const override {
        // The cast to void gives the address of the most derived object, so one instance has one
        // identity whichever base pointer led to it.
        if constexpr (std::is_polymorphic_v<T>) return dynamic_cast<const void*>(object());
        else return object();
    }
    std::optional<std::string> url() const override {
        if constexpr (HasAbsoluteString<T>) return std::string(object()->absoluteString());
        else return std::nullopt;
    }
    std::optional<ZrLogValue> logValue() const override {
        // A method visible in the static type is used directly. Otherwise the cast finds a derived
        // class that adopts ZrLogRepresentable although the pointer's type does not.
        if constexpr (HasLogValue<T>) {
            return ZrLogValue(object()->logValue());
        } else if constexpr (std::is_polymorphic_v<T>) {
            if (auto* r = dynamic_cast<const ZrLogRepresentable*>(object())) return r->logValue();
        }
        return std::nullopt;
    }
    ZrLogFields fields() const override {
        ZrLogFields fields;
        if constexpr (HasLogFields<T>) {
            object()->logFields(fields);
        } else if constexpr (std::is_polymorphic_v<T>) {
            // Same fallback as in logValue(); an object without the interface leaves the list
            // empty.
            if (auto* r = dynamic_cast<const ZrLogReflecting*>(object())) r->logFields(fields);
        }
        return fields;
    }
    std::string typeName() const override { return dynamicTypeName(*object()); }
    std::string description() const override { return describe(*object()); }

private:
    const T* object() const { return holder_->get(); }
    std::shared_ptr<const std::shared_ptr<T>> holder_;
};

template <class T>
class OptionalNode final : public ValueNode<std::optional<T>> {
public:
    using ValueNode<std::optional<T>>::ValueNode;
    ZrLogNode::DisplayKind displayKind() const override { return ZrLogNode::DisplayKind::optional; }
    std::optional<ZrLogValue> wrapped() const override {
        if (!*this->value_) return std::nullopt;
        // The first star reaches the optional and the second its content. An optional inside an
        // optional gives a child that is again of the optional kind.
        return child(**this->value_, this->value_);
    }
    std::string description() const override { return *this->value_ ? describe(**this->value_) : "nil"; }
};

template <class T>
class NumberNode final : public ValueNode<T> {
public:
    using ValueNode<T>::ValueNode;
    std::optional<ZrLogNumber> number() const override {
        // Each number is widened to one of the variant's alternatives: an int of -1 becomes the
        // signed 64-bit -1, and a long double is narrowed to double. The casts are needed, because
        // an unsigned int would fit both 64-bit alternatives and be ambiguous. bool is tested
        // first, as it is an unsigned type and would otherwise come out as 1.
        const T v = *this->value_;
        if constexpr (std::same_as<T, bool>) return ZrLogNumber(v);
        else if constexpr (std::floating_point<T>) return ZrLogNumber(static_cast<double>(v));
        else if constexpr (std::is_signed_v<T>) return ZrLogNumber(static_cast<std::int64_t>(v));
        else return ZrLogNumber(static_cast<std::uint64_t>(v));
    }
};

template <class T>
class TextNode final : public ValueNode<T> {
public:
    using ValueNode<T>::ValueNode;
    // For a char pointer the text ends at the first zero byte.
    std::optional<std::string> text() const override { return std::string(std::string_view(*this->value_)); }
};

class DataNode final : public ValueNode<NSData> {
public:
    using ValueNode::ValueNode;
    std::optional<NSData> data() const override { return *value_; }
    // Uses the same helper as AnyNode, so data reads the same alone and inside an Any.
    std::string description() const override { return dataDescription(*value_); }
};

class DateNode final : public ValueNode<NSDate> {
public:
    using ValueNode::ValueNode;
    std::optional<NSDate> date() const override { return *value_; }
    std::string description() const override { return dateDescription(*value_); }
};

template <class T>
class URLNode final : public ValueNode<T> {
public:
    using ValueNode<T>::ValueNode;
    std::optional<std::string> url() const override { return std::string(this->value_->absoluteString()); }
    std::string description() const override { return std::string(this->value_->absoluteString()); }
};

template <class T>
class MapNode final : public ValueNode<T> {
public:
    using ValueNode<T>::ValueNode;
    std::optional<ZrLogNode::Entries> entries() const override {
        ZrLogNode::Entries entries;
        // Keys become text through describe, so the integer key 7 becomes "7". Two keys with the
        // same description both stay, as the entries are a list and not a map.
        for (const auto& [key, value] : *this->value_) entries.emplace_back(describe(key), child(value, this->value_));
        return entries;
    }
};

template <class T>
class SetNode final : public ValueNode<T> {
public:
    using ValueNode<T>::ValueNode;
    ZrLogNode::DisplayKind displayKind() const override { return ZrLogNode::DisplayKind::set; }
    std::vector<ZrLogValue> members() const override {
        std::vector<ZrLogValue> members;
        for (const auto& member : *this->value_) members.push_back(child(member, this->value_));
        return members;
    }
};

template <class T>
class RangeNode final : public ValueNode<T> {
public:
    using ValueNode<T>::ValueNode;
    std::optional<std::vector<ZrLogValue>> elements() const override {
        std::vector<ZrLogValue> elements;
        for (const auto& element : *this->value_) elements.push_back(child(element, this->value_));
        return elements;
    }
};

// A value type that shows a chosen value or its fields.
template <class T>
class StructureNode final : public ValueNode<T> {
public:
    using ValueNode<T>::ValueNode;
    ZrLogNode::DisplayKind displayKind() const override { return ZrLogNode::DisplayKind::structure; }
    std::optional<ZrLogValue> logValue() const override {
        // The result is wrapped anew, so the method may return a temporary.
        if constexpr (HasLogValue<T>) return ZrLogValue(this->value_->logValue());
        else return std::nullopt;
    }
    ZrLogFields fields() const override {
        ZrLogFields fields;
        if constexpr (HasLogFields<T>) this->value_->logFields(fields);
        return fields;
    }
};

// Everything else: only a type name and a description.
template <class T>
class PlainNode final : public ValueNode<T> {
public:
    using ValueNode<T>::ValueNode;
};

// Gives platform objects one common node type, whatever class the pointer named.
std::shared_ptr<const ZrLogNode> objectNode(std::shared_ptr<const std::shared_ptr<NSObject>> holder);

}  // namespace zr::detail

// Chooses the node for a value; the first matching branch wins, so the order is part of the
// behaviour. Text comes before the ranges because a std::string is also a range and would be
// listed character by character. A type with log methods comes before the containers, so a
// container that defines logFields is shown as a structure. A type that matches nothing gets a
// PlainNode.
template <class T>
std::shared_ptr<const ZrLogNode> zrMakeLogNode(std::shared_ptr<const T> value) {
    using namespace zr::detail;
    if constexpr (std::same_as<T, ZrLogValue>) {
        // Elements that are already wrapped, as in a vector of ZrLogValue, hand over their own
        // node and are not wrapped twice.
        return value->node_;
    } else if constexpr (std::same_as<T, Any>) {
        // An object inside an Any is treated like one behind a shared pointer, which gives it the
        // class display kind and an identity.
        if (value->kind() == Any::Kind::object) {
            return objectNode(std::make_shared<const std::shared_ptr<NSObject>>(value->asObject()));
        }
        return std::make_shared<AnyNode>(std::move(value));
    } else if constexpr (std::same_as<T, std::nullptr_t>) {
        return std::make_shared<NilNode>("nullptr_t");
    } else if constexpr (IsOptional<T>::value) {
        return std::make_shared<OptionalNode<typename T::value_type>>(std::move(value));
    } else if constexpr (IsSharedPtr<T>::value) {
        using Element = std::remove_cv_t<typename T::element_type>;
        // With no instance to examine, the name is that of the pointer's static element type.
        if (!*value) return std::make_shared<NilNode>(typeName(typeid(Element)));
        // A class whose static type has log methods or an absolute string keeps that type, because
        // the node's compile-time checks would not see them through NSObject.
        if constexpr (std::is_base_of_v<NSObject, Element> && !HasLogValue<Element> && !HasLogFields<Element> &&
                      !HasAbsoluteString<Element>) {
            // The constness is cast away only to fit the holder's type; ObjectNode reads the
            // object through a const pointer.
            return objectNode(std::make_shared<const std::shared_ptr<NSObject>>(
                std::const_pointer_cast<NSObject>(std::static_pointer_cast<const NSObject>(*value))));
        } else {
            auto holder = std::make_shared<const std::shared_ptr<Element>>(std::const_pointer_cast<Element>(*value));
            return std::make_shared<ObjectNode<Element>>(std::move(holder));
        }
    } else if constexpr (std::same_as<T, bool> || (std::is_arithmetic_v<T> && !CharType<T>)) {
        return std::make_shared<NumberNode<T>>(std::move(value));
    } else if constexpr (std::is_pointer_v<T> && TextLike<T>) {
        // Checked before a TextNode is made, since building a string_view from a null pointer is
        // undefined.
        if (!*value) return std::make_shared<NilNode>("char*");
        return std::make_shared<TextNode<T>>(std::move(value));
    } else if constexpr (TextLike<T>) {
        return std::make_shared<TextNode<T>>(std::move(value));
    } else if constexpr (std::same_as<T, NSData>) {
        return std::make_shared<DataNode>(std::move(value));
    } else if constexpr (std::same_as<T, NSDate>) {
        return std::make_shared<DateNode>(std::move(value));
    } else if constexpr (HasAbsoluteString<T>) {
        return std::make_shared<URLNode<T>>(std::move(value));
    } else if constexpr (HasLogValue<T> || HasLogFields<T>) {
        return std::make_shared<StructureNode<T>>(std::move(value));
    } else if constexpr (MapLike<T>) {
        return std::make_shared<MapNode<T>>(std::move(value));
    } else if constexpr (SetLike<T>) {
        return std::make_shared<SetNode<T>>(std::move(value));
    } else if constexpr (std::ranges::range<T>) {
        return std::make_shared<RangeNode<T>>(std::move(value));
    } else {
        return std::make_shared<PlainNode<T>>(std::move(value));
    }
}

template <class T>
    requires(!std::same_as<std::remove_cvref_t<T>, ZrLogValue>)
ZrLogValue::ZrLogValue(T&& value) {
    using Stored = std::decay_t<T>;
    // Decay turns a string literal or character array into a pointer, so in that case only the
    // pointer is copied and the characters must outlive the wrapper. A std::string is copied or
    // moved whole.
    node_ = zrMakeLogNode(std::make_shared<const Stored>(std::forward<T>(value)));
}

template <class T>
ZrLogValue ZrLogValue::borrowing(const T& value, std::shared_ptr<const void> owner) {
    using Stored = std::decay_t<T>;
    if constexpr (std::is_array_v<T>) {
        // A character array is text; keep a pointer to its first element.
        return ZrLogValue(static_cast<const std::remove_extent_t<T>*>(value));
    } else {
        // The aliasing constructor shares the owner's lifetime (none when the
        // caller vouches for it) while pointing at the value.
        std::shared_ptr<const Stored> pointer(std::move(owner), &value);
        // The tag matters here: without it the node pointer would itself be taken as a value to
        // log.
        return ZrLogValue(NodeTag{}, zrMakeLogNode(std::move(pointer)));
    }
}
