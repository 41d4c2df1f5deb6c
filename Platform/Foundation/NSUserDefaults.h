#pragma once
// User defaults: typed reading and writing of preferences through a search
// list of domains — the program's own domain (or a named suite), the global
// domain "NSGlobalDomain", the user's languages, and the registration
// domain. Persistent domains are property-list files (see PreferencesStore).
// Thread-safe.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Foundation/Any.h"
#include "Foundation/NSData.h"
#include "Foundation/NSObject.h"

inline constexpr const char* NSGlobalDomain = "NSGlobalDomain";
inline constexpr const char* NSRegistrationDomain = "NSRegistrationDomain";

class NSUserDefaults : public NSObject {
public:
    // The program's defaults: domain = the main bundle's identifier, or the
    // executable's name when it has none. Made once (see
    // resetStandardUserDefaults).
    static std::shared_ptr<NSUserDefaults> standardUserDefaults();
    // Writes pending changes and forgets the shared object, so the next
    // standardUserDefaults() is made afresh.
    static void resetStandardUserDefaults();
    // initWithSuiteName: — defaults whose own domain is the suite. None (or
    // empty) gives the program's domain. Refused (null) for the program's own
    // domain, for "NSGlobalDomain" and for names that cannot name a file.
    static std::shared_ptr<NSUserDefaults> initWithSuiteName(const std::optional<std::string>& suiteName);

    explicit NSUserDefaults(std::string domain);
    std::string className() const override { return "NSUserDefaults"; }
    // The domain that this object writes to.
    const std::string& domainName() const { return domain_; }

    std::optional<Any> objectForKey(const std::string& key) const;
    // A null value removes the key. Values that property lists cannot hold
    // (null inside containers, objects) are refused: false, nothing stored.
    bool setObject(const Any& value, const std::string& key);
    void removeObjectForKey(const std::string& key);

    // Numbers give their decimal text (booleans "1" and "0"); other kinds none.
    std::optional<std::string> stringForKey(const std::string& key) const;
    std::optional<Any::Array> arrayForKey(const std::string& key) const;
    std::optional<Any::Dictionary> dictionaryForKey(const std::string& key) const;
    std::optional<NSData> dataForKey(const std::string& key) const;
    // An array whose members are all texts; otherwise none.
    std::optional<std::vector<std::string>> stringArrayForKey(const std::string& key) const;
    // Numbers convert (reals truncated toward zero, clamped), booleans give
    // 1 or 0, texts their leading integer; anything else 0.
    std::int64_t integerForKey(const std::string& key) const;
    float floatForKey(const std::string& key) const;
    // Numbers convert, booleans give 1 or 0, texts their leading number;
    // anything else 0.
    double doubleForKey(const std::string& key) const;
    // Numbers other than 0, and the texts "YES" and "true" (any case) or
    // texts whose leading integer is not 0, are true.
    bool boolForKey(const std::string& key) const;
    // A URL text: a stored text with a scheme as it is, a stored path
    // (a leading "~" expanded) as a "file://" URL.
    std::optional<std::string> URLForKey(const std::string& key) const;

    void setInteger(std::int64_t value, const std::string& key);
    void setFloat(float value, const std::string& key);
    void setDouble(double value, const std::string& key);
    void setBool(bool value, const std::string& key);
    // A file URL is stored as its path ("~" for the home folder), any other
    // URL as its text; none removes the key.
    void setURL(const std::optional<std::string>& url, const std::string& key);

    // Process-wide fallbacks beneath every persistent domain.
    void registerDefaults(const Any::Dictionary& registrationDictionary);
    // Every key of the search list with the value that a read would give.
    Any::Dictionary dictionaryRepresentation() const;

    // The file-backed domain of that name as stored (none when it is empty
    // or the name cannot name a file).
    std::optional<Any::Dictionary> persistentDomainForName(const std::string& domainName) const;
    void setPersistentDomain(const Any::Dictionary& domain, const std::string& domainName);
    void removePersistentDomainForName(const std::string& domainName);
    // NSRegistrationDomain's contents; none for any other name.
    std::optional<Any::Dictionary> volatileDomainForName(const std::string& domainName) const;

    // Writes this object's pending changes (merged over what other processes
    // wrote meanwhile) and takes in the changes of other processes to its
    // domain and the global domain. False when a write failed.
    bool synchronize();

private:
    std::optional<Any> lookup(const std::string& key) const;
    std::string domain_;
};
