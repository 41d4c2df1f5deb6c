// launchctl on systemd: launchd jobs become generated units run by the
// system's or a user's service manager.

#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "JobCommands.h"

namespace {

constexpr int kUsage = 64;

// Returns the status as well as printing, so that a caller can end with "return usage()".
int usage() {
    std::fputs("Usage: launchctl <subcommand> ...\n"
               "\tload [-w] <plist>...\n"
               "\tunload [-w] <plist>...\n"
               "\tbootstrap <domain> <plist>...\n"
               "\tbootout <domain> <plist|label> | bootout <service-target>\n"
               "\tenable <service-target>\n"
               "\tdisable <service-target>\n"
               "\tprint <service-target>\n"
               "Domains: system, gui/<uid>, user/<uid>; service targets: <domain>/<label>.\n",
               stderr);
    return kUsage;
}

// The legacy subcommands act on the caller's own domain.
LaunchdDomainSpec callersDomain() {
    // The effective id decides between the two domains, but the real id names the user.
    if (::geteuid() == 0) return LaunchdDomainSpec{};
    return LaunchdDomainSpec{LaunchdDomain::user, ::getuid()};
}

// "-w" (and the other single-letter options of the legacy subcommands) first,
// then the paths.
std::vector<std::string> legacyPaths(const std::vector<std::string>& args, bool& persistent) {
    std::vector<std::string> paths;
    // Starts at 1 because args[0] is the subcommand itself. Once a path has been seen, a further
    // "-w" is taken as a path too.
    for (std::size_t i = 1; i < args.size(); ++i) {
        if (paths.empty() && args[i] == "-w")
            persistent = true;
        else
            paths.push_back(args[i]);
    }
    return paths;
}

// Handles every path even after one fails. With no path left, as for a bare "load -w", it prints
// the usage instead of succeeding with nothing done.
int loadOrUnload(const std::vector<std::string>& args, bool load) {
    bool persistent = false;
    auto paths = legacyPaths(args, persistent);
    if (paths.empty()) return usage();
    int result = 0;
    for (const auto& path : paths) {
        int status;
        if (load) {
            status = LoadJob(callersDomain(), path, persistent);
        } else {
            auto job = ReadJobFile(path, "Unload");
            // The program is passed along so that a process started by hand is compared with what
            // this very file names, not with the job file in the standard folder. An unreadable
            // file counts as status 1, its message already printed by ReadJobFile.
            status = job ? UnloadJob(callersDomain(), job->label, JobProgram(*job)) : 1;
        }
        // Keeps the first failure: statuses 0, 113 and 1 give 113.
        if (result == 0) result = status;
    }
    return result;
}

int bootout(const std::vector<std::string>& args) {
    // One argument has to be a full service target. No program is known here, so for a system job
    // UnloadJob looks it up in the standard folder.
    if (args.size() == 2) {
        auto target = LaunchdTarget::parse(args[1]);
        return target ? UnloadJob(target->domain, target->label) : usage();
    }
    if (args.size() != 3) return usage();
    auto domain = LaunchdDomainSpec::parse(args[1]);
    if (!domain) return usage();
    // A path names the job's property list; anything else is its label.
    if (args[2].find('/') == std::string::npos) return UnloadJob(*domain, args[2]);
    auto job = ReadJobFile(args[2], "Boot-out");
    return job ? UnloadJob(*domain, job->label, JobProgram(*job)) : 1;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    if (args.empty()) return usage();
    const std::string& command = args[0];

    if (command == "load" || command == "unload") return loadOrUnload(args, command == "load");
    if (command == "bootout") return bootout(args);
    if (command == "bootstrap") {
        // The size is tested before args[1] is read; a domain without a property list is a usage
        // error.
        auto domain = args.size() >= 3 ? LaunchdDomainSpec::parse(args[1]) : std::nullopt;
        if (!domain) return usage();
        int result = 0;
        for (std::size_t i = 2; i < args.size(); ++i) {
            // Never persistent: bootstrap starts the job now but does not enable it for the next
            // boot.
            int status = LoadJob(*domain, args[i], false);
            if (result == 0) result = status;
        }
        return result;
    }
    if (command == "enable" || command == "disable" || command == "print") {
        // Exactly one target is accepted. The size test also keeps args[1] from being read when it
        // is absent.
        auto target = args.size() == 2 ? LaunchdTarget::parse(args[1]) : std::nullopt;
        if (!target) return usage();
        return command == "print" ? PrintJob(*target) : SetJobEnabled(*target, command == "enable");
    }
    return usage();
}
