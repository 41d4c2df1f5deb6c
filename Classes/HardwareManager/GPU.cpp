/*
 * Lists the Metal devices and follows their load through the accelerator entries of the I/O
 * Registry. The list is built once, with the fixed properties taken from Metal and the first usage
 * from the registry. The two sources are joined by registry ID, both at construction and in every
 * update(). Matching readings are staged, then publish() makes them current and adds them to the
 * bounded history.
 */
#include "HardwareManager/GPU.h"

#include <mutex>

#include "HardwareManager/BoundedHistory.h"
#include "IOKit/IOKitLib.h"
#include "ZrKit/DictionaryGetters.h"

namespace {

std::int64_t signedSize(NSUInteger value) {
    // Sizes above INT64_MAX are capped there, as a plain cast would make them negative.
    return value > static_cast<NSUInteger>(INT64_MAX) ? INT64_MAX : static_cast<std::int64_t>(value);
}

}  // namespace

GPU::GPU(const MTLDevice& device, const std::vector<GPUUsage>& readings)
    : name_(device.name()),
      vender_(venderFor(device.name(), device.hasUnifiedMemory())),
      registryID_(device.registryID()),
      isLowPower_(device.isLowPower()),
      isRemovable_(device.isRemovable()),
      isHeadless_(device.isHeadless()),
      hasUnifiedMemory_(device.hasUnifiedMemory()),
      currentAllocatedSize_(signedSize(device.currentAllocatedSize())),
      recommendedMaxWorkingSetSize_(device.recommendedMaxWorkingSetSize()),
      maxThreadsPerThreadgroup_(device.maxThreadsPerThreadgroup()),
      maxBufferLength_(signedSize(device.maxBufferLength())),
      supportsRaytracing_(device.supportsRaytracing()),
      supportsMeshShaders_(device.supportsFamily(MTLGPUFamilyApple8) || device.supportsFamily(MTLGPUFamilyCommon3)),
      maxThreadgroupMemoryLength_(signedSize(device.maxThreadgroupMemoryLength())) {
    for (const auto& reading : readings) {
        // The first reading with this device's ID wins. Without a match, the core count, memory
        // and usage keep their initial values.
        if (reading.registryID != registryID_) continue;
        cores_ = reading.cores;
        allocMemory_ = reading.allocMemory;
        usage_ = reading;
        break;
    }
}

const std::vector<std::shared_ptr<GPU>>& GPU::devices() {
    static std::once_flag once;
    // Never destroyed: a sampling still running while the process exits may
    // still read the devices.
    static auto& list = *new std::vector<std::shared_ptr<GPU>>;
    // Concurrent first callers wait here until one of them has filled the list, so none sees it
    // half built.
    std::call_once(once, [] { list = makeDevices(); });
    return list;
}

std::vector<std::shared_ptr<GPU>> GPU::makeDevices() {
    std::vector<std::shared_ptr<GPU>> list;
    const auto metal = MTLCopyAllDevices();
    if (metal.empty()) return list;
    // One registry scan serves all devices, instead of one scan per constructor.
    const auto readings = getUsages();
    for (const auto& device : metal) list.push_back(std::make_shared<GPU>(*device, readings));
    return list;
}

std::string GPU::venderFor(const std::string& name, bool hasUnifiedMemory) {
    // Unified memory decides before the name is looked at; the name tests matter only for devices
    // without it.
    if (hasUnifiedMemory) return "Apple";
    if (name.find("NVIDIA") != std::string::npos) return "NVIDIA";
    if (name.find("AMD") != std::string::npos || name.find("Radeon") != std::string::npos) return "AMD";
    if (name.find("Intel") != std::string::npos) return "Intel";
    return "Apple";
}

std::vector<GPUUsage> GPU::getUsages() {
    std::vector<GPUUsage> readings;
    io_iterator_t iterator = 0;
    if (IOServiceGetMatchingServices(kIOMainPortDefault, IOServiceMatching("IOAccelerator"), &iterator) !=
        KERN_SUCCESS)
        return readings;
    while (io_registry_entry_t entry = IOIteratorNext(iterator)) {
        std::uint64_t id = 0;
        CFMutableDictionaryRef properties;
        const AnyDictionary* d = nullptr;
        if (IORegistryEntryGetRegistryEntryID(entry, &id) == KERN_SUCCESS &&
            IORegistryEntryCreateCFProperties(entry, &properties, kCFAllocatorDefault, 0) == KERN_SUCCESS)
            d = properties.asDictionary();
        if (d) {
            // Without this dictionary an empty one takes its place, so the utilization and memory
            // figures all read 0 and the entry is still reported.
            const AnyDictionary statistics = zr::dictValue(*d, "PerformanceStatistics", {});
            GPUUsage reading;
            reading.registryID = id;
            reading.name = zr::string(*d, "model").value_or("");
            reading.cores = zr::int_(*d, "gpu-core-count").value_or(0);
            reading.deviceUtilization = zr::double_(statistics, "Device Utilization %").value_or(0);
            reading.rendererUtilization = zr::double_(statistics, "Renderer Utilization %").value_or(0);
            reading.tilerUtilization = zr::double_(statistics, "Tiler Utilization %").value_or(0);
            reading.inUseMemory = zr::uint64(statistics, "In use system memory").value_or(0);
            reading.allocMemory = zr::uint64(statistics, "Alloc system memory").value_or(0);
            readings.push_back(std::move(reading));
        }
        // IOIteratorNext hands over a reference to each entry, so it is released on every pass,
        // including those that gave no properties.
        IOObjectRelease(entry);
    }
    IOObjectRelease(iterator);
    return readings;
}

void GPU::update() {
    // Readings not yet published are dropped here, so publish() sees only the latest sampling.
    staged_.clear();
    for (auto& reading : getUsages())
        if (reading.registryID == registryID_) staged_.push_back(std::move(reading));
}

void GPU::publish() {
    for (auto& reading : staged_) {
        // Copied before the next statement moves the reading into the history. If several are
        // staged, the last one stays current; if none, the old usage remains.
        usage_ = reading;
        appendBounded(records_, std::move(reading), kRecordLimit);
    }
    staged_.clear();
}
