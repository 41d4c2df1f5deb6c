/*
 * Connects objects to the distributed notification centre. Registrations name
 * `receivedDistributed` as the callback, while the closure stays in the object's own table under
 * this file's key, apart from its tables for other centres. Delivery looks the closure up by name.
 */
#include "Foundation/NSDistributedNotificationCenter.h"
#include "NSObject/Notifications.h"

namespace zr {

namespace {
const char kHandlersKey = 0;  // its address is the attachment key

std::shared_ptr<NSDistributedNotificationCenter> center() { return NSDistributedNotificationCenter::defaultCenter(); }

// An absent text becomes a null Any; an empty but present text is still passed on as a text.
Any textOrNone(const std::optional<std::string>& text) { return text ? Any(*text) : Any(); }
}  // namespace

// The receiver is unnamed because it plays no part: unlike a default-centre post, it never stands
// in for a missing object.
void postDistributedNotification(const NSObjectPtr&, const NSNotificationName& name,
                                 const std::optional<std::string>& object,
                                 const std::optional<AnyDictionary>& userInfo) {
    // The final true asks for immediate delivery, even to suspended observers.
    center()->postNotificationName(name, textOrNone(object), userInfo ? Any(*userInfo) : Any(), true);
}

void addDistributedNotification(const NSObjectPtr& receiver, const NSNotificationName& name,
                                const std::optional<std::string>& object, NotificationHandler handler) {
    if (!receiver) return;
    center()->addObserver(receiver, receivedDistributed, name, textOrNone(object),
                          NSNotificationSuspensionBehaviorDeliverImmediately);
    notification_handlers::set(*receiver, &kHandlersKey, name, std::move(handler));
}

void removeDistributedNotification(const NSObjectPtr& receiver, const NSNotificationName& name) {
    if (!receiver) return;
    notification_handlers::removeName(*center(), *receiver, &kHandlersKey, name);
}

void removeAllDistributedNotifications(const NSObjectPtr& receiver) {
    if (!receiver) return;
    // Acts on this centre and this key alone, so the object's handlers for other centres stay.
    notification_handlers::removeAll(*center(), *receiver, &kHandlersKey);
}

void receivedDistributed(const NSObjectPtr& receiver, const NSNotificationPtr& notification) {
    if (receiver) notification_handlers::dispatch(*receiver, &kHandlersKey, notification);
}

}  // namespace zr
