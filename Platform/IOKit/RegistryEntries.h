#pragma once
// The registry's entries, made from the machine on each lookup:
//   "IOPlatformExpertDevice" (DMI and device tree): "product-name" and
//       "model" (bytes ending in NUL), "manufacturer", "IOPlatformSerialNumber",
//       "IOPlatformUUID"; the device tree's root (path "IODeviceTree:/") holds
//       "model-number" (the product's SKU, bytes ending in NUL).
//   "AppleSmartBattery" (class and name) for the first system battery, with
//       the properties of BatteryProperties.h.
//   One "IOAccelerator" per graphics device, with "model", "vendor-id",
//       "device-id" and "PerformanceStatistics" (GraphicsCards.h).
//   The storage tree of every disk: "IOBlockStorageDriver" with
//       "Statistics" (BlockDevices.h) <- "IOStorageLevel" <- "IOStorageLevel"
//       <- ..., the arrows pointing from parent to child, and the "IOMedia"
//       of the whole disk and of each partition hanging from the level that
//       puts the driver as many parents above the medium as its BSD name has
//       digits, plus one (the way the programs find a medium's driver);
//       media carry "BSD Name", "Size", "Whole", "Removable", "Writable".
//   "AppleSMC", when SMCKeyTable.h finds a key table; it opens a user client.

#include <memory>
#include <string_view>
#include <vector>

#include "Foundation/Any.h"
#include "IOKit/RegistryObjects.h"

namespace registry_entries {

// The services a matching dictionary ("IOProviderClass" or "IONameMatch")
// selects, in registry order. Names match the fixed names of entries
// ("AppleSmartBattery", "SMC", "Root") and their classes.
std::vector<std::shared_ptr<RegistryEntry>> matching(const Any::Dictionary& matching);
std::shared_ptr<RegistryEntry> atPath(std::string_view path);
// The media entry of a disk or partition by its BSD name ("disk0s2").
std::shared_ptr<RegistryEntry> mediaNamed(std::string_view bsdName);

}  // namespace registry_entries
