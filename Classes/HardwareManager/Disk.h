#pragma once
// One mounted volume: its identity from Disk Arbitration, its capacity and,
// through its storage driver's byte counters, its throughput. The class also
// keeps the process-wide list of visible volumes and picks the main one.
//
// Threads: the volume walk (mainDisk, allDisks, disk) and readIO() run on
// the refresh task, one refresh at a time (once on the main thread when the
// scheduler is made); they touch the volume list, the purgeable-estimate
// cache and each disk's sampling state only. publish() copies a disk's
// sampled capacities and speeds into the fields the interface reads, on the
// main thread.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Foundation/NSObject.h"
#include "Foundation/NSURL.h"
#include "HardwareManager/HardwareProtocol.h"
#include "IOKit/IOKitLib.h"

class Disk : public NSObject, public HardwareProtocol {
public:
    // How long a purgeable-space estimate is reused, in seconds.
    static constexpr double kEstimateLifetime = 30;

    // A disk for the path, named after the volume the path's URL reports.
    explicit Disk(std::string path);
    ~Disk() override;
    std::string className() const override { return "Disk"; }

    // Walks the volumes, replaces the list and returns the first internal,
    // fixed volume, else the first volume, else a new disk for "/" that is
    // not added to the list.
    static std::shared_ptr<Disk> mainDisk();
    // The accepted mounted volumes, in the order the system lists them.
    static std::vector<std::shared_ptr<Disk>> allDisks();
    // The disk of a volume URL: "/" or a path under "/Volumes" with a
    // capacity; a disk already listed gets its new capacities and is reused.
    static std::shared_ptr<Disk> disk(const NSURLPtr& url);

    // Reads the driver's byte counters and the speeds since the last reading.
    void readIO();
    // Takes the capacities that the last walk read for `main` (the volume
    // that is main now) as this disk's own.
    void takeCapacity(const Disk& main);
    void publish() override;

    const std::string& path() const { return path_; }
    const std::string& name() const { return name_; }
    const std::optional<std::string>& model() const { return model_; }
    const std::string& bsdName() const { return bsdName_; }
    const std::optional<std::string>& kind() const { return kind_; }
    // Published: main thread.
    std::uint64_t total() const { return total_; }
    std::uint64_t free() const { return free_; }
    const std::optional<std::uint64_t>& writeSpeed() const { return writeSpeed_; }
    const std::optional<std::uint64_t>& readSpeed() const { return readSpeed_; }
    // Stays 0: the purgeable estimate is part of free.
    std::uint64_t purgeable() const { return 0; }
    bool isMain() const { return isMain_; }
    bool isNetwork() const { return isNetwork_; }
    bool isWritable() const { return isWritable_; }
    bool isRemovable() const { return isRemovable_; }
    const std::optional<io_registry_entry_t>& driver() const { return driver_; }
    // Sampling state: the counters at the last reading.
    const std::optional<std::uint64_t>& write() const { return write_; }
    const std::optional<std::uint64_t>& read() const { return read_; }

    // Forgets the volume list and the estimates (tests start afresh).
    static void resetForTesting();

private:
    void describe();
    void setCapacity(std::uint64_t total, std::uint64_t free);
    // The speed of one counter since `previous`, or none when there is no
    // earlier reading to compare with.
    static std::optional<std::uint64_t> speed(std::uint64_t current, std::optional<std::uint64_t> previous,
                                              double elapsed);

    const std::string path_;
    std::string name_;
    std::optional<std::string> model_;
    std::string bsdName_;
    std::optional<std::string> kind_;
    bool isMain_ = false;
    bool isNetwork_ = false;
    bool isWritable_ = false;
    bool isRemovable_ = false;
    std::optional<io_registry_entry_t> driver_;

    // Published.
    std::uint64_t total_ = 0;
    std::uint64_t free_ = 0;
    std::optional<std::uint64_t> writeSpeed_;
    std::optional<std::uint64_t> readSpeed_;

    // Sampling state.
    std::uint64_t sampledTotal_ = 0;
    std::uint64_t sampledFree_ = 0;
    std::optional<std::uint64_t> sampledWriteSpeed_;
    std::optional<std::uint64_t> sampledReadSpeed_;
    std::optional<std::uint64_t> write_;
    std::optional<std::uint64_t> read_;
    std::optional<double> lastReading_;  // monotonic seconds of the last counter reading
};
