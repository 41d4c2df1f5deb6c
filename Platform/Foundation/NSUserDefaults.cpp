/*
 * Settings are read through layers: the object's own domain, the global domain, the user's
 * languages and last the registered defaults; the first layer that has the key wins. Writes by key
 * go only to the own domain, and the typed setters reach it through setObject. The typed getters
 * start from lookup and convert what it finds, falling back to zero, false or none. The standard
 * object and the registered defaults are shared by the whole process under one mutex, while stored
 * values live in PersistentDomain.
 */
#include "Foundation/NSUserDefaults.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <mutex>

#include "Foundation/FileURLs.h"
#include "Foundation/WorkingFolder.h"
#include "Foundation/NSBundle.h"
#include "Foundation/NSLocale.h"
#include "Foundation/PreferencesStore.h"
#include "Foundation/PropertyListFormats.h"

using foundation_detail::PersistentDomain;

namespace {

// The mutex guards both other fields. Since registration is held here and not per object, defaults
// registered through one object are seen through all of them.
struct Shared {
    std::mutex mutex;
    std::shared_ptr<NSUserDefaults> standard;
    Any::Dictionary registration;
};

Shared& shared() {
    // Never deleted, so code that runs during process exit can still use it.
    static Shared* instance = new Shared;
    return *instance;
}

// The bundle identifier comes first, then the executable's file name; each is used only if it is a
// valid domain name, and "unnamed" is the last resort.
std::string programDomainName() {
    auto main = NSBundle::mainBundle();
    if (auto identifier = main->bundleIdentifier(); identifier && foundation_detail::isValidDomainName(*identifier))
        return *identifier;
    std::string name = std::filesystem::path(RunningExecutablePath()).filename().string();
    return foundation_detail::isValidDomainName(name) ? name : "unnamed";
}

// The user's languages as the defaults system offers them beneath the global
// domain.
Any::Dictionary languagesDomain() {
    Any::Array languages;
    for (auto& language : NSLocale::preferredLanguages()) languages.emplace_back(language);
    return Any::Dictionary{{"AppleLanguages", Any(std::move(languages))},
                           {"AppleLocale", Any(NSLocale::currentLocale()->localeIdentifier())}};
}

std::string homeFolder() {
    const char* home = std::getenv("HOME");
    return home ? home : "";
}

// Folds ASCII letters only, whatever the locale.
bool equalsIgnoringCase(const std::string& a, const char* b) {
    std::size_t i = 0;
    for (; i < a.size() && b[i]; ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x + 32);
        if (y >= 'A' && y <= 'Z') y = static_cast<char>(y + 32);
        if (x != y) return false;
    }
    // Both texts must end together, or "yesterday" would equal "yes".
    return i == a.size() && !b[i];
}

// The leading integer of a text, as the platform's text-to-integer reading:
// white space, a sign, digits; clamped at the ends of the range.
std::int64_t leadingInteger(const std::string& text) {
    std::size_t i = text.find_first_not_of(" \t\n\r\f\v");
    if (i == std::string::npos) return 0;
    bool negative = false;
    // At most one sign is taken, so "-12abc" gives -12 and "+-5" gives 0.
    if (text[i] == '+' || text[i] == '-') negative = text[i++] == '-';
    std::uint64_t magnitude = 0;
    bool overflow = false;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        auto digit = static_cast<std::uint64_t>(text[i] - '0');
        // Tests before multiplying, as the product itself could wrap. With 1844674407370955161
        // read so far, a further 5 still fits in 64 bits and a 6 does not. Once set, the flag
        // stays set and the remaining digits are only skipped.
        if (magnitude > (std::numeric_limits<std::uint64_t>::max() - digit) / 10) overflow = true;
        if (!overflow) magnitude = magnitude * 10 + digit;
    }
    constexpr auto maxPositive = static_cast<std::uint64_t>(INT64_MAX);
    if (negative) {
        // The negative side reaches one further than the positive. A magnitude of 2^63 is answered
        // directly, since it cannot be cast to a signed value and then negated.
        if (overflow || magnitude > maxPositive + 1) return INT64_MIN;
        return magnitude == maxPositive + 1 ? INT64_MIN : -static_cast<std::int64_t>(magnitude);
    }
    if (overflow || magnitude > maxPositive) return INT64_MAX;
    return static_cast<std::int64_t>(magnitude);
}

double leadingNumber(const std::string& text) {
    std::size_t i = text.find_first_not_of(" \t\n\r\f\v");
    if (i == std::string::npos) return 0;
    // from_chars accepts a minus sign but not a plus.
    if (text[i] == '+') ++i;
    double value = 0;
    auto [end, ec] = std::from_chars(text.data() + i, text.data() + text.size(), value);
    // from_chars leaves value untouched here, so the sign of the exponent decides: "1e999" gives
    // infinity, "-1e999" minus infinity and "1e-999" zero.
    if (ec == std::errc::result_out_of_range) {
        // Too large in magnitude: the signed infinity; too small: zero.
        bool negative = i < text.size() && text[i] == '-';
        std::size_t e = text.find_first_of("eE", i);
        bool tiny = e != std::string::npos && e + 1 < text.size() && text[e + 1] == '-';
        return tiny ? 0.0 : (negative ? -HUGE_VAL : HUGE_VAL);
    }
    return ec == std::errc() ? value : 0.0;
}

// Casting a double outside the integer's range is undefined, so the ends are clamped first. The
// upper literal rounds to 2^63, the first double that does not fit, hence ">=". Values within the
// range are cut toward zero: -2.7 gives -2.
std::int64_t realToInteger(double value) {
    if (std::isnan(value)) return 0;
    if (value >= 9223372036854775807.0) return INT64_MAX;
    if (value <= -9223372036854775808.0) return INT64_MIN;
    return static_cast<std::int64_t>(value);
}

// Sends values beyond float's range to infinity explicitly instead of leaving that to the cast.
float doubleToFloat(double value) {
    if (std::isnan(value)) return std::numeric_limits<float>::quiet_NaN();
    if (value > std::numeric_limits<float>::max()) return std::numeric_limits<float>::infinity();
    if (value < -std::numeric_limits<float>::max()) return -std::numeric_limits<float>::infinity();
    return static_cast<float>(value);
}

std::string realText(double value) {
    if (std::isnan(value)) return "nan";
    if (std::isinf(value)) return value > 0 ? "inf" : "-inf";
    char buffer[64];
    // Without a precision, to_chars writes the shortest text that reads back as the same double,
    // such as "0.1"; 64 characters are ample for that.
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, end);
}

}  // namespace

NSUserDefaults::NSUserDefaults(std::string domain) : domain_(std::move(domain)) {}

std::shared_ptr<NSUserDefaults> NSUserDefaults::standardUserDefaults() {
    auto& s = shared();
    {
        std::lock_guard lock(s.mutex);
        if (s.standard) return s.standard;
    }
    // Built without the lock, so the bundle and path lookups do not run under it. Two threads may
    // both get here; the second check keeps the first object stored, and the other is dropped.
    auto made = std::make_shared<NSUserDefaults>(programDomainName());
    std::lock_guard lock(s.mutex);
    if (!s.standard) s.standard = made;
    return s.standard;
}

void NSUserDefaults::resetStandardUserDefaults() {
    std::shared_ptr<NSUserDefaults> old;
    {
        auto& s = shared();
        std::lock_guard lock(s.mutex);
        // The move leaves the shared pointer null, so the next standardUserDefaults call builds a
        // new object. Registered defaults stay. Saving happens after the lock is released.
        old = std::move(s.standard);
    }
    if (old) old->synchronize();
}

// No name or an empty one gives a new object on the program's own domain, not the shared one. The
// global domain, the program's own name and invalid names give null.
std::shared_ptr<NSUserDefaults> NSUserDefaults::initWithSuiteName(const std::optional<std::string>& suiteName) {
    std::string program = standardUserDefaults()->domainName();
    if (!suiteName || suiteName->empty()) return std::make_shared<NSUserDefaults>(program);
    if (*suiteName == NSGlobalDomain || *suiteName == program || !foundation_detail::isValidDomainName(*suiteName))
        return nullptr;
    return std::make_shared<NSUserDefaults>(*suiteName);
}

// A domain that named cannot provide is skipped, and the search goes on with the next layer.
std::optional<Any> NSUserDefaults::lookup(const std::string& key) const {
    if (auto own = PersistentDomain::named(domain_))
        if (auto value = own->value(key)) return value;
    if (auto global = PersistentDomain::named(NSGlobalDomain))
        if (auto value = global->value(key)) return value;
    // The languages are worked out only when one of these two keys is asked for. Both are present
    // in that layer, so a registered value for either is never reached.
    if (key == "AppleLanguages" || key == "AppleLocale") {
        auto languages = languagesDomain();
        if (auto it = languages.find(key); it != languages.end()) return it->second;
    }
    auto& s = shared();
    std::lock_guard lock(s.mutex);
    if (auto it = s.registration.find(key); it != s.registration.end()) return it->second;
    return std::nullopt;
}

std::optional<Any> NSUserDefaults::objectForKey(const std::string& key) const { return lookup(key); }

// A null value removes the key and counts as success. False means that nothing was stored: the
// value is not a property list, or the domain is not available.
bool NSUserDefaults::setObject(const Any& value, const std::string& key) {
    if (value.isNull()) {
        removeObjectForKey(key);
        return true;
    }
    if (foundation_detail::propertyListProblem(value)) return false;
    auto own = PersistentDomain::named(domain_);
    if (!own) return false;
    own->set(key, value);
    return true;
}

void NSUserDefaults::removeObjectForKey(const std::string& key) {
    if (auto own = PersistentDomain::named(domain_)) own->set(key, std::nullopt);
}

// Numbers and booleans are turned into text, true becoming "1"; arrays, dictionaries and data give
// none.
std::optional<std::string> NSUserDefaults::stringForKey(const std::string& key) const {
    auto value = lookup(key);
    if (!value) return std::nullopt;
    if (auto* text = value->asString()) return *text;
    if (auto* b = value->asBool()) return std::string(*b ? "1" : "0");
    if (auto* i = value->asInteger()) return std::to_string(*i);
    if (auto* u = value->asUnsigned()) return std::to_string(*u);
    if (auto* d = value->asReal()) return realText(*d);
    return std::nullopt;
}

std::optional<Any::Array> NSUserDefaults::arrayForKey(const std::string& key) const {
    auto value = lookup(key);
    if (!value || !value->asArray()) return std::nullopt;
    return *value->asArray();
}

std::optional<Any::Dictionary> NSUserDefaults::dictionaryForKey(const std::string& key) const {
    auto value = lookup(key);
    if (!value || !value->asDictionary()) return std::nullopt;
    return *value->asDictionary();
}

std::optional<NSData> NSUserDefaults::dataForKey(const std::string& key) const {
    auto value = lookup(key);
    if (!value || !value->asData()) return std::nullopt;
    return *value->asData();
}

std::optional<std::vector<std::string>> NSUserDefaults::stringArrayForKey(const std::string& key) const {
    auto value = lookup(key);
    if (!value || !value->asArray()) return std::nullopt;
    std::vector<std::string> result;
    for (const auto& member : *value->asArray()) {
        // One member that is not a string voids the whole list; an empty array gives an empty
        // list.
        if (!member.asString()) return std::nullopt;
        result.push_back(*member.asString());
    }
    return result;
}

// A missing key and a stored 0 look the same here; objectForKey tells them apart. Unsigned values
// above INT64_MAX are clamped, and text is read up to its first non-digit, so "42px" gives 42.
std::int64_t NSUserDefaults::integerForKey(const std::string& key) const {
    auto value = lookup(key);
    if (!value) return 0;
    if (auto* i = value->asInteger()) return *i;
    if (auto* u = value->asUnsigned()) return *u > static_cast<std::uint64_t>(INT64_MAX) ? INT64_MAX : static_cast<std::int64_t>(*u);
    if (auto* d = value->asReal()) return realToInteger(*d);
    if (auto* b = value->asBool()) return *b ? 1 : 0;
    if (auto* text = value->asString()) return leadingInteger(*text);
    return 0;
}

double NSUserDefaults::doubleForKey(const std::string& key) const {
    auto value = lookup(key);
    if (!value) return 0;
    if (auto number = value->numberAsDouble()) return *number;
    if (auto* b = value->asBool()) return *b ? 1.0 : 0.0;
    if (auto* text = value->asString()) return leadingNumber(*text);
    return 0;
}

// Converting by way of the double means that text such as "1e300" becomes infinity.
float NSUserDefaults::floatForKey(const std::string& key) const { return doubleToFloat(doubleForKey(key)); }

bool NSUserDefaults::boolForKey(const std::string& key) const {
    auto value = lookup(key);
    if (!value) return false;
    if (auto* b = value->asBool()) return *b;
    if (auto number = value->numberAsDouble()) return *number != 0;
    if (auto* text = value->asString()) {
        std::string trimmed = *text;
        if (equalsIgnoringCase(trimmed, "yes") || equalsIgnoringCase(trimmed, "true")) return true;
        // Text other than yes or true counts by its leading integer: "1" is true, while "no" and
        // "0" are false. The text "0.5" is false too, though a stored real 0.5 is true.
        return leadingInteger(trimmed) != 0;
    }
    return false;
}

// Reads back what setURL stores: text with a scheme is returned unchanged, and anything else is
// taken as a file path and made into a file URL.
std::optional<std::string> NSUserDefaults::URLForKey(const std::string& key) const {
    auto value = lookup(key);
    if (!value) return std::nullopt;
    std::string text;
    if (auto* s = value->asString())
        text = *s;
    else if (auto* d = value->asData())
        text = d->string();
    else
        return std::nullopt;
    if (text.empty()) return std::nullopt;
    if (foundation_detail::hasURLScheme(text)) return text;
    // Only "~" alone or "~/" stands for the home folder; "~name" stays an ordinary relative path.
    if (text[0] == '~' && (text.size() == 1 || text[1] == '/')) text = homeFolder() + text.substr(1);
    std::error_code ec;
    auto absolute = std::filesystem::absolute(text, ec);
    // If no absolute path can be made, the text itself is used. Normalising works on the text
    // alone, so "/a/../b" becomes "/b" without a look at the disk.
    std::string path = (ec ? std::filesystem::path(text) : absolute).lexically_normal().string();
    // With an error code, a path that does not exist raises no exception and counts as not being a
    // folder.
    std::error_code dirError;
    return foundation_detail::fileURLFromPath(path, std::filesystem::is_directory(path, dirError));
}

// These four setters do not pass on setObject's result, so a caller who must know whether the
// value was stored has to call setObject itself.
void NSUserDefaults::setInteger(std::int64_t value, const std::string& key) { setObject(Any(value), key); }
void NSUserDefaults::setFloat(float value, const std::string& key) { setObject(Any(value), key); }
void NSUserDefaults::setDouble(double value, const std::string& key) { setObject(Any(value), key); }
void NSUserDefaults::setBool(bool value, const std::string& key) { setObject(Any(value), key); }

void NSUserDefaults::setURL(const std::optional<std::string>& url, const std::string& key) {
    if (!url) {
        removeObjectForKey(key);
        return;
    }
    if (url->rfind("file:", 0) == 0) {
        if (auto path = foundation_detail::pathFromFileURL(*url)) {
            std::string home = homeFolder();
            // Paths in the home folder are stored with "~", so they still hold when HOME changes.
            // With HOME at /home/me, /home/me/a.txt becomes "~/a.txt"; the added "/" keeps
            // /home/me2 from matching.
            if (!home.empty() && home != "/" && (*path == home || path->rfind(home + "/", 0) == 0))
                *path = "~" + path->substr(home.size());
            setObject(Any(*path), key);
            return;
        }
    }
    // Reached by URLs of other schemes and by file URLs that yield no path; both are stored as
    // given.
    setObject(Any(*url), key);
}

void NSUserDefaults::registerDefaults(const Any::Dictionary& registrationDictionary) {
    auto& s = shared();
    std::lock_guard lock(s.mutex);
    // Merges key by key: a later registration replaces the same keys and leaves the others.
    // Nothing is written to a persistent domain.
    for (const auto& [key, value] : registrationDictionary) s.registration[key] = value;
}

// Lays the layers down from weakest to strongest, each overwriting the one before, so each key
// ends with the value lookup would find.
Any::Dictionary NSUserDefaults::dictionaryRepresentation() const {
    Any::Dictionary result;
    {
        auto& s = shared();
        std::lock_guard lock(s.mutex);
        result = s.registration;
    }
    for (auto& [key, value] : languagesDomain()) result[key] = value;
    if (auto global = PersistentDomain::named(NSGlobalDomain))
        for (auto& [key, value] : global->contents()) result[key] = value;
    if (auto own = PersistentDomain::named(domain_))
        for (auto& [key, value] : own->contents()) result[key] = value;
    return result;
}

std::optional<Any::Dictionary> NSUserDefaults::persistentDomainForName(const std::string& domainName) const {
    auto domain = PersistentDomain::named(domainName);
    if (!domain) return std::nullopt;
    // Another process may have changed it: what is stored now counts.
    domain->refresh();
    auto contents = domain->contents();
    // A domain with no entries is reported like one that does not exist.
    if (contents.empty()) return std::nullopt;
    return contents;
}

// Replaces the whole domain, so keys not in the new dictionary are gone. Unlike setObject it
// synchronizes at once. A dictionary that is not a property list changes nothing.
void NSUserDefaults::setPersistentDomain(const Any::Dictionary& domain, const std::string& domainName) {
    if (foundation_detail::propertyListProblem(Any(domain))) return;
    auto store = PersistentDomain::named(domainName);
    if (!store) return;
    store->replace(domain);
    store->synchronize();
}

void NSUserDefaults::removePersistentDomainForName(const std::string& domainName) {
    auto store = PersistentDomain::named(domainName);
    if (!store) return;
    store->replace({});
    store->synchronize();
}

// The registration domain is the only one offered here; the caller gets a copy, so changing it
// does not alter the registered defaults.
std::optional<Any::Dictionary> NSUserDefaults::volatileDomainForName(const std::string& domainName) const {
    if (domainName != NSRegistrationDomain) return std::nullopt;
    auto& s = shared();
    std::lock_guard lock(s.mutex);
    return s.registration;
}

bool NSUserDefaults::synchronize() {
    bool ok = true;
    if (auto own = PersistentDomain::named(domain_)) ok = own->synchronize() && ok;
    // The call stands left of "&&" so that the global domain is synchronized even when the own one
    // failed. A domain that is not available does not count as a failure.
    if (auto global = PersistentDomain::named(NSGlobalDomain)) ok = global->synchronize() && ok;
    return ok;
}
