/*
 * Puts the Core Foundation notification calls on top of an NSDistributedNotificationCenter. Adding
 * an observer registers a block there that converts the notification and calls the C callback; the
 * returned token is kept in a list guarded by a mutex, because removal is asked for by observer,
 * name and object. The free functions forward to the center they are given and do nothing when it
 * is null. While a callback runs, the sender's user ID can be read on that thread.
 */
#include "CoreFoundation/CFNotificationCenter.h"

#include "Foundation/NSDistributedNotificationCenter.h"

namespace {
// Per thread, so callbacks running on different threads do not see each other's sender.
thread_local std::optional<uid_t> currentSenderUID;
}  // namespace

CFNotificationCenter::CFNotificationCenter(std::shared_ptr<NSDistributedNotificationCenter> center)
    : center_(std::move(center)) {}

// The registered blocks hold a plain pointer to this object, so they have to be taken out before
// it goes away.
CFNotificationCenter::~CFNotificationCenter() {
    for (auto& registration : registrations_) center_->removeObserver(registration.token.get());
}

// Calls are not merged: registering the same observer twice makes two registrations, and one
// matching removal takes out both.
void CFNotificationCenter::addObserver(const void* observer, CFNotificationCallback callback,
                                       const CFStringRef& name, const CFStringRef& object,
                                       CFNotificationSuspensionBehavior suspensionBehavior) {
    if (!callback) return;
    auto self = this;
    auto token = center_->addObserverForName(
        name.optional(), object ? Any(object.string()) : Any(),
        static_cast<NSNotificationSuspensionBehavior>(suspensionBehavior),
        [self, observer, callback](const NSNotificationPtr& notification) {
            CFStringRef sentObject;
            // The callback receives the object as text; an object that is not a string arrives as
            // NULL.
            if (auto* text = notification->object().asString()) sentObject = *text;
            // Callbacks can nest. If one for user 1000 leads to another for user 1001 on the same
            // thread, the outer one must read 1000 again afterwards, so the previous value is put
            // back and not simply cleared.
            auto outer = currentSenderUID;
            currentSenderUID = notification->senderUID();
            callback(self, const_cast<void*>(observer), CFStringRef(notification->name()), sentObject,
                     notification->userInfo());
            currentSenderUID = outer;
        });
    // The lock covers just the list; the call into the center above is made without it.
    std::lock_guard lock(mutex_);
    registrations_.push_back(Registration{observer, name, object, std::move(token)});
}

// A NULL name or object in the request matches whatever was registered. Removing name "A" with a
// NULL object takes out both ("A", "x") and ("A", NULL), while removing ("A", "x") leaves ("A",
// NULL) in place.
void CFNotificationCenter::removeObserver(const void* observer, const CFStringRef& name, const CFStringRef& object,
                                          bool everything) {
    // Matches are collected under the lock and unregistered after it is dropped, so the center is
    // not called with mutex_ held. The copies keep the tokens for that second step.
    std::vector<Registration> removed;
    {
        std::lock_guard lock(mutex_);
        std::erase_if(registrations_, [&](const Registration& r) {
            if (r.observer != observer) return false;
            if (!everything) {
                if (name && r.name != name) return false;
                if (object && r.object != object) return false;
            }
            removed.push_back(r);
            return true;
        });
    }
    for (auto& registration : removed) center_->removeObserver(registration.token.get());
}

void CFNotificationCenter::post(const CFNotificationName& name, const CFStringRef& object,
                                const CFDictionaryRef& userInfo, CFOptionFlags options) {
    if (!name) return;
    // Options are translated one by one, so bits other than these two do not reach the center.
    unsigned flags = 0;
    if (options & kCFNotificationDeliverImmediately) flags |= NSDistributedNotificationDeliverImmediately;
    if (options & kCFNotificationPostToAllSessions) flags |= NSDistributedNotificationPostToAllSessions;
    center_->postNotificationName(name.string(), object ? Any(object.string()) : Any(), userInfo,
                                  static_cast<NSDistributedNotificationOptions>(flags));
}

CFNotificationCenterRef CFNotificationCenterGetDistributedCenter() {
    // Lives as long as the process, like the centre under it.
    static auto* center = new CFNotificationCenter(NSDistributedNotificationCenter::defaultCenter());
    return center;
}

void CFNotificationCenterAddObserver(CFNotificationCenterRef center, const void* observer,
                                     CFNotificationCallback callback, const CFStringRef& name,
                                     const CFStringRef& object,
                                     CFNotificationSuspensionBehavior suspensionBehavior) {
    if (center) center->addObserver(observer, callback, name, object, suspensionBehavior);
}

void CFNotificationCenterRemoveObserver(CFNotificationCenterRef center, const void* observer,
                                        const CFStringRef& name, const CFStringRef& object) {
    if (center) center->removeObserver(observer, name, object);
}

void CFNotificationCenterRemoveEveryObserver(CFNotificationCenterRef center, const void* observer) {
    if (center) center->removeObserver(observer, nullptr, nullptr, true);
}

// The flag can express immediate delivery alone; posting to all sessions takes the variant with
// options.
void CFNotificationCenterPostNotification(CFNotificationCenterRef center, const CFNotificationName& name,
                                          const CFStringRef& object, const CFDictionaryRef& userInfo,
                                          Boolean deliverImmediately) {
    if (center) center->post(name, object, userInfo, deliverImmediately ? kCFNotificationDeliverImmediately : 0);
}

void CFNotificationCenterPostNotificationWithOptions(CFNotificationCenterRef center, const CFNotificationName& name,
                                                     const CFStringRef& object, const CFDictionaryRef& userInfo,
                                                     CFOptionFlags options) {
    if (center) center->post(name, object, userInfo, options);
}

// Has a value only during a callback on the calling thread, and even then only if the notification
// carries a sender ID.
std::optional<uid_t> CFNotificationCenterCurrentSenderUID() { return currentSenderUID; }
