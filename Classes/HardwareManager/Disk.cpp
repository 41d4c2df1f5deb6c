/*
 * Finds the mounted volumes, measures their space and derives read and write speeds from driver
 * byte counters. A walk turns each accepted volume URL into a disk, reusing the object already
 * listed for the same path so that its counters and speeds survive from one refresh to the next. A
 * new disk is described once, which also finds the driver that readIO() later queries. Walks and
 * readings change only the sampled fields of a listed disk, and its getters show the new values
 * after publish().
 */
#include "HardwareManager/Disk.h"

#include <map>
#include <utility>

#include "CoreServices/CSDiskSpace.h"
#include "Darwin/Statfs.h"
#include "DiskArbitration/DiskArbitration.h"
#include "Dispatch/Clock.h"
#include "Foundation/NSFileManager.h"
#include "ZrKit/DictionaryGetters.h"
#include "ZrKit/FileHelpers.h"

namespace {

// These two are never destroyed: a sampling still running while the process
// exits may still list the disks and read their estimates.
std::vector<std::shared_ptr<Disk>>& listedDisks() {
    static auto& disks = *new std::vector<std::shared_ptr<Disk>>;
    return disks;
}

struct Estimate {
    double readAt;  // monotonic seconds
    std::uint64_t bytes;
};

std::map<std::string, Estimate>& estimates() {
    static auto& cache = *new std::map<std::string, Estimate>;
    return cache;
}

std::uint64_t purgeableEstimate(const std::string& path) {
    const double now = Clock::current().monotonic();
    auto& cache = estimates();
    auto found = cache.find(path);
    // The recovery estimate is cached per path. With a lifetime of 30 seconds, a value read at 100
    // still serves at 130 and is read again at 131.
    if (found != cache.end() && now - found->second.readAt <= Disk::kEstimateLifetime) return found->second.bytes;
    const std::uint64_t bytes = CSDiskSpaceGetRecoveryEstimate(NSURL::fileURLWithPath(path));
    cache[path] = Estimate{now, bytes};
    return bytes;
}

struct Capacity {
    std::uint64_t total;
    std::uint64_t free;
};

std::optional<Capacity> capacityOf(const NSURLPtr& url, const std::string& path) {
    struct Darwin::statfs stats {};
    if (Darwin::statfs(path.c_str(), &stats) == 0) {
        const std::uint64_t estimate = purgeableEstimate(path);
        // Free space includes the purgeable estimate: 1000 free blocks of 4096 bytes plus an
        // estimate of 904000 give 5000000. The fallback below adds no estimate to the available
        // capacity it reads.
        return Capacity{std::uint64_t{stats.f_bsize} * stats.f_blocks, std::uint64_t{stats.f_bsize} * stats.f_bfree + estimate};
    }
    auto values = url->resourceValuesForKeys({NSURLVolumeTotalCapacityKey, NSURLVolumeAvailableCapacityForImportantUsageKey});
    if (!values) return std::nullopt;
    auto total = zr::uint64(*values, NSURLVolumeTotalCapacityKey);
    auto available = zr::uint64(*values, NSURLVolumeAvailableCapacityForImportantUsageKey);
    if (!total || !available) return std::nullopt;
    return Capacity{*total, *available};
}

std::size_t digitCount(const std::string& text) {
    std::size_t count = 0;
    for (char c : text) count += c >= '0' && c <= '9';
    return count;
}

}  // namespace

Disk::Disk(std::string path) : path_(std::move(path)) {
    auto values = NSURL::fileURLWithPath(path_)->resourceValuesForKeys({NSURLVolumeNameKey});
    if (values) name_ = zr::string(*values, NSURLVolumeNameKey).value_or("");
}

Disk::~Disk() {
    if (driver_) IOObjectRelease(*driver_);
}

std::shared_ptr<Disk> Disk::mainDisk() {
    auto& disks = listedDisks();
    // allDisks() finishes before the assignment replaces the list, so disk() can still look up the
    // previous objects during the walk. Clearing the list first would make every disk new and lose
    // its last counters, leaving no speeds to compute.
    disks = allDisks();
    for (const auto& disk : disks)
        if (disk->isMain()) return disk;
    if (!disks.empty()) return disks.front();
    return std::make_shared<Disk>("/");
}

std::vector<std::shared_ptr<Disk>> Disk::allDisks() {
    std::vector<std::shared_ptr<Disk>> result;
    auto urls = fm()->mountedVolumeURLsIncludingResourceValuesForKeys({NSURLVolumeNameKey},
                                                                       NSVolumeEnumerationSkipHiddenVolumes);
    if (!urls) return result;
    for (const auto& url : *urls)
        if (auto found = disk(url)) result.push_back(std::move(found));
    return result;
}

std::shared_ptr<Disk> Disk::disk(const NSURLPtr& url) {
    const auto components = url->pathComponents();
    if (components.empty()) return nullptr;
    // The root has the single component "/" and passes. "/Volumes/Data" passes because its second
    // component is "Volumes", while "/System/Volumes/Data" is refused.
    if (components.size() > 1 && components[1] != "Volumes") return nullptr;
    const std::string path = url->path();
    const auto capacity = capacityOf(url, path);
    if (!capacity) return nullptr;

    for (const auto& listed : listedDisks()) {
        if (listed->path_ == path) {
            // Only the sampled fields change here, because the main thread may be reading the
            // published ones. A new disk gets both through setCapacity(), as nothing else holds it
            // yet.
            listed->sampledTotal_ = capacity->total;
            listed->sampledFree_ = capacity->free;
            return listed;
        }
    }
    auto made = std::make_shared<Disk>(path);
    made->setCapacity(capacity->total, capacity->free);
    made->describe();
    return made;
}

void Disk::setCapacity(std::uint64_t total, std::uint64_t free) {
    sampledTotal_ = total_ = total;
    sampledFree_ = free_ = free;
}

void Disk::describe() {
    auto session = DASessionCreate(kCFAllocatorDefault);
    // Each early return leaves the remaining fields at their defaults; without a driver, readIO()
    // does nothing for this disk.
    if (!session) return;
    auto disk = DADiskCreateFromVolumePath(kCFAllocatorDefault, session, NSURL::fileURLWithPath(path_, true));
    if (!disk) return;
    const CFDictionaryRef description = DADiskCopyDescription(disk);
    const AnyDictionary* d = description.asDictionary();
    if (!d) return;

    model_ = zr::string(*d, kDADiskDescriptionDeviceModelKey);
    name_ = zr::string(*d, kDADiskDescriptionVolumeNameKey).value_or("");
    bsdName_ = zr::string(*d, kDADiskDescriptionMediaBSDNameKey).value_or("");
    kind_ = zr::string(*d, kDADiskDescriptionVolumeKindKey);
    const bool internal = zr::bool_(*d, kDADiskDescriptionDeviceInternalKey).value_or(false);
    isWritable_ = zr::bool_(*d, kDADiskDescriptionMediaWritableKey).value_or(false);
    isRemovable_ = zr::bool_(*d, kDADiskDescriptionMediaRemovableKey).value_or(false);
    isNetwork_ = zr::bool_(*d, kDADiskDescriptionVolumeNetworkKey).value_or(false);
    isMain_ = internal && !isRemovable_;

    // The driver sits one level above the media for every digit of its BSD
    // name, plus one.
    io_registry_entry_t entry = DADiskCopyIOMedia(disk);
    if (entry == 0) return;
    // For "disk3s1" the digits are 3 and 1, so the walk takes 3 steps up.
    const std::size_t steps = digitCount(bsdName_) + 1;
    for (std::size_t i = 0; i < steps && entry != 0; ++i) {
        io_registry_entry_t parent = 0;
        const kern_return_t result = IORegistryEntryGetParentEntry(entry, kIOServicePlane, &parent);
        // Each step gives up the child once its parent has been requested, so one reference is
        // held at a time. The last one passes to driver_ and is released by the destructor; a
        // failed step sets entry to 0 and ends the walk.
        IOObjectRelease(entry);
        entry = result == KERN_SUCCESS ? parent : 0;
    }
    if (entry != 0) driver_ = entry;
}

std::optional<std::uint64_t> Disk::speed(std::uint64_t current, std::optional<std::uint64_t> previous,
                                          double elapsed) {
    if (!previous || *previous == 0 || elapsed <= 0) return std::nullopt;
    // A counter that went backwards gives 0, which also keeps the unsigned subtraction below from
    // wrapping. Going from 1000 to 5000 bytes in 2 seconds gives 2000.
    if (current < *previous) return 0;
    const double perSecond = static_cast<double>(current - *previous) / elapsed;
    // 2^64 as a double: anything at or above it cannot be converted.
    constexpr double limit = 18446744073709551616.0;
    // Converting a double beyond the integer's range is undefined in C++, hence the cap before the
    // cast.
    return perSecond >= limit ? UINT64_MAX : static_cast<std::uint64_t>(perSecond);
}

void Disk::readIO() {
    if (!driver_) return;
    CFMutableDictionaryRef properties;
    if (IORegistryEntryCreateCFProperties(*driver_, &properties, kCFAllocatorDefault, 0) != KERN_SUCCESS) return;
    const AnyDictionary* d = properties.asDictionary();
    if (!d) return;
    auto statistics = zr::dict(*d, "Statistics");
    if (!statistics) return;

    // Speeds divide by the time that really passed, so a late or skipped
    // refresh does not inflate them.
    const double now = Clock::current().monotonic();
    // The first reading has no earlier time, and the 0 makes speed() return none; it only records
    // the counters as a baseline.
    const double elapsed = lastReading_ ? now - *lastReading_ : 0;
    lastReading_ = now;
    if (auto bytes = zr::uint64(*statistics, "Bytes (Read)")) {
        // When speed() returns none, the previous sampled speed stays; a computed 0 does replace
        // it.
        if (auto s = speed(*bytes, read_, elapsed)) sampledReadSpeed_ = s;
        read_ = bytes;
    }
    auto bytes = zr::uint64(*statistics, "Bytes (Write)");
    if (!bytes) return;
    if (auto s = speed(*bytes, write_, elapsed)) sampledWriteSpeed_ = s;
    write_ = bytes;
}

void Disk::takeCapacity(const Disk& main) {
    // Copies sampled values only, so the getters show them after this disk's next publish().
    sampledTotal_ = main.sampledTotal_;
    sampledFree_ = main.sampledFree_;
}

void Disk::publish() {
    total_ = sampledTotal_;
    free_ = sampledFree_;
    readSpeed_ = sampledReadSpeed_;
    writeSpeed_ = sampledWriteSpeed_;
}

void Disk::resetForTesting() {
    listedDisks().clear();
    estimates().clear();
}
