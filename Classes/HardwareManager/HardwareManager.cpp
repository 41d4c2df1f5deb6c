/*
 * Turns a repeating timer into whole refreshes of the hardware readers. The timer calls tick() on
 * the main run loop, tick() starts update() on a detached task, and update() samples the readers,
 * appends a battery-history point and hands publishing back to the main thread. isUpdating_ spans
 * that whole path, so no sampling starts over staged values that are still waiting to be
 * published.
 */
#include "HardwareManager/HardwareManager.h"

#include "Async/Async.h"
#include "Dispatch/Task.h"
#include "Foundation/NSRunLoop.h"
#include "Foundation/SamplingScope.h"
#include "HardwareManager/BatteryHistoryStore.h"
#include "NSObject/Notifications.h"

const NSNotificationName NotificationNameHardwareInfoUpdate = "NotificationNameHardwareInfoUpdate";

HardwareManager::HardwareManager()
    : cpu_(CPU::create()),
      gpu_(shownGPU(GPU::devices())),
      ram_(RAM::create()),
      disk_(Disk::mainDisk()),
      battery_(Battery::create()),
      network_(Network::create()),
      fan_(Fan::create()) {}

// For example, a low-power device followed by another one gives the second; two low-power devices
// give the first. The result is non-null even without devices, so gpu_ can be used unchecked.
std::shared_ptr<GPU> HardwareManager::shownGPU(const std::vector<std::shared_ptr<GPU>>& devices) {
    if (devices.empty()) return std::make_shared<GPU>();
    for (const auto& device : devices)
        if (!device->isLowPower()) return device;
    return devices.front();
}

// Charging is tested first and wins over the state text. A reading that is not charging and has no
// "Battery" in its state, such as an empty one, gives keep.
BatteryState HardwareManager::historyState(const PowerSourceInfo& info) {
    if (info.isCharging) return BatteryState::charging;
    if (info.powerSourceState.find("Battery") != std::string::npos) return BatteryState::discharge;
    return BatteryState::keep;
}

void HardwareManager::start() {
    // The closure holds the manager weakly, so a tick that comes after the manager is gone does
    // nothing.
    std::weak_ptr<HardwareManager> weak = weakSelf<HardwareManager>();
    auto timer = Async::timer(2.0, self<HardwareManager>(), Any(), true, [weak](const std::shared_ptr<NSTimer>&) {
        if (auto manager = weak.lock()) manager->tick();
    });
    NSRunLoop::mainRunLoop()->addTimer(timer, NSDefaultRunLoopMode);
    setTimer(timer);
}

void HardwareManager::tick() {
    // A tick inside a running refresh is dropped, not queued.
    if (isUpdating_) return;
    // Set here on the main thread, before the task exists, so the next tick already sees it.
    isUpdating_ = true;
    Task::detached(TaskPriority::userInitiated, [manager = self<HardwareManager>()] { manager->update(); });
}

void HardwareManager::update() {
    {
        // One view of the machine for the whole sampling: readers that ask
        // the platform for the same kernel file share one read of it.
        SamplingScope scope;
        cpu_->update();
        gpu_->update();
        disk_->takeCapacity(*Disk::mainDisk());
        disk_->readIO();
        ram_->reload();
        battery_->update();
        network_->update();
        fan_->update();
    }

    // The history point comes from the power-source reading just taken,
    // the one the main thread is about to publish.
    const std::shared_ptr<const PowerSourceInfo>& powerSource = battery_->stagedPowerSourceInfo();
    const auto& store = BatteryHistoryStore::shared();
    const std::int64_t level = powerSource->currentCapacity;
    const BatteryState state = historyState(*powerSource);
    // Capturing level and state by reference relies on sync() returning only after the block has
    // run.
    store->queue()->sync([&] { store->append(level, state); });

    Task::runOnMain([this] {
        cpu_->publish();
        gpu_->publish();
        disk_->publish();
        ram_->publish();
        battery_->publish();
        network_->publish();
        fan_->publish();
        // Cleared after the last publish and before the post, so observers find new values and no
        // refresh running.
        isUpdating_ = false;
        zr::postNotification(self<HardwareManager>(), NotificationNameHardwareInfoUpdate);
    });
}
