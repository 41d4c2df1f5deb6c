// The binary property-list reader: every input is read as a "bplist00"
// file; what it accepts is written in both forms and read back.
#include <cstdlib>
#include <cstring>

#include "Foundation/NSPropertyListSerialization.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    NSData bytes;
    if (size < 8 || std::memcmp(data, "bplist00", 8) != 0) bytes.append("bplist00", 8);
    bytes.append(data, size);
    auto list = NSPropertyListSerialization::propertyListWithData(bytes);
    if (!list) return 0;
    for (auto format : {NSPropertyListBinaryFormat_v1_0, NSPropertyListXMLFormat_v1_0}) {
        if (!NSPropertyListSerialization::propertyList(*list, format)) continue;
        auto written = NSPropertyListSerialization::dataWithPropertyList(*list, format);
        if (!written || !NSPropertyListSerialization::propertyListWithData(*written)) std::abort();
    }
    return 0;
}
