#pragma once
// Keyed coding between C++ values and JSON, in the manner of the platform's
// Codable: a type takes part by specialising JSONCoding<T> with
//
//   static Any encode(const T& value);
//   static std::optional<T> decode(const JSONDecodingValue& value, DecodingError* error);
//
// Decoding walks the parsed value with its coding path, so that a failure
// says where it happened, and fails with the platform's DecodingError cases.
// Dates take the default strategy: seconds since the reference date, as a
// number. JSONEncoder.h and JSONDecoder.h turn coded values into data and
// back.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "Foundation/Any.h"
#include "Foundation/NSDate.h"

template <class T>
struct JSONCoding;

// One step of a coding path: a member name, or a position in an array
// ("Index 2", with its number).
struct CodingKey {
    std::string stringValue;
    std::optional<int> intValue;

    static CodingKey member(std::string name) { return {std::move(name), std::nullopt}; }
    static CodingKey index(int position) { return {"Index " + std::to_string(position), position}; }
};
using CodingPath = std::vector<CodingKey>;

struct DecodingError {
    enum class Kind { typeMismatch, valueNotFound, keyNotFound, dataCorrupted };
    Kind kind = Kind::dataCorrupted;
    // The type that was expected (type mismatch, value not found) or the
    // missing member's name (key not found); empty for corrupted data.
    std::string type;
    // Where the failure happened; for a missing member, the path of the
    // object that lacks it.
    CodingPath codingPath;
    std::string debugDescription;
};

class JSONKeyedContainer;

// A value being decoded and where it sits in the document. It refers to the
// parsed document, which must outlive it.
class JSONDecodingValue {
public:
    JSONDecodingValue(const Any& value, CodingPath codingPath)
        : value_(&value), codingPath_(std::move(codingPath)) {}

    const Any& value() const { return *value_; }
    const CodingPath& codingPath() const { return codingPath_; }

    // The value as an object; a type mismatch when it is not one.
    std::optional<JSONKeyedContainer> container(DecodingError* error) const;
    // The elements of an array, each with its position in the path; a type
    // mismatch when the value is not an array.
    std::optional<std::vector<JSONDecodingValue>> unkeyedContainer(DecodingError* error) const;

    template <class T>
    std::optional<T> decode(DecodingError* error) const {
        return JSONCoding<T>::decode(*this, error);
    }

    // Records that the value is not the expected type: null gives "value
    // not found", anything else a type mismatch naming what was found.
    std::nullopt_t typeMismatch(const std::string& type, DecodingError* error) const;
    // Records a failure of the given kind at this value's path.
    std::nullopt_t fail(DecodingError::Kind kind, std::string type, std::string debugDescription,
                        DecodingError* error) const;

private:
    const Any* value_;
    CodingPath codingPath_;
};

// The members of an object being decoded.
class JSONKeyedContainer {
public:
    JSONKeyedContainer(const AnyDictionary& members, CodingPath codingPath)
        : members_(&members), codingPath_(std::move(codingPath)) {}

    const CodingPath& codingPath() const { return codingPath_; }
    // Member names, in sorted order.
    std::vector<std::string> allKeys() const;
    bool contains(const std::string& key) const { return members_->count(key) != 0; }
    // The member's value; "key not found" when there is no such member.
    std::optional<JSONDecodingValue> value(const std::string& key, DecodingError* error) const;

    template <class T>
    std::optional<T> decode(const std::string& key, DecodingError* error) const {
        auto member = value(key, error);
        if (!member) return std::nullopt;
        return member->template decode<T>(error);
    }

private:
    const AnyDictionary* members_;
    CodingPath codingPath_;
};

// Integers: a JSON number with no fraction within the signed 64-bit range.
template <>
struct JSONCoding<std::int64_t> {
    static Any encode(std::int64_t value) { return Any(value); }
    static std::optional<std::int64_t> decode(const JSONDecodingValue& value, DecodingError* error);
};

// Reals: any JSON number.
template <>
struct JSONCoding<double> {
    static Any encode(double value) { return Any(value); }
    static std::optional<double> decode(const JSONDecodingValue& value, DecodingError* error);
};

// Dates: seconds since the reference date, as a real.
template <>
struct JSONCoding<NSDate> {
    static Any encode(const NSDate& date) { return Any(date.timeIntervalSinceReferenceDate()); }
    static std::optional<NSDate> decode(const JSONDecodingValue& value, DecodingError* error);
};

// Arrays: every element must decode, or the array fails.
template <class T>
struct JSONCoding<std::vector<T>> {
    static Any encode(const std::vector<T>& values) {
        AnyArray array;
        array.reserve(values.size());
        for (const auto& value : values) array.push_back(JSONCoding<T>::encode(value));
        return Any(std::move(array));
    }
    static std::optional<std::vector<T>> decode(const JSONDecodingValue& value, DecodingError* error) {
        auto elements = value.unkeyedContainer(error);
        if (!elements) return std::nullopt;
        std::vector<T> values;
        values.reserve(elements->size());
        for (const auto& element : *elements) {
            auto decoded = element.template decode<T>(error);
            if (!decoded) return std::nullopt;
            values.push_back(std::move(*decoded));
        }
        return values;
    }
};
