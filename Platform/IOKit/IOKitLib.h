#pragma once
// The I/O registry and user clients as the programs call them. Entries are
// made from sysfs under the platform root each time services are looked up
// (RegistryEntries.h says which and with which properties); their
// properties are read when asked for, so counters are current. Handles are
// counted references: every object a call returns is released with
// IOObjectRelease. Safe to call from any thread.

#include <cstddef>
#include <cstdint>

#include "CoreFoundation/CFBase.h"
#include "Darwin/Mach.h"

using IOReturn = kern_return_t;
using IOOptionBits = std::uint32_t;
using io_object_t = mach_port_t;
using io_service_t = io_object_t;
using io_iterator_t = io_object_t;
using io_registry_entry_t = io_object_t;
using io_connect_t = io_object_t;
using task_port_t = mach_port_t;
using io_name_t = char[128];
using io_string_t = char[512];

inline constexpr IOReturn kIOReturnSuccess = 0;
inline constexpr IOReturn kIOReturnError = static_cast<IOReturn>(0xe00002bc);
inline constexpr IOReturn kIOReturnNoMemory = static_cast<IOReturn>(0xe00002bd);
inline constexpr IOReturn kIOReturnNoResources = static_cast<IOReturn>(0xe00002be);
inline constexpr IOReturn kIOReturnNotPrivileged = static_cast<IOReturn>(0xe00002c1);
inline constexpr IOReturn kIOReturnBadArgument = static_cast<IOReturn>(0xe00002c2);
inline constexpr IOReturn kIOReturnUnsupported = static_cast<IOReturn>(0xe00002c7);
inline constexpr IOReturn kIOReturnNotOpen = static_cast<IOReturn>(0xe00002cd);
inline constexpr IOReturn kIOReturnNotFound = static_cast<IOReturn>(0xe00002f0);

inline constexpr mach_port_t kIOMainPortDefault = 0;
inline constexpr mach_port_t kIOMasterPortDefault = 0;
inline constexpr const char* kIOServicePlane = "IOService";
inline constexpr const char* kIODeviceTreePlane = "IODeviceTree";
inline constexpr IOOptionBits kIORegistryIterateRecursively = 0x00000001;
inline constexpr IOOptionBits kIORegistryIterateParents = 0x00000002;

// Matching dictionaries: by class (and its subclasses), by name.
CFMutableDictionaryRef IOServiceMatching(const char* className);
CFMutableDictionaryRef IOServiceNameMatching(const char* name);

// The services a matching dictionary selects, in registry order; an empty
// iterator when none does. kIOReturnBadArgument for a dictionary that is
// not a matching dictionary.
kern_return_t IOServiceGetMatchingServices(mach_port_t mainPort, CFDictionaryRef matching, io_iterator_t* existing);
// The first of them; 0 when none.
io_service_t IOServiceGetMatchingService(mach_port_t mainPort, CFDictionaryRef matching);
// The next object, or 0 at the end.
io_object_t IOIteratorNext(io_iterator_t iterator);
kern_return_t IOObjectRelease(io_object_t object);
kern_return_t IOObjectRetain(io_object_t object);
kern_return_t IOObjectGetClass(io_object_t object, io_name_t className);

// An entry by path: "IODeviceTree:/" (the firmware's root node) and
// "IOService:/" (the platform expert). 0 for other paths.
io_registry_entry_t IORegistryEntryFromPath(mach_port_t mainPort, const char* path);
kern_return_t IORegistryEntryGetRegistryEntryID(io_registry_entry_t entry, std::uint64_t* entryID);
kern_return_t IORegistryEntryCreateCFProperties(io_registry_entry_t entry, CFMutableDictionaryRef* properties,
                                                CFAllocatorRef allocator, IOOptionBits options);
// One property; null when the entry lacks it.
CFTypeRef IORegistryEntryCreateCFProperty(io_registry_entry_t entry, CFStringRef key, CFAllocatorRef allocator,
                                          IOOptionBits options);
// The property of the entry or, with kIORegistryIterateRecursively and
// kIORegistryIterateParents, of its nearest ancestor that has it. The
// entries made here have no children, so a search downwards finds what
// the entry itself holds.
CFTypeRef IORegistryEntrySearchCFProperty(io_registry_entry_t entry, const char* plane, CFStringRef key,
                                          CFAllocatorRef allocator, IOOptionBits options);
// The parent in the service plane; kIOReturnNotFound at the root.
kern_return_t IORegistryEntryGetParentEntry(io_registry_entry_t entry, const char* plane, io_registry_entry_t* parent);

// User clients: only "AppleSMC" services open (SMC.h). IOServiceOpen needs
// the task's own port and type 0.
kern_return_t IOServiceOpen(io_service_t service, task_port_t owningTask, std::uint32_t type, io_connect_t* connect);
kern_return_t IOServiceClose(io_connect_t connect);
kern_return_t IOConnectCallStructMethod(io_connect_t connection, std::uint32_t selector, const void* inputStruct,
                                        std::size_t inputStructCnt, void* outputStruct, std::size_t* outputStructCnt);
