#pragma once
// The emulated platform's process-wide settings (platform root, emulated
// macOS version, platform tools folder, code-signing trust anchor), read once from the
// environment, and the path mappings every machine-reading stand-in uses.
//
//   ZR_PLATFORM_ROOT   folder that stands for "/" when the stand-ins read the
//                      machine (/proc, /sys, /run, ...). Default "/".
//   ZR_MACOS_VERSION   the macOS version the platform reports: one to three
//                      dotted fields ("14.2" means 14.2.0). Default 26.0.0;
//                      a value that does not parse is reported on standard
//                      error and the default is used.
//   ZR_PLATFORM_TOOLS  folder holding the stand-ins of the macOS command-line
//                      tools. Default: "<folder of the running executable>/../tools"
//                      when that folder exists (the build tree: programs one
//                      level below the build folder, tools in <build>/tools),
//                      otherwise "/usr/lib/velmora/tools" (the installed layout).
//   ZR_TRUST_ANCHOR    the public key file that "anchor apple generic" in a
//                      code requirement names. Default
//                      "<platform root>/etc/velmora/trust-anchor.pub". The
//                      file counts only when root owns it and nobody else can
//                      write it.
//   ZR_SMC_KEY_TABLE   a key-table file that stands for the system management
//                      controller on machines without one (and in tests); the
//                      only table that accepts writes. Default: none.
//   ZR_SYNTHETIC_MOUSE "0" keeps synthetic mouse events from reaching the
//                      window system: posting one then delivers nothing and
//                      reports failure. Any other value, or none, lets them
//                      through.
//
// Relative values are taken against the working folder at the time they are
// read and kept absolute.

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Foundation/OperatingSystemVersion.h"

struct PlatformSettings {
    std::string root;  // absolute, without a trailing "/" unless it is "/"
    OperatingSystemVersion macOSVersion;
    std::string toolsFolder;  // absolute
    std::string trustAnchor;  // absolute
    std::string smcKeyTable;  // absolute, or empty for none
    bool syntheticMouseEvents = true;

    // The settings in force; read from the environment on first use.
    static std::shared_ptr<const PlatformSettings> current();
    // Reads the environment again (tests change the settings this way).
    static void reload();
    // The settings as the current environment gives them, without keeping them.
    static PlatformSettings fromEnvironment();
};

inline constexpr const char* kPlatformRootVariable = "ZR_PLATFORM_ROOT";
inline constexpr const char* kMacOSVersionVariable = "ZR_MACOS_VERSION";
inline constexpr const char* kPlatformToolsVariable = "ZR_PLATFORM_TOOLS";
inline constexpr const char* kTrustAnchorVariable = "ZR_TRUST_ANCHOR";
inline constexpr const char* kDefaultTrustAnchor = "/etc/velmora/trust-anchor.pub";
inline constexpr const char* kSMCKeyTableVariable = "ZR_SMC_KEY_TABLE";
inline constexpr const char* kSyntheticMouseVariable = "ZR_SYNTHETIC_MOUSE";
inline constexpr const char* kInstalledToolsFolder = "/usr/lib/velmora/tools";
inline constexpr OperatingSystemVersion kDefaultMacOSVersion{26, 0, 0};

// The platform root in force.
std::string PlatformRoot();
// `path` (absolute, as on the real machine: "/proc/stat") under the platform
// root. The path is joined, not resolved: "." and ".." keep the meaning the
// file system gives them, which matters under /sys with its links.
std::string PlatformPath(std::string_view path);
// The tools folder in force.
std::string PlatformToolsFolder();
// The trust anchor file in force.
std::string PlatformTrustAnchorPath();

// The macOS paths of the command-line tools that the platform provides as
// stand-ins in its tools folder.
const std::vector<std::string_view>& PlatformProvidedToolPaths();
// For one of those paths, the stand-in's path in the tools folder
// ("/usr/sbin/system_profiler" -> "<tools>/system_profiler"); none for every
// other path, which then runs as it is.
std::optional<std::string> PlatformToolPath(std::string_view macPath);
