#pragma once
// launchctl's subcommands on systemd: each returns the tool's exit status and
// prints nothing on success.

#include <optional>
#include <string>

#include "LaunchdTarget.h"

// load/bootstrap: the job's units are written into the domain's unit folder
// and made known to its manager; what activates the job (its socket, and the
// service itself when it runs at load) is started, and with `persistent`
// (load -w) also enabled for the next boot of a system job.
int LoadJob(const LaunchdDomainSpec& domain, const std::string& plistPath, bool persistent);
// unload/bootout: the job is stopped and its units are removed again. A job
// of the system domain is stopped last and without waiting, because the job
// being removed may be the one that asked (a stopped unit takes its whole
// process group, this tool included). A label that cannot name a unit is
// refused.
// A job that the system's manager does not run (none runs) but that was
// started by hand is stopped through its process-id file when its process
// runs `program` (by default the one its job file in /Library/LaunchDaemons
// names).
int UnloadJob(const LaunchdDomainSpec& domain, const std::string& label, const std::string& program = {});
// The program that the job names, under the platform root.
std::string JobProgram(const LaunchdJob& job);
// The job described by a property list, read once: its label and program
// then come from the same reading. None (with a message on standard error)
// when the file is not a job description or its label cannot name a unit.
std::optional<LaunchdJob> ReadJobFile(const std::string& plistPath, const char* verb);
// enable/disable: whether the job may run. A user's job is masked while
// disabled, so a later bootstrap cannot start it; a system job is enabled or
// disabled for boot.
int SetJobEnabled(const LaunchdTarget& target, bool enabled);
// print: succeeds while the job is loaded in its domain, describing it.
int PrintJob(const LaunchdTarget& target);
