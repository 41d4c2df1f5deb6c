#pragma once
// Facts about the running program's own bundle, read once on first use and
// kept for the life of the process; any thread may read them.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

class NSBundle;

// "CFBundleShortVersionString" of the information dictionary; empty when
// the key is missing or not a text.
const std::string& APP_Version();
// "CFBundleVersion"; empty when missing or not a text.
const std::string& APP_Build_Number();
// The localised display name, else the display name, else the localised
// name, else the name; empty when none of them is a text.
const std::string& App_Name();
// The bundle identifier; empty when the bundle has none.
const std::string& Bundle_Id();
// The user id that owns the program's executable file; none when there is
// no executable or its attributes cannot be read.
const std::optional<std::int64_t>& OwnerAccountID();

namespace zr::detail {
// The same facts of any bundle, read afresh.
std::string bundleVersion(const NSBundle& bundle);
std::string bundleBuildNumber(const NSBundle& bundle);
std::string bundleDisplayName(const NSBundle& bundle);
std::string bundleIdentifierText(const NSBundle& bundle);
std::optional<std::int64_t> bundleExecutableOwner(const NSBundle& bundle);
}  // namespace zr::detail
