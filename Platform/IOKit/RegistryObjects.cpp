/*
 * Keeps the process-wide table that turns integer handles into shared objects, and computes entry
 * identifiers. add() gives a handle one reference, retain() and release() move the count, and the
 * slot goes when it reaches zero. The table functions lock one mutex, so they may be called from
 * several threads.
 */
#include "IOKit/RegistryObjects.h"

#include <unordered_map>

bool RegistryEntry::isKindOf(std::string_view className) const {
    for (const auto& c : classes)
        if (c == className) return true;
    return false;
}

std::uint64_t RegistryEntryID(std::string_view identity) {
    std::uint64_t hash = 0xcbf29ce484222325ULL;
    for (unsigned char c : identity) {
        hash ^= c;
        hash *= 0x100000001b3ULL;
    }
    // Registry identifiers of the platform are well below 2^63.
    return hash >> 1;
}

namespace io_objects {

namespace {

// The count belongs to the handle and is separate from the shared_ptr's own: an object can outlive
// its slot while someone still holds a pointer from find().
struct Slot {
    std::shared_ptr<IOKitObject> object;
    int references = 0;
};

struct Table {
    std::mutex mutex;
    std::unordered_map<io_object_t, Slot> slots;
    io_object_t next = 0x1003;
};

Table& table() {
    static Table* t = new Table;  // outlives every static object that may still release
    return *t;
}

}  // namespace

// Handles run 0x1003, 0x1007, 0x100B and so on, and start over near the top of the positive 32-bit
// range. After that a number may still be in use, hence the loop.
io_object_t add(std::shared_ptr<IOKitObject> object) {
    auto& t = table();
    std::lock_guard lock(t.mutex);
    io_object_t handle;
    do {
        handle = t.next;
        t.next = t.next >= 0x7FFFFFF0u ? 0x1003 : t.next + 4;
    } while (t.slots.count(handle));
    t.slots[handle] = Slot{std::move(object), 1};
    return handle;
}

std::shared_ptr<IOKitObject> find(io_object_t handle) {
    auto& t = table();
    std::lock_guard lock(t.mutex);
    auto found = t.slots.find(handle);
    return found == t.slots.end() ? nullptr : found->second.object;
}

kern_return_t retain(io_object_t handle) {
    auto& t = table();
    std::lock_guard lock(t.mutex);
    auto found = t.slots.find(handle);
    if (found == t.slots.end()) return kIOReturnBadArgument;
    ++found->second.references;
    return kIOReturnSuccess;
}

kern_return_t release(io_object_t handle) {
    // Declared before the lock, so it is destroyed after the mutex is freed. A destructor that
    // releases another handle would otherwise block on the mutex its own thread holds.
    std::shared_ptr<IOKitObject> last;  // destroyed outside the lock
    auto& t = table();
    std::lock_guard lock(t.mutex);
    auto found = t.slots.find(handle);
    if (found == t.slots.end()) return kIOReturnBadArgument;
    if (--found->second.references == 0) {
        last = std::move(found->second.object);
        t.slots.erase(found);
    }
    return kIOReturnSuccess;
}

std::size_t count() {
    auto& t = table();
    std::lock_guard lock(t.mutex);
    return t.slots.size();
}

}  // namespace io_objects
