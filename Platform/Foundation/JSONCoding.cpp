/*
 * Decodes integers, reals and dates from a parsed JSON document and records where a decode failed.
 * A value hands out children through container() and unkeyedContainer(), and each child carries a
 * copy of its parent's path plus one step of its own. When a decoder cannot use what it finds, it
 * goes through typeMismatch() or fail(), which fill the caller's error and give back nullopt, so
 * that a failure is reported and returned in one statement.
 */
#include "Foundation/JSONCoding.h"

#include <cmath>
#include <cstdio>

namespace {

// How the platform's decoder names a value it did not expect.
const char* describeKind(const Any& value) {
    switch (value.kind()) {
        case Any::Kind::boolean: return "bool";
        case Any::Kind::integer:
        case Any::Kind::unsignedInteger:
        case Any::Kind::real: return "a number";
        case Any::Kind::string: return "a string";
        case Any::Kind::array: return "an array";
        case Any::Kind::dictionary: return "a dictionary";
        default: return "an unsupported value";
    }
}

// The value must be a number, because the real is read without a check; the Int64 decoder calls
// this only after an accessor has given one. Unsigned comes first so that large whole numbers keep
// all their digits. With 17 significant digits two different doubles never print alike: 0.1 gives
// "0.10000000000000001".
std::string numberText(const Any& value) {
    if (auto u = value.asUnsigned()) return std::to_string(*u);
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.17g", *value.asReal());
    return buffer;
}

}  // namespace

std::nullopt_t JSONDecodingValue::typeMismatch(const std::string& type, DecodingError* error) const {
    if (value_->isNull())
        return fail(DecodingError::Kind::valueNotFound, type, "Expected " + type + " value but found null instead.",
                    error);
    return fail(DecodingError::Kind::typeMismatch, type,
                "Expected to decode " + type + " but found " + describeKind(*value_) + " instead.", error);
}

std::nullopt_t JSONDecodingValue::fail(DecodingError::Kind kind, std::string type, std::string debugDescription,
                                       DecodingError* error) const {
    // The error may be null when the caller only wants the outcome. The path is copied, not moved,
    // because this value can still be decoded in another way afterwards.
    if (error) *error = {kind, std::move(type), codingPath_, std::move(debugDescription)};
    return std::nullopt;
}

std::optional<JSONKeyedContainer> JSONDecodingValue::container(DecodingError* error) const {
    const auto* members = value_->asDictionary();
    if (!members) return typeMismatch("Dictionary<String, Any>", error);
    return JSONKeyedContainer(*members, codingPath_);
}

std::optional<std::vector<JSONDecodingValue>> JSONDecodingValue::unkeyedContainer(DecodingError* error) const {
    const auto* elements = value_->asArray();
    if (!elements) return typeMismatch("Array<Any>", error);
    std::vector<JSONDecodingValue> values;
    values.reserve(elements->size());
    for (std::size_t i = 0; i < elements->size(); ++i) {
        // Every element starts from a fresh copy of the array's own path, so steps do not pile up:
        // the third element under "items" gets "items", "Index 2".
        CodingPath path = codingPath_;
        path.push_back(CodingKey::index(static_cast<int>(i)));
        values.emplace_back((*elements)[i], std::move(path));
    }
    return values;
}

std::vector<std::string> JSONKeyedContainer::allKeys() const {
    std::vector<std::string> keys;
    keys.reserve(members_->size());
    for (const auto& [key, value] : *members_) keys.push_back(key);
    return keys;
}

std::optional<JSONDecodingValue> JSONKeyedContainer::value(const std::string& key, DecodingError* error) const {
    auto found = members_->find(key);
    if (found == members_->end()) {
        if (error)
            *error = {DecodingError::Kind::keyNotFound, key, codingPath_,
                      "No value associated with key \"" + key + "\"."};
        return std::nullopt;
    }
    CodingPath path = codingPath_;
    path.push_back(CodingKey::member(key));
    return JSONDecodingValue(found->second, std::move(path));
}

std::optional<std::int64_t> JSONCoding<std::int64_t>::decode(const JSONDecodingValue& value, DecodingError* error) {
    const Any& any = value.value();
    // Whole numbers are taken as integers first, since a double cannot hold each integer beyond
    // 2^53 exactly.
    if (auto i = any.asInteger()) return *i;
    auto doesNotFit = [&] {
        return value.fail(DecodingError::Kind::dataCorrupted, "Int64",
                          "Parsed JSON number <" + numberText(any) + "> does not fit in Int64.", error);
    };
    if (any.asUnsigned()) return doesNotFit();  // the reader keeps only numbers beyond the signed range unsigned
    if (auto r = any.asReal()) {
        // 2^63 is exact as a double; the range test comes before the
        // conversion, which would be undefined outside it.
        constexpr double limit = 9223372036854775808.0;
        // The upper limit is excluded because 2^63 is one more than the largest Int64, while -2^63
        // itself fits. A real of 3.0 gives 3, and 3.5 or 1e19 ends in doesNotFit(). A NaN fails
        // the comparisons and ends there too.
        if (*r >= -limit && *r < limit && std::trunc(*r) == *r) return static_cast<std::int64_t>(*r);
        return doesNotFit();
    }
    return value.typeMismatch("Int64", error);
}

std::optional<double> JSONCoding<double>::decode(const JSONDecodingValue& value, DecodingError* error) {
    if (auto number = value.value().numberAsDouble()) return *number;
    return value.typeMismatch("Double", error);
}

std::optional<NSDate> JSONCoding<NSDate>::decode(const JSONDecodingValue& value, DecodingError* error) {
    // The date borrows the double decoder with the same error, so a value that is no number is
    // reported as a mismatch for "Double", not for a date.
    auto seconds = JSONCoding<double>::decode(value, error);
    if (!seconds) return std::nullopt;
    return NSDate::dateWithTimeIntervalSinceReferenceDate(*seconds);
}
