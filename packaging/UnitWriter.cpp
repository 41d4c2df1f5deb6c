// Writes the systemd units of a launchd job of the system domain into a
// folder, exactly as launchctl would load them, so that a package can ship
// them as files of its own.
//
//   velmora-units <job property list> <folder>

#include <cstdio>
#include <string>

#include "ServiceManagement/LaunchdJob.h"
#include "ServiceManagement/SystemdUnits.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fputs("usage: velmora-units <job property list> <folder>\n", stderr);
        return 2;
    }
    std::string error;
    auto job = LaunchdJob::fromFile(argv[1], &error);
    auto units = job ? systemdUnitsForJob(*job, LaunchdDomain::system, &error) : std::nullopt;
    if (!units || !writeSystemdUnits(argv[2], *units, &error)) {
        std::fprintf(stderr, "velmora-units: %s: %s\n", argv[1], error.c_str());
        return 1;
    }
    return 0;
}
