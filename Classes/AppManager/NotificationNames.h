#pragma once
// The names through which the panel's parts talk on the default centre:
// the sampler's refresh (object: the HardwareManager), a tile's hover
// (object: the panel's controller; user info "index" 0 to 8 and "hover")
// and the health tile's request to free memory (object: the health tile).

#include "Foundation/NSNotification.h"
#include "HardwareManager/HardwareManager.h"

// NotificationNameHardwareInfoUpdate comes with the sampler that posts it.
extern const NSNotificationName NotificationNameMenuBoxHoverChanged;
extern const NSNotificationName NotificationNameReleaseRAM;
