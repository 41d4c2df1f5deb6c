#pragma once
// A span of UTF-16 code units in a text, as the platform's string class
// counts them; `location == NSNotFound` means "no range".

#include <cstddef>
#include <limits>

using NSUInteger = std::size_t;

// The platform's "not found" location: the largest signed integer.
inline constexpr NSUInteger NSNotFound = static_cast<NSUInteger>(std::numeric_limits<long>::max());

struct NSRange {
    NSUInteger location = 0;
    NSUInteger length = 0;

    bool operator==(const NSRange&) const = default;
};

inline constexpr NSRange NSMakeRange(NSUInteger location, NSUInteger length) { return NSRange{location, length}; }
