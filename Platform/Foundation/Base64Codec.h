#pragma once
// Base64 (RFC 4648, standard alphabet) for the property-list data element.

#include <optional>
#include <string>
#include <string_view>

#include "Foundation/NSData.h"

namespace foundation_detail {

std::string base64Encode(const NSData& data);
// White space anywhere is skipped; any other character outside the alphabet,
// or padding in the wrong place, makes the text invalid.
std::optional<NSData> base64Decode(std::string_view text);

}  // namespace foundation_detail
