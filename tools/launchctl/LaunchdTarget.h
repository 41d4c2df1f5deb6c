#pragma once
// launchctl's domains and service targets ("system", "gui/501",
// "gui/501/com.example.agent") and where each domain keeps the units of the
// jobs loaded into it.

#include <optional>
#include <string>
#include <sys/types.h>

#include "ServiceManagement/SystemdUnits.h"

struct LaunchdDomainSpec {
    LaunchdDomain domain = LaunchdDomain::system;
    uid_t uid = 0;  // the user of a "gui/<uid>" or "user/<uid>" domain

    // "system", "gui/<uid>" or "user/<uid>"; none for anything else.
    static std::optional<LaunchdDomainSpec> parse(const std::string& text);
    std::string name() const;
    // System jobs' units live where the system manager reads them for good;
    // a user's jobs are loaded for the running session from a root-owned
    // folder that the user's manager links in.
    std::string unitFolder() const;
};

struct LaunchdTarget {
    LaunchdDomainSpec domain;
    std::string label;

    // "<domain>/<label>"; none when the domain part does not parse or the
    // label cannot name a unit (isUsableJobLabel).
    static std::optional<LaunchdTarget> parse(const std::string& text);
    std::string name() const { return domain.name() + "/" + label; }
};
