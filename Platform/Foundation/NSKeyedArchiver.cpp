/*
 * Archives one object as a property-list dictionary and reopens such data as a coder. For writing,
 * the object fills an NSCoder with its values, which are stored beside the archiver and class
 * names and serialized in binary form. Reading checks those names and the value dictionary before
 * it builds a coder, from which the object can be made again.
 */
#include "Foundation/NSKeyedArchiver.h"

#include <cmath>
#include <limits>

#include "Foundation/NSPropertyListSerialization.h"

namespace {
constexpr const char* kArchiverKey = "$archiver";
constexpr const char* kArchiverName = "NSKeyedArchiver";
constexpr const char* kVersionKey = "$version";
constexpr const char* kClassKey = "$class";
constexpr const char* kTopKey = "$top";
constexpr long long kArchiveVersion = 100000;
}  // namespace

std::optional<Any> NSCoder::decodeObjectForKey(const std::string& key) const {
    auto it = values_.find(key);
    if (it == values_.end()) return std::nullopt;
    return it->second;
}

std::int64_t NSCoder::decodeInt64ForKey(const std::string& key) const {
    auto it = values_.find(key);
    if (it == values_.end()) return 0;
    const Any& v = it->second;
    if (auto i = v.asInteger()) return *i;
    if (auto u = v.asUnsigned())
        return *u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())
                   ? std::numeric_limits<std::int64_t>::max()
                   : static_cast<std::int64_t>(*u);
    // Converting an out-of-range real to an integer is undefined, so NaN and the limits are
    // handled first. The bound is 2^63, as a double cannot hold the largest int64 exactly: 1e19
    // gives the maximum, -2.7 gives -2.
    if (auto r = v.asReal()) {
        if (std::isnan(*r)) return 0;
        if (*r >= 9.2233720368547758e18) return std::numeric_limits<std::int64_t>::max();
        if (*r <= -9.2233720368547758e18) return std::numeric_limits<std::int64_t>::min();
        return static_cast<std::int64_t>(*r);
    }
    if (auto b = v.asBool()) return *b ? 1 : 0;
    return 0;
}

std::optional<NSData> NSKeyedArchiver::archivedDataWithRootObject(const NSCoding& object, bool requiringSecureCoding) {
    NSCoder coder(requiringSecureCoding);
    object.encodeWithCoder(coder);
    Any::Dictionary archive;
    archive[kArchiverKey] = Any(kArchiverName);
    archive[kVersionKey] = Any(kArchiveVersion);
    archive[kClassKey] = Any(object.codingClassName());
    archive[kTopKey] = Any(coder.values());
    return NSPropertyListSerialization::dataWithPropertyList(Any(archive), NSPropertyListBinaryFormat_v1_0);
}

std::optional<NSCoder> NSKeyedUnarchiver::coderForArchive(const NSData& data, const std::string& className) {
    auto plist = NSPropertyListSerialization::propertyListWithData(data);
    if (!plist) return std::nullopt;
    auto* archive = plist->asDictionary();
    if (!archive) return std::nullopt;
    // Returns a pointer into plist, valid only while plist lives, or null when the key is missing.
    auto field = [&](const char* key) -> const Any* {
        auto it = archive->find(key);
        return it == archive->end() ? nullptr : &it->second;
    };
    auto* archiver = field(kArchiverKey);
    auto* cls = field(kClassKey);
    auto* top = field(kTopKey);
    if (!archiver || !archiver->asString() || *archiver->asString() != kArchiverName) return std::nullopt;
    if (!cls || !cls->asString() || *cls->asString() != className) return std::nullopt;
    if (!top || !top->asDictionary()) return std::nullopt;
    // The coder is marked secure whatever flag was used for archiving, since the archive does not
    // record it.
    return NSCoder(true, *top->asDictionary());
}
