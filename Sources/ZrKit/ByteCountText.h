#pragma once
// Byte sizes and speeds as the menu shows them ("1.5 MB", "12KB/s") and
// large counts written compactly ("1.2K", "1.2万"), for integers of any
// width and signedness.

#include <concepts>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>

#include "Foundation/NSByteCountFormatter.h"

namespace zr {

template <class T>
concept ByteCountInteger = std::integral<T> && !std::same_as<T, bool>;

namespace detail {
std::string byteCountString(std::int64_t value, NSByteCountFormatterCountStyle style, NSByteCountFormatterUnits units,
                            bool adaptiveNoPadding, bool hideSpace, const std::optional<std::string>& suffix);
std::string countString(std::int64_t value, const std::optional<std::string>& locale);
std::string countString(std::uint64_t value, const std::optional<std::string>& locale);

// Values above the signed 64-bit range become its maximum.
template <ByteCountInteger T>
std::int64_t clampedByteCount(T value) {
    if constexpr (std::is_unsigned_v<T>) {
        if (value > static_cast<std::make_unsigned_t<std::int64_t>>(std::numeric_limits<std::int64_t>::max()))
            return std::numeric_limits<std::int64_t>::max();
    }
    return static_cast<std::int64_t>(value);
}
}  // namespace detail

// File-style count (powers of 1000).
template <ByteCountInteger T>
std::string fileSizeString(T value, NSByteCountFormatterUnits units) {
    return detail::byteCountString(detail::clampedByteCount(value), NSByteCountFormatterCountStyle::file, units,
                                   false, false, std::nullopt);
}

// Memory-style count (powers of 1024).
template <ByteCountInteger T>
std::string memorySizeString(T value, NSByteCountFormatterUnits units) {
    return detail::byteCountString(detail::clampedByteCount(value), NSByteCountFormatterCountStyle::memory, units,
                                   false, false, std::nullopt);
}

// Decimal-style count, adaptive digits without zero padding; spaces removed
// when `hideSpace`, then `appendingUint` appended.
template <ByteCountInteger T>
std::string diskSizeString(T value, NSByteCountFormatterUnits units, bool hideSpace = false,
                           const std::optional<std::string>& appendingUint = std::nullopt) {
    return detail::byteCountString(detail::clampedByteCount(value), NSByteCountFormatterCountStyle::decimal, units,
                                   true, hideSpace, appendingUint);
}

// As diskSizeString, in the file style.
template <ByteCountInteger T>
std::string networkSpeedString(T value, NSByteCountFormatterUnits units, bool hideSpace = false,
                               const std::optional<std::string>& appendingUint = std::nullopt) {
    return detail::byteCountString(detail::clampedByteCount(value), NSByteCountFormatterCountStyle::file, units,
                                   true, hideSpace, appendingUint);
}

// The count with a magnitude suffix, for `locale` (an identifier such as
// "en" or "zh-Hans") or, when none is given, the application's language.
template <ByteCountInteger T>
std::string countString(T value, const std::optional<std::string>& locale = std::nullopt) {
    if constexpr (std::is_unsigned_v<T>) return detail::countString(static_cast<std::uint64_t>(value), locale);
    else return detail::countString(static_cast<std::int64_t>(value), locale);
}

}  // namespace zr
