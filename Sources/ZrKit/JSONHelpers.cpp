/*
 * Writes dictionaries as JSON text, reads them back, and strips nulls from nested values.
 * Stripping is recursive: each value goes to the array or the dictionary helper, which sends its
 * own elements back the same way. Writing validates the object before serialising it, while
 * reading checks the bytes, then the syntax, then that the top level is a dictionary. The first
 * check that fails sets the error and ends the call with an empty optional.
 */
#include "ZrKit/JSONHelpers.h"

#include "Foundation/NSJSONSerialization.h"
#include "Foundation/TextDecoding.h"

namespace {

NSErrorPtr jsonError(long code, const char* message) {
    return NSError::errorWithDomain(zr::ZrJsonErrorDomain, code, {{NSLocalizedDescriptionKey, Any(message)}});
}

// The JSON reader and writer report a description; callers get it the way
// the platform's serialisation reports it: a Cocoa error of the format.
constexpr long kCocoaReadCorruptError = 3840;
constexpr long kCocoaWriteInvalidError = 3852;
constexpr const char* kDebugDescriptionKey = "NSDebugDescription";

NSErrorPtr serializationError(long code, const char* sentence, const std::string& detail) {
    AnyDictionary info{{NSLocalizedDescriptionKey, Any(sentence)}};
    // The reader's or writer's own message goes under the debug key, which is left out when there
    // is no message.
    if (!detail.empty()) info.emplace(kDebugDescriptionKey, Any(detail));
    return NSError::errorWithDomain(NSCocoaErrorDomain, code, std::move(info));
}

Any filtered(const Any& value);

AnyArray filteredArray(const AnyArray& array) {
    AnyArray result;
    result.reserve(array.size());
    // Later elements move down when a null is dropped: [1, null, 2] becomes [1, 2]. A nested
    // container that loses all its elements stays as an empty one.
    for (const auto& element : array)
        if (!element.isNull()) result.push_back(filtered(element));
    return result;
}

Any filtered(const Any& value) {
    if (const auto* dict = value.asDictionary()) return Any(zr::detail::filterNilValues(*dict));
    if (const auto* array = value.asArray()) return Any(filteredArray(*array));
    // Scalars pass through unchanged, and so would a null: the callers drop nulls before they get
    // here.
    return value;
}

}  // namespace

namespace zr::detail {

AnyDictionary filterNilValues(const AnyDictionary& dict) {
    AnyDictionary result;
    for (const auto& [key, value] : dict)
        if (!value.isNull()) result.emplace(key, filtered(value));
    return result;
}

std::optional<std::string> toJsonString(const AnyDictionary& jsonReady, bool pretty, bool sorted, NSErrorPtr* error) {
    Any object(jsonReady);
    // Tested first so that an unwritable value gets its own error code and does not reach the
    // writer.
    if (!NSJSONSerialization::isValidJSONObject(object)) {
        NSErrorSet(error, jsonError(ZrJsonErrorNonJSONObjects, "Dictionary contains non-JSON objects"));
        return std::nullopt;
    }
    NSJSONWritingOptions options = 0;
    if (pretty) options |= NSJSONWritingPrettyPrinted;
    if (sorted) options |= NSJSONWritingSortedKeys;
    std::string failure;
    auto data = NSJSONSerialization::dataWithJSONObject(object, options, &failure);
    if (!data) {
        NSErrorSet(error, serializationError(kCocoaWriteInvalidError,
                                             "The data couldn’t be written because it isn’t in the correct format.",
                                             failure));
        return std::nullopt;
    }
    std::string text = data->string();
    // This counts as success: the caller gets an empty object and the error is left untouched.
    if (!foundation_detail::isValidUTF8(text)) return std::string("{}");
    return text;
}

}  // namespace zr::detail

namespace zr {

std::optional<AnyDictionary> toJsonDict(const std::string& text, NSErrorPtr* error) {
    if (!foundation_detail::isValidUTF8(text)) {
        NSErrorSet(error, jsonError(ZrJsonErrorInvalidUTF8, "Invalid UTF-8 string"));
        return std::nullopt;
    }
    std::string failure;
    auto object = NSJSONSerialization::JSONObjectWithData(NSData::fromString(text), 0, &failure);
    if (!object) {
        NSErrorSet(error, serializationError(kCocoaReadCorruptError,
                                             "The data couldn’t be read because it isn’t in the correct format.",
                                             failure));
        return std::nullopt;
    }
    const auto* dict = object->asDictionary();
    // JSON such as [1] parses well but has no dictionary at the top.
    if (!dict) {
        NSErrorSet(error, jsonError(ZrJsonErrorNotADictionary, "JSON is not a dictionary"));
        return std::nullopt;
    }
    return *dict;
}

}  // namespace zr
