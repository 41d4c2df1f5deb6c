#pragma once
// Bundles: ".app"-style folders (<X>.app/Contents/{Info.plist, MacOS/<exe>,
// Resources/}) or flat folders (Info.plist and resources at the top), their
// information dictionary, resources, and localised strings from
// Resources/<language>.lproj/<table>.strings.

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "Foundation/Any.h"
#include "Foundation/NSObject.h"

class NSBundle : public NSObject {
public:
    // The bundle that holds the running executable: <X>.app when the
    // executable lies in <X>.app/Contents/MacOS/, otherwise the executable's
    // folder, read without an information dictionary.
    static std::shared_ptr<NSBundle> mainBundle();
    // Bundles are made once per folder and kept for the life of the process;
    // none when the folder does not exist.
    static std::shared_ptr<NSBundle> bundleWithPath(const std::string& path);
    static std::shared_ptr<NSBundle> bundleWithURL(const std::string& url);
    static std::shared_ptr<NSBundle> initWithPath(const std::string& path) { return bundleWithPath(path); }
    static std::shared_ptr<NSBundle> initWithURL(const std::string& url) { return bundleWithURL(url); }
    // Among the bundles made so far (the main bundle included).
    static std::shared_ptr<NSBundle> bundleWithIdentifier(const std::string& identifier);
    static std::vector<std::shared_ptr<NSBundle>> allBundles();

    // The resource bundle "ZrCategory-MacOS_<module>.bundle" of a package
    // module, looked for in the main bundle's resource folder, the
    // executable's folder, the main bundle's own folder, and then the folders
    // listed in ZR_RESOURCE_PATH (colon-separated). None when absent.
    static std::shared_ptr<NSBundle> moduleBundle(const std::string& moduleName);
    static std::string moduleBundleName(const std::string& moduleName);

    // preferredLocalizationsFromArray:forPreferences: — the localisation to
    // use, as a one-element list: for each preference in order, a
    // localisation of the same language, script and region, else of the same
    // language and script without region, else of the same language and
    // script with another region; when no preference matches, the first
    // localisation that is not "Base". Without preferences the user's
    // languages are used.
    static std::vector<std::string> preferredLocalizationsFromArray(
        const std::vector<std::string>& localizations,
        const std::optional<std::vector<std::string>>& preferences = std::nullopt);
    // The user's languages: the "AppleLanguages" user default, then the
    // system's languages.
    static std::vector<std::string> userPreferredLanguages();

    // The bundle folder of an executable in <X>.app/Contents/MacOS/, if any.
    static std::optional<std::string> bundlePathForExecutable(const std::string& executablePath);
    // Makes mainBundle() answer the bundle at `path` (none restores the
    // bundle of the running executable); for tests and tools.
    static void setMainBundlePath(std::optional<std::string> path);

    explicit NSBundle(std::string path, bool readsInfo = true, std::optional<std::string> executable = std::nullopt);
    std::string className() const override { return "NSBundle"; }
    std::string description() const override;

    const std::string& bundlePath() const { return path_; }
    std::string bundleURL() const;
    std::string resourcePath() const;
    std::string resourceURL() const;
    // The executable named by CFBundleExecutable (or, without the key, by the
    // bundle's name); none when there is no such file.
    std::optional<std::string> executablePath() const;

    // The Info.plist dictionary; empty when there is none.
    const Any::Dictionary& infoDictionary() const;
    // The information dictionary with the entries of InfoPlist.strings of the
    // chosen localisation laid over it.
    Any::Dictionary localizedInfoDictionary() const;
    // The localised value when there is one, else the plain one.
    std::optional<Any> objectForInfoDictionaryKey(const std::string& key) const;
    std::optional<std::string> bundleIdentifier() const;

    // pathForResource:ofType:inDirectory:forLocalization: — the resource
    // folder first, then the chosen localisation's folder, "Base.lproj" and
    // the development localisation's folder. An empty name takes the first
    // file (in name order) with the extension.
    std::optional<std::string> pathForResource(const std::string& name, const std::string& type,
                                               const std::string& subpath = "",
                                               const std::string& localization = "") const;
    std::vector<std::string> pathsForResourcesOfType(const std::string& type, const std::string& subpath = "") const;
    std::optional<std::string> URLForResource(const std::string& name, const std::string& extension,
                                              const std::string& subpath = "") const;

    // localizedStringForKey:value:table: — looked up in the chosen
    // localisation's table, then Base's, the development localisation's and
    // the table outside any localisation folder; a missing key gives `value`
    // when it is not empty, else the key. The table defaults to "Localizable".
    std::string localizedStringForKey(const std::string& key, const std::string& value = "",
                                      const std::string& table = "") const;
    // The same with the localisations to try given explicitly, first first.
    std::string localizedStringForKey(const std::string& key, const std::string& value, const std::string& table,
                                      const std::vector<std::string>& localizations) const;

    // The names of the Resources/<name>.lproj folders, sorted.
    std::vector<std::string> localizations() const;
    // CFBundleDevelopmentRegion.
    std::optional<std::string> developmentLocalization() const;
    // Chosen once, on first use, from the user's languages: the process keeps
    // its interface language until it is started again.
    std::vector<std::string> preferredLocalizations() const;

private:
    std::string infoPlistPath() const;
    std::vector<std::string> lookupLocalizations(const std::vector<std::string>& first) const;
    const Any::Dictionary* stringsTable(const std::string& localization, const std::string& table) const;

    std::string path_;
    bool contentsLayout_ = false;
    bool readsInfo_ = true;
    std::optional<std::string> knownExecutable_;

    mutable std::mutex mutex_;
    mutable std::optional<Any::Dictionary> info_;
    mutable std::optional<std::vector<std::string>> preferred_;
    mutable std::map<std::string, std::optional<Any::Dictionary>> tables_;
};
