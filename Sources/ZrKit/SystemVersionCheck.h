#pragma once
// The one place where the kit asks which macOS release it emulates.

namespace zr::detail {

// Whether the emulated macOS is major.minor.patch or later.
bool systemVersionAtLeast(int major, int minor = 0, int patch = 0);

// Reads the emulated version again (tests change it between cases).
void reloadSystemVersionForTesting();

}  // namespace zr::detail
