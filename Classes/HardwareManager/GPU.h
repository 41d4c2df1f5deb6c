#pragma once
// One graphics device: its static facts from the GPU interface, and its
// utilisation from the registry's accelerator entries with a 50-reading
// history. The list of devices is built once per process.
//
// Threads: devices() may be asked from any thread (built once under a
// guard). update() runs on the refresh task, one refresh at a time, and
// stages the matching readings; publish() assigns usage and the history on
// the main thread. The static facts never change after construction.

#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Foundation/NSObject.h"
#include "HardwareManager/HardwareProtocol.h"
#include "Metal/MTLDevice.h"

// One accelerator entry's reading; missing values are empty or 0.
struct GPUUsage {
    std::uint64_t registryID = 0;
    std::string name;
    std::int64_t cores = 0;
    double deviceUtilization = 0;  // percent
    double rendererUtilization = 0;
    double tilerUtilization = 0;
    std::uint64_t inUseMemory = 0;  // bytes
    std::uint64_t allocMemory = 0;
    bool operator==(const GPUUsage&) const = default;
};

class GPU : public NSObject, public HardwareProtocol {
public:
    static constexpr std::size_t kRecordLimit = 50;

    // An empty device: empty texts, zeros, no usage.
    GPU() = default;
    // The device's facts, with cores, memory and usage from the first reading
    // among `readings` whose identifier is the device's.
    GPU(const MTLDevice& device, const std::vector<GPUUsage>& readings);
    std::string className() const override { return "GPU"; }

    // Every device of the machine, in the GPU interface's order; built on
    // first use and never again.
    static const std::vector<std::shared_ptr<GPU>>& devices();
    // The list as the machine gives it now (what devices() keeps).
    static std::vector<std::shared_ptr<GPU>> makeDevices();
    // One reading per readable accelerator entry, in registry order.
    static std::vector<GPUUsage> getUsages();
    // "Apple" with unified memory, else by the name: NVIDIA, AMD (or
    // Radeon), Intel; "Apple" when none matches.
    static std::string venderFor(const std::string& name, bool hasUnifiedMemory);

    void update();
    void publish() override;

    const std::string& name() const { return name_; }
    const std::string& vender() const { return vender_; }
    std::uint64_t registryID() const { return registryID_; }
    std::int64_t cores() const { return cores_; }
    std::uint64_t allocMemory() const { return allocMemory_; }
    bool isLowPower() const { return isLowPower_; }
    bool isRemovable() const { return isRemovable_; }
    bool isHeadless() const { return isHeadless_; }
    bool hasUnifiedMemory() const { return hasUnifiedMemory_; }
    std::int64_t currentAllocatedSize() const { return currentAllocatedSize_; }
    std::uint64_t recommendedMaxWorkingSetSize() const { return recommendedMaxWorkingSetSize_; }
    const MTLSize& maxThreadsPerThreadgroup() const { return maxThreadsPerThreadgroup_; }
    std::int64_t maxBufferLength() const { return maxBufferLength_; }
    bool supportsRaytracing() const { return supportsRaytracing_; }
    bool supportsMeshShaders() const { return supportsMeshShaders_; }
    bool supportsBfloat16() const { return false; }
    std::int64_t maxThreadgroupMemoryLength() const { return maxThreadgroupMemoryLength_; }
    // Published: main thread.
    const std::optional<GPUUsage>& usage() const { return usage_; }
    const std::deque<GPUUsage>& records() const { return records_; }

private:
    std::string name_;
    std::string vender_;
    std::uint64_t registryID_ = 0;
    std::int64_t cores_ = 0;
    std::uint64_t allocMemory_ = 0;
    bool isLowPower_ = false;
    bool isRemovable_ = false;
    bool isHeadless_ = false;
    bool hasUnifiedMemory_ = false;
    std::int64_t currentAllocatedSize_ = 0;
    std::uint64_t recommendedMaxWorkingSetSize_ = 0;
    MTLSize maxThreadsPerThreadgroup_{};
    std::int64_t maxBufferLength_ = 0;
    bool supportsRaytracing_ = false;
    bool supportsMeshShaders_ = false;
    std::int64_t maxThreadgroupMemoryLength_ = 0;

    std::optional<GPUUsage> usage_;
    std::deque<GPUUsage> records_;
    std::vector<GPUUsage> staged_;
};
