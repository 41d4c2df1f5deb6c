#pragma once
// launchd jobs as systemd units: a job becomes "<Label>.service" and, when it
// offers Mach services, a "<Label>.socket" that listens on each service's
// socket, so that the program starts on the first connection and receives the
// listening sockets the way systemd hands them over.

#include <optional>
#include <string>
#include <vector>

#include "ServiceManagement/LaunchdJob.h"

// The open-file limit of a job that offers Mach services: room for the
// connections its listener admits and for the files its work opens.
inline constexpr int kServiceOpenFileLimit = 4096;

// Which manager runs the job: the system's (daemons, as root) or a user's
// (agents).
enum class LaunchdDomain { system, user };

struct SystemdUnit {
    std::string name;  // "<Label>.service" or "<Label>.socket"
    std::string text;
};

struct SystemdJobUnits {
    SystemdUnit service;
    std::optional<SystemdUnit> socket;
    bool runsAtLoad = false;

    // The socket first (when there is one), then the service.
    std::vector<SystemdUnit> all() const;
    // What starts the job: the socket when it has one, and the service
    // itself when the job runs at load. Empty for a job that neither listens
    // nor runs at load (it stays loaded and idle).
    std::vector<std::string> activationUnits() const;
};

// Unit names of a label; the label must satisfy isUsableJobLabel.
std::string serviceUnitName(const std::string& label);
std::string socketUnitName(const std::string& label);
// A label that can name a unit: letters, digits and ".-_:", not starting
// with "." or "-", short enough for the unit name.
bool isUsableJobLabel(const std::string& label);

// The units of `job`. Each Mach service listens on machServiceSocketPath of
// its name (privileged for the system domain). None, with the reason, for a
// label or service name that cannot name a unit or a socket, or a program
// that systemd cannot start (a relative path with folders, or a name starting
// with one of systemd's command prefixes).
std::optional<SystemdJobUnits> systemdUnitsForJob(const LaunchdJob& job, LaunchdDomain domain,
                                                  std::string* error = nullptr);

// A shell command line that starts a job of the system domain as its
// service unit does, for a machine whose first process is not systemd: from
// "/", in the environment systemd gives a service (its PATH and nothing
// else), in a session of its own, with the unit's open-file limit and no new
// privileges, its standard output and error appended to systemJobLogPath.
// The job's program and arguments are quoted for the shell. The one
// definition of that command: launchctl, the install script and the
// package's scripts all print this one.
std::string startCommandForSystemJob(const LaunchdJob& job);
// Where a system job started by that command writes what it would say to
// the journal: "/var/log/<label>.log".
std::string systemJobLogPath(const std::string& label);

// Writes the units into `folder` (created when missing), each atomically with
// mode 0644; a link at a unit's path is replaced, never written through.
bool writeSystemdUnits(const std::string& folder, const SystemdJobUnits& units, std::string* error = nullptr);
// Removes "<label>.socket" and "<label>.service" from `folder`; missing files
// are no error. False, with the reason, when one exists and cannot be removed.
bool removeSystemdUnits(const std::string& folder, const std::string& label, std::string* error = nullptr);
