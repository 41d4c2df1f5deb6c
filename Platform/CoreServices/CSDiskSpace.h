#pragma once
// The space a volume could give back on demand: on the platform, purgeable
// files and caches the system may delete. Linux keeps no such account: its
// page cache is not on the disk, and what desktops let users empty (the
// trash, caches) is never deleted behind their backs. The estimate is
// therefore 0 for every volume, so free space is the file system's own
// figure.

#include <cstdint>

#include "Foundation/NSURL.h"

std::uint64_t CSDiskSpaceGetRecoveryEstimate(const NSURLPtr& volume);
