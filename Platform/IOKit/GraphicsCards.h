#pragma once
// The machine's graphics devices from /sys/class/drm under the platform
// root, shared by the registry's accelerator entries and the Metal device
// list so that both give a device the same registry identifier.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "Foundation/Any.h"

struct GraphicsCard {
    std::string card;          // "card0"
    std::string deviceFolder;  // the card's device folder, under the platform root
    std::uint64_t registryID = 0;
    // The board's product name, else the PCI database's name of the vendor
    // and device (looked up once per device), else the vendor's name and the
    // device number.
    std::string name;
    std::uint32_t vendorID = 0;
    std::uint32_t deviceID = 0;
    // Sharing the machine's memory: Intel's, and AMD's without video memory
    // of its own (or less than 1 GiB of it); devices that are not on PCI
    // (those of systems on a chip) too.
    bool integrated = false;
    bool removable = false;  // the bus calls the device removable
    bool headless = false;   // no display connectors
};

// In card order; empty when the machine has none.
std::vector<GraphicsCard> GraphicsCards();

// The accelerator's "PerformanceStatistics", read now:
//   "Device Utilization %"  gpu_busy_percent (where the driver exposes it)
//   "In use system memory"  mem_info_vram_used + mem_info_gtt_used (bytes)
//   "Alloc system memory"   mem_info_gtt_used (machine memory the device holds)
// Each only when its file exists.
Any::Dictionary GraphicsCardStatistics(const GraphicsCard& card);
