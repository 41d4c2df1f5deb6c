/*
 * Reads the battery in two steps: update() stages fresh records and a capacity health and starts a
 * profiler run, then publish() moves whatever was staged into the published fields. The sampled
 * pointers keep the last good readings, so a failed reading leaves the earlier record in use. The
 * profiler's answer skips staging and goes straight into the health text on the main queue.
 */
#include "HardwareManager/Battery.h"

#include <cctype>

#include "Async/Async.h"
#include "IOKit/IOKitLib.h"
#include "IOKit/IOPowerSources.h"
#include "NSString/StringTrimming.h"
#include "ZrKit/ProcessRunner.h"
#include "ZrKit/ZrLog.h"

namespace {

void logLine(const char* text, const char* function) {
    ZrLog({text}, ZrLogStyle::default_(), __FILE__, function, __LINE__);
}

}  // namespace

// The sampled pointers start on the same default records as the published ones, so update() can
// dereference them even when the first reading fails. This relies on the published members being
// declared first.
Battery::Battery()
    : powerSourceInfo_(std::make_shared<const PowerSourceInfo>()),
      serviceInfo_(std::make_shared<const ServiceInfo>()),
      sampledPowerSourceInfo_(powerSourceInfo_),
      sampledServiceInfo_(serviceInfo_) {}

void Battery::update() {
    getPowerSourceInfo();
    getServiceInfo();
    // Must follow getServiceInfo(), which refreshes the sampled record; after a failed reading the
    // figure comes from the last good one.
    stagedCapacityHealth_ =
        capacityHealth(sampledServiceInfo_->appleRawMaxCapacity, sampledServiceInfo_->designCapacity);
    startProfiler();
}

void Battery::publish() {
    if (stagedPowerSourceInfo_) powerSourceInfo_ = std::move(stagedPowerSourceInfo_);
    if (stagedServiceInfo_) serviceInfo_ = std::move(stagedServiceInfo_);
    // Only an empty health is filled, so this figure does not overwrite a profiler answer that is
    // already shown.
    if (stagedCapacityHealth_ && health_.empty()) health_ = *stagedCapacityHealth_;
    stagedPowerSourceInfo_.reset();
    stagedServiceInfo_.reset();
    stagedCapacityHealth_.reset();
}

void Battery::getPowerSourceInfo() {
    const CFTypeRef snapshot = IOPSCopyPowerSourcesInfo();
    const AnyArray* sources = nullptr;
    CFArrayRef list;
    if (!snapshot.isNull()) {
        list = IOPSCopyPowerSourcesList(snapshot);
        sources = list.asArray();
    }
    // Just the first source in the list is read; an empty list or a missing description falls
    // through to the log line.
    if (sources && !sources->empty()) {
        const CFDictionaryRef description = IOPSGetPowerSourceDescription(snapshot, sources->front());
        if (const AnyDictionary* dictionary = description.asDictionary()) {
            stagedPowerSourceInfo_ = std::make_shared<const PowerSourceInfo>(*dictionary);
            sampledPowerSourceInfo_ = stagedPowerSourceInfo_;
            return;
        }
    }
    logLine("获取电池基本信息 失败", "getPowerSourceInfo()");
}

void Battery::getServiceInfo() {
    const io_service_t service =
        IOServiceGetMatchingService(kIOMasterPortDefault, IOServiceNameMatching("AppleSmartBattery"));
    if (service == 0) {
        const std::string text = "创建电池句柄 失败: " + std::to_string(service);
        ZrLog({text}, ZrLogStyle::default_(), __FILE__, "getServiceInfo()", __LINE__);
        return;
    }
    CFMutableDictionaryRef properties;
    const kern_return_t result = IORegistryEntryCreateCFProperties(service, &properties, kCFAllocatorDefault, 0);
    const AnyDictionary* dictionary = properties.asDictionary();
    if (result != KERN_SUCCESS || !dictionary) {
        logLine("获取电池详细属性 失败", "getServiceInfo()");
    } else {
        stagedServiceInfo_ = std::make_shared<const ServiceInfo>(*dictionary);
        sampledServiceInfo_ = stagedServiceInfo_;
    }
    // Reached after both success and failure, so the service handle is released either way; the
    // early return above has no handle to release.
    IOObjectRelease(service);
}

std::string Battery::capacityHealth(std::int64_t appleRawMaxCapacity, std::int64_t designCapacity) {
    if (designCapacity <= 0) return "0%";
    const float ratio = static_cast<float>(appleRawMaxCapacity) / static_cast<float>(designCapacity) * 100.0f;
    // Registry capacities are small; the clamp only keeps an absurd reading
    // from overflowing the conversion.
    const float bounded = ratio < -1e9f ? -1e9f : ratio > 1e9f ? 1e9f : ratio;
    // The cast drops the fraction: 4567 over 5000 gives about 91.34 and so "91%".
    return std::to_string(static_cast<std::int64_t>(bounded)) + "%";
}

bool Battery::isHealthText(const std::string& text) {
    // Starts at 1 because each "%" is judged by the character before it; a leading "%" does not
    // count.
    for (std::size_t i = 1; i < text.size(); ++i)
        if (text[i] == '%' && std::isdigit(static_cast<unsigned char>(text[i - 1]))) return true;
    return false;
}

void Battery::startProfiler() {
    auto strong = self<Battery>();
    // The owner is tested before the exchange, so the flag is not left set when no run starts. The
    // exchange sets the flag and reads its old value in one step, so two callers cannot both start
    // a run.
    if (!strong || profilerRunning_.exchange(true)) return;
    std::weak_ptr<Battery> weak = strong;
    // The weak capture keeps a slow profiler run from prolonging the battery's life.
    Async::global(DispatchQoS::default_, [weak] {
        auto output = ExecuteCMD(kProfilerCommand, std::nullopt, false);
        Async::main([weak, output = std::move(output)] {
            if (auto battery = weak.lock()) battery->takeProfilerAnswer(output);
        });
    });
}

void Battery::takeProfilerAnswer(const std::optional<std::string>& output) {
    // Cleared before the checks, so a run without a usable answer does not block the next one.
    profilerRunning_ = false;
    if (!output) return;
    std::string text = zr::trimmingSuffixWhitespaceAndNewline(*output);
    if (text.empty() || text == health_ || !isHealthText(text)) return;
    health_ = std::move(text);
}
