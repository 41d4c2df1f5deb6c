#pragma once
// State the shortcut module keeps for the whole process: the registration
// counter and the alert volume that the option-only path lowered. Main
// thread only.

#include <cstdint>

namespace zr {
// The next registration number: 1, 2, 3, ... never reused.
std::uint32_t nextHotKeyID();
}  // namespace zr
