#pragma once
// The dynamic value behind every loosely typed "any" value (property lists,
// JSON, registry entries, user info). It keeps each value's kind, so that a
// boolean, a signed or unsigned integer and a floating-point number stay apart.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "Foundation/NSData.h"
#include "Foundation/NSDate.h"
#include "Foundation/NSObject.h"

class Any {
public:
    enum class Kind { null, boolean, integer, unsignedInteger, real, string, data, date, array, dictionary, object };
    using Array = std::vector<Any>;
    using Dictionary = std::map<std::string, Any>;

    Any() = default;
    Any(std::nullptr_t) {}
    Any(bool value) : value_(value) {}
    Any(int value) : value_(static_cast<std::int64_t>(value)) {}
    Any(long value) : value_(static_cast<std::int64_t>(value)) {}
    Any(long long value) : value_(static_cast<std::int64_t>(value)) {}
    Any(unsigned value) : value_(static_cast<std::uint64_t>(value)) {}
    Any(unsigned long value) : value_(static_cast<std::uint64_t>(value)) {}
    Any(unsigned long long value) : value_(static_cast<std::uint64_t>(value)) {}
    Any(float value) : value_(static_cast<double>(value)) {}
    Any(double value) : value_(value) {}
    Any(const char* value) : value_(std::string(value ? value : "")) {}
    Any(char* value) : Any(static_cast<const char*>(value)) {}
    // Any other pointer (an object's raw address, a UTF-8 literal) would
    // silently become the boolean true: wrap objects in their shared_ptr and
    // pass texts as std::string or const char*.
    template <class T>
    Any(T*) = delete;
    Any(std::string value) : value_(std::move(value)) {}
    Any(std::string_view value) : value_(std::string(value)) {}
    Any(NSData value) : value_(std::move(value)) {}
    Any(NSDate value) : value_(value) {}
    Any(Array value) : value_(std::move(value)) {}
    Any(Dictionary value) : value_(std::move(value)) {}
    Any(std::shared_ptr<NSObject> value) {
        if (value) value_ = std::move(value);
    }
    template <class T, class = std::enable_if_t<std::is_base_of_v<NSObject, T>>>
    Any(std::shared_ptr<T> value) : Any(std::static_pointer_cast<NSObject>(std::move(value))) {}

    Kind kind() const { return static_cast<Kind>(value_.index()); }
    bool isNull() const { return kind() == Kind::null; }
    // True for integers (signed or unsigned) and reals, not for booleans.
    bool isNumber() const;

    // Exact-kind access: null when the value is of another kind.
    const bool* asBool() const { return std::get_if<bool>(&value_); }
    const std::int64_t* asInteger() const { return std::get_if<std::int64_t>(&value_); }
    const std::uint64_t* asUnsigned() const { return std::get_if<std::uint64_t>(&value_); }
    const double* asReal() const { return std::get_if<double>(&value_); }
    const std::string* asString() const { return std::get_if<std::string>(&value_); }
    const NSData* asData() const { return std::get_if<NSData>(&value_); }
    const NSDate* asDate() const { return std::get_if<NSDate>(&value_); }
    const Array* asArray() const { return std::get_if<Array>(&value_); }
    const Dictionary* asDictionary() const { return std::get_if<Dictionary>(&value_); }
    Array* asArray() { return std::get_if<Array>(&value_); }
    Dictionary* asDictionary() { return std::get_if<Dictionary>(&value_); }
    std::shared_ptr<NSObject> asObject() const;
    template <class T>
    std::shared_ptr<T> asObject() const {
        return std::dynamic_pointer_cast<T>(asObject());
    }

    // Any number (integer of either sign or real) as a double; booleans are
    // not numbers here.
    std::optional<double> numberAsDouble() const;

    // Dictionary member access; a missing key or a non-dictionary gives null.
    const Any& operator[](const std::string& key) const;

    // Structural equality (objects compare with isEqual:); an integer and a
    // real of the same numeric value are equal, a boolean never equals a number.
    bool operator==(const Any& other) const;
    bool operator!=(const Any& other) const { return !(*this == other); }

    static const Any& null();

private:
    std::variant<std::monostate, bool, std::int64_t, std::uint64_t, double, std::string, NSData, NSDate, Array,
                 Dictionary, std::shared_ptr<NSObject>>
        value_;
};

using AnyArray = Any::Array;
using AnyDictionary = Any::Dictionary;
