#pragma once
// The features of the main cleaner application, in their fixed order.

#include <array>
#include <optional>

enum class Function : long {
    smartScan = 0,
    uninstallApp = 1,
    diskAnalysis = 2,
    loginItem = 3,
    largeFile = 4,
    duplicateFile = 5,
    duplicatePicture = 6,
    privacy = 7,
    fileShredder = 8,
    setting = 9,
    user = 10,
};

namespace zr {
// 0 to 10 give their feature; anything else gives none.
std::optional<Function> functionFromRawValue(long raw);
long rawValue(Function function);
// Every feature in raw-value order.
const std::array<Function, 11>& allFunctions();
}  // namespace zr
