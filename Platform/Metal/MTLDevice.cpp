/*
 * Wraps each graphics card as a device object whose memory figures are read from the driver's
 * files again on every call, so they follow the current state.
 */
#include "Metal/MTLDevice.h"

#include "Darwin/KernelFile.h"

namespace {

// A file that cannot be read and text that is not a number both give 0.
std::uint64_t driverNumber(const GraphicsCard& card, const char* file) {
    KernelFileBuffer buffer;
    auto text = buffer.readPlatformPath(card.deviceFolder + "/" + file);
    return text ? kernel_text::unsignedNumber(*text).value_or(0) : 0;
}

}  // namespace

MTLDevice::MTLDevice(GraphicsCard card) : card_(std::move(card)) {}

NSUInteger MTLDevice::currentAllocatedSize() const { return driverNumber(card_, "mem_info_vram_used"); }
std::uint64_t MTLDevice::recommendedMaxWorkingSetSize() const { return driverNumber(card_, "mem_info_vram_total"); }

std::vector<MTLDevicePtr> MTLCopyAllDevices() {
    std::vector<MTLDevicePtr> devices;
    for (auto& card : GraphicsCards()) devices.push_back(std::make_shared<MTLDevice>(std::move(card)));
    return devices;
}
