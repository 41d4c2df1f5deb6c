#pragma once
// Frees physical memory on demand by brief, bounded memory pressure: maps and
// touches a share of the reclaimable memory for 0.8 s so that the kernel
// drops caches and swaps out idle memory, releases it, and reports how much
// the free memory grew.
//
// Threads: `reclaim` blocks its caller and is meant to run on a task (the
// caller's cancellation is looked at between the stages). The guards and the
// state changes run one at a time under the reclaimer's lock, which is not
// held while a stage runs or a sleep waits, so a second call meanwhile finds
// `isRunning()` and fails with alreadyRunning. The two stages run as detached
// tasks of low priority.

#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <variant>

#include "Foundation/NSDate.h"
#include "Foundation/NSObject.h"

class RAMReclaimer : public NSObject {
public:
    struct Configuration {
        std::uint64_t maximumAllocation = 0;  // bytes
        double reclaimableMemoryRatio = 0;     // greater than 0, at most 1
        std::uint64_t chunkSize = 0;           // bytes of one mapping; raised to a page
        double cooldown = 0;                   // seconds between one end and the next start
        std::uint64_t statisticsDelayNanoseconds = 0;
    };

    enum class ReclaimError {
        alreadyRunning,
        coolingDown,
        cannotReadMemoryInfo,
        insufficientMemory,
        invalidConfiguration,
        allocationFailed,
    };
    // The caller's or a stage's task was cancelled.
    struct CancellationError {};
    // The freed bytes, or why nothing was done.
    using Result = std::variant<std::uint64_t, ReclaimError, CancellationError>;

    // Free, inactive and purgeable memory in bytes.
    struct MemoryStatistics {
        std::uint64_t free = 0;
        std::uint64_t inactive = 0;
        std::uint64_t purgeable = 0;
    };
    using StatisticsSource = std::function<std::optional<MemoryStatistics>()>;
    // The most memory that may be mapped without the kernel or the process's
    // control group running out; none when no limit can be read.
    using LimitSource = std::function<std::optional<std::uint64_t>()>;

    // The one reclaimer of the process, made on first use.
    static const std::shared_ptr<RAMReclaimer>& shared();
    // The machine's statistics and limits (what `shared()` uses).
    RAMReclaimer();
    RAMReclaimer(StatisticsSource statistics, LimitSource limit);
    std::string className() const override { return "RAMReclaimer"; }

    bool isRunning() const;
    void setIsRunning(bool running);
    std::optional<NSDate> lastExecutionDate() const;
    void setLastExecutionDate(std::optional<NSDate> date);

    // One reclaim; see the header comment for the threads.
    virtual Result reclaim(const Configuration& configuration);

    // The machine's figures: free, inactive and purgeable memory from the
    // host's statistics; none when they cannot be read.
    static std::optional<MemoryStatistics> machineStatistics();
    // The bytes to map: the ratio of the reclaimable memory, truncated,
    // bounded by the maximum and by `ceiling` when there is one.
    static std::uint64_t target(const MemoryStatistics& statistics, const Configuration& configuration,
                                std::optional<std::uint64_t> ceiling);

private:
    Result pressureStage(const Configuration& configuration) const;
    Result measureStage() const;
    Result finish(Result result);

    StatisticsSource statistics_;
    LimitSource limit_;
    mutable std::mutex mutex_;
    bool isRunning_ = false;
    std::optional<NSDate> lastExecutionDate_;
    // The cooldown counts on the monotonic clock, so a wall clock set back
    // cannot hold a reclaim off.
    std::optional<double> lastExecutionMonotonic_;
};

// The text a reclaim error shows.
std::string localizedDescription(RAMReclaimer::ReclaimError error);
