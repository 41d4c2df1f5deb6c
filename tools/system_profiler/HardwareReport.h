#pragma once
// The hardware overview (the SPHardwareDataType section) of this machine:
// its kind as a model name the platform's programs know, read from the
// firmware's chassis type and the presence of a system battery, and its
// model identifier from the firmware's vendor and product names.

#include <string>

// The model name for the firmware's chassis type (SMBIOS numbering; 0 when
// unknown) and whether a system battery is present: "MacBook" for a
// portable machine or any machine with a battery, "iMac" for an all-in-one,
// "Mac mini" for a compact one, "Mac Pro" for a tower or server, and
// "Mac Studio" for every other desktop.
std::string HardwareModelName(int chassisType, bool hasBattery);

// The report for the machine whose /sys/class/dmi/id and
// /sys/class/power_supply lie below `sysClass` (a /sys/class folder).
std::string HardwareReport(const std::string& sysClass);
