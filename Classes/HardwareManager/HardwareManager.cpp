#include "HardwareManager/HardwareManager.h"

#include "Async/Async.h"
#include "Dispatch/Task.h"
#include "Foundation/NSRunLoop.h"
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

std::shared_ptr<GPU> HardwareManager::shownGPU(const std::vector<std::shared_ptr<GPU>>& devices) {
    if (devices.empty()) return std::make_shared<GPU>();
    for (const auto& device : devices)
        if (!device->isLowPower()) return device;
    return devices.front();
}

BatteryState HardwareManager::historyState(const PowerSourceInfo& info) {
    if (info.isCharging) return BatteryState::charging;
    if (info.powerSourceState.find("Battery") != std::string::npos) return BatteryState::discharge;
    return BatteryState::keep;
}

void HardwareManager::start() {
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
    isUpdating_ = true;
    Task::detached(TaskPriority::userInitiated, [manager = self<HardwareManager>()] { manager->update(); });
}

void HardwareManager::update() {
    cpu_->update();
    gpu_->update();
    disk_->takeCapacity(*Disk::mainDisk());
    disk_->readIO();
    ram_->reload();
    battery_->update();
    network_->update();
    fan_->update();

    // The battery stages its new reading for the main thread, so the
    // history point is taken from it once it is published there.
    std::shared_ptr<const PowerSourceInfo> powerSource;
    Task::runOnMain([&] {
        cpu_->publish();
        gpu_->publish();
        disk_->publish();
        ram_->publish();
        battery_->publish();
        network_->publish();
        fan_->publish();
        powerSource = battery_->powerSourceInfo();
    });

    if (powerSource) {
        const auto& store = BatteryHistoryStore::shared();
        const std::int64_t level = powerSource->currentCapacity;
        const BatteryState state = historyState(*powerSource);
        store->queue()->sync([&] { store->append(level, state); });
    }

    Task::runOnMain([this] {
        isUpdating_ = false;
        zr::postNotification(self<HardwareManager>(), NotificationNameHardwareInfoUpdate);
    });
}
