#pragma once
// The power report (the SPPowerDataType section) of the machine's power
// supplies under /sys/class/power_supply, in the platform's layout.

#include <string>

// The report for the supplies below `folder` (a /sys/class/power_supply
// tree): the first present battery and whether mains power is connected.
std::string PowerReport(const std::string& folder);
