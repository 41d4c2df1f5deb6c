#pragma once
// The processor reader: brand string and core count, task and thread
// counts, load averages, per-core and whole-machine usage from the kernel's
// tick counters, and a 50-sample history.
//
// Threads: update() runs on the refresh task, one refresh at a time, and
// only stages what it read; publish() assigns it on the main thread. The
// previous sample's counters are process-wide and touched only by the
// sampling half. name and cpuCount are fixed at construction.

#include <array>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "Foundation/NSObject.h"
#include "HardwareManager/HardwareProtocol.h"

// Whole percentages, each rounded on its own, so they may add up to 99,
// 100 or 101. `user` includes nice time.
struct CPUUsage {
    std::int64_t user = 0;
    std::int64_t system = 0;
    std::int64_t idle = 0;
    bool operator==(const CPUUsage&) const = default;
};

struct CPURecord {
    CPUUsage total;
    std::vector<CPUUsage> list;
    bool operator==(const CPURecord&) const = default;
};

class CPU : public NSObject, public HardwareProtocol {
public:
    static constexpr std::size_t kRecordLimit = 50;
    using LoadAverages = std::array<double, 3>;

    CPU();
    static std::shared_ptr<CPU> create() { return std::make_shared<CPU>(); }
    std::string className() const override { return "CPU"; }

    const std::string& name() const { return name_; }
    std::int64_t cpuCount() const { return cpuCount_; }
    std::int64_t taskCount() const { return values_.taskCount; }
    std::int64_t threadCount() const { return values_.threadCount; }
    const std::optional<CPUUsage>& usage() const { return values_.usage; }
    const std::optional<LoadAverages>& loadAvg() const { return values_.loadAvg; }
    const std::optional<std::vector<CPUUsage>>& usageList() const { return values_.usageList; }
    const std::deque<CPURecord>& records() const { return records_; }

    // One refresh, staged for publish(). A failed counter read leaves the
    // usage, the per-core list and the history as they are.
    void update();
    void publish() override;

    // (whole machine, per core) since the previous sample, or since start-up
    // for the first; none when the counters cannot be read.
    static std::optional<std::pair<CPUUsage, std::vector<CPUUsage>>> getUsage();
    static std::optional<LoadAverages> getLoadavg();
    // (tasks, threads); (0, 0) on failure.
    static std::pair<std::int64_t, std::int64_t> getTaskAndThreadCount();
    static std::string getName();

    // Forgets the previous sample, so the next one counts from start-up
    // again (tests begin from a known state this way).
    static void forgetPreviousSample();

private:
    struct Values {
        std::int64_t taskCount = 0;
        std::int64_t threadCount = 0;
        std::optional<CPUUsage> usage;
        std::optional<LoadAverages> loadAvg;
        std::optional<std::vector<CPUUsage>> usageList;
    };

    std::string name_;
    std::int64_t cpuCount_ = 0;
    // What one sampling read; a usage of none leaves the published usage,
    // per-core list and history as they are.
    struct Staged {
        std::int64_t taskCount = 0;
        std::int64_t threadCount = 0;
        std::optional<LoadAverages> loadAvg;
        std::optional<std::pair<CPUUsage, std::vector<CPUUsage>>> usage;
    };

    Values values_;
    std::optional<Staged> staged_;
    std::deque<CPURecord> records_;
};
