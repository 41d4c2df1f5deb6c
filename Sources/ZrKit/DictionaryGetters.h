#pragma once
// Lenient reading of loosely typed dictionaries: each getter looks one key
// up, accepts every representation it knows how to convert and otherwise
// gives nothing; its "...Value" sibling gives a default instead.
//
// Numbers and booleans in an Any are what the platform's readers deliver as
// number objects; Any cannot tell them from values the program stored
// itself, so the number-object conversions are chosen to agree with the
// native ones: booleans give "true"/"false" as text and 1/0 as numbers,
// doubles are truncated toward zero and give nothing where no value of the
// target type is meant (NaN, infinities, out of range), and integers that do
// not fit a signed or 64-bit target give nothing (8-bit targets clamp, as
// they do for doubles).

#include <concepts>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "Foundation/Any.h"

namespace zr {

// Model types built from a dictionary.
template <class T>
concept JsonInitializable = std::constructible_from<T, const AnyDictionary&>;
// Model types that may refuse a dictionary: `static std::optional<T> fromJson(const AnyDictionary&)`.
template <class T>
concept JsonInitializableNullable = requires(const AnyDictionary& dict) {
    { T::fromJson(dict) } -> std::convertible_to<std::optional<T>>;
};

std::optional<std::string> string(const AnyDictionary& dict, const std::string& key);
std::optional<bool> bool_(const AnyDictionary& dict, const std::string& key);
std::optional<std::int64_t> int_(const AnyDictionary& dict, const std::string& key);
std::optional<std::int64_t> int64(const AnyDictionary& dict, const std::string& key);
std::optional<std::int8_t> int8(const AnyDictionary& dict, const std::string& key);
std::optional<std::uint8_t> uint8(const AnyDictionary& dict, const std::string& key);
std::optional<std::uint64_t> uint64(const AnyDictionary& dict, const std::string& key);
std::optional<double> double_(const AnyDictionary& dict, const std::string& key);
std::optional<AnyDictionary> dict(const AnyDictionary& dict, const std::string& key);
std::optional<NSDate> date(const AnyDictionary& dict, const std::string& key);
std::optional<NSData> data(const AnyDictionary& dict, const std::string& key);

std::string stringValue(const AnyDictionary& dict, const std::string& key, std::string default_);
bool boolValue(const AnyDictionary& dict, const std::string& key, bool default_);
std::int64_t intValue(const AnyDictionary& dict, const std::string& key, std::int64_t default_);
std::int64_t int64Value(const AnyDictionary& dict, const std::string& key, std::int64_t default_);
std::int8_t int8Value(const AnyDictionary& dict, const std::string& key, std::int8_t default_);
std::uint8_t uint8Value(const AnyDictionary& dict, const std::string& key, std::uint8_t default_);
std::uint64_t uint64Value(const AnyDictionary& dict, const std::string& key, std::uint64_t default_);
double doubleValue(const AnyDictionary& dict, const std::string& key, double default_);
AnyDictionary dictValue(const AnyDictionary& dict, const std::string& key, AnyDictionary default_);
NSDate dateValue(const AnyDictionary& dict, const std::string& key, NSDate default_);
NSData dataValue(const AnyDictionary& dict, const std::string& key, NSData default_);

namespace detail {
// One array element as exactly the requested kind. Numbers follow the
// platform's bridging: they pass when the element type holds them exactly.
bool arrayElement(const Any& value, std::string& out);
bool arrayElement(const Any& value, bool& out);
bool arrayElement(const Any& value, std::int64_t& out);
bool arrayElement(const Any& value, std::uint64_t& out);
bool arrayElement(const Any& value, double& out);
bool arrayElement(const Any& value, AnyDictionary& out);
bool arrayElement(const Any& value, AnyArray& out);
bool arrayElement(const Any& value, NSData& out);
bool arrayElement(const Any& value, NSDate& out);
bool arrayElement(const Any& value, Any& out);
const Any* lookUp(const AnyDictionary& dict, const std::string& key);
}  // namespace detail

// The array under the key when every element is of kind T; `zr::array<std::string>(d, "names")`.
template <class T>
std::optional<std::vector<T>> array(const AnyDictionary& dict, const std::string& key) {
    const Any* value = detail::lookUp(dict, key);
    const AnyArray* elements = value ? value->asArray() : nullptr;
    if (!elements) return std::nullopt;
    std::vector<T> result;
    result.reserve(elements->size());
    for (const Any& element : *elements) {
        T converted{};
        if (!detail::arrayElement(element, converted)) return std::nullopt;
        result.push_back(std::move(converted));
    }
    return result;
}

// As `array`, with an empty array in place of nothing.
template <class T>
std::vector<T> arrayValue(const AnyDictionary& dict, const std::string& key) {
    return array<T>(dict, key).value_or(std::vector<T>{});
}

// One model per dictionary, in order.
template <JsonInitializable T>
std::vector<T> models(const std::vector<AnyDictionary>& dicts) {
    std::vector<T> result;
    result.reserve(dicts.size());
    for (const auto& d : dicts) result.emplace_back(d);
    return result;
}

// One model per dictionary the type accepts, in order.
template <JsonInitializableNullable T>
std::vector<T> strictModels(const std::vector<AnyDictionary>& dicts) {
    std::vector<T> result;
    for (const auto& d : dicts) {
        std::optional<T> model = T::fromJson(d);
        if (model) result.push_back(std::move(*model));
    }
    return result;
}

template <JsonInitializable T>
std::vector<T> models(const AnyDictionary& dict, const std::string& key) {
    return models<T>(arrayValue<AnyDictionary>(dict, key));
}

template <JsonInitializableNullable T>
std::vector<T> strictModels(const AnyDictionary& dict, const std::string& key) {
    return strictModels<T>(arrayValue<AnyDictionary>(dict, key));
}

}  // namespace zr
