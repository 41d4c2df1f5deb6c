#pragma once
// The readers and writers of the individual property-list forms, shared by
// NSPropertyListSerialization and the strings-file loader of NSBundle.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Foundation/Any.h"
#include "Foundation/NSDate.h"

namespace foundation_detail {

// Containers nested deeper than this are refused by every reader.
inline constexpr std::size_t kPropertyListMaxDepth = 512;

std::optional<Any> readXMLPropertyList(std::string_view utf8Text, std::string* error);
std::optional<Any> readBinaryPropertyList(const std::uint8_t* bytes, std::size_t length, std::string* error);
// Old-style text. With `stringsFile` a top level of bare "key = value;"
// pairs (the strings-file form) is accepted as a dictionary.
std::optional<Any> readOpenStepPropertyList(std::string_view utf8Text, bool stringsFile, std::string* error);

bool writeXMLPropertyList(const Any& plist, std::string& out, std::string* error);
bool writeBinaryPropertyList(const Any& plist, std::vector<std::uint8_t>& out, std::string* error);

// "2001-01-01T00:00:00Z" forms of a date, whole seconds.
std::optional<std::string> formatPropertyListDate(const NSDate& date);
std::optional<NSDate> parsePropertyListDate(std::string_view text);

// Why a value cannot go into a property list, or none when it can.
std::optional<std::string> propertyListProblem(const Any& value, std::size_t depth = 0);
// The same for the XML form, which also cannot carry a NUL character in a
// text or key (no XML 1.0 document can hold one, not even as a reference).
std::optional<std::string> xmlPropertyListProblem(const Any& value);

}  // namespace foundation_detail
