#pragma once
// Where the machine facts of Device come from on this platform: the sysctl
// names and the registry entries Device reads, answered from the firmware
// tables (DMI), the device tree, /proc/cpuinfo and the processor topology,
// and the host's display name, all under the platform root.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "Foundation/Any.h"

namespace zr::device {

// sysctlbyname for the names Device reads: "hw.model" and
// "machdep.cpu.brand_string" (texts ending in NUL) and "hw.physicalcpu" (a
// 4-byte integer). A null buffer asks for the size. -1 with errno ENOENT for
// other names or when the machine does not tell, ENOMEM when the buffer is
// too small.
int sysctlByName(const char* name, void* buffer, std::size_t* size);

// The properties of the registry service of a class ("IOPlatformExpertDevice":
// "product-name" as bytes ending in NUL, "IOPlatformSerialNumber" and
// "IOPlatformUUID" as texts, each present when the machine tells it); none
// for a class the registry does not have.
std::optional<Any::Dictionary> serviceProperties(std::string_view className);
// The properties of the registry entry at a path ("IODeviceTree:/":
// "model-number" as bytes ending in NUL when the firmware names the
// product's SKU; there is no "region-info" here); none for other paths.
std::optional<Any::Dictionary> entryProperties(std::string_view path);

// The machine's display name: the name its owner gave it
// (PRETTY_HOSTNAME of /etc/machine-info), else its host name (/etc/hostname);
// none when neither is set.
std::optional<std::string> hostLocalizedName();

}  // namespace zr::device
