#pragma once
// The per-object table from notification name to handler, one per
// notification centre, kept as an attachment of the observing object.

#include <functional>
#include <map>

#include "Foundation/NSNotification.h"
#include "Foundation/NSObject.h"

namespace zr {

using NotificationHandler = std::function<void(const NSNotificationPtr& notification)>;

namespace notification_handlers {

using Table = std::map<NSNotificationName, NotificationHandler>;

// Sets the name's handler (replacing an earlier one), making the table on
// first use.
void set(NSObject& object, const void* key, const NSNotificationName& name, NotificationHandler handler);
// Deletes the name's entry when the object has a table.
void remove(NSObject& object, const void* key, const NSNotificationName& name);
// Empties the table when the object has one.
void clear(NSObject& object, const void* key);
// Calls the handler for the notification's name, if there is one.
void dispatch(const NSObject& object, const void* key, const NSNotificationPtr& notification);

// Ends the object's registrations for the name with the centre, whatever
// sender they were made for, and deletes the name's handler.
void removeName(NSNotificationCenter& centre, NSObject& object, const void* key, const NSNotificationName& name);
// Ends every registration of the object with the centre (also those made by
// other means) and empties its table.
void removeAll(NSNotificationCenter& centre, NSObject& object, const void* key);

}  // namespace notification_handlers
}  // namespace zr
