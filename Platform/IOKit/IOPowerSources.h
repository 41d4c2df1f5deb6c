#pragma once
// The power-source service: a snapshot of the machine's batteries with one
// description per battery (BatteryProperties.h), from
// /sys/class/power_supply under the platform root. A machine without a
// battery has an empty list, as desktops do on the platform.

#include "CoreFoundation/CFBase.h"

using CFTimeInterval = double;
inline constexpr CFTimeInterval kIOPSTimeRemainingUnknown = -1.0;
inline constexpr CFTimeInterval kIOPSTimeRemainingUnlimited = -2.0;

// A snapshot of the batteries as they are now.
CFTypeRef IOPSCopyPowerSourcesInfo();
// The snapshot's sources: an array of references that
// IOPSGetPowerSourceDescription takes; null for something not a snapshot.
CFArrayRef IOPSCopyPowerSourcesList(const CFTypeRef& blob);
// The description of one source of the snapshot; null for an unknown one.
CFDictionaryRef IOPSGetPowerSourceDescription(const CFTypeRef& blob, const CFTypeRef& powerSource);
// Seconds until the batteries are empty; kIOPSTimeRemainingUnlimited on an
// external supply, kIOPSTimeRemainingUnknown while the kernel cannot tell.
CFTimeInterval IOPSGetTimeRemainingEstimate();
