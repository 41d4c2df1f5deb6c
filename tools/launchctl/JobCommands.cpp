#include "JobCommands.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <sstream>

#include "Foundation/PlatformSettings.h"
#include "Foundation/ProcessIDFile.h"
#include "ServiceManagement/Systemctl.h"
#include "ServiceManagement/UnitLinks.h"

namespace {

// launchctl's status for a service that its domain does not have.
constexpr int kNoSuchService = 113;

std::optional<Systemctl> managerOf(const LaunchdDomainSpec& domain) {
    if (domain.domain == LaunchdDomain::system) return Systemctl::system();
    auto manager = Systemctl::user(domain.uid);
    if (!manager) std::fprintf(stderr, "Could not find domain for user: %u\n", static_cast<unsigned>(domain.uid));
    return manager;
}

std::vector<std::string> folderPaths(const std::string& folder, const std::vector<std::string>& names) {
    std::vector<std::string> paths;
    for (const auto& name : names) paths.push_back(folder + "/" + name);
    return paths;
}

std::vector<std::string> concat(std::vector<std::string> head, const std::vector<std::string>& tail) {
    head.insert(head.end(), tail.begin(), tail.end());
    return head;
}

// The units of `label` that the domain's unit folder holds.
std::vector<std::string> loadedUnits(const LaunchdDomainSpec& domain, const std::string& label) {
    std::vector<std::string> names;
    for (const auto& name : {socketUnitName(label), serviceUnitName(label)}) {
        struct stat st {};
        if (::lstat((domain.unitFolder() + "/" + name).c_str(), &st) == 0) names.push_back(name);
    }
    return names;
}

int failed(const char* verb, int status) {
    std::fprintf(stderr, "%s failed: %d\n", verb, status);
    return status;
}

// A machine (or container) whose first process is not systemd has no
// manager to start the job on demand; systemd marks the one it runs.
bool systemManagerRuns() {
    struct stat st {};
    return ::stat(PlatformPath("/run/systemd/system").c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Without a manager the units are written (and, asked to persist, enabled
// as files), so that they start with systemd where it runs later; nothing
// starts the job now, and the caller learns how to.
int loadWithoutManager(const LaunchdJob& job, const SystemdJobUnits& units, const std::string& folder,
                       bool persistent) {
    std::string error;
    if (persistent && !linkWantedSystemdUnits(folder, "/etc/systemd/system", units, units.activationUnits(), &error)) {
        std::fprintf(stderr, "Load failed: %s\n", error.c_str());
        return 1;
    }
    std::fprintf(stderr,
                 "systemd is not running as this machine's first process, so nothing starts %s on demand; its "
                 "units are in %s. Start it as root the way its unit would:\n  %s\n",
                 job.label.c_str(), folder.c_str(), startCommandForSystemJob(job).c_str());
    return 1;
}

// The program of the system job `label` as its job file in the standard
// folder names it, under the platform root; empty when there is no such file.
std::string systemJobProgram(const std::string& label) {
    auto job = LaunchdJob::fromFile(PlatformPath("/Library/LaunchDaemons/" + label + ".plist"));
    return job ? JobProgram(*job) : std::string();
}

// A job started by hand where no manager runs records its process; it is
// stopped when it still runs the job's program. The process that runs this
// tool (the job itself, unloading itself) ends on its own.
ProcessStop stopStartedByHand(const std::string& label, const std::string& program) {
    const std::string path = jobProcessIDFilePath(label);
    if (program.empty() || readProcessIDFile(path) == ::getppid()) return ProcessStop::notRunning;
    return stopProcessOfIDFile(path, program);
}

}  // namespace

std::optional<LaunchdJob> ReadJobFile(const std::string& plistPath, const char* verb) {
    std::string error;
    auto job = LaunchdJob::fromFile(plistPath, &error);
    if (!job) {
        std::fprintf(stderr, "%s failed: %s: %s\n", verb, plistPath.c_str(), error.c_str());
        return std::nullopt;
    }
    // The label names the units that are looked for and removed, as it
    // names those that load writes: one that could leave the unit folder
    // (a "/", a leading "." or "-") is refused alike.
    if (!isUsableJobLabel(job->label)) {
        std::fprintf(stderr, "%s failed: %s: the label \"%s\" cannot name a unit\n", verb, plistPath.c_str(),
                     job->label.c_str());
        return std::nullopt;
    }
    return job;
}

std::string JobProgram(const LaunchdJob& job) { return PlatformPath(job.program); }

int LoadJob(const LaunchdDomainSpec& domain, const std::string& plistPath, bool persistent) {
    std::string error;
    auto job = LaunchdJob::fromFile(plistPath, &error);
    if (domain.domain == LaunchdDomain::user && domain.uid != ::getuid()) {
        // A user's services listen in that user's runtime folder, the one
        // the login session gets, not in this process's.
        ::setenv("XDG_RUNTIME_DIR", ("/run/user/" + std::to_string(domain.uid)).c_str(), 1);
    }
    auto units = job ? systemdUnitsForJob(*job, domain.domain, &error) : std::nullopt;
    if (!units) {
        std::fprintf(stderr, "Load failed: %s: %s\n", plistPath.c_str(), error.c_str());
        return 1;
    }
    auto manager = managerOf(domain);
    if (!manager) return 1;
    const std::string folder = domain.unitFolder();
    if (!writeSystemdUnits(folder, *units, &error)) {
        std::fprintf(stderr, "Load failed: %s\n", error.c_str());
        return 1;
    }
    std::vector<std::string> names;
    for (const auto& unit : units->all()) names.push_back(unit.name);
    if (domain.domain == LaunchdDomain::system && !systemManagerRuns())
        return loadWithoutManager(*job, *units, folder, persistent);

    int status = domain.domain == LaunchdDomain::system ? manager->run({"daemon-reload"})
                                                        : manager->run(concat({"link", "--runtime"}, folderPaths(folder, names)));
    if (status != 0) return failed("Load", status);
    const auto activation = units->activationUnits();
    if (activation.empty()) return 0;
    if (persistent && domain.domain == LaunchdDomain::system)
        status = manager->run(concat({"enable", "--now"}, activation));
    else
        status = manager->run(concat({"start"}, activation));
    return status == 0 ? 0 : failed("Load", status);
}

int UnloadJob(const LaunchdDomainSpec& domain, const std::string& label, const std::string& program) {
    if (!isUsableJobLabel(label)) {
        std::fprintf(stderr, "Boot-out failed: the label \"%s\" cannot name a unit\n", label.c_str());
        return 1;
    }
    auto names = loadedUnits(domain, label);
    ProcessStop byHand = ProcessStop::notRunning;
    if (domain.domain == LaunchdDomain::system) {
        byHand = stopStartedByHand(label, program.empty() ? systemJobProgram(label) : program);
        if (byHand == ProcessStop::failed) {
            std::fprintf(stderr, "Boot-out failed: %s would not end\n", label.c_str());
            return 1;
        }
        if (byHand == ProcessStop::unknown) {
            std::fprintf(stderr, "Boot-out failed: cannot tell whether the process that %s records runs %s: /proc cannot be read\n",
                         jobProcessIDFilePath(label).c_str(), label.c_str());
            return 1;
        }
    }
    if (names.empty() && byHand == ProcessStop::stopped) return 0;
    if (names.empty()) {
        std::fprintf(stderr, "Boot-out failed: %d: Could not find specified service\n", kNoSuchService);
        return kNoSuchService;
    }
    auto manager = managerOf(domain);
    if (!manager) return 1;
    const std::string folder = domain.unitFolder();
    std::string error;

    if (domain.domain == LaunchdDomain::user) {
        int status = manager->run(concat({"stop"}, names));
        if (status != 0) return failed("Boot-out", status);
        status = manager->run(concat({"disable", "--runtime"}, names));
        if (status != 0) return failed("Boot-out", status);
        if (!removeSystemdUnits(folder, label, &error)) {
            std::fprintf(stderr, "Boot-out failed: %s\n", error.c_str());
            return 1;
        }
        return 0;
    }

    if (!systemManagerRuns()) {
        // Nothing to ask: the links and the units are files.
        if (!unlinkWantedSystemdUnits(folder, label, &error) || !removeSystemdUnits(folder, label, &error)) {
            std::fprintf(stderr, "Boot-out failed: %s\n", error.c_str());
            return 1;
        }
        return 0;
    }
    int status = manager->run(concat({"disable", "--no-reload"}, names));
    if (status != 0) return failed("Boot-out", status);
    if (!removeSystemdUnits(folder, label, &error)) {
        std::fprintf(stderr, "Boot-out failed: %s\n", error.c_str());
        return 1;
    }
    status = manager->run({"daemon-reload"});
    if (status != 0) return failed("Boot-out", status);
    // A job that was loaded but idle is gone with its files: nothing to stop
    // ("not loaded", status 5) is what unloading it means.
    status = manager->run(concat({"--no-block", "stop"}, names));
    return status == 0 || status == 5 ? 0 : failed("Boot-out", status);
}

int SetJobEnabled(const LaunchdTarget& target, bool enabled) {
    auto manager = managerOf(target.domain);
    if (!manager) return 1;
    const char* verb = enabled ? "Enable" : "Disable";
    std::vector<std::string> names = {socketUnitName(target.label), serviceUnitName(target.label)};
    int status;
    if (target.domain.domain == LaunchdDomain::user) {
        status = manager->run(concat({enabled ? "unmask" : "mask"}, names));
    } else {
        names = loadedUnits(target.domain, target.label);
        if (names.empty()) {
            std::fprintf(stderr, "%s failed: %d: Could not find specified service\n", verb, kNoSuchService);
            return kNoSuchService;
        }
        status = manager->run(concat({enabled ? "enable" : "disable"}, names));
    }
    return status == 0 ? 0 : failed(verb, status);
}

int PrintJob(const LaunchdTarget& target) {
    auto manager = managerOf(target.domain);
    if (!manager) return 1;
    auto shown = manager->capture({"show", "--property=LoadState", "--property=ActiveState",
                                   serviceUnitName(target.label)});
    std::map<std::string, std::string> properties;
    std::istringstream lines(shown.output);
    for (std::string line; std::getline(lines, line);) {
        auto equals = line.find('=');
        if (equals != std::string::npos) properties[line.substr(0, equals)] = line.substr(equals + 1);
    }
    if (shown.status != 0 || properties["LoadState"] != "loaded") {
        std::fprintf(stderr, "Could not find service \"%s\" in domain for %s\n", target.label.c_str(),
                     target.domain.name().c_str());
        return kNoSuchService;
    }
    std::printf("%s = {\n\tstate = %s\n}\n", target.name().c_str(), properties["ActiveState"].c_str());
    return 0;
}
