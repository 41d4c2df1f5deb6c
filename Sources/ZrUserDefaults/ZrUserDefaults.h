#pragma once
// Typed front to the user defaults: the program's standard defaults, one
// current suite, and suites registered by name. Every write is synchronised
// at once with the store written to.
//
// Each typed operation comes in three forms:
//   standard       setInteger(v, key)            integerForKey(key)
//   current suite  setIntegerForGroupKey(v, key) integerForGroupKey(key)
//   named suite    setIntegerForGroup(v, g, key) integerForGroup(g, key)
// The current-suite and named-suite forms do nothing (reads give the empty
// answer: none, 0, false) while their target is missing; the named-suite
// forms never create a suite.
//
// The current suite and the cache are guarded, so a racing caller cannot
// corrupt them, but the outcome of changing suites while another thread
// reads or writes through them is still the caller's to order.

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "Foundation/Any.h"
#include "Foundation/NSData.h"
#include "Foundation/NSUserDefaults.h"

class ZrUserDefaults {
public:
    using Defaults = std::shared_ptr<NSUserDefaults>;
    // URLs as the defaults store reads and writes them: URL texts.
    using URL = std::string;

    // Made on first use, never released.
    static const std::shared_ptr<ZrUserDefaults>& shared();

    ZrUserDefaults() = default;
    ZrUserDefaults(const ZrUserDefaults&) = delete;
    ZrUserDefaults& operator=(const ZrUserDefaults&) = delete;

    // The platform's standard user defaults.
    Defaults userDefaults() const;

    // --- Standard defaults ---
    void setObject(const std::optional<Any>& value, const std::string& key);
    std::optional<Any> objectForKey(const std::string& key) const;
    void removeObjectForKey(const std::string& key);
    std::optional<std::string> stringForKey(const std::string& key) const;
    std::optional<AnyArray> arrayForKey(const std::string& key) const;
    std::optional<AnyDictionary> dictionaryForKey(const std::string& key) const;
    std::optional<NSData> dataForKey(const std::string& key) const;
    void setInteger(std::int64_t value, const std::string& key);
    std::int64_t integerForKey(const std::string& key) const;
    void setFloat(float value, const std::string& key);
    float floatForKey(const std::string& key) const;
    void setDouble(double value, const std::string& key);
    double doubleForKey(const std::string& key) const;
    void setBool(bool value, const std::string& key);
    bool boolForKey(const std::string& key) const;
    void setURL(const std::optional<URL>& url, const std::string& key);
    std::optional<URL> urlForKey(const std::string& key) const;
    void setObjectsWithKeys(const AnyDictionary& values);

    // --- Current suite ---
    Defaults groupDefaults() const;
    void setGroupDefaults(Defaults defaults);
    // Makes a new suite object for the name the current suite (unset when it
    // cannot be made) and caches it; an empty name changes nothing.
    void setGroupName(const std::string& name);

    void setObjectForGroupKey(const std::optional<Any>& value, const std::string& key);
    std::optional<Any> objectForGroupKey(const std::string& key) const;
    void removeObjectForGroupKey(const std::string& key);
    std::optional<std::string> stringForGroupKey(const std::string& key) const;
    std::optional<AnyArray> arrayForGroupKey(const std::string& key) const;
    std::optional<AnyDictionary> dictionaryForGroupKey(const std::string& key) const;
    std::optional<NSData> dataForGroupKey(const std::string& key) const;
    void setIntegerForGroupKey(std::int64_t value, const std::string& key);
    std::int64_t integerForGroupKey(const std::string& key) const;
    void setFloatForGroupKey(float value, const std::string& key);
    float floatForGroupKey(const std::string& key) const;
    void setDoubleForGroupKey(double value, const std::string& key);
    double doubleForGroupKey(const std::string& key) const;
    void setBoolForGroupKey(bool value, const std::string& key);
    bool boolForGroupKey(const std::string& key) const;
    void setURLForGroupKey(const std::optional<URL>& url, const std::string& key);
    std::optional<URL> urlForGroupKey(const std::string& key) const;
    void setObjectsWithGroupKeys(const AnyDictionary& values);

    // --- Suites by name ---
    // The cached suite of the name, else a new one cached (none when it
    // cannot be made); an empty name gives none. The current suite stays.
    Defaults addGroup(const std::string& name);
    // Forgets the cached suite; unsets the current suite when it is that object.
    void removeGroup(const std::string& name);
    // The cached suite of the name; never makes one.
    Defaults groupDefaults(const std::string& name) const;

    void setObjectForGroup(const std::optional<Any>& value, const std::string& group, const std::string& key);
    std::optional<Any> objectForGroup(const std::string& group, const std::string& key) const;
    void removeObjectForGroup(const std::string& group, const std::string& key);
    std::optional<std::string> stringForGroup(const std::string& group, const std::string& key) const;
    std::optional<AnyArray> arrayForGroup(const std::string& group, const std::string& key) const;
    std::optional<AnyDictionary> dictionaryForGroup(const std::string& group, const std::string& key) const;
    std::optional<NSData> dataForGroup(const std::string& group, const std::string& key) const;
    void setIntegerForGroup(std::int64_t value, const std::string& group, const std::string& key);
    std::int64_t integerForGroup(const std::string& group, const std::string& key) const;
    void setFloatForGroup(float value, const std::string& group, const std::string& key);
    float floatForGroup(const std::string& group, const std::string& key) const;
    void setDoubleForGroup(double value, const std::string& group, const std::string& key);
    double doubleForGroup(const std::string& group, const std::string& key) const;
    void setBoolForGroup(bool value, const std::string& group, const std::string& key);
    bool boolForGroup(const std::string& group, const std::string& key) const;
    void setURLForGroup(const std::optional<URL>& url, const std::string& group, const std::string& key);
    std::optional<URL> urlForGroup(const std::string& group, const std::string& key) const;
    void setObjectsWithKeys(const AnyDictionary& values, const std::string& group);

private:
    mutable std::mutex mutex_;
    Defaults groupDefaults_;
    std::map<std::string, Defaults> groupDefaultsDict_;
};
