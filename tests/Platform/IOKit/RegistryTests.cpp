/*
 * Checks the IOKit registry calls against machines laid out as file trees. Each test but the last
 * builds a ScopedMachine from a named fixture before its first lookup, and may rewrite files in it
 * to see the registry follow; the last one runs on the host itself. Lookups through services()
 * come back as plain ids and property values, so those results can be compared without minding
 * handles. Tests that take handles directly must release them by hand.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "IOKit/IOKitLib.h"
#include "IOKit/RegistryObjects.h"
#include "Support/MachineFixture.h"

namespace {

using zrtest::ScopedMachine;

// The services of a class, each with its identifier and properties; every
// handle is released again.
struct Service {
    std::uint64_t id = 0;
    Any::Dictionary properties;
};

// Drains the iterator until IOIteratorNext gives 0. Failures are recorded with EXPECT, so the loop
// still runs on to its releases. The result is a snapshot: a later change of the machine shows
// only in a new call.
std::vector<Service> services(CFDictionaryRef matching) {
    std::vector<Service> list;
    io_iterator_t iterator = 0;
    EXPECT_EQ(IOServiceGetMatchingServices(kIOMainPortDefault, matching, &iterator), kIOReturnSuccess);
    while (io_object_t entry = IOIteratorNext(iterator)) {
        Service s;
        EXPECT_EQ(IORegistryEntryGetRegistryEntryID(entry, &s.id), kIOReturnSuccess);
        CFMutableDictionaryRef properties;
        EXPECT_EQ(IORegistryEntryCreateCFProperties(entry, &properties, kCFAllocatorDefault, 0), kIOReturnSuccess);
        // Copied by value, so the properties outlive the entry released on the next line.
        s.properties = *properties.asDictionary();
        IOObjectRelease(entry);
        list.push_back(std::move(s));
    }
    IOObjectRelease(iterator);
    return list;
}

std::string bytesText(const Any& value) {
    const NSData* data = value.asData();
    return data ? std::string(reinterpret_cast<const char*>(data->bytes()), data->length()) : "<none>";
}

TEST(Registry, PlatformExpertFromTheFirmwareTables) {
    ScopedMachine machine("laptop");
    auto list = services(IOServiceMatching("IOPlatformExpertDevice"));
    ASSERT_EQ(list.size(), 1u);
    auto& p = list[0].properties;
    // The length is given because the plain constructor would stop at the NUL: ten characters and
    // the terminator make 11.
    EXPECT_EQ(bytesText(p["product-name"]), std::string("21F8CTO1WW\0", 11));
    EXPECT_EQ(p["IOPlatformSerialNumber"], Any("PF4ABCDE"));
    EXPECT_EQ(p["IOPlatformUUID"], Any("4C4C4544-0042-3510-8052-B2C04F4E3432"));
    io_registry_entry_t root = IORegistryEntryFromPath(kIOMainPortDefault, "IODeviceTree:/");
    ASSERT_NE(root, 0u);
    EXPECT_EQ(bytesText(IORegistryEntryCreateCFProperty(root, "model-number", kCFAllocatorDefault, 0)),
              std::string("LENOVO_MT_21F8\0", 15));
    // A property that is absent comes back as a null value.
    EXPECT_TRUE(IORegistryEntryCreateCFProperty(root, "region-info", kCFAllocatorDefault, 0).isNull());
    IOObjectRelease(root);
    // A path that leads nowhere gives handle 0, so there is nothing to release.
    EXPECT_EQ(IORegistryEntryFromPath(kIOMainPortDefault, "IODeviceTree:/options"), 0u);
}

TEST(Registry, AcceleratorsWithTheirStatistics) {
    ScopedMachine machine("laptop");
    auto list = services(IOServiceMatching("IOAccelerator"));
    ASSERT_EQ(list.size(), 1u);
    auto& p = list[0].properties;
    EXPECT_EQ(p["model"], Any("Advanced Micro Devices, Inc. [AMD/ATI] Phoenix1"));
    const Any& stats = p["PerformanceStatistics"];
    EXPECT_EQ(stats["Device Utilization %"], Any(37));
    // 256 MiB and 128 MiB make 402653184 bytes in use; the allocated figure below is the 128 MiB
    // part alone.
    EXPECT_EQ(stats["In use system memory"], Any(268435456ULL + 134217728ULL));
    EXPECT_EQ(stats["Alloc system memory"], Any(134217728ULL));
    // A counter without a source is left out, not reported as 0.
    EXPECT_TRUE(stats["Renderer Utilization %"].isNull());
    EXPECT_NE(list[0].id, 0u);

    // Statistics are read when asked for.
    machine.write("/sys/class/drm/card0/device/gpu_busy_percent", "81\n");
    // Looked up anew, because the properties in list were copied earlier and still say 37.
    EXPECT_EQ(
        services(IOServiceMatching("IOAccelerator"))[0].properties["PerformanceStatistics"]["Device Utilization %"],
        Any(81));
    // Without the file only this counter goes away; the accelerator is still listed, or index 0
    // would not exist.
    machine.remove("/sys/class/drm/card0/device/gpu_busy_percent");
    EXPECT_TRUE(services(IOServiceMatching("IOAccelerator"))[0]
                    .properties["PerformanceStatistics"]["Device Utilization %"]
                    .isNull());
}

TEST(Registry, MachinesWithoutOptionalDevicesHaveNoEntries) {
    ScopedMachine machine("desktop");
    for (const char* name : {"IOAccelerator", "AppleSmartBattery", "AppleSMC"})
        EXPECT_TRUE(services(IOServiceMatching(name)).empty()) << name;
    // The single-service call reports no match as 0, here with matching by name instead of by
    // class.
    EXPECT_EQ(IOServiceGetMatchingService(kIOMainPortDefault, IOServiceNameMatching("AppleSmartBattery")), 0u);
}

TEST(Registry, StorageDriversAboveTheirMedia) {
    ScopedMachine machine("laptop");
    auto drivers = services(IOServiceMatching("IOBlockStorageDriver"));
    ASSERT_EQ(drivers.size(), 2u);  // nvme0n1 and sda; loop devices are not disks
    const Any& stats = drivers[0].properties["Statistics"];
    // Counts are scaled by 512 to bytes: 2000000 read gives 1024000000. Operations are passed on
    // unscaled.
    EXPECT_EQ(stats["Bytes (Read)"], Any(2000000ULL * 512));
    EXPECT_EQ(stats["Bytes (Write)"], Any(3000000ULL * 512));
    EXPECT_EQ(stats["Operations (Read)"], Any(12345ULL));
    auto media = services(IOServiceMatching("IOMedia"));
    std::vector<std::string> names;
    for (auto& m : media) names.push_back(*m.properties["BSD Name"].asString());
    // Compared element by element, so the order counts too: each whole disk comes directly before
    // its own partitions.
    EXPECT_EQ(names, (std::vector<std::string>{"disk0", "disk0s1", "disk0s2", "disk1", "disk1s1"}));
}

TEST(Registry, ParentsLeadFromAPartitionToItsDriver) {
    ScopedMachine machine("laptop");
    io_iterator_t iterator = 0;
    ASSERT_EQ(IOServiceGetMatchingServices(kIOMainPortDefault, IOServiceMatching("IOMedia"), &iterator),
              kIOReturnSuccess);
    io_object_t media = 0;
    while (io_object_t entry = IOIteratorNext(iterator)) {
        if (IORegistryEntryCreateCFProperty(entry, "BSD Name", kCFAllocatorDefault, 0) == Any("disk0s2")) {
            // The break skips the release below, so this handle stays owned by the test and is
            // given up in the walk upwards.
            media = entry;
            break;
        }
        IOObjectRelease(entry);
    }
    IOObjectRelease(iterator);
    ASSERT_NE(media, 0u);
    std::vector<std::string> classes;
    io_registry_entry_t current = media;
    // Climbs one parent at a time and ends when a parent lookup fails. From disk0s2 three lookups
    // succeed and the fourth ends the loop.
    for (;;) {
        io_registry_entry_t parent = 0;
        kern_return_t result = IORegistryEntryGetParentEntry(current, kIOServicePlane, &parent);
        // Released only after the parent was fetched from it, but before the result is checked, so
        // the topmost handle is released as well.
        IOObjectRelease(current);
        if (result != kIOReturnSuccess) break;
        io_name_t name;
        ASSERT_EQ(IOObjectGetClass(parent, name), kIOReturnSuccess);
        classes.emplace_back(name);
        current = parent;
    }
    EXPECT_EQ(classes, (std::vector<std::string>{"IOStorageLevel", "IOStorageLevel", "IOBlockStorageDriver"}));
}

TEST(Registry, MalformedCountersGiveNoStatistics) {
    ScopedMachine machine("malformed");
    auto drivers = services(IOServiceMatching("IOBlockStorageDriver"));
    ASSERT_EQ(drivers.size(), 1u);  // sdb's device number is not one
    // The driver itself stays listed; only its statistics are missing.
    EXPECT_TRUE(drivers[0].properties["Statistics"].isNull());
    auto cards = services(IOServiceMatching("IOAccelerator"));
    ASSERT_EQ(cards.size(), 1u);
    EXPECT_TRUE(cards[0].properties["PerformanceStatistics"]["Device Utilization %"].isNull());
}

TEST(Registry, HandlesAreCountedAndBadOnesRefused) {
    ScopedMachine machine("laptop");
    // A baseline is taken instead of expecting zero, so handles already held elsewhere do not
    // matter.
    std::size_t before = io_objects::count();
    services(IOServiceMatching("IOMedia"));
    EXPECT_EQ(io_objects::count(), before);
    io_service_t expert = IOServiceGetMatchingService(kIOMainPortDefault, IOServiceMatching("IOPlatformExpertDevice"));
    ASSERT_NE(expert, 0u);
    // Retaining brings the expert to two references, so two releases succeed and the third finds
    // the handle gone.
    EXPECT_EQ(IOObjectRetain(expert), kIOReturnSuccess);
    EXPECT_EQ(IOObjectRelease(expert), kIOReturnSuccess);
    EXPECT_EQ(IOObjectRelease(expert), kIOReturnSuccess);
    EXPECT_EQ(IOObjectRelease(expert), kIOReturnBadArgument);
    std::uint64_t id = 0;
    EXPECT_EQ(IORegistryEntryGetRegistryEntryID(expert, &id), kIOReturnBadArgument);
    io_iterator_t iterator = 0;
    // A string is not a matching dictionary. The refused call must not leave an iterator behind,
    // which the final count confirms.
    EXPECT_EQ(IOServiceGetMatchingServices(kIOMainPortDefault, Any("IOMedia"), &iterator), kIOReturnBadArgument);
    EXPECT_EQ(io_objects::count(), before);
}

// Without a ScopedMachine the values depend on the host, so only the shape is checked: one expert,
// and a read counter of unsigned type wherever a driver has statistics.
TEST(Registry, TheRealMachineHasAPlatformExpertAndItsDisks) {
    auto expert = services(IOServiceMatching("IOPlatformExpertDevice"));
    EXPECT_EQ(expert.size(), 1u);
    for (auto& driver : services(IOServiceMatching("IOBlockStorageDriver"))) {
        const Any& stats = driver.properties["Statistics"];
        if (!stats.isNull()) {
            EXPECT_NE(stats["Bytes (Read)"].asUnsigned(), nullptr);
        }
    }
}

}  // namespace
