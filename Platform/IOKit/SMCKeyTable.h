#pragma once
// What stands behind the "AppleSMC" user client, chosen when it is opened,
// first match wins:
//   1. the key-table file the platform setting ZR_SMC_KEY_TABLE names: a JSON
//      array of {"key": "FNum", "type": "ui8 ", "bytes": "02"} (bytes in hex);
//      the only table that accepts writes, which change the file;
//   2. the applesmc driver's fan and temperature files
//      (/sys/devices/platform/applesmc.768);
//   3. the fans and temperature sensors of /sys/class/hwmon.
// Tables made from the kernel's files hold "#KEY" (ui32), "FNum" (ui8), for
// fan i "F<i>Ac", "F<i>Mn", "F<i>Mx", "F<i>Tg" (fpe2 revolutions per minute)
// and "F<i>Md" (ui8, 1 when the fan is under manual control), "FS! " (ui16,
// the mask of manually controlled fans), and a temperature key per sensor
// (sp78 degrees, see SMCTemperatureValue): "TC<n>P" for processors, "TG<n>P" for graphics, "TH<n>P"
// for disks, "TB<n>T" for batteries, "TA<n>P" for other sensors. Fan and
// sensor values are read at each request. Writes to them are refused with
// kIOReturnNotPrivileged: changing fans is left to the machine's own
// controller.

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "IOKit/IOKitLib.h"

struct SMCKeyValue {
    std::uint32_t type = 0;
    std::uint32_t size = 0;
    std::array<std::uint8_t, 32> bytes{};
};

class SMCKeyTable {
public:
    virtual ~SMCKeyTable() = default;
    // The keys in index order (by code).
    virtual std::vector<std::uint32_t> keys() = 0;
    virtual std::optional<SMCKeyValue> read(std::uint32_t key) = 0;
    // kIOReturnSuccess, kIOReturnNotFound for an unknown key,
    // kIOReturnBadArgument for a size that is not the key's, or
    // kIOReturnNotPrivileged where writes are refused.
    virtual IOReturn write(std::uint32_t key, std::uint32_t size, const std::uint8_t* bytes) = 0;
};

// A temperature in millidegrees Celsius as the controller gives it: "sp78",
// two bytes of two's complement, high byte first, in 1/256 degree; held
// within -128 ... 127.99609375 degrees.
SMCKeyValue SMCTemperatureValue(std::int64_t millidegrees);

// None when the machine has none of the three.
std::shared_ptr<SMCKeyTable> OpenSMCKeyTable();
// Whether OpenSMCKeyTable would find one (the registry lists "AppleSMC"
// only then).
bool SMCKeyTableAvailable();
