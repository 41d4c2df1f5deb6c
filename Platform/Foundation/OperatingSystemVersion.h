#pragma once
// The version triple of the emulated macOS (major.minor.patch), its strict
// text form and its ordering.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

struct OperatingSystemVersion {
    std::int64_t majorVersion = 0;
    std::int64_t minorVersion = 0;
    std::int64_t patchVersion = 0;
};
using NSOperatingSystemVersion = OperatingSystemVersion;

// One to three non-negative decimal fields separated by single dots ("14",
// "14.2", "14.2.1"); missing fields are 0. Anything else (signs, blanks,
// empty fields, a fourth field, overflow) gives none.
std::optional<OperatingSystemVersion> OperatingSystemVersionFromString(std::string_view text);

// Field-by-field order, major first: negative, zero or positive.
int OperatingSystemVersionCompare(const OperatingSystemVersion& a, const OperatingSystemVersion& b);

// "major.minor.patch", every field present.
std::string OperatingSystemVersionDescription(const OperatingSystemVersion& version);
