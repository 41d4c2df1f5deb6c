#pragma once
// The distributed notification centre: notifications between processes,
// carried as D-Bus broadcast signals (DistributedNotificationMessage.h) on the
// system bus, so that a root daemon and the console user's programs meet; a
// process without a system bus uses the session bus, and one without either
// delivers to itself only.
//
// A notification reaches every process of the poster's user, or every
// process on the bus when posted to all sessions; the poster receives its own
// posts too. Its object is a text (other objects are not sent) and its user
// info a dictionary of property-list values. Deliveries run on the main run
// loop (the bus connection is one of its descriptor sources), and each one
// carries the sender's user id as the bus reports it (NSNotification::
// senderUID), absent when the sender left the bus before it could be asked.

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "Foundation/NSNotification.h"

class DBusConnection;
class DBusRunLoopSource;
struct DistributedNotificationMessage;

// What a suspended centre does with a notification for an observer.
enum NSNotificationSuspensionBehavior : unsigned {
    NSNotificationSuspensionBehaviorDrop = 1,      // thrown away
    NSNotificationSuspensionBehaviorCoalesce = 2,  // the latest per name and object kept until resumed
    NSNotificationSuspensionBehaviorHold = 3,      // all kept until resumed
    NSNotificationSuspensionBehaviorDeliverImmediately = 4,  // delivered even while suspended
};

enum NSDistributedNotificationOptions : unsigned {
    NSDistributedNotificationDeliverImmediately = 1u << 0,
    NSDistributedNotificationPostToAllSessions = 1u << 1,
};
constexpr NSDistributedNotificationOptions operator|(NSDistributedNotificationOptions a,
                                                     NSDistributedNotificationOptions b) {
    return static_cast<NSDistributedNotificationOptions>(static_cast<unsigned>(a) | static_cast<unsigned>(b));
}

class NSDistributedNotificationCenter : public NSNotificationCenter {
public:
    enum class Transport { none, systemBus, sessionBus, inProcess };

    // The process's centre; it lives until the process ends.
    static std::shared_ptr<NSDistributedNotificationCenter> defaultCenter();
    // A centre with a connection of its own (the bus is chosen, from the
    // environment, on first use).
    NSDistributedNotificationCenter();
    ~NSDistributedNotificationCenter() override;
    std::string className() const override { return "NSDistributedNotificationCenter"; }

    // addObserver:selector:name:object:suspensionBehavior: — `object` is a
    // text to match the sender's object, or null for any.
    void addObserver(const std::shared_ptr<NSObject>& observer, Selector selector,
                     std::optional<NSNotificationName> name, const Any& object,
                     NSNotificationSuspensionBehavior suspensionBehavior);
    // addObserver:selector:name:object: — coalesced while suspended.
    void addObserver(const std::shared_ptr<NSObject>& observer, Selector selector,
                     std::optional<NSNotificationName> name, const Any& object = {});
    // Block form with a suspension behaviour; the returned token removes it.
    std::shared_ptr<NSObject> addObserverForName(std::optional<NSNotificationName> name, const Any& object,
                                                 NSNotificationSuspensionBehavior suspensionBehavior, Block block);
    // addObserverForName:object:queue:usingBlock: — coalesced while suspended.
    std::shared_ptr<NSObject> addObserverForName(std::optional<NSNotificationName> name, const Any& object,
                                                 std::shared_ptr<DispatchQueue> queue, Block block);

    // postNotificationName:object:userInfo:deliverImmediately:
    void postNotificationName(const NSNotificationName& name, const Any& object, const Any& userInfo,
                              bool deliverImmediately);
    // postNotificationName:object:userInfo:options:
    void postNotificationName(const NSNotificationName& name, const Any& object, const Any& userInfo,
                              NSDistributedNotificationOptions options);
    using NSNotificationCenter::postNotificationName;
    // postNotification: and postNotificationName:object:userInfo: — neither
    // immediate nor to all sessions.
    void postNotification(const NSNotificationPtr& notification) override;

    // Delivers to this process's observers only, as the system's own notices
    // arrive (the poster is this process's user); for news this process
    // learnt itself that every program of the session learns on its own.
    void postNotificationNameInProcess(const NSNotificationName& name, const Any& object = {},
                                       const Any& userInfo = {});

    // A suspended centre applies each observer's suspension behaviour;
    // resuming delivers what was kept, on the calling thread.
    bool suspended() const;
    void setSuspended(bool suspended);

    // How this centre reaches other processes (none before first use).
    Transport transport() const;
    // Looks for a bus again when the centre has none: none was there at
    // first use (the centre then delivers to itself) or the bus dropped it.
    // Observers registered meanwhile receive from the bus found. The
    // transport in use afterwards.
    Transport reconnect();

private:
    struct Held;
    void post(DistributedNotificationMessage message);
    void deliverInProcess(DistributedNotificationMessage message);
    std::shared_ptr<DBusConnection> ensureTransport();
    void receive(DistributedNotificationMessage message);
    // Whether a registration with this behaviour takes the notification now;
    // otherwise it is dropped or kept for resumption through `later`.
    bool admit(NSNotificationSuspensionBehavior behavior, const std::shared_ptr<char>& registration,
               const NSNotificationPtr& notification, std::function<void(const NSNotificationPtr&)> later);
    Selector wrap(Selector selector, NSNotificationSuspensionBehavior behavior);
    Block wrap(Block block, NSNotificationSuspensionBehavior behavior);

    mutable std::mutex transportMutex_;
    Transport transport_ = Transport::none;
    std::unique_ptr<DBusRunLoopSource> source_;

    mutable std::mutex suspendMutex_;
    bool suspended_ = false;
    std::vector<Held> held_;
};
