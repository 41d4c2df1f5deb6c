#pragma once
// Text-keyed dictionaries and JSON: dropping empty values, writing JSON
// text, reading a dictionary back, and merging dictionaries.
//
// Dictionary values may be std::optional, nested at any depth: a filled
// wrapper stands for its content, an empty one for no value. Inside an Any
// there are no wrappers (an empty value placed in an Any is already null).
//
//   auto text = zr::toJsonString(dict, false, true, &error);
//   using zr::operator+;  auto merged = defaults + overrides;

#include <map>
#include <optional>
#include <string>
#include <type_traits>
#include <unordered_map>

#include "Foundation/Any.h"
#include "Foundation/NSError.h"

namespace zr {

// Errors of the JSON helpers: domain "Json Error", the message under
// NSLocalizedDescriptionKey.
inline constexpr const char* ZrJsonErrorDomain = "Json Error";
enum : long {
    ZrJsonErrorNonJSONObjects = -1,  // "Dictionary contains non-JSON objects"
    ZrJsonErrorInvalidUTF8 = -2,     // "Invalid UTF-8 string"
    ZrJsonErrorNotADictionary = -3,  // "JSON is not a dictionary"
};

namespace detail {
template <class T>
struct IsOptional : std::false_type {};
template <class T>
struct IsOptional<std::optional<T>> : std::true_type {};

// The value without its wrappers; none when any wrapper is empty.
template <class T>
std::optional<Any> unwrapped(const T& value) {
    if constexpr (IsOptional<T>::value) {
        if (!value) return std::nullopt;
        return unwrapped(*value);
    } else {
        return Any(value);
    }
}

AnyDictionary filterNilValues(const AnyDictionary& dict);
std::optional<std::string> toJsonString(const AnyDictionary& jsonReady, bool pretty, bool sorted, NSErrorPtr* error);
}  // namespace detail

// A copy without empty values and without null, in nested dictionaries and
// arrays too (array elements keep their order). Never fails.
template <class V>
AnyDictionary filterNilValues(const std::map<std::string, V>& dict) {
    AnyDictionary values;
    for (const auto& [key, value] : dict)
        if (auto content = detail::unwrapped(value)) values.emplace(key, std::move(*content));
    return detail::filterNilValues(values);
}

// JSON text of the dictionary, empty values written as null; keys sorted
// when asked (the writer's order otherwise). Fails with "Json Error" -1 when
// a value cannot be written as JSON (a date, data, an object).
template <class V>
std::optional<std::string> toJsonString(const std::map<std::string, V>& dict, bool pretty, bool sorted,
                                        NSErrorPtr* error = nullptr) {
    AnyDictionary ready;
    for (const auto& [key, value] : dict) ready.emplace(key, detail::unwrapped(value).value_or(Any()));
    return detail::toJsonString(ready, pretty, sorted, error);
}

// The dictionary that the JSON text holds. Fails with "Json Error" -2 for
// text that is not UTF-8, with the reader's error for text that is not JSON
// (the empty text included), and with "Json Error" -3 when the JSON is not
// an object.
std::optional<AnyDictionary> toJsonDict(const std::string& text, NSErrorPtr* error = nullptr);

// Every key of both; the right operand's value wins where both have one.
template <class K, class V, class C, class A>
std::map<K, V, C, A>& operator+=(std::map<K, V, C, A>& lhs, const std::map<K, V, C, A>& rhs) {
    for (const auto& [key, value] : rhs) lhs.insert_or_assign(key, value);
    return lhs;
}
template <class K, class V, class C, class A>
std::map<K, V, C, A> operator+(std::map<K, V, C, A> lhs, const std::map<K, V, C, A>& rhs) {
    lhs += rhs;
    return lhs;
}
template <class K, class V, class H, class E, class A>
std::unordered_map<K, V, H, E, A>& operator+=(std::unordered_map<K, V, H, E, A>& lhs,
                                             const std::unordered_map<K, V, H, E, A>& rhs) {
    for (const auto& [key, value] : rhs) lhs.insert_or_assign(key, value);
    return lhs;
}
template <class K, class V, class H, class E, class A>
std::unordered_map<K, V, H, E, A> operator+(std::unordered_map<K, V, H, E, A> lhs,
                                            const std::unordered_map<K, V, H, E, A>& rhs) {
    lhs += rhs;
    return lhs;
}

}  // namespace zr
