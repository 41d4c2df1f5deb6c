#pragma once
// One verdict on the machine's health from the latest readings of the main
// disk, the memory and the battery: the first of an ordered list of rules
// that matches decides the status, the message and the action the panel's
// button offers.
//
// Threads: main thread, after the scheduler has published a refresh; it only
// reads published fields.

#include <cstdint>
#include <string>

#include "HardwareManager/Battery.h"
#include "HardwareManager/Disk.h"
#include "HardwareManager/RAM.h"

class HealthChecker {
public:
    enum class Status { normal, suggested, required };
    enum class Action { none, smartScan, releaseMemory, checkBattery };

    struct Result {
        const Status status;
        const std::string message;  // localized
        const Action action;
    };

    // The figures the rules look at, as the readers publish them.
    struct Readings {
        std::uint64_t diskFree = 0;
        std::uint64_t diskTotal = 0;
        RAMPressureLevel pressureLevel = RAMPressureLevel::normal;
        std::uint64_t ramUsed = 0;
        std::uint64_t ramTotal = 0;
        std::string batteryHealth;  // "95%"
        std::int64_t designCapacity = 0;
    };

    virtual ~HealthChecker() = default;

    // Disk rules come first, then memory, then the battery. A disk whose
    // total is 0 (no volume was found) is passed over instead of counting as
    // full.
    static Result check(const Disk& disk, const RAM& ram, const Battery& battery);
    static Result check(const Readings& readings);
    // The localized button title of an action.
    static std::string title(Action action);
};
