#pragma once
// Helpers of the hub's tests: a fresh shared hub per test, and serving the
// main run loop until something happened.

#include <memory>

#include "MainLoopWait.h"
#include "ZrCFNotificationManager/ZrCFNotificationCenter.h"

namespace hubtest {

using zrtest::runMainUntil;

// Installs a new hub as the shared one for the scope.
class ScopedSharedHub {
public:
    ScopedSharedHub() : hub_(std::make_shared<ZrCFNotificationCenter>()) { ZrCFNotificationCenter::setShared(hub_); }
    ~ScopedSharedHub() {
        hub_.reset();
        ZrCFNotificationCenter::setShared(nullptr);
    }
    ZrCFNotificationCenter& operator*() const { return *hub_; }
    ZrCFNotificationCenter* operator->() const { return hub_.get(); }
    const std::shared_ptr<ZrCFNotificationCenter>& get() const { return hub_; }

private:
    std::shared_ptr<ZrCFNotificationCenter> hub_;
};

}  // namespace hubtest
