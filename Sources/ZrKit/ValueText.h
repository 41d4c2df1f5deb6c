#pragma once
// Standard descriptions of plain values, shared by the log formatter and the
// dictionary getters so that both show a value the same way.

#include <optional>
#include <string>
#include <typeinfo>

#include "Foundation/NSData.h"
#include "Foundation/NSDate.h"

namespace zr::detail {

// Shortest text that reads back as the same double; integral values keep a
// fractional zero ("3.0"), very large or small ones use an exponent
// ("1e+16", "1e-05"); "nan", "inf" and "-inf" otherwise.
std::string doubleDescription(double value);

// The bytes as text when they are valid UTF-8.
std::optional<std::string> utf8Text(const NSData& data);

// "yyyy-MM-dd HH:mm:ss +0000" in UTC.
std::string dateDescription(const NSDate& date);

// "N bytes".
std::string dataDescription(const NSData& data);

// The type's name as declared, without namespaces ("Point", "vector<int>").
std::string typeName(const std::type_info& type);

}  // namespace zr::detail
