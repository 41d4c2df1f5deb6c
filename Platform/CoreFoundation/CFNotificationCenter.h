#pragma once
// The Core Foundation distributed notification centre, over the process's
// NSDistributedNotificationCenter: C-style observers (an opaque pointer and a
// callback), registered per name and object and removed by pointer.

#include <memory>
#include <mutex>
#include <optional>
#include <sys/types.h>
#include <vector>

#include "CoreFoundation/CFBase.h"

class NSDistributedNotificationCenter;
class NSObject;
class CFNotificationCenter;
using CFNotificationCenterRef = CFNotificationCenter*;
using CFNotificationName = CFStringRef;

// The callback gets the centre, the observer pointer it was registered with,
// the notification's name, its object (a text or NULL) and its user info (a
// dictionary or null). It runs on the main thread.
using CFNotificationCallback = void (*)(CFNotificationCenterRef center, void* observer, const CFNotificationName& name,
                                        const CFStringRef& object, const CFDictionaryRef& userInfo);

enum CFNotificationSuspensionBehavior : CFIndex {
    CFNotificationSuspensionBehaviorDrop = 1,
    CFNotificationSuspensionBehaviorCoalesce = 2,
    CFNotificationSuspensionBehaviorHold = 3,
    CFNotificationSuspensionBehaviorDeliverImmediately = 4,
};

inline constexpr CFOptionFlags kCFNotificationDeliverImmediately = 1u << 0;
inline constexpr CFOptionFlags kCFNotificationPostToAllSessions = 1u << 1;

// A CF centre over one distributed centre: the registrations of C-style
// observers, each one a block registration of the underlying centre.
class CFNotificationCenter {
public:
    explicit CFNotificationCenter(std::shared_ptr<NSDistributedNotificationCenter> center);
    CFNotificationCenter(const CFNotificationCenter&) = delete;
    CFNotificationCenter& operator=(const CFNotificationCenter&) = delete;
    ~CFNotificationCenter();

    const std::shared_ptr<NSDistributedNotificationCenter>& underlyingCenter() const { return center_; }
    void addObserver(const void* observer, CFNotificationCallback callback, const CFStringRef& name,
                     const CFStringRef& object, CFNotificationSuspensionBehavior suspensionBehavior);
    // NULL name or object: any. `everything`: all of the observer's.
    void removeObserver(const void* observer, const CFStringRef& name, const CFStringRef& object,
                        bool everything = false);
    void post(const CFNotificationName& name, const CFStringRef& object, const CFDictionaryRef& userInfo,
              CFOptionFlags options);

private:
    struct Registration {
        const void* observer;
        CFStringRef name;
        CFStringRef object;
        std::shared_ptr<NSObject> token;
    };
    std::shared_ptr<NSDistributedNotificationCenter> center_;
    std::mutex mutex_;
    std::vector<Registration> registrations_;
};

// The process's distributed centre (not to be released).
CFNotificationCenterRef CFNotificationCenterGetDistributedCenter();

// Registers `callback` for notifications named `name` (NULL: any name) whose
// object is `object` (NULL: any object). Registering again adds another
// registration.
void CFNotificationCenterAddObserver(CFNotificationCenterRef center, const void* observer,
                                     CFNotificationCallback callback, const CFStringRef& name,
                                     const CFStringRef& object,
                                     CFNotificationSuspensionBehavior suspensionBehavior);
// Removes the observer's registrations for `name` and `object` (NULL matches
// any).
void CFNotificationCenterRemoveObserver(CFNotificationCenterRef center, const void* observer,
                                        const CFStringRef& name, const CFStringRef& object);
void CFNotificationCenterRemoveEveryObserver(CFNotificationCenterRef center, const void* observer);

void CFNotificationCenterPostNotification(CFNotificationCenterRef center, const CFNotificationName& name,
                                          const CFStringRef& object, const CFDictionaryRef& userInfo,
                                          Boolean deliverImmediately);
// `options`: kCFNotificationDeliverImmediately, kCFNotificationPostToAllSessions.
void CFNotificationCenterPostNotificationWithOptions(CFNotificationCenterRef center, const CFNotificationName& name,
                                                     const CFStringRef& object, const CFDictionaryRef& userInfo,
                                                     CFOptionFlags options);

// Inside a callback: the user id of the process that posted the notification
// being delivered, as the bus reported it; none outside a callback or when
// the bus could not tell.
std::optional<uid_t> CFNotificationCenterCurrentSenderUID();
