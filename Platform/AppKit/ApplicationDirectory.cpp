/*
 * Finds installed applications by identifier, name or path, walking the application folders anew
 * on each search. Bundle folders and desktop entries are both turned into Application records, so
 * callers need not tell them apart. Searches look at bundles first, in folder order, and at
 * desktop entries after them. That order decides which application a name finds and which copy
 * wins when versions are equal.
 */
#include "AppKit/ApplicationDirectory.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <strings.h>

#include "AppKit/DesktopEntry.h"
#include "AppKit/MimeApps.h"
#include "AppKit/XDGFolders.h"
#include "Foundation/NSBundle.h"
#include "Foundation/NSPathUtilities.h"
#include "Foundation/PlatformSettings.h"

namespace fs = std::filesystem;

namespace ApplicationDirectory {

namespace {
// Folders like /Applications/Utilities hold applications one level down.
constexpr int kMaxFolderDepth = 2;

bool endsWith(const std::string& text, const std::string& suffix) {
    return text.size() >= suffix.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// A value that is not a string gives an empty text, which is what the name fallbacks in fromBundle
// test for.
std::string text(const Any& value) {
    auto* s = value.asString();
    return s ? *s : std::string();
}

std::optional<Application> fromBundle(const std::string& path) {
    auto bundle = NSBundle::bundleWithPath(path);
    if (!bundle) return std::nullopt;
    const auto& info = bundle->infoDictionary();
    Application app;
    app.path = path;
    app.isBundle = true;
    app.bundleIdentifier = bundle->bundleIdentifier().value_or("");
    app.shortVersion = text(Any(info)["CFBundleShortVersionString"]);
    app.bundleVersion = text(Any(info)["CFBundleVersion"]);
    auto localized = Any(bundle->localizedInfoDictionary());
    app.name = text(localized["CFBundleDisplayName"]);
    if (app.name.empty()) app.name = text(localized["CFBundleName"]);
    if (app.name.empty()) app.name = fs::path(path).stem().string();
    app.executable = bundle->executablePath().value_or("");
    return app;
}

Application fromDesktopEntry(const DesktopEntry& entry) {
    Application app;
    app.path = entry.path();
    app.isBundle = false;
    app.bundleIdentifier = entry.bundleIdentifier();
    // The entry's one version goes here and bundleVersion stays empty, so at equal short versions
    // a bundle that has a bundle version beats a desktop file.
    app.shortVersion = entry.bundleVersion();
    app.name = entry.name();
    app.executable = entry.program().value_or("");
    return app;
}

// Every bundle folder below `folder`, by name, not entering bundles.
void collectBundles(const std::string& folder, int depth, std::vector<std::string>& bundles) {
    // With the error code, a folder that is missing or cannot be opened gives no bundles instead
    // of an exception.
    std::error_code ec;
    std::vector<fs::path> items;
    for (fs::directory_iterator it(folder, fs::directory_options::skip_permission_denied, ec), end;
         !ec && it != end; it.increment(ec)) {
        if (it->is_directory(ec)) items.push_back(it->path());
    }
    // Directory iteration has no defined order; sorting makes the results, and so the winner of a
    // tie, repeatable.
    std::sort(items.begin(), items.end());
    for (const auto& item : items) {
        // Depth starts at 0 and the limit is 2, so "Utilities/A.app" is found but
        // "Utilities/More/A.app" is not.
        if (item.extension() == ".app")
            bundles.push_back(item.string());
        else if (depth + 1 < kMaxFolderDepth)
            collectBundles(item.string(), depth + 1, bundles);
    }
}

std::vector<Application> everyApplication() {
    std::vector<Application> apps;
    for (const auto& folder : applicationFolders()) {
        std::vector<std::string> bundles;
        collectBundles(folder, 0, bundles);
        for (const auto& bundle : bundles)
            if (auto app = fromBundle(bundle)) apps.push_back(std::move(*app));
    }
    for (const auto& entry : MimeApps::allDesktopEntries())
        if (!entry.bundleIdentifier().empty()) apps.push_back(fromDesktopEntry(entry));
    return apps;
}
}  // namespace

std::vector<std::string> applicationFolders() {
    std::vector<std::string> folders;
    const char* configured = std::getenv("ZR_APPLICATIONS_PATH");
    if (configured && *configured) {
        std::string list = configured;
        std::size_t start = 0;
        // Empty parts are skipped: "/a::/b" gives "/a" and "/b". After the last part start is one
        // past the size, which ends the loop.
        while (start <= list.size()) {
            auto end = list.find(':', start);
            if (end == std::string::npos) end = list.size();
            if (end > start) folders.push_back(list.substr(start, end - start));
            start = end + 1;
        }
    } else {
        folders.push_back(NSHomeDirectory() + "/Applications");
        folders.push_back(PlatformPath("/Applications"));
    }
    for (const auto& folder : XDGFolders::applicationFolders()) folders.push_back(folder);
    return folders;
}

int compareVersions(const std::string& a, const std::string& b) {
    std::size_t i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        if (std::isdigit(static_cast<unsigned char>(a[i])) && std::isdigit(static_cast<unsigned char>(b[j]))) {
            // Compare digit runs as numbers without converting (no overflow):
            // skip leading zeros, then the longer run is larger.
            std::size_t ei = i, ej = j;
            while (ei < a.size() && std::isdigit(static_cast<unsigned char>(a[ei]))) ++ei;
            while (ej < b.size() && std::isdigit(static_cast<unsigned char>(b[ej]))) ++ej;
            // The last digit is kept, so "0" and "000" both come down to "0" and are equal.
            std::size_t si = i, sj = j;
            while (si + 1 < ei && a[si] == '0') ++si;
            while (sj + 1 < ej && b[sj] == '0') ++sj;
            if (ei - si != ej - sj) return ei - si < ej - sj ? -1 : 1;
            // Runs of equal length sort as text just as they do as numbers. For "1.10" and "1.9"
            // the lengths 2 and 1 have already decided.
            int c = a.compare(si, ei - si, b, sj, ej - sj);
            if (c != 0) return c < 0 ? -1 : 1;
            i = ei;
            j = ej;
        } else {
            if (a[i] != b[j]) return static_cast<unsigned char>(a[i]) < static_cast<unsigned char>(b[j]) ? -1 : 1;
            ++i;
            ++j;
        }
    }
    // The text with something left over is the larger: "1.2.0" ranks above "1.2", and an empty
    // version is below every other.
    if (i < a.size()) return 1;
    if (j < b.size()) return -1;
    return 0;
}

std::vector<Application> applicationsWithBundleIdentifier(const std::string& identifier) {
    std::vector<Application> found;
    // Bundles without an identifier are listed with an empty one, so an empty search would match
    // them all.
    if (identifier.empty()) return found;
    for (auto& app : everyApplication())
        if (strcasecmp(app.bundleIdentifier.c_str(), identifier.c_str()) == 0) found.push_back(std::move(app));
    return found;
}

std::optional<Application> preferredApplication(const std::string& identifier) {
    auto apps = applicationsWithBundleIdentifier(identifier);
    if (apps.empty()) return std::nullopt;
    auto best = apps.begin();
    for (auto it = apps.begin() + 1; it != apps.end(); ++it) {
        int c = compareVersions(it->shortVersion, best->shortVersion);
        if (c == 0) c = compareVersions(it->bundleVersion, best->bundleVersion);
        // Only a strictly newer copy takes over, which keeps the earlier one on a tie.
        if (c > 0) best = it;
    }
    return *best;
}

std::optional<Application> applicationNamed(const std::string& nameIn) {
    // The name is compared with a folder's stem, never used as a path, so one with a slash is
    // turned away.
    if (nameIn.empty() || nameIn.find('/') != std::string::npos) return std::nullopt;
    std::string name = endsWith(nameIn, ".app") ? nameIn.substr(0, nameIn.size() - 4) : nameIn;
    for (const auto& folder : applicationFolders()) {
        std::vector<std::string> bundles;
        collectBundles(folder, 0, bundles);
        // A match that cannot be loaded as a bundle is passed over and the search goes on.
        for (const auto& bundle : bundles)
            if (fs::path(bundle).stem() == name)
                if (auto app = fromBundle(bundle)) return app;
    }
    // Entries without a bundle identifier count here, unlike in everyApplication.
    for (const auto& entry : MimeApps::allDesktopEntries())
        if (entry.name() == name || entry.id() == name + ".desktop") return fromDesktopEntry(entry);
    return std::nullopt;
}

std::optional<Application> applicationAt(const std::string& path) {
    std::error_code ec;
    if (endsWith(path, ".desktop")) {
        auto entry = DesktopEntry::load(path, fs::path(path).filename().string());
        if (!entry || !entry->isUsable()) return std::nullopt;
        return fromDesktopEntry(*entry);
    }
    // The folder's extension is not checked: whatever NSBundle accepts as a bundle counts.
    if (!fs::is_directory(path, ec)) return std::nullopt;
    return fromBundle(path);
}

}  // namespace ApplicationDirectory
