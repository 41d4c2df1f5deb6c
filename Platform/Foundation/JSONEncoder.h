#pragma once
// Writes a coded value (JSONCoding.h) as UTF-8 JSON text, without white
// space unless asked for.

#include <optional>
#include <string>

#include "Foundation/JSONCoding.h"
#include "Foundation/NSData.h"
#include "Foundation/NSJSONSerialization.h"

class JSONEncoder {
public:
    using OutputFormatting = NSJSONWritingOptions;
    static constexpr OutputFormatting prettyPrinted = NSJSONWritingPrettyPrinted;
    static constexpr OutputFormatting sortedKeys = NSJSONWritingSortedKeys;
    static constexpr OutputFormatting withoutEscapingSlashes = NSJSONWritingWithoutEscapingSlashes;

    OutputFormatting outputFormatting = 0;

    // Fails (none, and the reason in `error`) for a value JSON cannot hold,
    // such as a real that is not finite. A scalar may stand at the top.
    template <class T>
    std::optional<NSData> encode(const T& value, std::string* error = nullptr) const {
        return NSJSONSerialization::dataWithJSONObject(JSONCoding<T>::encode(value),
                                                       outputFormatting | NSJSONWritingFragmentsAllowed, error);
    }
};
