/*
 * Implements the registry calls on top of a table that maps handles to shared objects. A lookup
 * gathers matching entries into an iterator, which hands them out one by one under new handles.
 * Property calls turn a handle back into its entry and run that entry's reader, and opening an
 * entry yields a client that receives the struct calls. A handle of the wrong kind is refused in
 * the same way as an unknown one.
 */
#include "IOKit/IOKitLib.h"

#include <cstring>

#include "IOKit/RegistryEntries.h"
#include "IOKit/RegistryObjects.h"

namespace {

// Null for a handle that is no registry entry. The shared pointer keeps the entry alive for the
// rest of a call even if another thread releases the handle meanwhile.
std::shared_ptr<RegistryEntry> entryOf(io_object_t handle) { return io_objects::find<RegistryEntry>(handle); }

}  // namespace

// A null name gives a null value, which the lookups below refuse because it is no dictionary.
CFMutableDictionaryRef IOServiceMatching(const char* className) {
    if (!className) return Any();
    return Any::Dictionary{{"IOProviderClass", std::string(className)}};
}

CFMutableDictionaryRef IOServiceNameMatching(const char* name) {
    if (!name) return Any();
    return Any::Dictionary{{"IONameMatch", std::string(name)}};
}

kern_return_t IOServiceGetMatchingServices(mach_port_t, CFDictionaryRef matching, io_iterator_t* existing) {
    const Any::Dictionary* dictionary = matching.asDictionary();
    if (!dictionary || !existing) return kIOReturnBadArgument;
    auto iterator = std::make_shared<RegistryIterator>();
    // The list is fixed here, so devices that appear later are not seen by this iterator. No match
    // is still a success, and the empty iterator must be released like a full one.
    iterator->entries = registry_entries::matching(*dictionary);
    *existing = io_objects::add(iterator);
    return kIOReturnSuccess;
}

io_service_t IOServiceGetMatchingService(mach_port_t, CFDictionaryRef matching) {
    const Any::Dictionary* dictionary = matching.asDictionary();
    if (!dictionary) return 0;
    auto entries = registry_entries::matching(*dictionary);
    return entries.empty() ? 0 : io_objects::add(entries.front());
}

io_object_t IOIteratorNext(io_iterator_t iterator) {
    auto it = io_objects::find<RegistryIterator>(iterator);
    if (!it) return 0;
    // The position is shared by everyone holding this iterator. The lock lets two threads draw
    // from it without getting the same position twice.
    std::lock_guard lock(it->mutex);
    if (it->next >= it->entries.size()) return 0;
    return io_objects::add(it->entries[it->next++]);
}

kern_return_t IOObjectRelease(io_object_t object) { return io_objects::release(object); }
kern_return_t IOObjectRetain(io_object_t object) { return io_objects::retain(object); }

kern_return_t IOObjectGetClass(io_object_t object, io_name_t className) {
    auto e = entryOf(object);
    if (!className) return kIOReturnBadArgument;
    // Tries the handle as an entry, an iterator and a client in turn. An entry reports the first
    // of its classes.
    std::string name = e                                            ? e->classes.front()
                       : io_objects::find<RegistryIterator>(object) ? "IOIterator"
                       : io_objects::find<IOUserClient>(object)     ? "IOUserClient"
                                                                    : "";
    if (name.empty()) return kIOReturnBadArgument;
    // As a parameter the array is only a pointer, so the size must come from the type. At most 127
    // characters are copied, and the last byte is set because strncpy leaves longer names
    // unterminated.
    std::strncpy(className, name.c_str(), sizeof(io_name_t) - 1);
    className[sizeof(io_name_t) - 1] = '\0';
    return kIOReturnSuccess;
}

io_registry_entry_t IORegistryEntryFromPath(mach_port_t, const char* path) {
    if (!path) return 0;
    auto e = registry_entries::atPath(path);
    return e ? io_objects::add(e) : 0;
}

kern_return_t IORegistryEntryGetRegistryEntryID(io_registry_entry_t entry, std::uint64_t* entryID) {
    auto e = entryOf(entry);
    if (!e || !entryID) return kIOReturnBadArgument;
    *entryID = e->id;
    return kIOReturnSuccess;
}

kern_return_t IORegistryEntryCreateCFProperties(io_registry_entry_t entry, CFMutableDictionaryRef* properties,
                                                CFAllocatorRef, IOOptionBits) {
    auto e = entryOf(entry);
    // An entry without a property reader succeeds with an empty dictionary.
    if (!e || !properties) return kIOReturnBadArgument;
    *properties = e->properties ? e->properties() : Any::Dictionary{};
    return kIOReturnSuccess;
}

CFTypeRef IORegistryEntryCreateCFProperty(io_registry_entry_t entry, CFStringRef key, CFAllocatorRef, IOOptionBits) {
    auto e = entryOf(entry);
    if (!e || !key || !e->properties) return Any();
    // The reader produces the whole set even for one key, so a caller wanting several values does
    // less work by asking for all properties once.
    auto properties = e->properties();
    auto found = properties.find(key.string());
    return found == properties.end() ? Any() : found->second;
}

CFTypeRef IORegistryEntrySearchCFProperty(io_registry_entry_t entry, const char*, CFStringRef key, CFAllocatorRef,
                                          IOOptionBits options) {
    auto e = entryOf(entry);
    if (!e || !key) return Any();
    // Both flags are needed to climb; with only one of them the search stays at the entry itself.
    bool upwards = (options & kIORegistryIterateRecursively) && (options & kIORegistryIterateParents);
    for (auto current = e; current; current = upwards ? current->parent : nullptr) {
        // An ancestor without properties is stepped over and does not end the climb.
        if (!current->properties) continue;
        auto properties = current->properties();
        auto found = properties.find(key.string());
        if (found != properties.end()) return found->second;
    }
    return Any();
}

kern_return_t IORegistryEntryGetParentEntry(io_registry_entry_t entry, const char* plane, io_registry_entry_t* parent) {
    auto e = entryOf(entry);
    if (!e || !parent || !plane || std::strcmp(plane, kIOServicePlane) != 0) return kIOReturnBadArgument;
    // A root is told apart from bad arguments, so a caller walking upwards can see that it has
    // arrived.
    if (!e->parent) return kIOReturnNotFound;
    *parent = io_objects::add(e->parent);
    return kIOReturnSuccess;
}

kern_return_t IOServiceOpen(io_service_t service, task_port_t owningTask, std::uint32_t type, io_connect_t* connect) {
    auto e = entryOf(service);
    if (!e || !connect || owningTask != mach_task_self_ || type != 0) return kIOReturnBadArgument;
    // An entry that offers no client at all is unsupported; one whose client could not be made is
    // reported as not open.
    if (!e->open) return kIOReturnUnsupported;
    auto client = e->open();
    if (!client) return kIOReturnNotOpen;
    *connect = io_objects::add(client);
    return kIOReturnSuccess;
}

kern_return_t IOServiceClose(io_connect_t connect) {
    // Checks the kind first, so that closing an entry or iterator handle by mistake does not drop
    // a reference to it.
    if (!io_objects::find<IOUserClient>(connect)) return kIOReturnBadArgument;
    return io_objects::release(connect);
}

kern_return_t IOConnectCallStructMethod(io_connect_t connection, std::uint32_t selector, const void* inputStruct,
                                        std::size_t inputStructCnt, void* outputStruct, std::size_t* outputStructCnt) {
    auto client = io_objects::find<IOUserClient>(connection);
    if (!client) return kIOReturnBadArgument;
    return client->callStructMethod(selector, inputStruct, inputStructCnt, outputStruct, outputStructCnt);
}
