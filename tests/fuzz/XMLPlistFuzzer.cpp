// The XML property-list reader (and, for inputs that are not XML, the
// old-style text reader): what it accepts is written in both forms and
// read back.
#include <cstdlib>

#include "Foundation/NSPropertyListSerialization.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto list = NSPropertyListSerialization::propertyListWithData(NSData(data, size));
    if (!list) return 0;
    for (auto format : {NSPropertyListBinaryFormat_v1_0, NSPropertyListXMLFormat_v1_0}) {
        if (!NSPropertyListSerialization::propertyList(*list, format)) continue;
        auto written = NSPropertyListSerialization::dataWithPropertyList(*list, format);
        if (!written || !NSPropertyListSerialization::propertyListWithData(*written)) std::abort();
    }
    return 0;
}
