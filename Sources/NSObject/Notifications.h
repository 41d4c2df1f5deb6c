#pragma once
// Posting and observing notifications through closures, for any object and
// three centres: the process's default centre, the distributed centre shared
// by the user's processes, and the shared workspace's centre.
//
// The object registers itself with the centre (each call adds a
// registration) and keeps, per centre, one handler per name: registering a
// name twice delivers each notification twice, both times to the latest
// handler. The remove operations end every registration of the name (or of
// the centre) at once. Handlers run synchronously on the thread on which the
// centre delivers. Registering, removing and delivering for one object
// belong on one thread.

#include <optional>
#include <string>

#include "Foundation/Any.h"
#include "Foundation/NSNotification.h"
#include "Foundation/NSObject.h"
#include "NSObject/NotificationHandlers.h"

namespace zr {

// Default centre. Posting without an object sends the receiver as the
// object; registering without an object observes every sender.
void postNotification(const NSObjectPtr& receiver, const NSNotificationName& name, const Any& object = {},
                      const std::optional<AnyDictionary>& userInfo = std::nullopt);
void addNotification(const NSObjectPtr& receiver, const NSNotificationName& name, const Any& object,
                     NotificationHandler handler);
void removeNotification(const NSObjectPtr& receiver, const NSNotificationName& name);
void removeAllNotifications(const NSObjectPtr& receiver);
// The default centre's dispatch: calls the receiver's handler for the name.
void received(const NSObjectPtr& receiver, const NSNotificationPtr& notification);

// Distributed centre: the object is a text; posting without one sends none.
// Posts are delivered immediately, and registrations take notifications
// immediately even while the centre is suspended.
void postDistributedNotification(const NSObjectPtr& receiver, const NSNotificationName& name,
                                 const std::optional<std::string>& object = std::nullopt,
                                 const std::optional<AnyDictionary>& userInfo = std::nullopt);
void addDistributedNotification(const NSObjectPtr& receiver, const NSNotificationName& name,
                                const std::optional<std::string>& object, NotificationHandler handler);
void removeDistributedNotification(const NSObjectPtr& receiver, const NSNotificationName& name);
void removeAllDistributedNotifications(const NSObjectPtr& receiver);
void receivedDistributed(const NSObjectPtr& receiver, const NSNotificationPtr& notification);

// The shared workspace's centre. Posting without an object sends none.
void postWorkspaceNotification(const NSObjectPtr& receiver, const NSNotificationName& name, const Any& object = {},
                               const std::optional<AnyDictionary>& userInfo = std::nullopt);
void addWorkspaceNotification(const NSObjectPtr& receiver, const NSNotificationName& name, const Any& object,
                              NotificationHandler handler);
void removeWorkspaceNotification(const NSObjectPtr& receiver, const NSNotificationName& name);
void removeAllWorkspaceNotifications(const NSObjectPtr& receiver);
void receivedWorkspace(const NSObjectPtr& receiver, const NSNotificationPtr& notification);

}  // namespace zr
