/*
 * Keeps closures by notification name in a Table attached to the observing object, under a key
 * chosen by the caller. Edits happen inside updateAttachment, but closures that drop out are moved
 * to a local first, so their captures are destroyed after it returns. Delivery reads a copy.
 */
#include "NSObject/NotificationHandlers.h"

#include <any>
#include <utility>

namespace zr::notification_handlers {

void set(NSObject& object, const void* key, const NSNotificationName& name, NotificationHandler handler) {
    NotificationHandler replaced;  // released after the store's lock
    object.updateAttachment(key, [&](std::any& value) {
        // Whatever is not a Table, an empty any included, gives way to a new one.
        if (!std::any_cast<Table>(&value)) value = Table{};
        NotificationHandler& slot = (*std::any_cast<Table>(&value))[name];
        replaced = std::exchange(slot, std::move(handler));
    });
}

void remove(NSObject& object, const void* key, const NSNotificationName& name) {
    Table::node_type removed;
    object.updateAttachment(key, [&](std::any& value) {
        // extract moves the whole node out; a name without an entry yields an empty node.
        if (Table* table = std::any_cast<Table>(&value)) removed = table->extract(name);
    });
}

void clear(NSObject& object, const void* key) {
    Table removed;
    object.updateAttachment(key, [&](std::any& value) {
        if (Table* table = std::any_cast<Table>(&value)) removed.swap(*table);
    });
}

void dispatch(const NSObject& object, const void* key, const NSNotificationPtr& notification) {
    if (!notification) return;
    // A copy, so that a handler that changes the registrations while it runs
    // leaves this table alone.
    auto table = object.attachmentAs<Table>(key);
    if (!table) return;
    auto entry = table->find(notification->name());
    // An empty handler can be stored, and calling it would throw, so it counts as none.
    if (entry == table->end() || !entry->second) return;
    entry->second(notification);
}

void removeName(NSNotificationCenter& centre, NSObject& object, const void* key, const NSNotificationName& name) {
    // The centre's registration ends before the closure goes.
    centre.removeObserver(&object, name);
    remove(object, key, name);
}

void removeAll(NSNotificationCenter& centre, NSObject& object, const void* key) {
    centre.removeObserver(&object);
    clear(object, key);
}

}  // namespace zr::notification_handlers
