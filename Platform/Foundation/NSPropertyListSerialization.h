#pragma once
// Property lists: reading the XML, binary ("bplist00") and old-style text
// forms into the dynamic value type, and writing the XML and binary forms in
// the platform's layout.

#include <optional>
#include <string>

#include "Foundation/Any.h"
#include "Foundation/NSData.h"

using NSPropertyListFormat = unsigned;
inline constexpr NSPropertyListFormat NSPropertyListOpenStepFormat = 1;
inline constexpr NSPropertyListFormat NSPropertyListXMLFormat_v1_0 = 100;
inline constexpr NSPropertyListFormat NSPropertyListBinaryFormat_v1_0 = 200;

// Mutability options are accepted for the platform's signatures; values are
// always independent copies here.
using NSPropertyListReadOptions = unsigned;
inline constexpr NSPropertyListReadOptions NSPropertyListImmutable = 0;
inline constexpr NSPropertyListReadOptions NSPropertyListMutableContainers = 1;
inline constexpr NSPropertyListReadOptions NSPropertyListMutableContainersAndLeaves = 2;
using NSPropertyListWriteOptions = unsigned;

class NSPropertyListSerialization {
public:
    // propertyList:isValidForFormat: — property lists hold dictionaries,
    // arrays, texts (valid UTF-8), integers, finite or not reals, booleans,
    // dates and data; no null and no objects. The XML form holds no text
    // or key with a NUL character. The old-style format is readable only,
    // so nothing is valid for writing it.
    static bool propertyList(const Any& plist, NSPropertyListFormat format);

    // propertyListWithData:options:format:error: — the form is recognised
    // from the bytes and reported through `format`.
    static std::optional<Any> propertyListWithData(const NSData& data, NSPropertyListReadOptions options = 0,
                                                   NSPropertyListFormat* format = nullptr,
                                                   std::string* error = nullptr);

    // dataWithPropertyList:format:options:error: — XML or binary.
    static std::optional<NSData> dataWithPropertyList(const Any& plist, NSPropertyListFormat format,
                                                      NSPropertyListWriteOptions options = 0,
                                                      std::string* error = nullptr);
};
