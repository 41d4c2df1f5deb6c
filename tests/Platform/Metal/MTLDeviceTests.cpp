#include <gtest/gtest.h>

#include <sys/inotify.h>
#include <unistd.h>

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

// Cards without a product name are named from the PCI database; listing
// them at every refresh must not read the whole database every time.
TEST(MetalDevices, ThePCIDatabaseIsReadOncePerDevice) {
    ScopedMachine machine("laptop");
    const std::string database = machine.root() + "/usr/share/misc/pci.ids";
    int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    // Closes are watched too: the kernel merges an event into an identical
    // one still unread, so opens alone would count as one.
    ASSERT_GE(::inotify_add_watch(watch, database.c_str(), IN_OPEN | IN_CLOSE), 0);
    // The events of an open are queued before the open returns.
    int opens = 0;
    auto countOpens = [&] {
        alignas(inotify_event) char events[4096];
        for (;;) {
            ssize_t n = ::read(watch, events, sizeof events);
            if (n <= 0) break;
            for (char* p = events; p < events + n;
                 p += sizeof(inotify_event) + reinterpret_cast<inotify_event*>(p)->len)
                opens += (reinterpret_cast<inotify_event*>(p)->mask & IN_OPEN) != 0;
        }
    };
    for (int refresh = 0; refresh < 5; ++refresh) {
        EXPECT_EQ(MTLCopyAllDevices()[0]->name(), "Advanced Micro Devices, Inc. [AMD/ATI] Phoenix1");
        io_service_t accelerator =
            IOServiceGetMatchingService(kIOMainPortDefault, IOServiceMatching("IOAccelerator"));
        EXPECT_EQ(IORegistryEntryCreateCFProperty(accelerator, "model", kCFAllocatorDefault, 0),
                  Any("Advanced Micro Devices, Inc. [AMD/ATI] Phoenix1"));
        IOObjectRelease(accelerator);
        countOpens();
    }
    ::close(watch);
    EXPECT_EQ(opens, 1);
}

TEST(MetalDevices, NoneOnADesktopWithoutGraphics) {
    ScopedMachine machine("desktop");
    EXPECT_TRUE(MTLCopyAllDevices().empty());
}

}  // namespace
