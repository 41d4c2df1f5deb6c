#pragma once
// The objects behind I/O Kit handles: registry entries, iterators and
// opened user clients, and the table of counted handles that refers to them.

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Foundation/Any.h"
#include "IOKit/IOKitLib.h"

struct IOKitObject {
    virtual ~IOKitObject() = default;
};

// An opened connection to a service; calls may come from several threads.
struct IOUserClient : IOKitObject {
    virtual IOReturn callStructMethod(std::uint32_t selector, const void* input, std::size_t inputSize, void* output,
                                      std::size_t* outputSize) = 0;
};

struct RegistryEntry : IOKitObject {
    std::uint64_t id = 0;
    // The entry's class first, then the classes it derives from; matching
    // by class accepts any of them.
    std::vector<std::string> classes;
    std::string name;
    // Read when asked for, so that counters are current.
    std::function<Any::Dictionary()> properties;
    std::shared_ptr<RegistryEntry> parent;
    // For services with a user client; none for the others.
    std::function<std::shared_ptr<IOUserClient>()> open;

    bool isKindOf(std::string_view className) const;
};

struct RegistryIterator : IOKitObject {
    std::mutex mutex;
    std::vector<std::shared_ptr<RegistryEntry>> entries;
    std::size_t next = 0;
};

// A stable identifier for an entry made from the same machine object each
// time (FNV-1a of a text naming it).
std::uint64_t RegistryEntryID(std::string_view identity);

namespace io_objects {
// A new handle with one reference.
io_object_t add(std::shared_ptr<IOKitObject> object);
std::shared_ptr<IOKitObject> find(io_object_t handle);
template <class T>
std::shared_ptr<T> find(io_object_t handle) {
    return std::dynamic_pointer_cast<T>(find(handle));
}
kern_return_t retain(io_object_t handle);
kern_return_t release(io_object_t handle);
// Handles alive now (tests check that callers release what they get).
std::size_t count();
}  // namespace io_objects
