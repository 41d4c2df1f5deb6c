/*
 * Turns icon names and a pixel size into the path of a PNG or SVG file. lookup takes the theme
 * names from searchOrder, loadTheme reads each theme's directory table, and lookupInTheme picks
 * the folder that fits the size best; the pixmaps folders come last and ignore size.
 * iconNamesForMimeType makes a list of names from a MIME type that lookup can take. Nothing is
 * cached here, so each lookup reads the settings and theme indexes from disk again.
 */
#include "AppKit/IconTheme.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <map>
#include <mutex>

#include "AppKit/KeyFile.h"
#include "AppKit/XDGFolders.h"
#include "Foundation/XDGDirectories.h"

namespace fs = std::filesystem;

namespace {

// One folder of a theme's directory table.
struct ThemeFolder {
    std::string path;  // relative to the theme
    int size = 0;
    int scale = 1;
    // The minimum and maximum count only for scalable folders, the threshold only for threshold
    // folders.
    int minSize = 0, maxSize = 0, threshold = 2;
    enum class Type { fixed, scalable, threshold } type = Type::threshold;

    // Both ends of a range count: a threshold folder of size 48 with threshold 2 takes 46 to 50.
    bool matches(int want) const {
        switch (type) {
        case Type::fixed: return size == want;
        case Type::scalable: return minSize <= want && want <= maxSize;
        case Type::threshold: return size - threshold <= want && want <= size + threshold;
        }
        return false;
    }
    // Pixels between the wanted size and the nearest size the folder covers, 0 wherever matches()
    // holds. For size 48 and threshold 2, a wanted 40 gives 46 - 40 = 6 and a wanted 64 gives 64 -
    // 48 - 2 = 14.
    int distance(int want) const {
        switch (type) {
        case Type::fixed: return std::abs(size - want);
        case Type::scalable:
            if (want < minSize) return minSize - want;
            if (want > maxSize) return want - maxSize;
            return 0;
        case Type::threshold:
            if (want < size - threshold) return size - threshold - want;
            if (want > size + threshold) return want - size - threshold;
            return 0;
        }
        return 0;
    }
};

struct Theme {
    std::vector<std::string> roots;  // the theme's folder in each base folder
    std::vector<ThemeFolder> folders;
    std::vector<std::string> inherits;
};

// Only leading digits count, so "48px" reads as 48. Text without a number, negative values and
// values above 100000 give the fallback, which also keeps the later sums of size and threshold
// within int.
int intValue(const KeyFile& file, const std::string& group, const char* key, int fallback) {
    auto raw = file.raw(group, key);
    if (!raw) return fallback;
    char* end = nullptr;
    long value = std::strtol(raw->c_str(), &end, 10);
    if (end == raw->c_str() || value < 0 || value > 100000) return fallback;
    return static_cast<int>(value);
}

// Icon themes separate list items with commas, not the semicolons of
// desktop entries.
std::vector<std::string> commaList(const KeyFile& file, const std::string& group, const char* key) {
    std::vector<std::string> items;
    auto raw = file.raw(group, key);
    if (!raw) return items;
    std::size_t start = 0;
    while (start <= raw->size()) {
        auto comma = raw->find(',', start);
        std::string item = raw->substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        auto first = item.find_first_not_of(" \t");
        auto last = item.find_last_not_of(" \t");
        if (first != std::string::npos) items.push_back(item.substr(first, last - first + 1));
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    return items;
}

// A theme may be spread over several base folders. All its roots are kept for the file search, but
// the directory table comes from the first index.theme that loads, so a root without an index can
// still add icons.
std::optional<Theme> loadTheme(const std::string& name) {
    Theme theme;
    std::optional<KeyFile> index;
    for (const auto& base : IconTheme::baseFolders()) {
        std::string root = base + "/" + name;
        std::error_code ec;
        if (!fs::is_directory(root, ec)) continue;
        theme.roots.push_back(root);
        if (!index) index = KeyFile::load(root + "/index.theme");
    }
    // A name with no readable index, or one without this group, is not a theme and lookup leaves
    // it out.
    if (!index || !index->hasGroup("Icon Theme")) return std::nullopt;
    theme.inherits = commaList(*index, "Icon Theme", "Inherits");
    auto folders = commaList(*index, "Icon Theme", "Directories");
    for (const auto& extra : commaList(*index, "Icon Theme", "ScaledDirectories")) folders.push_back(extra);
    for (const auto& path : folders) {
        // A listed folder needs a group of its own with a positive Size; without them there is
        // nothing to compare the wanted size with.
        if (!index->hasGroup(path)) continue;
        ThemeFolder folder;
        folder.path = path;
        folder.size = intValue(*index, path, "Size", 0);
        if (folder.size <= 0) continue;
        folder.scale = intValue(*index, path, "Scale", 1);
        // The limits default to Size, so a scalable folder that gives neither matches that one
        // size only.
        folder.minSize = intValue(*index, path, "MinSize", folder.size);
        folder.maxSize = intValue(*index, path, "MaxSize", folder.size);
        folder.threshold = intValue(*index, path, "Threshold", 2);
        std::string type = index->raw(path, "Type").value_or("Threshold");
        folder.type = type == "Fixed"      ? ThemeFolder::Type::fixed
                      : type == "Scalable" ? ThemeFolder::Type::scalable
                                           : ThemeFolder::Type::threshold;
        theme.folders.push_back(folder);
    }
    return theme;
}

// The extension is appended, not replaced, so the name "a.b" looks for "a.b.png". PNG wins over
// SVG within a folder.
std::optional<std::string> existingFile(const std::string& stem) {
    std::error_code ec;
    for (const char* extension : {".png", ".svg"})
        if (fs::is_regular_file(stem + extension, ec)) return stem + extension;
    return std::nullopt;
}

// The icon-theme standard's lookup within one theme: an exact folder first, else the
// nearest one.
std::optional<std::string> lookupInTheme(const Theme& theme, const std::string& name, int size) {
    // Folders are tried in index order, and for each the roots in base folder order. Folders of
    // another scale are left out in both passes.
    for (const auto& folder : theme.folders) {
        if (folder.scale != 1 || !folder.matches(size)) continue;
        for (const auto& root : theme.roots)
            if (auto file = existingFile(root + "/" + folder.path + "/" + name)) return file;
    }
    // No matching folder had the icon, so every unscaled folder that has it competes by distance.
    std::optional<std::string> best;
    int bestDistance = std::numeric_limits<int>::max();
    for (const auto& folder : theme.folders) {
        if (folder.scale != 1) continue;
        int distance = folder.distance(size);
        // Being strict, this keeps the earlier folder on a tie: for a wanted 40, fixed folders of
        // 32 and 48 are both 8 away and the first listed wins. It also spares the disk checks for
        // folders that cannot improve the result.
        if (distance >= bestDistance) continue;
        for (const auto& root : theme.roots)
            if (auto file = existingFile(root + "/" + folder.path + "/" + name)) {
                best = file;
                bestDistance = distance;
                break;
            }
    }
    return best;
}

// "type/sub:value" lines of a file in the MIME database folders.
std::optional<std::string> mimeTable(const char* file, const std::string& mimeType) {
    // The user's data folder comes first, so its line overrides the system's. A missing file just
    // yields no lines.
    std::vector<std::string> folders{XDG::dataHome()};
    for (const auto& dir : XDGFolders::dataDirs()) folders.push_back(dir);
    for (const auto& folder : folders) {
        std::ifstream in(folder + "/mime/" + file);
        std::string line;
        while (std::getline(in, line)) {
            auto colon = line.find(':');
            // The whole part before the colon must equal the type, so "text/x" does not match a
            // line for "text/x-c".
            if (colon != std::string::npos && line.compare(0, colon, mimeType) == 0 && colon == mimeType.size())
                return line.substr(colon + 1);
        }
    }
    return std::nullopt;
}

}  // namespace

namespace IconTheme {

std::vector<std::string> baseFolders() {
    std::vector<std::string> folders{XDG::dataHome() + "/icons"};
    // An unset or empty HOME is skipped, as it would otherwise yield "/.icons" at the root.
    if (const char* home = std::getenv("HOME"); home && *home) folders.push_back(std::string(home) + "/.icons");
    for (const auto& dir : XDGFolders::dataDirs()) folders.push_back(dir + "/icons");
    return folders;
}

std::optional<std::string> configuredTheme() {
    std::vector<std::string> configs{XDG::configHome()};
    for (const auto& dir : XDGFolders::configDirs()) configs.push_back(dir);
    // The version is the outer loop: a gtk-4.0 file in a system folder is preferred to the user's
    // own gtk-3.0 file.
    for (const char* version : {"gtk-4.0", "gtk-3.0"})
        for (const auto& dir : configs)
            if (auto file = KeyFile::load(dir + "/" + version + "/settings.ini"))
                if (auto name = file->string("Settings", "gtk-icon-theme-name"); name && !name->empty()) return name;
    return std::nullopt;
}

std::vector<std::string> searchOrder() {
    std::vector<std::string> order;
    // Walks parents depth first: if A inherits B and C, and B inherits D, the order is A, B, D, C.
    // The lambda receives itself as an argument because it cannot refer to itself by name.
    auto add = [&](const auto& self, const std::string& name, int depth) -> void {
        if (depth > 8 || name.empty()) return;
        for (const auto& known : order)
            if (known == name) return;
        // Recorded before its parents are visited, so themes that inherit from each other end the
        // recursion. A name stays in the order even if no such theme is installed.
        order.push_back(name);
        if (auto theme = loadTheme(name))
            for (const auto& parent : theme->inherits) self(self, parent, depth + 1);
    };
    if (auto configured = configuredTheme()) add(add, *configured, 0);
    // These two do nothing if already inherited, so a theme that inherits hicolor puts it ahead of
    // Adwaita.
    add(add, "Adwaita", 0);
    add(add, "hicolor", 0);
    return order;
}

std::optional<std::string> lookup(const std::vector<std::string>& names, int size) {
    std::vector<Theme> themes;
    for (const auto& name : searchOrder())
        if (auto theme = loadTheme(name)) themes.push_back(std::move(*theme));
    // Names are the outer loop: the first name found in the last theme beats the second name in
    // the configured one.
    for (const auto& name : names) {
        // Names are file names: nothing that leaves the theme's folders.
        if (name.empty() || name.find('/') != std::string::npos || name == "." || name == "..") continue;
        for (const auto& theme : themes)
            if (auto file = lookupInTheme(theme, name, size)) return file;
    }
    // Reached only when no theme has any of the names, so a themed icon for a later name beats a
    // pixmap for the first.
    for (const auto& name : names) {
        if (name.empty() || name.find('/') != std::string::npos || name == "." || name == "..") continue;
        for (const auto& dir : XDGFolders::dataDirs())
            if (auto file = existingFile(dir + "/pixmaps/" + name)) return file;
    }
    return std::nullopt;
}

std::vector<std::string> iconNamesForMimeType(const std::string& mimeType) {
    std::vector<std::string> names;
    // Keeps the first place of a repeated name, since the database may give the same name as the
    // derived ones.
    auto add = [&](const std::string& name) {
        for (const auto& known : names)
            if (known == name) return;
        if (!name.empty()) names.push_back(name);
    };
    if (auto own = mimeTable("icons", mimeType)) add(*own);
    std::string dashed = mimeType;
    for (auto& c : dashed)
        if (c == '/') c = '-';
    add(dashed);
    if (auto generic = mimeTable("generic-icons", mimeType)) add(*generic);
    // For "text/x-python" this adds "text-x-generic", after "text-x-python" from above. A type
    // without a slash gets no such name.
    if (auto slash = mimeType.find('/'); slash != std::string::npos) add(mimeType.substr(0, slash) + "-x-generic");
    return names;
}

}  // namespace IconTheme
