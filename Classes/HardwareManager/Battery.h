#pragma once
// The battery and power-source reader: the first power source's
// description, the smart battery's registry properties, and the health text
// shown to the user (first from two registry capacities, later from the
// system profiler).
//
// Threads: update() runs on the refresh task, one refresh at a time, and
// stages the new records and the capacity health; publish() assigns them
// on the main thread. The profiler runs on the global queue of the default
// class, at most one run at a time, and its text is compared and assigned
// on the main queue. Published records are never changed in place.

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "Foundation/NSObject.h"
#include "HardwareManager/HardwareProtocol.h"
#include "HardwareManager/PowerSourceInfo.h"
#include "HardwareManager/ServiceInfo.h"

class Battery : public NSObject, public HardwareProtocol {
public:
    // The pipeline that prints the profiler's maximum-capacity percentage.
    static constexpr const char* kProfilerCommand =
        "system_profiler SPPowerDataType | grep \"Maximum Capacity\" | awk '{print $3}'";

    Battery();
    static std::shared_ptr<Battery> create() { return std::make_shared<Battery>(); }
    std::string className() const override { return "Battery"; }

    // Main thread only.
    const std::string& health() const { return health_; }
    const std::shared_ptr<const PowerSourceInfo>& powerSourceInfo() const { return powerSourceInfo_; }
    const std::shared_ptr<const ServiceInfo>& serviceInfo() const { return serviceInfo_; }
    // True from the start of a profiler run until its answer has been
    // handled on the main queue.
    bool isProfilerRunning() const { return profilerRunning_; }

    // One refresh: both readings and the capacity health are staged, and a
    // profiler run is started unless one is still running.
    void update();
    // Assigns the staged records, then the capacity health while health is
    // still empty.
    void publish() override;

    // The power-source record that the next publish() leaves in place: this
    // refresh's reading, or the last good one when the reading failed. For
    // the refresh task, between update() and publish().
    const std::shared_ptr<const PowerSourceInfo>& stagedPowerSourceInfo() const { return sampledPowerSourceInfo_; }

    // The two readings; each stages a new record or logs one line.
    void getPowerSourceInfo();
    void getServiceInfo();

    // "<whole percentage>%" of raw maximum over design capacity, computed in
    // single precision and truncated; "0%" for a design capacity of 0 or less.
    static std::string capacityHealth(std::int64_t appleRawMaxCapacity, std::int64_t designCapacity);
    // Whether a profiler answer may become the health: it must hold a
    // percentage (a digit followed by "%"), so an error text never shows.
    static bool isHealthText(const std::string& text);

private:
    void startProfiler();
    void takeProfilerAnswer(const std::optional<std::string>& output);

    std::string health_;
    std::shared_ptr<const PowerSourceInfo> powerSourceInfo_;
    std::shared_ptr<const ServiceInfo> serviceInfo_;

    // Sampling state: the last good readings (the registry record is what
    // the capacity health is computed from) and what publish() will assign.
    std::shared_ptr<const PowerSourceInfo> sampledPowerSourceInfo_;
    std::shared_ptr<const ServiceInfo> sampledServiceInfo_;
    std::shared_ptr<const PowerSourceInfo> stagedPowerSourceInfo_;
    std::shared_ptr<const ServiceInfo> stagedServiceInfo_;
    std::optional<std::string> stagedCapacityHealth_;

    std::atomic<bool> profilerRunning_{false};
};
