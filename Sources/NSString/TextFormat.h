#pragma once
// Localised format texts with text arguments: "%@" takes the next argument,
// "%1$@" the numbered one, "%%" is a percent sign. A missing argument gives
// the empty text; anything else after "%" stays as written.

#include <string>
#include <vector>

namespace zr {
std::string formatText(const std::string& format, const std::vector<std::string>& arguments);
}  // namespace zr
