#pragma once
// The privacy permissions an application can be told to need, with the
// settings page anchor and the alert text key of each.

#include <cstdint>
#include <optional>
#include <string>

enum class ZrPermissionAuthType : std::uint8_t {
    // No permission; the manager's checks count it as granted.
    none = 0,
    accessibility = 1,
    fullDiskAccess = 2,
    screenCapture = 3,
};

// None outside 0...3.
std::optional<ZrPermissionAuthType> ZrPermissionAuthTypeFromRawValue(std::uint8_t raw);

namespace zr::permission {
// The privacy page's anchor ("Privacy_Accessibility"); empty for none.
std::string settingsAnchor(ZrPermissionAuthType type);
// The key of the alert text that asks for the permission; empty for none.
std::string alertTextKey(ZrPermissionAuthType type);
}  // namespace zr::permission
