#pragma once
// The owner's process id of a window description's kCGWindowOwnerPID value,
// when that value is a 32-bit integer (an integer of either sign, or a real
// with an integral value in range); none for anything else.

#include <optional>
#include <sys/types.h>

#include "Foundation/Any.h"

namespace zr::permission {
std::optional<pid_t> windowOwnerPID(const Any& value);
}  // namespace zr::permission
