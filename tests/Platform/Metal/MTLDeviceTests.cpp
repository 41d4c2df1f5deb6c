#include <gtest/gtest.h>

#include "IOKit/IOKitLib.h"
#include "Metal/MTLDevice.h"
#include "Support/MachineFixture.h"

namespace {

using zrtest::ScopedMachine;

TEST(MetalDevices, OnePerGraphicsCardWithTheRegistrysIdentifier) {
    ScopedMachine machine("laptop");
    auto devices = MTLCopyAllDevices();
    ASSERT_EQ(devices.size(), 1u);
    auto& gpu = *devices[0];
    EXPECT_EQ(gpu.name(), "Advanced Micro Devices, Inc. [AMD/ATI] Phoenix1");
    EXPECT_TRUE(gpu.hasUnifiedMemory());  // 512 MiB of video memory: an integrated part
    EXPECT_TRUE(gpu.isLowPower());
    EXPECT_FALSE(gpu.isHeadless());
    EXPECT_FALSE(gpu.isRemovable());
    EXPECT_EQ(gpu.currentAllocatedSize(), 268435456u);
    EXPECT_EQ(gpu.recommendedMaxWorkingSetSize(), 536870912u);
    EXPECT_FALSE(gpu.supportsFamily(MTLGPUFamilyApple8));

    io_service_t accelerator = IOServiceGetMatchingService(kIOMainPortDefault, IOServiceMatching("IOAccelerator"));
    std::uint64_t id = 0;
    ASSERT_EQ(IORegistryEntryGetRegistryEntryID(accelerator, &id), kIOReturnSuccess);
    IOObjectRelease(accelerator);
    EXPECT_EQ(gpu.registryID(), id);
}

TEST(MetalDevices, NamesWithoutThePCIDatabase) {
    ScopedMachine machine("laptop");
    machine.remove("/usr/share/misc/pci.ids");
    EXPECT_EQ(MTLCopyAllDevices()[0]->name(), "AMD graphics 0x15bf");
    machine.write("/sys/class/drm/card0/device/product_name", "Radeon 780M\n");
    EXPECT_EQ(MTLCopyAllDevices()[0]->name(), "Radeon 780M");
    machine.remove("/sys/class/drm/card0-eDP-1");
    EXPECT_TRUE(MTLCopyAllDevices()[0]->isHeadless());
}

TEST(MetalDevices, NoneOnADesktopWithoutGraphics) {
    ScopedMachine machine("desktop");
    EXPECT_TRUE(MTLCopyAllDevices().empty());
}

}  // namespace
