#include "HardwareManager/BatteryHistoryStore.h"

#include <sys/stat.h>

#include <algorithm>
#include <string_view>

#include "Foundation/JSONDecoder.h"
#include "Foundation/JSONEncoder.h"
#include "Foundation/NSDataFile.h"
#include "ZrKit/FileHelpers.h"
#include "ZrKit/ZrLog.h"

namespace {

// The chart never shows more points than this.
constexpr std::size_t kMaxPoints = 500;

void logSaveFailure(const std::string& reason) {
    ZrLog({"Battery history save failed: " + reason}, ZrLogStyle::failure(), __FILE__, "saveToLocal()");
}

// The names under which an atomic write of battery.json.tmp puts its bytes
// before renaming them into place: ".battery.json.tmp.tmp-" and eight
// letters or digits.
bool isWriteInProgressName(std::string_view name) {
    constexpr std::string_view kPrefix = ".battery.json.tmp.tmp-";
    if (!name.starts_with(kPrefix) || name.size() != kPrefix.size() + 8) return false;
    return std::all_of(name.begin() + kPrefix.size(), name.end(),
                       [](char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); });
}

// A save stopped by a kill leaves its half-written file behind; the store is
// the only writer of the folder's temporary names and writes on one queue,
// so any such file found before a save is a leftover.
void removeLeftoverWrites(const NSURLPtr& folder) {
    auto names = fm()->contentsOfDirectoryAtPath(folder->path());
    if (!names) return;
    for (const auto& name : *names) {
        if (!isWriteInProgressName(name)) continue;
        auto item = folder->URLByAppendingPathComponent(name, false);
        struct stat info {};
        if (::lstat(item->path().c_str(), &info) != 0 || !S_ISREG(info.st_mode)) continue;
        NSErrorPtr error;
        if (!fm()->removeItemAtURL(item, &error))
            ZrLog({"Battery history could not remove a leftover file: " + error->description()},
                  ZrLogStyle::failure(), __FILE__, "saveToLocal()");
    }
}

}  // namespace

const std::shared_ptr<BatteryHistoryStore>& BatteryHistoryStore::shared() {
    // Never destroyed: a sampling still running while the process exits may
    // still add its point.
    static const auto& store = *new std::shared_ptr<BatteryHistoryStore>(create());
    return store;
}

std::shared_ptr<BatteryHistoryStore> BatteryHistoryStore::create() {
    auto store = std::make_shared<BatteryHistoryStore>(Private{});
    store->queue_->sync([&] { store->loadFromLocal(); });
    return store;
}

BatteryHistoryStore::BatteryHistoryStore(Private)
    : queue_(DispatchQueue::create("BatteryHistoryStore", DispatchQoS::utility)) {
    auto folders = fm()->URLsForDirectory(NSApplicationSupportDirectory, NSUserDomainMask);
    if (folders.empty()) return;
    fileUrl_ = folders.front()
                   ->URLByAppendingPathComponent("com.Quarnix.VelmoraOffline", true)
                   ->URLByAppendingPathComponent("records", true)
                   ->URLByAppendingPathComponent("battery.json", false);
}

const std::vector<BatteryChartPoint>& BatteryHistoryStore::append(std::int64_t level, BatteryState state) {
    const NSDate now = NSDate::now();
    const BatteryChartPoint point{now, std::clamp<std::int64_t>(level, 0, 100), state};
    if (points_.empty()) {
        points_ = {point};
        saveToLocal();
        return points_;
    }
    const BatteryChartPoint& last = points_.back();
    // A clock set back gives a negative interval, which does not pass.
    if (last.state != state || now.timeIntervalSinceDate(last.date) >= miniSaveInterval()) {
        points_.push_back(point);
        prune(now);
        saveToLocal();
    }
    return points_;
}

void BatteryHistoryStore::loadFromLocal() {
    points_.clear();
    if (!fileUrl_) return;
    auto data = NSDataFile::dataWithContentsOfURL(fileUrl_);
    if (!data) return;
    auto decoded = JSONDecoder().decode<std::vector<BatteryChartPoint>>(*data);
    if (!decoded) {
        keepUnreadableFile();
        return;
    }
    points_ = std::move(*decoded);
}

void BatteryHistoryStore::keepUnreadableFile() {
    auto aside = fileUrl_->URLByDeletingLastPathComponent()->URLByAppendingPathComponent("battery.json.unreadable",
                                                                                         false);
    NSErrorPtr error;
    if (!fm()->replaceItemAtURL(aside, fileUrl_, std::nullopt, NSFileManagerItemReplacementUsingNewMetadataOnly,
                                nullptr, &error))
        ZrLog({"Battery history could not keep the unreadable file: " + error->description()}, ZrLogStyle::failure(),
              __FILE__, "loadFromLocal()");
}

void BatteryHistoryStore::prune(NSDate now) {
    const NSDate lower = now.dateByAddingTimeInterval(-maxAge());
    std::erase_if(points_, [&](const BatteryChartPoint& point) { return point.date < lower || point.date > now; });
    std::stable_sort(points_.begin(), points_.end(),
                     [](const BatteryChartPoint& a, const BatteryChartPoint& b) { return a.date < b.date; });
    if (points_.size() > kMaxPoints) points_.erase(points_.begin(), points_.end() - kMaxPoints);
}

void BatteryHistoryStore::saveToLocal() {
    if (!fileUrl_) return logSaveFailure("no application-support folder");
    auto folder = fileUrl_->URLByDeletingLastPathComponent();
    NSErrorPtr error;
    if (!fm()->createDirectoryAtURL(folder, true, std::nullopt, &error)) return logSaveFailure(error->description());
    removeLeftoverWrites(folder);

    JSONEncoder encoder;
    encoder.outputFormatting = JSONEncoder::sortedKeys;
    std::string reason;
    auto data = encoder.encode(points_, &reason);
    if (!data) return logSaveFailure(reason);

    // The temporary file is itself written whole and flushed before it takes
    // the history file's place, so a stop at any moment leaves one whole file.
    auto temporary = folder->URLByAppendingPathComponent("battery.json.tmp", false);
    if (!NSDataFile::writeToURL(*data, temporary, true, &error)) return logSaveFailure(error->description());
    const bool replaced = fm()->fileExistsAtPath(fileUrl_->path())
                              ? fm()->replaceItemAtURL(fileUrl_, temporary, std::nullopt, 0, nullptr, &error)
                              : fm()->moveItemAtURL(temporary, fileUrl_, &error);
    if (!replaced) logSaveFailure(error->description());
}
