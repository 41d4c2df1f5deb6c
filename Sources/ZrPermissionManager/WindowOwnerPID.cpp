/*
 * Reduces the three numeric forms a value can hold to one long double, then applies a single range
 * and whole-number test.
 */
#include "ZrPermissionManager/WindowOwnerPID.h"

#include <cstdint>
#include <limits>

namespace zr::permission {

std::optional<pid_t> windowOwnerPID(const Any& value) {
    std::optional<long double> number;
    if (auto* i = value.asInteger()) number = static_cast<long double>(*i);
    else if (auto* u = value.asUnsigned()) number = static_cast<long double>(*u);
    else if (auto* r = value.asReal()) number = static_cast<long double>(*r);
    // Written so that a NaN fails the range test too.
    if (!number || !(*number >= std::numeric_limits<std::int32_t>::min() &&
                     *number <= std::numeric_limits<std::int32_t>::max()))
        return std::nullopt;
    auto pid = static_cast<std::int32_t>(*number);
    // The cast cuts off a fraction: 501.5 becomes 501, differs from the original and gives none,
    // while 501.0 passes.
    if (static_cast<long double>(pid) != *number) return std::nullopt;
    return pid;
}

}  // namespace zr::permission
