#pragma once
// Enabling and disabling the system's units without a running systemd (a
// machine whose first process is another init): the links that
// `systemctl enable` would make from the targets named by a unit's
// "WantedBy=", made and removed as files, so that nothing asks a manager
// that is not there and the units start with systemd when it runs.

#include <string>
#include <vector>

#include "ServiceManagement/SystemdUnits.h"

// For each unit in `names` (units of `units` written into `folder`), a link
// "<folder>/<target>.wants/<name>" to "<seenFolder>/<name>", the unit as the
// system sees it. False, with the reason, when a link cannot be made.
bool linkWantedSystemdUnits(const std::string& folder, const std::string& seenFolder, const SystemdJobUnits& units,
                            const std::vector<std::string>& names, std::string* error = nullptr);
// Removes every "<folder>/*.wants/<name>" link of the label's socket and
// service units; missing ones are no error.
bool unlinkWantedSystemdUnits(const std::string& folder, const std::string& label, std::string* error = nullptr);
