// system_profiler: the two reports the system reads, SPPowerDataType from
// the kernel's power-supply classes and SPHardwareDataType from the
// firmware's tables. Other data types are not available here.

#include <cstdio>
#include <string>

#include "Foundation/PlatformSettings.h"
#include "HardwareReport.h"
#include "PowerReport.h"

int main(int argc, char** argv) {
    const std::string type = argc == 2 ? argv[1] : "";
    if (type == "SPPowerDataType") {
        std::fputs(PowerReport(PlatformPath("/sys/class/power_supply")).c_str(), stdout);
        return 0;
    }
    if (type == "SPHardwareDataType") {
        std::fputs(HardwareReport(PlatformPath("/sys/class")).c_str(), stdout);
        return 0;
    }
    std::fputs("system_profiler: only the SPPowerDataType and SPHardwareDataType reports are available on this system\n",
               stderr);
    return 1;
}
