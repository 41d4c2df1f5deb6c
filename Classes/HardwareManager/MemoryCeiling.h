#pragma once
// How much memory this process may still take on Linux without the kernel's
// or its control group's out-of-memory killer stepping in: the memory the
// kernel reports as available, bounded by the room left under the memory
// limit of the process's control group and of every group above it, in the
// unified hierarchy (memory.max) and in the older memory controller's
// hierarchy (memory.limit_in_bytes) where the host still mounts it.

#include <cstdint>
#include <optional>

// None when neither the available memory nor any group limit can be read.
// Read afresh on every call, under the platform root.
std::optional<std::uint64_t> MemoryCeiling();
