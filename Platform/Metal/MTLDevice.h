#pragma once
// The graphics devices as the platform's GPU interface lists them, from
// GraphicsCards.h: the same order and registry identifiers as the
// registry's accelerator entries. Linux offers no counterpart of the
// platform's compute limits without a driver session (Vulkan), so those
// figures are 0 and no GPU family is supported; the memory figures come
// from the driver where it publishes them (amdgpu), else 0.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Foundation/NSObject.h"
#include "IOKit/GraphicsCards.h"

using NSUInteger = unsigned long;

struct MTLSize {
    NSUInteger width = 0;
    NSUInteger height = 0;
    NSUInteger depth = 0;
};

enum MTLGPUFamily : long {
    MTLGPUFamilyApple7 = 1007,
    MTLGPUFamilyApple8 = 1008,
    MTLGPUFamilyApple9 = 1009,
    MTLGPUFamilyMac2 = 2002,
    MTLGPUFamilyCommon1 = 3001,
    MTLGPUFamilyCommon2 = 3002,
    MTLGPUFamilyCommon3 = 3003,
    MTLGPUFamilyMetal3 = 5001,
};

class MTLDevice : public NSObject {
public:
    explicit MTLDevice(GraphicsCard card);

    const std::string& name() const { return card_.name; }
    std::uint64_t registryID() const { return card_.registryID; }
    bool isLowPower() const { return card_.integrated; }
    bool isRemovable() const { return card_.removable; }
    bool isHeadless() const { return card_.headless; }
    bool hasUnifiedMemory() const { return card_.integrated; }
    // Video memory in use now (mem_info_vram_used).
    NSUInteger currentAllocatedSize() const;
    // The device's video memory (mem_info_vram_total).
    std::uint64_t recommendedMaxWorkingSetSize() const;
    MTLSize maxThreadsPerThreadgroup() const { return {}; }
    NSUInteger maxBufferLength() const { return 0; }
    NSUInteger maxThreadgroupMemoryLength() const { return 0; }
    bool supportsRaytracing() const { return false; }
    bool supportsFamily(MTLGPUFamily) const { return false; }

private:
    GraphicsCard card_;
};
using MTLDevicePtr = std::shared_ptr<MTLDevice>;

std::vector<MTLDevicePtr> MTLCopyAllDevices();
