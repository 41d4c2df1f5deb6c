#pragma once
// The helper's fixed names and the system files it touches. Paths are the
// macOS ones; AgentPath puts them under the platform root, where the
// emulated system keeps them.

#include <string>
#include <string_view>

#include "Foundation/PlatformSettings.h"

namespace agent {

inline constexpr const char* kLabel = "com.Quarnix.Velmora.Agent";
inline constexpr const char* kInstalledExecutable = "/Library/PrivilegedHelperTools/com.Quarnix.Velmora.Agent";
inline constexpr const char* kInstalledJob = "/Library/LaunchDaemons/com.Quarnix.Velmora.Agent.plist";
inline constexpr const char* kLaunchDaemonsFolder = "/Library/LaunchDaemons";
inline constexpr const char* kKnownNetworks = "/Library/Preferences/com.apple.wifi.known-networks.plist";
inline constexpr const char* kIconServicesCache = "/Library/Caches/com.apple.iconservices.store";
inline constexpr const char* kSymbolicationCache = "/System/Library/Caches/com.apple.coresymbolicationd";
inline constexpr const char* kSpotlightIndex = "/System/Volumes/Data/.Spotlight-V100";
inline constexpr const char* kCoreServices = "/System/Library/Frameworks/CoreServices.framework/CoreServices";

inline std::string AgentPath(std::string_view macPath) { return PlatformPath(macPath); }

}  // namespace agent
