#pragma once
// Keyed archives of single objects: an object that adopts coding writes its
// values under keys into a coder, and is made again from a coder that reads
// them back. The archive is a binary property list naming the archiver, the
// object's class and its values. Secure decoding names the class it expects
// and refuses an archive of any other class. Values are property-list
// values (numbers, texts, data, dates, arrays, dictionaries).

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "Foundation/Any.h"
#include "Foundation/NSData.h"

class NSCoder {
public:
    bool requiresSecureCoding() const { return secure_; }
    void encodeObject(const Any& value, const std::string& key) { values_[key] = value; }
    void encodeInt64(std::int64_t value, const std::string& key) { values_[key] = Any(static_cast<long long>(value)); }
    bool containsValueForKey(const std::string& key) const { return values_.count(key) != 0; }
    std::optional<Any> decodeObjectForKey(const std::string& key) const;
    // A number's integer value (reals truncated toward zero and clamped,
    // unsigned values above the signed range clamped); 0 when missing or
    // not a number.
    std::int64_t decodeInt64ForKey(const std::string& key) const;
    std::int64_t decodeIntegerForKey(const std::string& key) const { return decodeInt64ForKey(key); }

    const Any::Dictionary& values() const { return values_; }
    explicit NSCoder(bool secure = true, Any::Dictionary values = {}) : secure_(secure), values_(std::move(values)) {}

private:
    bool secure_;
    Any::Dictionary values_;
};

// What an archivable object provides.
class NSCoding {
public:
    virtual ~NSCoding() = default;
    virtual std::string codingClassName() const = 0;
    virtual void encodeWithCoder(NSCoder& coder) const = 0;
};

class NSKeyedArchiver {
public:
    // archivedDataWithRootObject:requiringSecureCoding:error:
    static std::optional<NSData> archivedDataWithRootObject(const NSCoding& object, bool requiringSecureCoding);
};

class NSKeyedUnarchiver {
public:
    // The coder of an archive of `className`; none for data that is no
    // archive or an archive of another class.
    static std::optional<NSCoder> coderForArchive(const NSData& data, const std::string& className);
    // unarchivedObjectOfClass:fromData:error: — T provides
    // `static std::shared_ptr<T> initWithCoder(const NSCoder&)` and
    // `static std::string codingName()`.
    template <class T>
    static std::shared_ptr<T> unarchivedObjectOfClass(const NSData& data) {
        auto coder = coderForArchive(data, T::codingName());
        return coder ? T::initWithCoder(*coder) : nullptr;
    }
};
