#pragma once
// The sampling scheduler: owns one reader per kind of hardware and refreshes
// them all in place every 2 seconds, appends a point to the battery history
// and announces each refresh with "NotificationNameHardwareInfoUpdate".
//
// Threads: made, started and read on the main thread. A repeating timer on
// the main run loop (default mode only) ticks; a tick that finds a refresh
// still running starts nothing, otherwise it starts one task of
// user-initiated priority that samples every reader off the main thread,
// inside one SamplingScope so that readers asking the platform for the same
// kernel file share one read of it.
// The battery point is appended from the task, from the reading about to
// be published; then the readers' new values are assigned on the main
// thread and the notification is posted there, so every observer sees one
// whole refresh. `isUpdating` is read and written
// on the main thread only.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Foundation/NSNotification.h"
#include "Foundation/NSObject.h"
#include "Foundation/NSTimer.h"
#include "HardwareManager/Battery.h"
#include "HardwareManager/BatteryState.h"
#include "HardwareManager/CPU.h"
#include "HardwareManager/Disk.h"
#include "HardwareManager/Fan.h"
#include "HardwareManager/GPU.h"
#include "HardwareManager/Network.h"
#include "HardwareManager/RAM.h"

extern const NSNotificationName NotificationNameHardwareInfoUpdate;

class HardwareManager : public NSObject {
public:
    // Builds the readers. Main thread.
    HardwareManager();
    static std::shared_ptr<HardwareManager> create() { return std::make_shared<HardwareManager>(); }
    std::string className() const override { return "HardwareManager"; }

    const std::shared_ptr<CPU>& cpu() const { return cpu_; }
    const std::shared_ptr<GPU>& gpu() const { return gpu_; }
    const std::shared_ptr<RAM>& ram() const { return ram_; }
    const std::shared_ptr<Disk>& disk() const { return disk_; }
    const std::shared_ptr<Battery>& battery() const { return battery_; }
    const std::shared_ptr<Network>& network() const { return network_; }
    const std::shared_ptr<Fan>& fan() const { return fan_; }
    virtual const std::shared_ptr<NSTimer>& timer() const { return timer_; }
    virtual void setTimer(std::shared_ptr<NSTimer> timer) { timer_ = std::move(timer); }
    std::int64_t refreshSecond() const { return refreshSecond_; }
    bool isUpdating() const { return isUpdating_; }

    // Schedules the 2-second sampling timer on the main run loop. Called once.
    virtual void start();

    // The device that is shown: none gives an empty device, one gives it,
    // more give the first that is not low-power, else the first.
    static std::shared_ptr<GPU> shownGPU(const std::vector<std::shared_ptr<GPU>>& devices);
    // The battery-history state of a power-source reading.
    static BatteryState historyState(const PowerSourceInfo& info);

protected:
    // One refresh: samples every reader on the calling task, appends the
    // battery point, and publishes and posts on the main thread. Started
    // only by a tick, on its own task.
    virtual void update();

private:
    void tick();

    const std::shared_ptr<CPU> cpu_;
    const std::shared_ptr<GPU> gpu_;
    const std::shared_ptr<RAM> ram_;
    const std::shared_ptr<Disk> disk_;
    const std::shared_ptr<Battery> battery_;
    const std::shared_ptr<Network> network_;
    const std::shared_ptr<Fan> fan_;
    std::shared_ptr<NSTimer> timer_;
    const std::int64_t refreshSecond_ = 2;
    bool isUpdating_ = false;
};
