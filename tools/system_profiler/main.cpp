// system_profiler: the one report the system reads, SPPowerDataType, from the
// kernel's power-supply classes. Other data types are not available here.

#include <cstdio>
#include <string>

#include "Foundation/PlatformSettings.h"
#include "PowerReport.h"

int main(int argc, char** argv) {
    if (argc != 2 || std::string(argv[1]) != "SPPowerDataType") {
        std::fputs("system_profiler: only the SPPowerDataType report is available on this system\n", stderr);
        return 1;
    }
    std::fputs(PowerReport(PlatformPath("/sys/class/power_supply")).c_str(), stdout);
    return 0;
}
