/*
 * Converts between features and their raw numbers and supplies the ordered list.
 */
#include "Base/Function.h"

namespace zr {

std::optional<Function> functionFromRawValue(long raw) {
    // The check comes before the cast, since static_cast would also turn 11 into a Function that
    // matches no enumerator. The bound 10 is the raw value of user.
    if (raw < 0 || raw > 10) return std::nullopt;
    return static_cast<Function>(raw);
}

long rawValue(Function function) { return static_cast<long>(function); }

const std::array<Function, 11>& allFunctions() {
    static const std::array<Function, 11> all{
        Function::smartScan,     Function::uninstallApp,     Function::diskAnalysis, Function::loginItem,
        Function::largeFile,     Function::duplicateFile,    Function::duplicatePicture, Function::privacy,
        Function::fileShredder,  Function::setting,          Function::user,
    };
    return all;
}

}  // namespace zr
