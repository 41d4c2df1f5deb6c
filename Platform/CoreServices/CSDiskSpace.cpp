/*
 * Reports nothing to reclaim for any volume, without reading the URL.
 */
#include "CoreServices/CSDiskSpace.h"

std::uint64_t CSDiskSpaceGetRecoveryEstimate(const NSURLPtr&) { return 0; }
