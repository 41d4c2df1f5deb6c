#pragma once
// The system configuration dynamic store: the console user and the network
// state of the primary service. Every read is made afresh (inside a
// sampling scope, an interface's existence and kind are looked up once for
// the scope); safe from any thread.
//
// Keys and their values (dictionaries):
//   "State:/Network/Global/IPv4"        "PrimaryInterface", "PrimaryService",
//                                       "Router": the default route of
//                                       /proc/net/route with the lowest metric
//   "Setup:/Network/Service/<id>"       "UserDefinedName": "Wi-Fi", "Ethernet" or "PPP"
//   "Setup:/Network/Service/<id>/Interface"  "DeviceName", "Hardware" ("AirPort"
//                                       for wireless interfaces, "Ethernet",
//                                       "PPP") and "Type"
//   "State:/Network/Interface/<if>/IPv4"  "Addresses", "SubnetMasks": the
//                                       interface's IPv4 addresses in the
//                                       order getifaddrs lists them
// A service's identifier is its interface's name. The network name of a
// Wi-Fi link is not kept here ("State:/Network/Interface/<if>/AirPort" has
// no value): CoreWLAN answers it. Interfaces and routes come from
// /sys/class/net and /proc/net/route under the platform root; addresses
// from the running machine's getifaddrs.

#include <memory>
#include <string>
#include <sys/types.h>

#include "CoreFoundation/CFBase.h"

class SCDynamicStore {
public:
    explicit SCDynamicStore(std::string name) : name_(std::move(name)) {}
    const std::string& name() const { return name_; }

private:
    std::string name_;
};
// A store session; the calls here also accept none (nullptr).
using SCDynamicStoreRef = std::shared_ptr<SCDynamicStore>;
struct SCDynamicStoreContext;
using SCDynamicStoreCallBack = void (*)(SCDynamicStoreRef, CFArrayRef, void*);

inline void CFRelease(const SCDynamicStoreRef&) {}

// A session named `name`; change notifications are not offered (the
// callout must be null). None for a null name or a callout.
SCDynamicStoreRef SCDynamicStoreCreate(CFAllocatorRef allocator, CFStringRef name, SCDynamicStoreCallBack callout,
                                       SCDynamicStoreContext* context);
// The value of a key; null when the store has none.
CFPropertyListRef SCDynamicStoreCopyValue(const SCDynamicStoreRef& store, CFStringRef key);

// The user logged in at the console: the active session of seat0 as
// systemd-logind records it (under the platform root). A greeter session
// reads as "loginwindow"; none when seat0 has no active session. On a name,
// `uid` (when given) receives the session's user id and `gid` (when given)
// that user's primary group from the user database.
CFStringRef SCDynamicStoreCopyConsoleUser(SCDynamicStoreRef store, uid_t* uid, gid_t* gid);
