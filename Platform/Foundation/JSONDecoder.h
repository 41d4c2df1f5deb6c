#pragma once
// Reads JSON text into a coded value (JSONCoding.h); text that is not JSON
// fails as corrupted data.

#include <optional>

#include "Foundation/JSONCoding.h"
#include "Foundation/NSData.h"

class JSONDecoder {
public:
    template <class T>
    std::optional<T> decode(const NSData& data, DecodingError* error = nullptr) const {
        auto document = parse(data, error);
        if (!document) return std::nullopt;
        return JSONDecodingValue(*document, {}).decode<T>(error);
    }

    // The document of the data (a scalar may stand at the top).
    static std::optional<Any> parse(const NSData& data, DecodingError* error);
};
