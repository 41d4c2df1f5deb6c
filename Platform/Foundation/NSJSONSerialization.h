#pragma once
// Conversion between JSON text and the dynamic value type, with the
// platform's reading and writing options. Numbers keep their kind: 1 reads as
// an integer, 1.0 as a real, true as a boolean; a real is written so that it
// reads back as a real.

#include <optional>
#include <string>
#include <string_view>

#include "Foundation/Any.h"
#include "Foundation/NSData.h"

// The mutability options are accepted for the platform's signatures; values
// are independent copies here anyway.
using NSJSONReadingOptions = unsigned;
inline constexpr NSJSONReadingOptions NSJSONReadingMutableContainers = 1u << 0;
inline constexpr NSJSONReadingOptions NSJSONReadingMutableLeaves = 1u << 1;
// A scalar (text, number, boolean, null) is accepted at the top level.
inline constexpr NSJSONReadingOptions NSJSONReadingFragmentsAllowed = 1u << 2;

using NSJSONWritingOptions = unsigned;
// Two-space indentation, one member per line, " : " between key and value.
inline constexpr NSJSONWritingOptions NSJSONWritingPrettyPrinted = 1u << 0;
inline constexpr NSJSONWritingOptions NSJSONWritingSortedKeys = 1u << 1;
inline constexpr NSJSONWritingOptions NSJSONWritingFragmentsAllowed = 1u << 2;
inline constexpr NSJSONWritingOptions NSJSONWritingWithoutEscapingSlashes = 1u << 3;

class NSJSONSerialization {
public:
    // True for an array or dictionary whose members, at any depth, are null,
    // booleans, numbers that are finite, texts (valid UTF-8), arrays and
    // dictionaries.
    static bool isValidJSONObject(const Any& value);

    // JSONObjectWithData:options:error: — the text may be UTF-8, UTF-16 or
    // UTF-32. Failure gives none and a description in `error`.
    static std::optional<Any> JSONObjectWithData(const NSData& data, NSJSONReadingOptions options = 0,
                                                 std::string* error = nullptr);
    static std::optional<Any> JSONObjectWithString(std::string_view text, NSJSONReadingOptions options = 0,
                                                   std::string* error = nullptr);

    // dataWithJSONObject:options:error: — UTF-8 text. Dictionary keys always
    // come out in sorted order (the dictionary type keeps them sorted), which
    // satisfies the sorted-keys option and is a valid order without it.
    static std::optional<NSData> dataWithJSONObject(const Any& value, NSJSONWritingOptions options = 0,
                                                    std::string* error = nullptr);
    static std::optional<std::string> stringWithJSONObject(const Any& value, NSJSONWritingOptions options = 0,
                                                           std::string* error = nullptr);
};
