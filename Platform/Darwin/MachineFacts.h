#pragma once
// Facts about the machine that firmware and kernel publish once: the
// firmware tables (DMI), the device tree, the processor's brand and core
// topology, the boot time. Read under the platform root on every call;
// the callers keep what they need.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace machine_facts {

// A DMI field of /sys/class/dmi/id ("product_name"): its one line; none when
// missing, unreadable (some are for root only) or empty.
std::optional<std::string> dmiField(std::string_view name);
// The first NUL-terminated text of a device-tree property ("model").
std::optional<std::string> deviceTreeText(std::string_view name);

// The product's marketing name: the device tree's model, else DMI's
// product name.
std::optional<std::string> productName();
// An identifier-style model name: the device tree's first "compatible"
// entry ("vendor,board"), else DMI's product name.
std::optional<std::string> modelIdentifier();
// The first "model name" of /proc/cpuinfo.
std::optional<std::string> processorBrand();
// The distinct (package, core) pairs of /sys/devices/system/cpu.
std::optional<std::int32_t> physicalCores();
// Processors the machine has (configured) and has online.
std::int32_t logicalProcessors();
std::int32_t onlineProcessors();
// Seconds since 1970 at which the machine started ("btime" of /proc/stat).
std::optional<std::int64_t> bootTime();

}  // namespace machine_facts
