#include "Base/BaseViewController.h"

#include <cstdint>
#include <cstdio>
#include <string>

#include "EventMonitors/EventMonitors.h"
#include "NSObject/Notifications.h"
#include "ZrKit/ZrLog.h"

BaseViewController::~BaseViewController() {
    // The registrations are keyed by the object itself; a pointer that owns
    // nothing reaches them while this object is being destroyed.
    NSObjectPtr receiver(std::shared_ptr<NSObject>{}, this);
    zr::removeAllNotifications(receiver);
    zr::removeAllWorkspaceNotifications(receiver);
    zr::removeAllDistributedNotifications(receiver);
    zr::removeAllMonitors(*this);

    char address[2 + 16 + 1];
    std::snprintf(address, sizeof address, "0x%016llx",
                  static_cast<unsigned long long>(reinterpret_cast<std::uintptr_t>(this)));
    std::string line = deinitName_ + " [" + address + "] deinit";
    ZrLog({line}, ZrLogStyle::default_(), "Classes/Base/BaseViewController", "deinit", 25);
}
