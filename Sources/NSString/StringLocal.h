#pragma once
// Lookup of the application's localised texts.

#include <string>
#include <string_view>

namespace zr {

// The text for `key` in the main bundle's default strings table, in the
// interface language; the key itself when the table has no entry for it.
std::string local(std::string_view key);
// The same; the comment is for translators and does not change the result.
std::string local(std::string_view key, std::string_view comment);

}  // namespace zr
