// Writes the systemd units of a launchd job of the system domain into a
// folder, exactly as launchctl would load them, so that a package can ship
// them as files of its own; or prints the command that starts the job by
// hand where systemd does not run, as launchctl prints it, for the scripts
// that must say how to start it again.
//
//   velmora-units <job property list> <folder>
//   velmora-units --start-command <job property list>

#include <cstdio>
#include <cstring>
#include <string>

#include "ServiceManagement/LaunchdJob.h"
#include "ServiceManagement/SystemdUnits.h"

int main(int argc, char** argv) {
    const bool startCommand = argc == 3 && std::strcmp(argv[1], "--start-command") == 0;
    if (argc != 3) {
        std::fputs("usage: velmora-units <job property list> <folder>\n"
                   "       velmora-units --start-command <job property list>\n",
                   stderr);
        return 2;
    }
    const char* jobFile = startCommand ? argv[2] : argv[1];
    std::string error;
    auto job = LaunchdJob::fromFile(jobFile, &error);
    auto units = job ? systemdUnitsForJob(*job, LaunchdDomain::system, &error) : std::nullopt;
    if (units && startCommand) {
        std::printf("%s\n", startCommandForSystemJob(*job).c_str());
        return 0;
    }
    if (!units || !writeSystemdUnits(argv[2], *units, &error)) {
        std::fprintf(stderr, "velmora-units: %s: %s\n", jobFile, error.c_str());
        return 1;
    }
    return 0;
}
