/*
 * Samples processor load through Mach and sysctl calls and turns the kernel's tick counters into
 * percentages. A refresh gathers its readings into one staged value, and publish() moves them into
 * the fields the getters return, adding a history record when usage was read. Usage is a
 * difference against counters shared by the whole process, so a successful getUsage() from
 * anywhere shifts the baseline of the next one.
 */
#include "HardwareManager/CPU.h"

#include <cmath>

#include "Darwin/Mach.h"
#include "Darwin/Sysctl.h"
#include "Foundation/NSProcessInfo.h"
#include "HardwareManager/BoundedHistory.h"
#include "ZrKit/KitText.h"
#include "ZrKit/ZrLog.h"

namespace {

// The previous sample's counters, CPU_STATE_MAX per processor; empty before
// the first successful sample. Never destroyed: a sampling still running
// while the process exits may still compare against them.
std::vector<natural_t>& previousTicks() {
    static auto& ticks = *new std::vector<natural_t>;
    return ticks;
}

void logFailure(const char* message, const char* function) {
    ZrLog({message}, ZrLogStyle::failure(), __FILE__, function, __LINE__);
}

// Nearest whole percentage, halves away from zero, in single precision.
std::int64_t percent(float part, float whole) { return std::lround(part / whole * 100.0f); }

CPUUsage usageOf(float user, float system, float idle, float total) {
    // With no ticks between two samples the division would be 0 / 0, and lround has no meaningful
    // result for a NaN.
    if (total == 0) return {};
    return {percent(user, total), percent(system, total), percent(idle, total)};
}

}  // namespace

CPU::CPU() : name_(getName()), cpuCount_(static_cast<std::int64_t>(NSProcessInfo::processInfo()->processorCount())) {}

void CPU::update() {
    Staged staged;
    std::tie(staged.taskCount, staged.threadCount) = getTaskAndThreadCount();
    staged.loadAvg = getLoadavg();
    staged.usage = getUsage();
    staged_ = std::move(staged);
}

void CPU::publish() {
    // The reset at the end makes a repeated call stop here, so one sample cannot enter the history
    // twice.
    if (!staged_) return;
    values_.taskCount = staged_->taskCount;
    values_.threadCount = staged_->threadCount;
    values_.loadAvg = staged_->loadAvg;
    if (staged_->usage) {
        auto& [total, list] = *staged_->usage;
        values_.usage = total;
        // This copy must come before the next statement, which moves the list away into the
        // history.
        values_.usageList = list;
        appendBounded(records_, CPURecord{total, std::move(list)}, kRecordLimit);
    }
    staged_.reset();
}

std::optional<std::pair<CPUUsage, std::vector<CPUUsage>>> CPU::getUsage() {
    natural_t count = 0;
    processor_info_array_t info = nullptr;
    mach_msg_type_number_t infoCount = 0;
    kern_return_t result = host_processor_info(mach_host_self(), PROCESSOR_CPU_LOAD_INFO, &count, &info, &infoCount);
    if (result != KERN_SUCCESS || info == nullptr) {
        logFailure("CPU getUsage 失败", "getUsage()");
        return std::nullopt;
    }
    auto& previous = previousTicks();
    const std::size_t words = std::size_t{count} * CPU_STATE_MAX;
    // True for an empty store and also when the processor count changes, since the old counters
    // would no longer line up. With 8 processors and 4 states the store holds 32 words.
    const bool first = previous.size() != words;
    if (first) previous.assign(words, 0);

    std::vector<CPUUsage> list;
    list.reserve(count);
    float sumUser = 0, sumSystem = 0, sumIdle = 0, sumTotal = 0;
    for (std::size_t p = 0; p < count; ++p) {
        natural_t ticks[CPU_STATE_MAX];
        for (int state = 0; state < CPU_STATE_MAX; ++state) {
            const std::size_t at = p * CPU_STATE_MAX + static_cast<std::size_t>(state);
            const natural_t now = static_cast<natural_t>(info[at]);
            // Unsigned subtraction is modulo 2^32, so a wrapped counter
            // still gives the small difference.
            ticks[state] = first ? now : now - previous[at];
            previous[at] = now;
        }
        // User 30, nice 10, system 20 and idle 140 make a total of 200, which usageOf() turns into
        // 20, 10 and 70.
        const float user = static_cast<float>(ticks[CPU_STATE_USER]) + static_cast<float>(ticks[CPU_STATE_NICE]);
        const float system = static_cast<float>(ticks[CPU_STATE_SYSTEM]);
        const float idle = static_cast<float>(ticks[CPU_STATE_IDLE]);
        const float total = user + system + idle;
        list.push_back(usageOf(user, system, idle, total));
        sumUser += user;
        sumSystem += system;
        sumIdle += idle;
        sumTotal += total;
    }
    // The kernel places the array in this task's address space and leaves freeing it to the
    // caller, so this has to follow the last read of info.
    vm_deallocate(mach_task_self(), reinterpret_cast<vm_address_t>(info), infoCount * sizeof(integer_t));
    // The whole-machine figure comes from summed ticks, not averaged percentages: 50 user ticks of
    // 100 on one core and 0 of 300 on another give 13, where averaging would give 25.
    return std::make_pair(usageOf(sumUser, sumSystem, sumIdle, sumTotal), std::move(list));
}

std::optional<CPU::LoadAverages> CPU::getLoadavg() {
    const int name[] = {Darwin::CTL_VM, Darwin::VM_LOADAVG};
    Darwin::loadavg load{};
    std::size_t size = sizeof(load);
    if (Darwin::sysctl(name, 2, &load, &size, nullptr, 0) == -1) {
        logFailure("CPU getLoadavg 失败", "getLoadavg()");
        return std::nullopt;
    }
    // The averages are fixed-point integers: 3072 with a scale of 2048 is 1.5. Dividing as double
    // keeps the fraction.
    const double scale = static_cast<double>(load.fscale);
    return LoadAverages{load.ldavg[0] / scale, load.ldavg[1] / scale, load.ldavg[2] / scale};
}

std::pair<std::int64_t, std::int64_t> CPU::getTaskAndThreadCount() {
    processor_set_name_t set = 0;
    if (processor_set_default(mach_host_self(), &set) != KERN_SUCCESS) {
        logFailure("CPU getTaskAndThreadCount processor_set_default 失败", "getTaskAndThreadCount()");
        return {0, 0};
    }
    processor_set_load_info load{};
    mach_msg_type_number_t count = PROCESSOR_SET_LOAD_INFO_COUNT;
    if (processor_set_statistics(set, PROCESSOR_SET_LOAD_INFO, reinterpret_cast<processor_set_info_t>(&load), &count) !=
        KERN_SUCCESS) {
        logFailure("CPU getTaskAndThreadCount processor_set_statistics 失败", "getTaskAndThreadCount()");
        return {0, 0};
    }
    return {load.task_count, load.thread_count};
}

std::string CPU::getName() {
    std::size_t size = 0;
    if (Darwin::sysctlbyname("machdep.cpu.brand_string", nullptr, &size, nullptr, 0) == -1 || size == 0) return {};
    std::string buffer(size, '\0');
    if (Darwin::sysctlbyname("machdep.cpu.brand_string", buffer.data(), &size, nullptr, 0) == -1) {
        logFailure("CPU 获取制造商 失败", "getName()");
        return {};
    }
    // Drops the terminator that the reported length includes; without one, end is npos and the
    // whole buffer is kept.
    const auto end = buffer.find('\0');
    return zr::detail::utf8TextRepairing(std::string_view(buffer).substr(0, end));
}

void CPU::forgetPreviousSample() { previousTicks().clear(); }
