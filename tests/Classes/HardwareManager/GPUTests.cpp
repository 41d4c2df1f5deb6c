/*
 * Checks how graphics devices are found, read and recorded, using written sysfs files and finally
 * the real machine. A device built by GPU::makeDevices() already carries a first reading, while
 * its history starts empty and grows with each refresh. Tests change a file under /sys/class/drm
 * and refresh one device to see which figures follow.
 */
#include <gtest/gtest.h>

#include "HardwareManager/GPU.h"
#include "Support/MachineFixture.h"

namespace {

using zrtest::ScopedMachine;

void refresh(GPU& gpu) {
    gpu.update();
    gpu.publish();
}

// A second card: an NVIDIA board on PCI with video memory of its own.
void addDiscreteCard(ScopedMachine& machine) {
    // The memory size written below is 24 GiB (24 * 1024^3 bytes).
    machine.write("/sys/class/drm/card1/device/vendor", "0x10de\n");
    machine.write("/sys/class/drm/card1/device/device", "0x2684\n");
    machine.write("/sys/class/drm/card1/device/uevent", "DRIVER=nouveau\nPCI_SLOT_NAME=0000:01:00.0\n");
    machine.write("/sys/class/drm/card1/device/mem_info_vram_total", "25769803776\n");
}

TEST(GPU, ReadsTheLaptopsDevice) {
    ScopedMachine machine("laptop");
    const auto devices = GPU::makeDevices();
    ASSERT_EQ(devices.size(), 1u);
    const auto& gpu = *devices[0];
    EXPECT_FALSE(gpu.name().empty());
    EXPECT_NE(gpu.registryID(), 0u);
    // An integrated AMD device shares the machine's memory.
    EXPECT_TRUE(gpu.isLowPower());
    EXPECT_TRUE(gpu.hasUnifiedMemory());
    EXPECT_EQ(gpu.vender(), "Apple");
    EXPECT_FALSE(gpu.isHeadless());
    EXPECT_EQ(gpu.recommendedMaxWorkingSetSize(), 536870912u);
    EXPECT_FALSE(gpu.supportsMeshShaders());
    EXPECT_FALSE(gpu.supportsBfloat16());
    EXPECT_EQ(gpu.cores(), 0);
    EXPECT_EQ(gpu.allocMemory(), 134217728u);
    ASSERT_TRUE(gpu.usage());
    // The name is copied from the reading itself, so this comparison can't fail on it; the check
    // below asks just that it isn't empty. The two memory figures are 384 MiB and 128 MiB.
    const GPUUsage expected{gpu.registryID(), gpu.usage()->name, 0, 37, 0, 0, 402653184, 134217728};
    EXPECT_EQ(*gpu.usage(), expected);
    EXPECT_FALSE(gpu.usage()->name.empty());
    // The reading made while building is not part of the history.
    EXPECT_TRUE(gpu.records().empty());
}

TEST(GPU, RefreshesTakeOnlyTheDevicesReading) {
    ScopedMachine machine("laptop");
    addDiscreteCard(machine);
    const auto devices = GPU::makeDevices();
    ASSERT_EQ(devices.size(), 2u);
    EXPECT_EQ(devices[1]->vender(), "NVIDIA");
    EXPECT_FALSE(devices[1]->isLowPower());
    ASSERT_EQ(GPU::getUsages().size(), 2u);
    auto& gpu = *devices[0];
    machine.write("/sys/class/drm/card0/device/gpu_busy_percent", "80\n");
    refresh(gpu);
    // One refresh gives one record, although usage() already had a value before it.
    ASSERT_EQ(gpu.records().size(), 1u);
    EXPECT_EQ(gpu.records()[0].registryID, gpu.registryID());
    EXPECT_EQ(gpu.usage()->deviceUtilization, 80);
    // The other device has no utilisation figure: its reading is all 0.
    refresh(*devices[1]);
    EXPECT_EQ(devices[1]->usage()->deviceUtilization, 0);
    EXPECT_EQ(devices[1]->usage()->inUseMemory, 0u);
    // Build-time figures stay.
    EXPECT_EQ(gpu.allocMemory(), 134217728u);
}

TEST(GPU, TheHistoryKeepsTheLastFifty) {
    ScopedMachine machine("laptop");
    // The list is a temporary; the copied pointer keeps the device alive after it is gone.
    auto gpu = GPU::makeDevices().at(0);
    machine.write("/sys/class/drm/card0/device/gpu_busy_percent", "1\n");
    refresh(*gpu);
    machine.write("/sys/class/drm/card0/device/gpu_busy_percent", "2\n");
    // Together with the first refresh this makes 51 readings. The oldest, with 1 %, has to be the
    // one dropped, so the front of the history reads 2.
    for (int i = 0; i < 50; ++i) refresh(*gpu);
    ASSERT_EQ(gpu->records().size(), GPU::kRecordLimit);
    EXPECT_EQ(gpu->records().front().deviceUtilization, 2);
}

TEST(GPU, AnEmptyDeviceNeverGetsAReading) {
    ScopedMachine machine("laptop");
    // The laptop tree does have a card, which shows that a default-built device doesn't pick one
    // up when refreshed.
    GPU gpu;
    refresh(gpu);
    EXPECT_EQ(gpu.name(), "");
    EXPECT_FALSE(gpu.usage());
    EXPECT_TRUE(gpu.records().empty());
}

TEST(GPU, WithoutDevicesTheListIsEmpty) {
    ScopedMachine machine("desktop");
    EXPECT_TRUE(GPU::makeDevices().empty());
    EXPECT_TRUE(GPU::getUsages().empty());
}

// Unified memory decides before the name does: "Intel UHD" with it gives "Apple", while "Intel
// Iris Plus" without it gives "Intel". A name that matches no known maker also falls back to
// "Apple".
TEST(GPU, Venders) {
    struct Case {
        const char* name;
        bool unified;
        const char* vender;
    } cases[] = {
        {"AMD Radeon Pro 5500M", false, "AMD"}, {"Radeon RX 580", false, "AMD"},   {"NVIDIA GeForce GT 750M", false, "NVIDIA"},
        {"Intel Iris Plus", false, "Intel"},    {"Intel UHD", true, "Apple"},       {"Matrox G200", false, "Apple"},
    };
    for (const auto& c : cases) EXPECT_EQ(GPU::venderFor(c.name, c.unified), c.vender) << c.name;
}

TEST(GPU, ThisMachine) {
    const auto& devices = GPU::devices();
    // The same list object is handed out on a second call, so references into it stay usable
    // across calls.
    EXPECT_EQ(&GPU::devices(), &devices);
    for (const auto& gpu : devices) {
        refresh(*gpu);
        EXPECT_FALSE(gpu->name().empty());
        // A real device may offer no reading, which is accepted here.
        if (gpu->usage()) {
            EXPECT_LE(gpu->usage()->deviceUtilization, 100);
        }
    }
}

}  // namespace
