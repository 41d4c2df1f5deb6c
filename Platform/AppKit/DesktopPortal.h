#pragma once
// Where the desktop portal (xdg-desktop-portal) answers on the session bus.

inline constexpr const char* kDesktopPortalService = "org.freedesktop.portal.Desktop";
inline constexpr const char* kDesktopPortalPath = "/org/freedesktop/portal/desktop";
