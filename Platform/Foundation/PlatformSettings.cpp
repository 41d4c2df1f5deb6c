/*
 * Turns a handful of environment variables into one immutable settings snapshot and maps machine
 * and tool paths through it. The snapshot is built on first use, handed out by shared pointer and
 * replaced as a whole on reload, so a holder never sees it change. The path functions look up the
 * current snapshot at the time of the call and so follow a reload. A caller that needs several
 * values to agree should take the snapshot once and read them all from it.
 */
#include "Foundation/PlatformSettings.h"

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

#include "Foundation/WorkingFolder.h"

namespace {

// Absolute form with single separators and no trailing "/" ("." pieces go;
// ".." stays, since only the file system knows what it means there).
std::string absoluteFolder(std::string path) {
    if (path.empty() || path[0] != '/') {
        // Without a working folder the value is taken from "/".
        path = CurrentWorkingFolder() + "/" + path;
    }
    std::string out;
    std::size_t i = 0;
    // Each round skips a run of slashes and takes the piece up to the next one: "/a//./b/" gives
    // "a", "." and "b", then an empty piece for the trailing slash, and ends as "/a/b".
    while (i < path.size()) {
        while (i < path.size() && path[i] == '/') ++i;
        std::size_t end = path.find('/', i);
        if (end == std::string::npos) end = path.size();
        std::string_view piece(path.data() + i, end - i);
        if (!piece.empty() && piece != ".") {
            out += '/';
            out += piece;
        }
        i = end;
    }
    // A path of nothing but slashes and "." pieces leaves nothing behind, which means the root
    // itself.
    return out.empty() ? "/" : out;
}

// A variable that is unset and one set to the empty string look the same to the callers, so both
// select the default.
std::string environmentValue(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

std::string executableFolder() {
    const std::string buffer = RunningExecutablePath();
    auto slash = buffer.rfind('/');
    // A program directly under the root, "/prog", keeps "/" as its folder; an empty result means
    // the folder is unknown.
    return slash == std::string::npos ? "" : buffer.substr(0, slash == 0 ? 1 : slash);
}

bool isFolder(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Drops a trailing "/x/.." pair so that "<bin>/../tools" reads as a sibling
// folder; the executable's folder is already free of links.
std::string siblingFolder(const std::string& folder, const std::string& name) {
    auto slash = folder.rfind('/');
    // "/build/bin" has the parent "/build" and gives "/build/tools"; "/bin" has the parent "/" and
    // gives "/tools" without a double slash.
    std::string parent = slash == std::string::npos || slash == 0 ? "/" : folder.substr(0, slash);
    return parent == "/" ? "/" + name : parent + "/" + name;
}

// The mutex guards the pointer, not what it points to: the settings are const once published, so
// readers need no lock after copying the pointer.
struct SettingsInForce {
    std::mutex mutex;
    std::shared_ptr<const PlatformSettings> settings;
};

SettingsInForce& inForce() {
    // Never destroyed: worker threads may still look up tools and paths
    // while the process exits.
    static SettingsInForce& state = *new SettingsInForce;
    return state;
}

}  // namespace

PlatformSettings PlatformSettings::fromEnvironment() {
    PlatformSettings settings;

    std::string root = environmentValue(kPlatformRootVariable);
    settings.root = root.empty() ? "/" : absoluteFolder(root);

    settings.macOSVersion = kDefaultMacOSVersion;
    std::string version = environmentValue(kMacOSVersionVariable);
    if (!version.empty()) {
        if (auto parsed = OperatingSystemVersionFromString(version))
            settings.macOSVersion = *parsed;
        else
            std::fprintf(stderr, "%s=\"%s\" is not a version; the platform reports %s\n", kMacOSVersionVariable,
                         version.c_str(), OperatingSystemVersionDescription(kDefaultMacOSVersion).c_str());
    }

    std::string tools = environmentValue(kPlatformToolsVariable);
    // A folder named by the variable is taken without checking that it exists; only the guess
    // beside the executable is tested before it wins over the installed folder.
    if (!tools.empty()) {
        settings.toolsFolder = absoluteFolder(tools);
    } else {
        std::string folder = executableFolder();
        std::string beside = folder.empty() ? "" : siblingFolder(folder, "tools");
        settings.toolsFolder = !beside.empty() && isFolder(beside) ? beside : kInstalledToolsFolder;
    }

    std::string anchor = environmentValue(kTrustAnchorVariable);
    // An explicit anchor is used as given and is not moved under the platform root; only the
    // default is. The default starts with "/", so it is appended without a separator, and a root
    // of "/" must not add a second one.
    if (!anchor.empty())
        settings.trustAnchor = absoluteFolder(anchor);
    else
        settings.trustAnchor = settings.root == "/" ? kDefaultTrustAnchor : settings.root + kDefaultTrustAnchor;

    std::string keyTable = environmentValue(kSMCKeyTableVariable);
    if (!keyTable.empty()) {
        // A file, not a folder: make it absolute against its folder.
        auto slash = keyTable.rfind('/');
        // For "keys.bin" the folder is "." and slash + 1 wraps to 0, so the whole value is the
        // file name. For "/keys.bin" the folder is "/", which is dropped when joining to avoid
        // "//keys.bin".
        std::string folder = slash == std::string::npos ? "." : keyTable.substr(0, slash == 0 ? 1 : slash);
        std::string absolute = absoluteFolder(folder);
        settings.smcKeyTable = (absolute == "/" ? "" : absolute) + "/" + keyTable.substr(slash + 1);
    }

    settings.syntheticMouseEvents = environmentValue(kSyntheticMouseVariable) != "0";
    return settings;
}

std::shared_ptr<const PlatformSettings> PlatformSettings::current() {
    auto& state = inForce();
    std::lock_guard lock(state.mutex);
    // The environment is read with the lock held, so that concurrent first callers share one
    // snapshot. Nothing that fromEnvironment calls may therefore call current(), as the mutex is
    // not recursive.
    if (!state.settings) state.settings = std::make_shared<const PlatformSettings>(fromEnvironment());
    return state.settings;
}

void PlatformSettings::reload() {
    // The new snapshot is built before the lock is taken, so readers wait only for the pointer
    // swap. Those still holding the old one keep it alive.
    auto fresh = std::make_shared<const PlatformSettings>(fromEnvironment());
    auto& state = inForce();
    std::lock_guard lock(state.mutex);
    state.settings = std::move(fresh);
}

std::string PlatformRoot() { return PlatformSettings::current()->root; }

std::string PlatformPath(std::string_view path) {
    std::string root = PlatformRoot();
    // Leading slashes are dropped so that the join adds exactly one: with the root "/srv/m",
    // "/proc/stat" becomes "/srv/m/proc/stat", and "/" becomes the root itself.
    std::size_t skip = 0;
    while (skip < path.size() && path[skip] == '/') ++skip;
    std::string_view rest = path.substr(skip);
    if (root == "/") return "/" + std::string(rest);
    return rest.empty() ? root : root + "/" + std::string(rest);
}

std::string PlatformToolsFolder() { return PlatformSettings::current()->toolsFolder; }

std::string PlatformTrustAnchorPath() { return PlatformSettings::current()->trustAnchor; }

const std::vector<std::string_view>& PlatformProvidedToolPaths() {
    static const std::vector<std::string_view>& paths = *new std::vector<std::string_view>{
        "/bin/launchctl", "/usr/bin/mdutil",           "/usr/sbin/networksetup", "/usr/bin/lipo",  "/usr/bin/sfltool",
        "/usr/bin/codesign", "/usr/sbin/system_profiler", "/usr/bin/defaults",      "/usr/bin/open",
    };
    return paths;
}

std::optional<std::string> PlatformToolPath(std::string_view macPath) {
    // The match is on the whole path, so a tool of the same name in another folder is not
    // redirected.
    for (std::string_view known : PlatformProvidedToolPaths()) {
        if (known != macPath) continue;
        std::string_view name = known.substr(known.rfind('/') + 1);
        std::string folder = PlatformToolsFolder();
        return (folder == "/" ? "" : folder) + "/" + std::string(name);
    }
    return std::nullopt;
}
