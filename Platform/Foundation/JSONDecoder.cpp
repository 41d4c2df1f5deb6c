/*
 * Parses JSON bytes through NSJSONSerialization and reports a refusal as corrupted data with an
 * empty path, since no value has been reached yet.
 */
#include "Foundation/JSONDecoder.h"

#include "Foundation/NSJSONSerialization.h"

std::optional<Any> JSONDecoder::parse(const NSData& data, DecodingError* error) {
    std::string reason;
    auto document = NSJSONSerialization::JSONObjectWithData(data, NSJSONReadingFragmentsAllowed, &reason);
    if (!document && error)
        *error = {DecodingError::Kind::dataCorrupted, {}, {}, "The given data was not valid JSON. " + reason};
    return document;
}
