#pragma once
// Notifications and notification centres. A centre keeps every registration
// (registering twice delivers twice), does not retain observers, and delivers
// synchronously on the posting thread. Registrations of observers that have
// gone are dropped by the next post (and by registering, once they could
// outnumber the living), so a post costs what the live registrations cost.

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

#include "Foundation/Any.h"
#include "Foundation/NSObject.h"

class DispatchQueue;

using NSNotificationName = std::string;

class NSNotification : public NSObject {
public:
    // `object` is the sender: an object reference for the default and
    // workspace centres, a text for the distributed centre, or null.
    NSNotification(NSNotificationName name, Any object = {}, Any userInfo = {});
    static std::shared_ptr<NSNotification> create(NSNotificationName name, Any object = {}, Any userInfo = {}) {
        return std::make_shared<NSNotification>(std::move(name), std::move(object), std::move(userInfo));
    }

    std::string className() const override { return "NSNotification"; }
    std::string description() const override;

    const NSNotificationName& name() const { return name_; }
    const Any& object() const { return object_; }
    // A dictionary or null.
    const Any& userInfo() const { return userInfo_; }
    // For notifications from another process: the sender's user id, when the
    // transport could learn it.
    std::optional<uid_t> senderUID() const { return senderUID_; }
    void setSenderUID(std::optional<uid_t> uid) { senderUID_ = uid; }

private:
    NSNotificationName name_;
    Any object_;
    Any userInfo_;
    std::optional<uid_t> senderUID_;
};

using NSNotificationPtr = std::shared_ptr<NSNotification>;

class NSNotificationCenter : public NSObject {
public:
    // The observer's method bound to the centre: it gets the (living)
    // observer and the notification.
    using Selector = std::function<void(const std::shared_ptr<NSObject>& observer, const NSNotificationPtr&)>;
    using Block = std::function<void(const NSNotificationPtr&)>;

    NSNotificationCenter() = default;
    static std::shared_ptr<NSNotificationCenter> defaultCenter();
    std::string className() const override { return "NSNotificationCenter"; }

    // addObserver:selector:name:object: — `name` empty for any name, `object`
    // null for any sender. The observer is held weakly.
    void addObserver(const std::shared_ptr<NSObject>& observer, Selector selector,
                     std::optional<NSNotificationName> name, const Any& object = {});
    // addObserverForName:object:queue:usingBlock: — the centre keeps the
    // block until the returned token is removed. With a queue the block runs
    // there and the post waits for it; without, on the posting thread.
    std::shared_ptr<NSObject> addObserverForName(std::optional<NSNotificationName> name, const Any& object,
                                                 std::shared_ptr<DispatchQueue> queue, Block block);

    // removeObserver: — every registration of the observer (or token).
    void removeObserver(const NSObject* observer);
    // removeObserver:name:object: — empty name / null object match any.
    void removeObserver(const NSObject* observer, std::optional<NSNotificationName> name, const Any& object = {});

    virtual void postNotification(const NSNotificationPtr& notification);
    void postNotificationName(const NSNotificationName& name, const Any& object = {}, const Any& userInfo = {});

    // Number of registrations kept, dead ones not yet dropped included (for
    // tests and diagnostics).
    std::size_t registrationCount() const;

protected:
    // Delivers to the matching registrations of this process, synchronously.
    void deliver(const NSNotificationPtr& notification);
    // True when some registration would receive a notification of this name.
    bool hasObserversForName(const NSNotificationName& name) const;

private:
    struct Registration {
        std::weak_ptr<NSObject> observer;
        const NSObject* identity = nullptr;
        Selector selector;
        std::optional<NSNotificationName> name;
        Any object;
        std::shared_ptr<DispatchQueue> queue;
        bool removed = false;  // guarded by the centre's mutex
    };
    static bool objectMatches(const Any& filter, const Any& sender);
    // Drops the registrations whose observer has gone; `removed` collects
    // them so that they are released after the lock. Mutex held.
    void dropDeadRegistrations(std::vector<std::shared_ptr<Registration>>& removed);
    // Takes `r` out of the list and marks it, so that a post in progress skips it.
    static bool takeOut(const std::shared_ptr<Registration>& r, std::vector<std::shared_ptr<Registration>>& removed);
    mutable std::recursive_mutex mutex_;
    std::vector<std::shared_ptr<Registration>> registrations_;
    // The size after the last sweep; registering sweeps again when the list
    // has doubled since, so that dead registrations stay a bounded share.
    std::size_t sweptSize_ = 0;
};
