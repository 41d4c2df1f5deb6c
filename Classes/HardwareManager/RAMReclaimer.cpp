/*
 * Creates short memory pressure and measures how much free memory it gains. A reclaim passes the
 * guards, then runs a pressure stage that reads the statistics, sizes the target and maps it,
 * waits for the figures to settle, and runs a second stage that reads them again. The gain is the
 * difference between the two free counts. The running flag and the time of the last run are shared
 * under one lock, and once the flag is set each return goes through finish(), which clears it and
 * starts the cooldown.
 */
#include "HardwareManager/RAMReclaimer.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "Darwin/Mach.h"
#include "Dispatch/Clock.h"
#include "Dispatch/Task.h"
#include "HardwareManager/MemoryCeiling.h"

namespace {

using Result = RAMReclaimer::Result;
using ReclaimError = RAMReclaimer::ReclaimError;
using CancellationError = RAMReclaimer::CancellationError;

constexpr double kHoldSeconds = 0.8;
// Pages written between two looks at the stage's cancellation.
constexpr std::uint64_t kPagesPerCancellationCheck = 256;

// One mapped region owned by the pressure run; the size is kept because munmap needs the length as
// well as the address.
struct MemoryMapping {
    void* pointer = nullptr;
    std::int64_t size = 0;
};

void unmapAll(std::vector<MemoryMapping>& mappings) {
    for (const auto& mapping : mappings) ::munmap(mapping.pointer, static_cast<std::size_t>(mapping.size));
    // Emptied so that no region can be unmapped twice.
    mappings.clear();
}

bool isValid(const RAMReclaimer::Configuration& c) {
    // Comparisons written so that a ratio or cooldown that is not a number fails.
    return c.maximumAllocation != 0 && c.chunkSize != 0 && c.reclaimableMemoryRatio > 0 &&
           c.reclaimableMemoryRatio <= 1 && c.cooldown >= 0;
}

// Maps and touches `target` bytes in chunks, holds them for 0.8 s and lets
// them go. Every mapping is released on every way out.
std::optional<Result> applyPressure(std::uint64_t target, std::uint64_t chunkSize) {
    const auto page = static_cast<std::uint64_t>(::getpagesize());
    // A chunk is at least one page: a chunkSize of 1000 with 4096-byte pages becomes 4096.
    const std::uint64_t chunk = std::max(chunkSize, page);
    std::uint64_t remaining = target;
    std::vector<MemoryMapping> mappings;
    while (remaining > 0) {
        if (Task::isCancelled()) {
            unmapAll(mappings);
            return CancellationError{};
        }
        const std::uint64_t length = std::min(chunk, remaining);
        void* pointer = ::mmap(nullptr, static_cast<std::size_t>(length), PROT_READ | PROT_WRITE,
                               MAP_ANONYMOUS | MAP_PRIVATE, -1, 0);
        // A refused mapping ends the growth, not the run: what is already mapped is still held for
        // the full time. Only a refusal of the very first chunk is reported as allocationFailed.
        if (pointer == MAP_FAILED) break;
        mappings.push_back({pointer, static_cast<std::int64_t>(length)});
        // Anonymous memory takes up physical pages only when written, so one byte per page is
        // enough. The bytes are never read back, and volatile keeps the compiler from dropping the
        // writes.
        auto* bytes = static_cast<volatile unsigned char*>(pointer);
        std::uint64_t written = 0;
        for (std::uint64_t offset = 0; offset < length; offset += page) {
            bytes[offset] = 1;
            // With 4096-byte pages, 256 writes cover 1 MiB, so a large chunk can be abandoned long
            // before it is fully touched.
            if (++written % kPagesPerCancellationCheck == 0 && Task::isCancelled()) {
                unmapAll(mappings);
                return CancellationError{};
            }
        }
        remaining -= length;
        Task::yield();
    }
    if (mappings.empty()) return ReclaimError::allocationFailed;
    const bool slept = Task::sleep(kHoldSeconds);
    // Unmapped before the sleep's outcome is looked at, so a cancelled hold releases the memory
    // too.
    unmapAll(mappings);
    if (!slept) return CancellationError{};
    // Nothing means success here; a value is the reason the run failed.
    return std::nullopt;
}

// Runs `stage` as a detached task of low priority and waits for its value.
Result runStage(std::function<Result()> stage) {
    auto task = Task::detachedValue<Result>(TaskPriority::low, std::move(stage));
    // A task that ends without a value counts as cancelled.
    return task.value().value_or(Result{CancellationError{}});
}

}  // namespace

std::string localizedDescription(RAMReclaimer::ReclaimError error) {
    switch (error) {
        case ReclaimError::alreadyRunning: return "内存回收任务正在运行";
        case ReclaimError::coolingDown: return "执行过于频繁，请稍后再试";
        case ReclaimError::cannotReadMemoryInfo: return "无法读取系统内存信息";
        case ReclaimError::insufficientMemory: return "当前没有足够的可回收内存";
        case ReclaimError::invalidConfiguration: return "内存回收配置无效";
        case ReclaimError::allocationFailed: return "无法申请用于触发回收的内存";
    }
    // Reached only by a value outside the enumerators.
    return "";
}

const std::shared_ptr<RAMReclaimer>& RAMReclaimer::shared() {
    // Never destroyed: a reclaim may still run while the process exits.
    static const auto& reclaimer = *new std::shared_ptr<RAMReclaimer>(std::make_shared<RAMReclaimer>());
    return reclaimer;
}

RAMReclaimer::RAMReclaimer() : RAMReclaimer(machineStatistics, MemoryCeiling) {}

RAMReclaimer::RAMReclaimer(StatisticsSource statistics, LimitSource limit)
    : statistics_(std::move(statistics)), limit_(std::move(limit)) {}

bool RAMReclaimer::isRunning() const {
    std::lock_guard lock(mutex_);
    return isRunning_;
}

void RAMReclaimer::setIsRunning(bool running) {
    std::lock_guard lock(mutex_);
    isRunning_ = running;
}

std::optional<NSDate> RAMReclaimer::lastExecutionDate() const {
    std::lock_guard lock(mutex_);
    return lastExecutionDate_;
}

void RAMReclaimer::setLastExecutionDate(std::optional<NSDate> date) {
    std::lock_guard lock(mutex_);
    lastExecutionDate_ = date;
    lastExecutionMonotonic_.reset();
    // Moves the wall-clock date onto the monotonic scale that reclaim() compares with. At
    // monotonic 1000, a date 30 seconds ago has an interval of -30 and gives 970. Passing no date
    // leaves the value empty, which lifts the cooldown.
    if (date) lastExecutionMonotonic_ = Clock::current().monotonic() + date->timeIntervalSinceNow();
}

std::optional<RAMReclaimer::MemoryStatistics> RAMReclaimer::machineStatistics() {
    vm_statistics64_data_t info{};
    mach_msg_type_number_t count = HOST_VM_INFO64_COUNT;
    if (host_statistics64(mach_host_self(), HOST_VM_INFO64, reinterpret_cast<host_info64_t>(&info), &count) !=
        KERN_SUCCESS) {
        return std::nullopt;
    }
    const auto page = static_cast<std::uint64_t>(::getpagesize());
    // The kernel counts pages, so each count is multiplied into bytes.
    return MemoryStatistics{info.free_count * page, info.inactive_count * page, info.purgeable_count * page};
}

std::uint64_t RAMReclaimer::target(const MemoryStatistics& statistics, const Configuration& configuration,
                                   std::optional<std::uint64_t> ceiling) {
    const double reclaimable = static_cast<double>(statistics.free) + static_cast<double>(statistics.inactive) +
                               static_cast<double>(statistics.purgeable);
    // Example: 4 GB free, 3 GB inactive and 1 GB purgeable at a ratio of 0.5 give 4 GB; a maximum
    // of 2 GB cuts that to 2 GB, and a ceiling of 1 GB to 1 GB.
    const double share = std::trunc(reclaimable * configuration.reclaimableMemoryRatio);
    // The maximum bounds the share before it is converted, so the conversion
    // stays in range.
    std::uint64_t bytes = share >= static_cast<double>(configuration.maximumAllocation)
                              ? configuration.maximumAllocation
                              : static_cast<std::uint64_t>(share);
    if (ceiling) bytes = std::min(bytes, *ceiling);
    return bytes;
}

Result RAMReclaimer::pressureStage(const Configuration& configuration) const {
    if (Task::isCancelled()) return CancellationError{};
    auto statistics = statistics_();
    if (!statistics) return ReclaimError::cannotReadMemoryInfo;
    const std::uint64_t bytes = target(*statistics, configuration, limit_());
    // Also the way out when the ceiling is 0 or close to it, so applyPressure() is not called with
    // a target below one page.
    if (bytes < static_cast<std::uint64_t>(::getpagesize())) return ReclaimError::insufficientMemory;
    if (auto failure = applyPressure(bytes, configuration.chunkSize)) return *failure;
    // The free count from before the pressure, which reclaim() uses as its baseline.
    return statistics->free;
}

Result RAMReclaimer::measureStage() const {
    if (Task::isCancelled()) return CancellationError{};
    auto statistics = statistics_();
    if (!statistics) return ReclaimError::cannotReadMemoryInfo;
    return statistics->free;
}

// Ends a run that had set the running flag. Failed and cancelled runs also start the cooldown,
// while calls turned away by the guards do not come here and so do not prolong it.
Result RAMReclaimer::finish(Result result) {
    std::lock_guard lock(mutex_);
    isRunning_ = false;
    lastExecutionDate_ = NSDate::now();
    lastExecutionMonotonic_ = Clock::current().monotonic();
    return result;
}

Result RAMReclaimer::reclaim(const Configuration& configuration) {
    if (!isValid(configuration)) return ReclaimError::invalidConfiguration;
    {
        // Checking and setting the flag under one lock keeps two simultaneous callers from both
        // starting. The block ends before the stages, so isRunning() stays answerable during a
        // run.
        std::lock_guard lock(mutex_);
        if (isRunning_) return ReclaimError::alreadyRunning;
        // With a cooldown of 60 and a last end at 100, a call at 130 is refused and one at 160
        // passes. Without an earlier run there is no wait.
        if (lastExecutionMonotonic_ && Clock::current().monotonic() - *lastExecutionMonotonic_ < configuration.cooldown) {
            return ReclaimError::coolingDown;
        }
        isRunning_ = true;
    }
    if (Task::isCancelled()) return finish(CancellationError{});

    // Capturing this is sound because runStage() waits for the task to end before returning.
    Result before = runStage([this, configuration] { return pressureStage(configuration); });
    if (!std::holds_alternative<std::uint64_t>(before)) return finish(before);

    // Nanoseconds to the seconds that sleep takes: 1500000000 gives 1.5.
    const double delay = static_cast<double>(configuration.statisticsDelayNanoseconds) / 1e9;
    if (!Task::sleep(delay)) return finish(CancellationError{});
    if (Task::isCancelled()) return finish(CancellationError{});

    Result after = runStage([this] { return measureStage(); });
    if (!std::holds_alternative<std::uint64_t>(after)) return finish(after);

    const std::uint64_t beforeFree = std::get<std::uint64_t>(before);
    const std::uint64_t afterFree = std::get<std::uint64_t>(after);
    // Free memory may also have shrunk meanwhile, and the unsigned difference would then wrap: 5
    // GB before and 4 GB after report 0.
    return finish(afterFree > beforeFree ? afterFree - beforeFree : 0);
}
