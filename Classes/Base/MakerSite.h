#pragma once
// The maker's web site: support, apps, tutorials and the battery tool's page
// are pages under it.

inline constexpr const char* kMakerSite = "https://www.quarnix.com";
