/*
 * Finds bundles on disk and answers for their information dictionary, localisations, strings and
 * resource files. Bundles come from a process-wide registry keyed by normalised path, so opening a
 * folder twice yields one object with its caches. The information dictionary, the preferred
 * localisations and the strings tables are read on first use and then kept, while resource paths
 * and the list of localisations are looked up on disk at each call. String and resource searches
 * share the order that lookupLocalizations() builds. The registry's mutex guards the map and the
 * main bundle, and each bundle's own mutex guards its caches.
 */
#include "Foundation/NSBundle.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <unistd.h>

#include "Foundation/BundleLocalization.h"
#include "Foundation/FileURLs.h"
#include "Foundation/WorkingFolder.h"
#include "Foundation/NSLocale.h"
#include "Foundation/NSPropertyListSerialization.h"
#include "Foundation/NSUserDefaults.h"
#include "Foundation/PropertyListFormats.h"
#include "Foundation/TextDecoding.h"

namespace fs = std::filesystem;

namespace {

// Information dictionaries and strings tables are small; anything far larger
// is not read.
constexpr std::uintmax_t kMaxResourceFileSize = 16 * 1024 * 1024;

// The error_code overload turns a failure, such as a folder that may not be searched, into false
// instead of an exception.
bool isDirectory(const std::string& path) {
    std::error_code ec;
    return fs::is_directory(path, ec);
}

bool exists(const std::string& path) {
    std::error_code ec;
    return fs::exists(path, ec);
}

// Gives nullopt for a missing, oversized or unreadable file alike. The regular-file test comes
// before the open because opening a pipe could block.
std::optional<NSData> readSmallFile(const std::string& path) {
    std::error_code ec;
    if (!fs::is_regular_file(path, ec)) return std::nullopt;
    auto size = fs::file_size(path, ec);
    if (ec || size > kMaxResourceFileSize) return std::nullopt;
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return NSData(std::move(bytes));
}

// Works on the text alone: "/a/./b/../c/" becomes "/a/c", and "/" keeps its slash. Symbolic links
// are not resolved, so two links to one folder count as two bundles in the registry.
std::string normalizedPath(const std::string& path) {
    std::error_code ec;
    fs::path absolute = fs::absolute(path, ec);
    if (ec) absolute = path;
    std::string text = absolute.lexically_normal().string();
    while (text.size() > 1 && text.back() == '/') text.pop_back();
    return text;
}

std::string executableOfProcess() { return RunningExecutablePath(); }

// An empty part adds no slash, so callers can pass an empty subpath and get the folder itself.
std::string joinPath(const std::string& a, const std::string& b) {
    if (b.empty()) return a;
    if (a.empty()) return b;
    return a.back() == '/' ? a + b : a + "/" + b;
}

// A .strings table: the old-style form (UTF-8 or UTF-16 with a byte-order
// mark), or a property list in XML or binary form. Only text values count.
std::optional<Any::Dictionary> loadStringsTable(const std::string& path) {
    auto data = readSmallFile(path);
    if (!data) return std::nullopt;
    std::optional<Any> plist;
    // The binary form is recognised by its first six bytes and kept away from the text decoder,
    // which could not make sense of it.
    if (data->length() >= 6 && data->string().compare(0, 6, "bplist") == 0) {
        plist = NSPropertyListSerialization::propertyListWithData(*data);
    } else {
        auto text = foundation_detail::decodeUnicodeText(data->bytes(), data->length(), true);
        if (!text) return std::nullopt;
        auto first = text->find_first_not_of(" \t\r\n");
        // An XML tag cannot start with a digit, so "<0" goes to the old-style reader, where angle
        // brackets enclose hexadecimal data. Blank text goes there too.
        if (first != std::string::npos && text->compare(first, 1, "<") == 0 && text->compare(first, 2, "<0") != 0)
            plist = foundation_detail::readXMLPropertyList(*text, nullptr);
        else
            plist = foundation_detail::readOpenStepPropertyList(*text, true, nullptr);
    }
    if (!plist || !plist->asDictionary()) return std::nullopt;
    Any::Dictionary table;
    // Dropping values that are not text is what lets localizedStringForKey() dereference
    // asString() without a check.
    for (auto& [key, value] : *plist->asDictionary())
        if (value.asString()) table.emplace(key, value);
    return table;
}

// Entries are not removed from byPath, so a bundle, once opened, lives as long as the process.
// mainOverride holds a path set by setMainBundlePath(); main caches the resolved main bundle until
// that setter clears it.
struct Registry {
    std::mutex mutex;
    std::map<std::string, std::shared_ptr<NSBundle>> byPath;
    std::optional<std::string> mainOverride;
    std::shared_ptr<NSBundle> main;
};

Registry& registry() {
    static Registry* instance = new Registry;  // kept to the end: bundles outlive static destruction
    return *instance;
}

std::shared_ptr<NSBundle> registeredBundle(const std::string& path, bool readsInfo,
                                           std::optional<std::string> executable) {
    std::string key = normalizedPath(path);
    // A path that is not a directory leaves no entry behind, so the same path can be opened later
    // once the folder exists.
    if (!isDirectory(key)) return nullptr;
    auto& r = registry();
    std::lock_guard lock(r.mutex);
    // The main bundle of a bare executable reads no information dictionary;
    // it is kept apart from a bundle opened on the same folder by path.
    auto& slot = r.byPath[key + (readsInfo ? "" : "\n")];
    // The executable counts only for the call that creates the bundle; later callers get the
    // existing object unchanged.
    if (!slot) slot = std::make_shared<NSBundle>(key, readsInfo, std::move(executable));
    return slot;
}

}  // namespace

NSBundle::NSBundle(std::string path, bool readsInfo, std::optional<std::string> executable)
    : path_(std::move(path)), readsInfo_(readsInfo), knownExecutable_(std::move(executable)) {
    // The layout is settled once here, and the resource, Info.plist and executable paths all
    // follow it. A "Contents" folder added later is not noticed.
    contentsLayout_ = isDirectory(path_ + "/Contents");
}

std::string NSBundle::description() const { return "NSBundle <" + path_ + ">"; }

// Judges by the path's text without touching the disk. "/Apps/Foo.app/Contents/MacOS/Foo" gives
// "/Apps/Foo.app"; "/usr/bin/foo" gives nullopt, as does a bundle folder without an extension.
std::optional<std::string> NSBundle::bundlePathForExecutable(const std::string& executablePath) {
    fs::path exe(executablePath);
    fs::path macos = exe.parent_path();
    fs::path contents = macos.parent_path();
    if (macos.filename() != "MacOS" || contents.filename() != "Contents") return std::nullopt;
    fs::path bundle = contents.parent_path();
    if (bundle.empty() || bundle.extension().empty()) return std::nullopt;
    return bundle.string();
}

void NSBundle::setMainBundlePath(std::optional<std::string> path) {
    auto& r = registry();
    std::lock_guard lock(r.mutex);
    r.mainOverride = std::move(path);
    // Clearing the cached bundle makes the next mainBundle() resolve again. Bundles already handed
    // out stay valid and registered.
    r.main.reset();
}

// Tries the override, or without one the bundle around the executable, and falls back to the
// executable's folder as a bundle that reads no information dictionary. An override that is not a
// directory goes straight to that fallback.
std::shared_ptr<NSBundle> NSBundle::mainBundle() {
    auto& r = registry();
    std::optional<std::string> override;
    {
        // The lock must be released before registeredBundle() is called, since that takes the same
        // non-recursive mutex.
        std::lock_guard lock(r.mutex);
        if (r.main) return r.main;
        override = r.mainOverride;
    }
    std::shared_ptr<NSBundle> bundle;
    std::string exe = executableOfProcess();
    if (override) {
        bundle = registeredBundle(*override, true, std::nullopt);
    } else if (auto path = bundlePathForExecutable(exe)) {
        bundle = registeredBundle(*path, true, exe);
    }
    if (!bundle) {
        std::string folder = exe.empty() ? fs::current_path().string() : fs::path(exe).parent_path().string();
        bundle = registeredBundle(folder, false, exe);
    }
    std::lock_guard lock(r.mutex);
    // Another thread may have resolved the main bundle in the meantime; the first one stored wins,
    // so both callers get the same object.
    if (!r.main) r.main = bundle;
    return r.main;
}

std::shared_ptr<NSBundle> NSBundle::bundleWithPath(const std::string& path) {
    if (path.empty()) return nullptr;
    return registeredBundle(path, true, std::nullopt);
}

std::shared_ptr<NSBundle> NSBundle::bundleWithURL(const std::string& url) {
    auto path = foundation_detail::pathFromFileURL(url);
    if (!path) return nullptr;
    return bundleWithPath(*path);
}

std::vector<std::shared_ptr<NSBundle>> NSBundle::allBundles() {
    // Registers the main bundle so that it is in the list. It has to run before the lock is taken,
    // because it takes the same mutex.
    mainBundle();
    auto& r = registry();
    std::lock_guard lock(r.mutex);
    std::vector<std::shared_ptr<NSBundle>> result;
    for (auto& [path, bundle] : r.byPath) result.push_back(bundle);
    return result;
}

std::shared_ptr<NSBundle> NSBundle::bundleWithIdentifier(const std::string& identifier) {
    // Looks only among bundles already opened, in path order, so the first path wins when two
    // share an identifier. The list is a copy, so Info.plist files are read here without holding
    // the registry's mutex.
    for (auto& bundle : allBundles())
        if (bundle->bundleIdentifier() == identifier) return bundle;
    return nullptr;
}

std::string NSBundle::moduleBundleName(const std::string& moduleName) {
    return "ZrCategory-MacOS_" + moduleName + ".bundle";
}

std::shared_ptr<NSBundle> NSBundle::moduleBundle(const std::string& moduleName) {
    // The name becomes part of a folder name, so a slash is refused to keep it to a single path
    // component.
    if (moduleName.empty() || moduleName.find('/') != std::string::npos || moduleName == "." || moduleName == "..")
        return nullptr;
    auto main = mainBundle();
    // The order of candidates is the order of preference: the main bundle's resources, the
    // executable's folder, the main bundle's folder, then the entries of ZR_RESOURCE_PATH. The
    // variable therefore adds places to look but cannot displace a bundle found earlier.
    std::vector<std::string> candidates{main->resourcePath()};
    std::string exe = executableOfProcess();
    if (!exe.empty()) candidates.push_back(fs::path(exe).parent_path().string());
    candidates.push_back(main->bundlePath());
    if (const char* extra = std::getenv("ZR_RESOURCE_PATH")) {
        std::string list = extra;
        std::size_t start = 0;
        // Splits at colons and skips empty entries: "/a::/b" adds "/a" and "/b". The last piece
        // ends at list.size(), which moves start one past it and ends the loop.
        while (start <= list.size()) {
            std::size_t end = list.find(':', start);
            if (end == std::string::npos) end = list.size();
            if (end > start) candidates.push_back(list.substr(start, end - start));
            start = end + 1;
        }
    }
    std::string name = moduleBundleName(moduleName);
    for (const auto& folder : candidates) {
        if (!isDirectory(folder)) continue;
        if (auto bundle = bundleWithPath(joinPath(folder, name))) return bundle;
    }
    return nullptr;
}

std::string NSBundle::bundleURL() const { return foundation_detail::fileURLFromPath(path_, true); }

std::string NSBundle::resourcePath() const { return contentsLayout_ ? path_ + "/Contents/Resources" : path_; }

std::string NSBundle::resourceURL() const { return foundation_detail::fileURLFromPath(resourcePath(), true); }

std::string NSBundle::infoPlistPath() const { return contentsLayout_ ? path_ + "/Contents/Info.plist" : path_ + "/Info.plist"; }

// The reference is used after the lock is released, which holds only because info_ is filled once
// and not replaced afterwards.
const Any::Dictionary& NSBundle::infoDictionary() const {
    std::lock_guard lock(mutex_);
    if (!info_) {
        // Set before the file is read, so a missing or malformed Info.plist leaves an empty
        // dictionary and is not tried again.
        info_.emplace();
        if (readsInfo_) {
            if (auto data = readSmallFile(infoPlistPath())) {
                auto plist = NSPropertyListSerialization::propertyListWithData(*data);
                if (plist && plist->asDictionary()) info_ = *plist->asDictionary();
            }
        }
    }
    return *info_;
}

std::optional<std::string> NSBundle::bundleIdentifier() const {
    auto it = infoDictionary().find("CFBundleIdentifier");
    if (it == infoDictionary().end() || !it->second.asString()) return std::nullopt;
    return *it->second.asString();
}

std::optional<std::string> NSBundle::developmentLocalization() const {
    auto it = infoDictionary().find("CFBundleDevelopmentRegion");
    if (it == infoDictionary().end() || !it->second.asString() || it->second.asString()->empty()) return std::nullopt;
    return *it->second.asString();
}

// Takes the name from CFBundleExecutable, else from the folder, so "/x/Foo.app" gives "Foo". A
// name with a slash is not looked up, which keeps the result inside the bundle. If no such file
// exists, the executable known at creation serves, provided it still exists.
std::optional<std::string> NSBundle::executablePath() const {
    const auto& info = infoDictionary();
    std::string name;
    if (auto it = info.find("CFBundleExecutable"); it != info.end() && it->second.asString())
        name = *it->second.asString();
    if (name.empty()) name = fs::path(path_).stem().string();
    if (!name.empty() && name.find('/') == std::string::npos) {
        std::string candidate = contentsLayout_ ? path_ + "/Contents/MacOS/" + name : path_ + "/" + name;
        std::error_code ec;
        if (fs::is_regular_file(candidate, ec)) return candidate;
    }
    if (knownExecutable_ && exists(*knownExecutable_)) return knownExecutable_;
    return std::nullopt;
}

std::vector<std::string> NSBundle::localizations() const {
    std::vector<std::string> result;
    std::error_code ec;
    // A missing resource folder sets ec, so the loop does not start and the result is empty; an
    // error midway ends the listing with what was found so far.
    for (fs::directory_iterator it(resourcePath(), ec), end; !ec && it != end; it.increment(ec)) {
        const fs::path& p = it->path();
        std::error_code dirError;
        if (p.extension() == ".lproj" && fs::is_directory(p, dirError)) result.push_back(p.stem().string());
    }
    // Directory order is unspecified; sorting gives callers a stable list.
    std::sort(result.begin(), result.end());
    return result;
}

std::vector<std::string> NSBundle::userPreferredLanguages() {
    std::vector<std::string> result;
    auto add = [&](const std::string& language) {
        if (!language.empty() && std::find(result.begin(), result.end(), language) == result.end())
            result.push_back(language);
    };
    // The user's own choice goes first, then the system's languages; a repeated language keeps its
    // earlier place.
    if (auto chosen = NSUserDefaults::standardUserDefaults()->stringArrayForKey("AppleLanguages"))
        for (const auto& language : *chosen) add(language);
    for (const auto& language : NSLocale::preferredLanguages()) add(language);
    return result;
}

// The answer is cached, so a later change of the user's languages does not reach a bundle that has
// already been asked.
std::vector<std::string> NSBundle::preferredLocalizations() const {
    {
        std::lock_guard lock(mutex_);
        if (preferred_) return *preferred_;
    }
    // The user's languages are read outside the lock: reading them may need
    // this very bundle (the main bundle names the defaults domain).
    auto languages = userPreferredLanguages();
    auto available = localizations();
    std::vector<std::string> chosen;
    // The development localisation is accepted when its folder exists or when the bundle has no
    // localisation folders at all. With neither folders nor a development region, the result stays
    // empty.
    auto dev = developmentLocalization();
    if (auto match = foundation_detail::matchLocalization(available, languages)) {
        chosen = {*match};
    } else if (dev && (available.empty() || std::find(available.begin(), available.end(), *dev) != available.end())) {
        // With none of the user's languages available the development
        // localisation serves, before an arbitrary one.
        chosen = {*dev};
    } else if (!available.empty()) {
        chosen = preferredLocalizationsFromArray(available, languages);
    }
    std::lock_guard lock(mutex_);
    // Two threads may both work this out; the first result stored is the one both return.
    if (!preferred_) preferred_ = chosen;
    return *preferred_;
}

// Puts the given names first, then "Base" if its folder exists, then the development localisation,
// without duplicates: {"fr"} may become fr, Base, en. The development localisation is added
// unchecked; a missing folder simply yields no table or file.
std::vector<std::string> NSBundle::lookupLocalizations(const std::vector<std::string>& first) const {
    std::vector<std::string> order;
    auto add = [&](const std::string& name) {
        if (!name.empty() && std::find(order.begin(), order.end(), name) == order.end()) order.push_back(name);
    };
    for (const auto& name : first) add(name);
    auto available = localizations();
    if (std::find(available.begin(), available.end(), "Base") != available.end()) add("Base");
    if (auto dev = developmentLocalization()) add(*dev);
    return order;
}

// An empty localisation means the resource folder itself. Callers use the returned pointer after
// the lock is released, so table entries must not be erased or replaced while the bundle lives.
const Any::Dictionary* NSBundle::stringsTable(const std::string& localization, const std::string& table) const {
    std::string key = localization + "/" + table;
    {
        std::lock_guard lock(mutex_);
        if (auto it = tables_.find(key); it != tables_.end()) return it->second ? &*it->second : nullptr;
    }
    std::string folder = localization.empty() ? resourcePath() : resourcePath() + "/" + localization + ".lproj";
    // Read outside the lock so that other lookups need not wait for the disk. If another thread
    // loads the same table first, emplace keeps that one. A failed load is stored as well, so a
    // missing file is tried only once per table.
    auto loaded = loadStringsTable(folder + "/" + table + ".strings");
    std::lock_guard lock(mutex_);
    auto [it, inserted] = tables_.emplace(key, std::move(loaded));
    return it->second ? &*it->second : nullptr;
}

std::string NSBundle::localizedStringForKey(const std::string& key, const std::string& value,
                                            const std::string& table) const {
    return localizedStringForKey(key, value, table, preferredLocalizations());
}

std::string NSBundle::localizedStringForKey(const std::string& key, const std::string& value, const std::string& table,
                                            const std::vector<std::string>& localizations) const {
    std::string tableName = table.empty() ? "Localizable" : table;
    if (tableName.find('/') == std::string::npos) {
        // Only the first localisation passed in is used. {"fr", "de"} in a bundle with a Base
        // folder and development region "en" searches fr, Base, en and then the unlocalised table;
        // "de" is not consulted.
        auto order = lookupLocalizations(localizations.empty() ? std::vector<std::string>{}
                                                               : std::vector<std::string>{localizations.front()});
        order.push_back("");  // the table outside any localisation folder
        for (const auto& localization : order) {
            // Localisation names can come from the caller or Info.plist, and one with a slash
            // would lead to another folder.
            if (localization.find('/') != std::string::npos) continue;
            if (const auto* strings = stringsTable(localization, tableName)) {
                auto it = strings->find(key);
                if (it != strings->end()) return *it->second.asString();
            }
        }
    }
    // Also reached when the table name contains a slash, since no table is searched then.
    return value.empty() ? key : value;
}

Any::Dictionary NSBundle::localizedInfoDictionary() const {
    // Starts from a copy of the plain dictionary, so keys without a translation keep their
    // Info.plist value. For the order fr, Base, en the English text is laid down first and the
    // French last, so French wins key by key.
    Any::Dictionary result = infoDictionary();
    auto order = lookupLocalizations(preferredLocalizations());
    // Later entries of the order are fallbacks: lay them down first.
    for (auto it = order.rbegin(); it != order.rend(); ++it)
        if (const auto* strings = stringsTable(*it, "InfoPlist"))
            for (const auto& [key, text] : *strings) result[key] = text;
    return result;
}

std::optional<Any> NSBundle::objectForInfoDictionaryKey(const std::string& key) const {
    // The merged dictionary is built anew on each call, so fetch it once through
    // localizedInfoDictionary() when several keys are needed.
    auto localized = localizedInfoDictionary();
    auto it = localized.find(key);
    if (it == localized.end()) return std::nullopt;
    return it->second;
}

std::optional<std::string> NSBundle::pathForResource(const std::string& name, const std::string& type,
                                                     const std::string& subpath,
                                                     const std::string& localization) const {
    std::string extension = type;
    if (!extension.empty() && extension.front() == '.') extension.erase(0, 1);
    std::vector<std::string> folders;
    std::string root = resourcePath();
    // Without a localisation the unlocalised folder comes first, so "logo.png" there wins over
    // "en.lproj/logo.png". A named localisation is searched alone, with no fallback.
    if (localization.empty()) {
        folders.push_back(joinPath(root, subpath));
        for (const auto& l : lookupLocalizations(preferredLocalizations()))
            folders.push_back(joinPath(root + "/" + l + ".lproj", subpath));
    } else {
        folders.push_back(joinPath(root + "/" + localization + ".lproj", subpath));
    }
    for (const auto& folder : folders) {
        // An empty name asks for any entry with the extension. The first folder with a match
        // decides, and the smallest path in it is taken so that the result does not depend on
        // directory order. With no extension either, nothing is found.
        if (name.empty()) {
            if (extension.empty()) continue;
            std::vector<std::string> matches;
            std::error_code ec;
            for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
                if (it->path().extension() == "." + extension) matches.push_back(it->path().string());
            if (!matches.empty()) return *std::min_element(matches.begin(), matches.end());
            continue;
        }
        std::string candidate = folder + "/" + name + (extension.empty() ? "" : "." + extension);
        if (exists(candidate)) return candidate;
    }
    return std::nullopt;
}

// Lists one folder only and does not look into the .lproj folders. "png" and ".png" mean the same,
// and an empty type returns every entry, subfolders included.
std::vector<std::string> NSBundle::pathsForResourcesOfType(const std::string& type, const std::string& subpath) const {
    std::string extension = type;
    if (!extension.empty() && extension.front() == '.') extension.erase(0, 1);
    std::vector<std::string> result;
    std::error_code ec;
    for (fs::directory_iterator it(joinPath(resourcePath(), subpath), ec), end; !ec && it != end; it.increment(ec))
        if (extension.empty() || it->path().extension() == "." + extension) result.push_back(it->path().string());
    std::sort(result.begin(), result.end());
    return result;
}

std::optional<std::string> NSBundle::URLForResource(const std::string& name, const std::string& extension,
                                                    const std::string& subpath) const {
    auto path = pathForResource(name, extension, subpath);
    if (!path) return std::nullopt;
    return foundation_detail::fileURLFromPath(*path, isDirectory(*path));
}
