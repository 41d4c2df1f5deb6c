#include "NSObject/NotificationHandlers.h"

#include <any>
#include <utility>

namespace zr::notification_handlers {

namespace {
// A copy of the attached table, or none. Copied so that a handler that
// changes the registrations while it runs works on a table of its own.
std::optional<Table> read(const NSObject& object, const void* key) {
    std::any value = object.attachment(key);
    if (Table* table = std::any_cast<Table>(&value)) return std::move(*table);
    return std::nullopt;
}
}  // namespace

void set(NSObject& object, const void* key, const NSNotificationName& name, NotificationHandler handler) {
    Table table = read(object, key).value_or(Table{});
    table[name] = std::move(handler);
    object.setAttachment(key, std::move(table));
}

void remove(NSObject& object, const void* key, const NSNotificationName& name) {
    auto table = read(object, key);
    if (!table) return;
    table->erase(name);
    object.setAttachment(key, std::move(*table));
}

void clear(NSObject& object, const void* key) {
    if (!object.hasAttachment(key)) return;
    object.setAttachment(key, Table{});
}

void dispatch(const NSObject& object, const void* key, const NSNotificationPtr& notification) {
    if (!notification) return;
    auto table = read(object, key);
    if (!table) return;
    auto entry = table->find(notification->name());
    if (entry == table->end() || !entry->second) return;
    entry->second(notification);
}

void removeName(NSNotificationCenter& centre, NSObject& object, const void* key, const NSNotificationName& name) {
    centre.removeObserver(&object, name);
    remove(object, key, name);
}

void removeAll(NSNotificationCenter& centre, NSObject& object, const void* key) {
    centre.removeObserver(&object);
    clear(object, key);
}

}  // namespace zr::notification_handlers
