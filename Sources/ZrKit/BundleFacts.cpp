/*
 * Reads version, build number, name, identifier and executable owner from a bundle. The zr::detail
 * functions work on the bundle they are given; the public ones call them once for the main bundle
 * and keep the answer until the process ends. Missing texts become empty strings, whereas a
 * missing owner stays an empty optional.
 */
#include "ZrKit/BundleFacts.h"

#include "Foundation/NSBundle.h"
#include "Foundation/NSFileManager.h"
#include "ZrKit/DictionaryGetters.h"

namespace {

// Null stands both for a missing key and for a value that is not text. The pointer leads into dict
// and must not outlive it.
const std::string* textIn(const AnyDictionary& dict, const char* key) {
    auto it = dict.find(key);
    return it == dict.end() ? nullptr : it->second.asString();
}

std::string infoText(const NSBundle& bundle, const char* key) {
    const std::string* text = textIn(bundle.infoDictionary(), key);
    return text ? *text : std::string();
}

}  // namespace

namespace zr::detail {

std::string bundleVersion(const NSBundle& bundle) { return infoText(bundle, "CFBundleShortVersionString"); }

std::string bundleBuildNumber(const NSBundle& bundle) { return infoText(bundle, "CFBundleVersion"); }

std::string bundleDisplayName(const NSBundle& bundle) {
    // Held in a local because textIn returns pointers into it; the text is copied out on return.
    const AnyDictionary localized = bundle.localizedInfoDictionary();
    const AnyDictionary& plain = bundle.infoDictionary();
    // The key is the outer loop, so a plain display name wins over a localised "CFBundleName".
    for (const auto* key : {"CFBundleDisplayName", "CFBundleName"})
        for (const AnyDictionary* dict : {&localized, &plain})
            if (const std::string* text = textIn(*dict, key)) return *text;
    return {};
}

std::string bundleIdentifierText(const NSBundle& bundle) { return bundle.bundleIdentifier().value_or(""); }

std::optional<std::int64_t> bundleExecutableOwner(const NSBundle& bundle) {
    auto executable = bundle.executablePath();
    if (!executable) return std::nullopt;
    auto attributes = NSFileManager::defaultManager()->attributesOfItemAtPath(*executable);
    if (!attributes) return std::nullopt;
    auto it = attributes->find(NSFileOwnerAccountID);
    std::int64_t owner = 0;
    // Only a successful conversion gets past this line, so the initial 0, which is root's account
    // number, is never returned by mistake.
    if (it == attributes->end() || !arrayElement(it->second, owner)) return std::nullopt;
    return owner;
}

}  // namespace zr::detail

const std::string& APP_Version() {
    static const std::string value = zr::detail::bundleVersion(*NSBundle::mainBundle());
    return value;
}

const std::string& APP_Build_Number() {
    static const std::string value = zr::detail::bundleBuildNumber(*NSBundle::mainBundle());
    return value;
}

const std::string& App_Name() {
    static const std::string value = zr::detail::bundleDisplayName(*NSBundle::mainBundle());
    return value;
}

const std::string& Bundle_Id() {
    static const std::string value = zr::detail::bundleIdentifierText(*NSBundle::mainBundle());
    return value;
}

const std::optional<std::int64_t>& OwnerAccountID() {
    // The initialiser runs once even when several threads come first together. A failed lookup is
    // kept as well and not tried again.
    static const std::optional<std::int64_t> value = zr::detail::bundleExecutableOwner(*NSBundle::mainBundle());
    return value;
}
