/*
 * Finds the application that opens a MIME type, and the MIME type that a file name suggests.
 * defaultApplication loads the files named by listFiles in order and tries explicit defaults, then
 * added associations, then the types the desktop files declare. The ids it meets go through usable
 * and findDesktopEntry, so an association with an application that is not installed is passed
 * over. The order of the folders is what settles conflicts throughout.
 */
#include "AppKit/MimeApps.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>

#include "AppKit/KeyFile.h"
#include "AppKit/XDGFolders.h"
#include "Foundation/XDGDirectories.h"

namespace fs = std::filesystem;

namespace MimeApps {

namespace {
// Application folders may nest vendor folders; nothing deeper is expected.
constexpr int kMaxFolderDepth = 4;

// Goes through unsigned char because std::tolower is undefined for negative char values.
std::string lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

// MIME types are matched without regard to case.
std::vector<std::string> listFor(const KeyFile& file, const std::string& group, const std::string& mimeType) {
    // Only the key is lowered here, so the caller must pass the type in lower case. The first
    // matching key in file order is used.
    for (const auto& key : file.keys(group))
        if (lower(key) == mimeType) return file.list(group, key);
    return {};
}

// id -> path of every desktop file of one application folder; the id is the
// path below the folder with "/" turned into "-".
void scanFolder(const std::string& folder, std::map<std::string, std::string>& found) {
    std::error_code ec;
    fs::recursive_directory_iterator it(folder, fs::directory_options::skip_permission_denied, ec), end;
    for (; !ec && it != end; it.increment(ec)) {
        // Top-level entries have depth 0, so files up to four folders down are found and folders
        // at depth 4 are not entered.
        if (it.depth() >= kMaxFolderDepth) it.disable_recursion_pending();
        const auto& path = it->path();
        if (path.extension() != ".desktop" || !it->is_regular_file(ec)) continue;
        std::string id = fs::path(path).lexically_relative(folder).string();
        std::replace(id.begin(), id.end(), '/', '-');
        // emplace keeps an existing id, so when several folders are scanned into one map the
        // earlier folder wins.
        found.emplace(id, path.string());
    }
}

std::map<std::string, std::string> desktopFiles() {
    std::map<std::string, std::string> found;
    for (const auto& folder : XDGFolders::applicationFolders()) scanFolder(folder, found);
    return found;
}

// Treats an entry that is missing, unreadable or not usable alike, so that callers simply move on
// to the next id.
std::optional<DesktopEntry> usable(const std::string& id) {
    auto entry = findDesktopEntry(id);
    if (entry && entry->isUsable()) return entry;
    return std::nullopt;
}
}  // namespace

std::vector<std::string> listFiles() {
    std::vector<std::string> places{XDG::configHome()};
    for (const auto& dir : XDGFolders::configDirs()) places.push_back(dir);
    for (const auto& dir : XDGFolders::applicationFolders()) places.push_back(dir);
    auto desktops = XDGFolders::currentDesktops();
    std::vector<std::string> files;
    for (const auto& place : places) {
        // With the desktops "x" and "y", a place gives x-mimeapps.list, y-mimeapps.list and then
        // mimeapps.list.
        for (const auto& desktop : desktops) files.push_back(place + "/" + desktop + "-mimeapps.list");
        files.push_back(place + "/mimeapps.list");
    }
    return files;
}

std::optional<DesktopEntry> findDesktopEntry(const std::string& desktopID) {
    // An id becomes part of a path below, so anything that could lead out of the application
    // folders is refused.
    if (desktopID.empty() || desktopID.find('/') != std::string::npos || desktopID.find("..") != std::string::npos)
        return std::nullopt;
    std::error_code ec;
    for (const auto& folder : XDGFolders::applicationFolders()) {
        std::string direct = folder + "/" + desktopID;
        // The first folder that has the file decides, even if the entry turns out not to be
        // usable: a file in an earlier folder can thus hide an application of a later one.
        if (fs::is_regular_file(direct, ec)) return DesktopEntry::load(direct, desktopID);
        // "vendor-app.desktop" may live at vendor/app.desktop.
        if (desktopID.find('-') == std::string::npos) continue;
        // The folder is scanned only when the direct path fails and the id has a dash, as a nested
        // file's id contains at least one.
        std::map<std::string, std::string> found;
        scanFolder(folder, found);
        if (auto it = found.find(desktopID); it != found.end()) return DesktopEntry::load(it->second, desktopID);
    }
    return std::nullopt;
}

std::vector<DesktopEntry> allDesktopEntries() {
    std::vector<DesktopEntry> entries;
    // The map is sorted by id, and so is the result. An unusable file still holds its id and hides
    // a usable one in a later folder.
    for (const auto& [id, path] : desktopFiles()) {
        auto entry = DesktopEntry::load(path, id);
        if (entry && entry->isUsable()) entries.push_back(std::move(*entry));
    }
    return entries;
}

std::optional<DesktopEntry> defaultApplication(const std::string& mimeTypeIn) {
    const std::string mimeType = lower(mimeTypeIn);
    // Files that cannot be loaded are left out, and the rest keep their order of precedence for
    // both passes below.
    std::vector<KeyFile> lists;
    for (const auto& path : listFiles())
        if (auto file = KeyFile::load(path)) lists.push_back(std::move(*file));

    // An explicit default that is installed wins, in the order of the files.
    for (const auto& file : lists)
        for (const auto& id : listFor(file, "Default Applications", mimeType))
            if (auto entry = usable(id)) return entry;

    // Then added associations; a removal hides an application from the
    // files after it and from the desktop files.
    std::set<std::string> removed;
    for (const auto& file : lists) {
        for (const auto& id : listFor(file, "Added Associations", mimeType))
            if (!removed.count(id))
                if (auto entry = usable(id)) return entry;
        // Added after this file's own additions were tried, so a removal does not cancel an
        // addition in the same file. Explicit defaults were handled earlier and ignore removals.
        for (const auto& id : listFor(file, "Removed Associations", mimeType)) removed.insert(id);
    }
    // Entries come sorted by id, so among several applications that declare the type the lowest id
    // wins, such as a.desktop before b.desktop.
    for (auto& entry : allDesktopEntries()) {
        if (removed.count(entry.id())) continue;
        const auto& types = entry.mimeTypes();
        if (std::any_of(types.begin(), types.end(), [&](const std::string& t) { return lower(t) == mimeType; }))
            return std::move(entry);
    }
    return std::nullopt;
}

std::optional<std::string> mimeTypeForFileName(const std::string& fileName) {
    if (fileName.empty()) return std::nullopt;
    const std::string lowerName = lower(fileName);
    std::vector<std::string> folders{XDG::dataHome()};
    for (const auto& dir : XDGFolders::dataDirs()) folders.push_back(dir);
    std::optional<std::string> best;
    int bestWeight = -1;
    // These carry over from folder to folder. On a full tie the earlier glob stays, so the user's
    // data folder has the advantage over the system's.
    std::size_t bestLength = 0;
    for (const auto& folder : folders) {
        std::ifstream in(folder + "/mime/globs2");
        std::string line;
        // weight:type:pattern[:flags]; only "*<suffix>" patterns are used.
        while (std::getline(in, line)) {
            if (line.empty() || line[0] == '#') continue;
            auto first = line.find(':');
            auto second = first == std::string::npos ? first : line.find(':', first + 1);
            if (second == std::string::npos) continue;
            auto third = line.find(':', second + 1);
            std::string pattern =
                line.substr(second + 1, third == std::string::npos ? std::string::npos : third - second - 1);
            // Leaves out a bare "*", literal names and patterns with a further wildcard, since the
            // test below compares plain suffixes.
            if (pattern.size() < 2 || pattern[0] != '*' || pattern.find_first_of("*?[", 1) != std::string::npos)
                continue;
            // With the "cs" flag both sides keep their case, so "*.C" does not match "main.c".
            bool caseSensitive = third != std::string::npos && line.find("cs", third) != std::string::npos;
            std::string suffix = caseSensitive ? pattern.substr(1) : lower(pattern.substr(1));
            const std::string& name = caseSensitive ? fileName : lowerName;
            // The name must be longer than the suffix: a file called just ".gz" does not match
            // "*.gz".
            if (name.size() <= suffix.size() || name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0)
                continue;
            // The heavier glob wins, then the longer one.
            int weight = std::atoi(line.substr(0, first).c_str());
            // For "a.tar.gz" with "*.gz" and "*.tar.gz" at equal weight, the suffix lengths 3 and
            // 7 decide for the second. Starting at -1 lets a glob of weight 0 win too.
            if (weight > bestWeight || (weight == bestWeight && suffix.size() > bestLength)) {
                bestWeight = weight;
                bestLength = suffix.size();
                best = line.substr(first + 1, second - first - 1);
            }
        }
    }
    return best;
}

}  // namespace MimeApps
