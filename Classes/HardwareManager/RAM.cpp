/*
 * Reads the kernel's memory statistics and keeps the figures others look at, in two steps.
 * reload() builds a complete set of byte counts from page counts and stages it without touching
 * the current values. publish() then makes that set current and appends one usage sample, a share
 * of the physical memory that total() asks for once. reload() has to come first, since publishing
 * with nothing staged changes nothing.
 */
#include "HardwareManager/RAM.h"

#include <string>

#include "Darwin/Mach.h"
#include "HardwareManager/BoundedHistory.h"
#include "ZrKit/ZrLog.h"

std::optional<RAMPressureLevel> RAMPressureLevelFromRawValue(std::uint8_t rawValue) {
    // Other values, such as 1 or 3, give nothing here, whereas reload() takes an unlisted level as
    // normal.
    switch (rawValue) {
        case 0: return RAMPressureLevel::normal;
        case 2: return RAMPressureLevel::warning;
        case 4: return RAMPressureLevel::critical;
        default: return std::nullopt;
    }
}

std::uint64_t RAM::total() const {
    // The query is not repeated after a failure, so a total of 0 stays for the object's lifetime.
    std::call_once(totalOnce_, [this] {
        std::uint64_t size = 0;
        std::size_t length = sizeof(size);
        Darwin::sysctlbyname("hw.memsize", &size, &length, nullptr, 0);
        total_ = size;
    });
    return total_;
}

void RAM::reload() {
    host_t host = mach_host_self();
    vm_statistics64 stats{};
    mach_msg_type_number_t count = HOST_VM_INFO64_COUNT;
    kern_return_t result = host_statistics64(host, HOST_VM_INFO64, reinterpret_cast<host_info64_t>(&stats), &count);
    if (result != KERN_SUCCESS) {
        const std::string message = "Memory update error: " + std::to_string(result);
        ZrLog({message}, ZrLogStyle::default_(), __FILE__, "reload()", __LINE__);
        mach_port_deallocate(mach_task_self(), host);
        return;
    }
    vm_size_t pageSize = 0;
    host_page_size(host, &pageSize);
    const std::uint64_t page = pageSize;

    Values v;
    const std::uint64_t listed =
        (std::uint64_t{stats.active_count} + stats.inactive_count + stats.speculative_count) * page;
    v.cached = (std::uint64_t{stats.purgeable_count} + stats.external_page_count) * page;
    // The subtraction is unsigned and would wrap to a huge number when cached exceeds listed: 10
    // listed and 12 cached pages give 0.
    v.app = v.cached > listed ? 0 : listed - v.cached;
    v.wired = std::uint64_t{stats.wire_count} * page;
    v.compressed = std::uint64_t{stats.compressor_page_count} * page;
    v.used = v.app + v.wired + v.compressed;

    std::size_t swapSize = sizeof(v.swap);
    Darwin::sysctlbyname("vm.swapusage", &v.swap, &swapSize, nullptr, 0);

    std::int32_t level = 0;
    std::size_t levelSize = sizeof(level);
    Darwin::sysctlbyname("kern.memorystatus_vm_pressure_level", &level, &levelSize, nullptr, 0);
    v.pressureLevel = level == 4 ? RAMPressureLevel::critical
                      : level == 2 ? RAMPressureLevel::warning
                                   : RAMPressureLevel::normal;

    v.swapins = stats.swapins;
    v.swapouts = stats.swapouts;
    // Staged only once complete, so publish() cannot pick up half a refresh.
    staged_ = v;
    mach_port_deallocate(mach_task_self(), host);
}

void RAM::publish() {
    if (!staged_) return;
    values_ = *staged_;
    staged_.reset();
    addRecord();
}

void RAM::addRecord() {
    const std::uint64_t physical = total();
    // Guards the division below; no sample is added then.
    if (physical == 0) return;
    appendBounded(useRecords_,
                  RAMUseRecord{static_cast<double>(values_.used) / static_cast<double>(physical), values_.pressureLevel},
                  kUseRecordLimit);
}
