/*
 * Connects objects to the process's default notification centre. Adding registers the object with
 * `received` as the callback and stores the closure in a table attached to the object; on delivery
 * `received` finds the closure there by the notification's name.
 */
#include "NSObject/Notifications.h"

namespace zr {

namespace {
const char kHandlersKey = 0;  // its address is the attachment key

std::shared_ptr<NSNotificationCenter> center() { return NSNotificationCenter::defaultCenter(); }
}  // namespace

void postNotification(const NSObjectPtr& receiver, const NSNotificationName& name, const Any& object,
                      const std::optional<AnyDictionary>& userInfo) {
    // A null object becomes the receiver, so observers that filter on that sender match.
    Any sender = object.isNull() ? Any(receiver) : object;
    center()->postNotificationName(name, sender, userInfo ? Any(*userInfo) : Any());
}

void addNotification(const NSObjectPtr& receiver, const NSNotificationName& name, const Any& object,
                     NotificationHandler handler) {
    if (!receiver) return;
    center()->addObserver(receiver, received, name, object);
    // The table has one slot per name, whatever `object` was, so a second sender's registration
    // replaces the first one's closure.
    notification_handlers::set(*receiver, &kHandlersKey, name, std::move(handler));
}

void removeNotification(const NSObjectPtr& receiver, const NSNotificationName& name) {
    if (!receiver) return;
    notification_handlers::removeName(*center(), *receiver, &kHandlersKey, name);
}

void removeAllNotifications(const NSObjectPtr& receiver) {
    if (!receiver) return;
    notification_handlers::removeAll(*center(), *receiver, &kHandlersKey);
}

void received(const NSObjectPtr& receiver, const NSNotificationPtr& notification) {
    if (receiver) notification_handlers::dispatch(*receiver, &kHandlersKey, notification);
}

}  // namespace zr
