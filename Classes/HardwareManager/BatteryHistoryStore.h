#pragma once
// The last 24 hours of battery levels, about one point every five minutes
// plus one per change of state, mirrored in the file battery.json of the
// main cleaner application's application-support folder so that the history
// survives restarts.
//
// Threads: the list and the file belong to `queue()`. append, loadFromLocal,
// prune, saveToLocal and the list accessors run only on it: the scheduler
// appends inside queue()->sync, other readers copy the list inside
// queue()->sync. Never sync onto the queue from a block already running on
// it.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Dispatch/DispatchQueue.h"
#include "Foundation/NSDate.h"
#include "Foundation/NSObject.h"
#include "Foundation/NSURL.h"
#include "HardwareManager/BatteryChartPoint.h"
#include "HardwareManager/BatteryState.h"

class BatteryHistoryStore : public NSObject {
    struct Private {};

public:
    // The one store of the process, made on first use.
    static const std::shared_ptr<BatteryHistoryStore>& shared();
    // A store on the user's application-support folder as it is now, with
    // the file's history loaded on its queue. The process uses `shared()`.
    static std::shared_ptr<BatteryHistoryStore> create();
    explicit BatteryHistoryStore(Private);
    std::string className() const override { return "BatteryHistoryStore"; }

    const std::shared_ptr<DispatchQueue>& queue() const { return queue_; }
    // How far back the history reaches, and the least time between two
    // points of the same state, in seconds.
    double maxAge() const { return 86400; }
    double miniSaveInterval() const { return 300; }
    const std::vector<BatteryChartPoint>& points() const { return points_; }
    void setPoints(std::vector<BatteryChartPoint> points) { points_ = std::move(points); }
    // The history file; none when the platform names no application-support
    // folder, and the history then lives in memory only.
    const NSURLPtr& fileUrl() const { return fileUrl_; }

    // Offers the battery's level (clamped to 0 ... 100) and state now. The
    // point is added, and the history pruned and saved, when the history is
    // empty, the state differs from the last point's, or 300 s or more have
    // passed since the last point. Returns the list, valid until it changes.
    const std::vector<BatteryChartPoint>& append(std::int64_t level, BatteryState state);
    // Replaces the list by the file's content as stored: no sorting or
    // pruning. A file that cannot be read gives an empty list; one that
    // cannot be decoded is kept as battery.json.unreadable (replacing an
    // older one) so that the next save does not destroy it.
    void loadFromLocal();
    // Keeps the points dated within the 24 hours up to `now`, both bounds
    // included, sorted by date (equal dates keep their order), the newest
    // 500 at most.
    void prune(NSDate now);
    // Writes the list to a temporary file beside the history file, flushed
    // to disk, and renames it over the history file. The half-written files
    // of saves that a kill stopped are removed first. A failure writes one
    // log line; the list is not changed.
    void saveToLocal();

private:
    void keepUnreadableFile();

    std::shared_ptr<DispatchQueue> queue_;
    std::vector<BatteryChartPoint> points_;
    NSURLPtr fileUrl_;
};
