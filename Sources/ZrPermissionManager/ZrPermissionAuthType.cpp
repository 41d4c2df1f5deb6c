/*
 * Maps a permission type to the strings that belong to it, and a raw number to its type.
 */
#include "ZrPermissionManager/ZrPermissionAuthType.h"

std::optional<ZrPermissionAuthType> ZrPermissionAuthTypeFromRawValue(std::uint8_t raw) {
    // The bound is the highest enumerator, so a new permission has to raise it and add a case to
    // both switches below.
    if (raw > 3) return std::nullopt;
    return static_cast<ZrPermissionAuthType>(raw);
}

namespace zr::permission {

std::string settingsAnchor(ZrPermissionAuthType type) {
    switch (type) {
    case ZrPermissionAuthType::accessibility: return "Privacy_Accessibility";
    case ZrPermissionAuthType::fullDiskAccess: return "Privacy_AllFiles";
    case ZrPermissionAuthType::screenCapture: return "Privacy_ScreenCapture";
    case ZrPermissionAuthType::none: break;
    }
    // Reached for none and for a value outside the enumeration.
    return {};
}

std::string alertTextKey(ZrPermissionAuthType type) {
    switch (type) {
    case ZrPermissionAuthType::accessibility: return "Accessibility Tips";
    case ZrPermissionAuthType::fullDiskAccess: return "Full disk access Tips";
    case ZrPermissionAuthType::screenCapture: return "ScreenCapture Tips";
    case ZrPermissionAuthType::none: break;
    }
    return {};
}

}  // namespace zr::permission
