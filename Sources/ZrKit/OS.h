#pragma once
// Version facts of the running system (the emulated macOS version) and tests
// against versions given as text.

#include <optional>
#include <string>
#include <string_view>

#include "Foundation/OperatingSystemVersion.h"

namespace OS {

// Kept from the first call on: the system is 26.0.0 or later.
bool is26OrLater();
// Kept from the first call on: "major.minor.patch", the patch always present.
const std::string& currentVersion();

// False when `version` does not parse; else whether the running system is at
// least that version.
bool sameOrLater(std::string_view than);
// lower <= running < upper; false when either bound does not parse.
bool between(std::string_view min, std::string_view max);

// Lenient reading of a version text: the dot-separated pieces that are
// signed decimal numbers, in order; missing fields are 0, fields after the
// third are ignored; none when no piece is a number ("13.beta.2" -> 13.2.0).
std::optional<OperatingSystemVersion> parseVersion(std::string_view text);

}  // namespace OS

// Field-by-field order of versions, major first.
bool operator==(const OperatingSystemVersion& a, const OperatingSystemVersion& b);
bool operator<(const OperatingSystemVersion& a, const OperatingSystemVersion& b);
bool operator<=(const OperatingSystemVersion& a, const OperatingSystemVersion& b);
bool operator>(const OperatingSystemVersion& a, const OperatingSystemVersion& b);
bool operator>=(const OperatingSystemVersion& a, const OperatingSystemVersion& b);
