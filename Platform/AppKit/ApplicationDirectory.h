#pragma once
// Installed applications: ".app" bundle folders in the application folders
// and desktop files that declare a bundle identifier (X-Bundle-Identifier=).
//
// Application folders, in order: $ZR_APPLICATIONS_PATH (":"-separated) when
// set, otherwise ~/Applications and /Applications under the platform root;
// then the XDG application folders (data home first), which also hold the
// desktop files.

#include <optional>
#include <string>
#include <vector>

namespace ApplicationDirectory {

struct Application {
    // The bundle folder, or the desktop file.
    std::string path;
    bool isBundle = true;
    std::string bundleIdentifier;
    // CFBundleShortVersionString (X-Bundle-Version= for a desktop file);
    // empty when absent.
    std::string shortVersion;
    // CFBundleVersion; empty when absent.
    std::string bundleVersion;
    // CFBundleDisplayName, CFBundleName or the folder's name (Name= for a
    // desktop file).
    std::string name;
    // The program: CFBundleExecutable inside Contents/MacOS, or the desktop
    // file's Exec program; empty when there is none.
    std::string executable;
};

std::vector<std::string> applicationFolders();
// Every application with the identifier (compared without regard to case),
// in folder order.
std::vector<Application> applicationsWithBundleIdentifier(const std::string& identifier);
// The copy to use: the newest by short version, then by bundle version
// (numeric comparison), the earlier folder on a tie.
std::optional<Application> preferredApplication(const std::string& identifier);
// An application by its name: "<name>.app" in an application folder (the
// name may carry the ".app"), or a desktop file whose Name= or id matches.
std::optional<Application> applicationNamed(const std::string& name);
// The application at a bundle folder or desktop file; none when it is
// neither.
std::optional<Application> applicationAt(const std::string& path);

// Numeric comparison of version texts: runs of digits compare as numbers,
// everything else character by character ("1.10" > "1.9"). <0, 0 or >0.
int compareVersions(const std::string& a, const std::string& b);

}  // namespace ApplicationDirectory
