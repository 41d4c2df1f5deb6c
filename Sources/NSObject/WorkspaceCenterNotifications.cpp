/*
 * Connects objects to the shared workspace's notification centre. Registrations name
 * `receivedWorkspace` as the callback; the closure waits in a table attached to the object and is
 * found by the notification's name on delivery.
 */
#include "AppKit/NSWorkspace.h"
#include "NSObject/Notifications.h"

namespace zr {

namespace {
const char kHandlersKey = 0;  // its address is the attachment key

std::shared_ptr<NSNotificationCenter> center() { return NSWorkspace::sharedWorkspace()->notificationCenter(); }
}  // namespace

void postWorkspaceNotification(const NSObjectPtr&, const NSNotificationName& name, const Any& object,
                               const std::optional<AnyDictionary>& userInfo) {
    // A null object is passed on as it is; the receiver does not replace it.
    center()->postNotificationName(name, object, userInfo ? Any(*userInfo) : Any());
}

void addWorkspaceNotification(const NSObjectPtr& receiver, const NSNotificationName& name, const Any& object,
                              NotificationHandler handler) {
    if (!receiver) return;
    center()->addObserver(receiver, receivedWorkspace, name, object);
    // Replaces the closure for this name, while the addObserver call above adds a further
    // registration each time.
    notification_handlers::set(*receiver, &kHandlersKey, name, std::move(handler));
}

void removeWorkspaceNotification(const NSObjectPtr& receiver, const NSNotificationName& name) {
    if (!receiver) return;
    notification_handlers::removeName(*center(), *receiver, &kHandlersKey, name);
}

void removeAllWorkspaceNotifications(const NSObjectPtr& receiver) {
    // A null receiver has neither registrations nor a table, so there is nothing to end.
    if (!receiver) return;
    notification_handlers::removeAll(*center(), *receiver, &kHandlersKey);
}

void receivedWorkspace(const NSObjectPtr& receiver, const NSNotificationPtr& notification) {
    if (receiver) notification_handlers::dispatch(*receiver, &kHandlersKey, notification);
}

}  // namespace zr
