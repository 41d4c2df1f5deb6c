// The JSON reader, fragments allowed: what it accepts as a valid JSON
// object is written and read back.
#include <cstdlib>

#include "Foundation/NSJSONSerialization.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto value = NSJSONSerialization::JSONObjectWithData(NSData(data, size), NSJSONReadingFragmentsAllowed);
    if (!value || !NSJSONSerialization::isValidJSONObject(*value)) return 0;
    auto written = NSJSONSerialization::dataWithJSONObject(*value);
    if (!written || !NSJSONSerialization::JSONObjectWithData(*written)) std::abort();
    return 0;
}
