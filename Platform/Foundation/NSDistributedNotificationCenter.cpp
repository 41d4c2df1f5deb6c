/*
 * Carries notifications between processes over D-Bus, with delivery inside the process as the
 * fallback. A post becomes a message that is sent on the bus, or queued on the main queue when
 * there is none; both ways end in receive(), which builds the notification and hands it to the
 * base class. Observers are registered there through wrap(), so each delivery first asks admit()
 * whether to run now, be dropped or be kept. Kept notifications wait in `held_` until
 * setSuspended(false). The transport and the suspension state have separate mutexes, and observers
 * are called with neither held by this code.
 */
#include "Foundation/NSDistributedNotificationCenter.h"

#include <unistd.h>

#include "Dispatch/DispatchQueue.h"
#include "Foundation/DBusConnection.h"
#include "Foundation/DBusRunLoopSource.h"
#include "Foundation/DistributedNotificationMessage.h"

namespace {
// A notification posted with deliver-immediately is being delivered on this
// thread: suspended observers take it at once.
thread_local bool deliveringImmediately = false;

// Kept notifications of a suspended centre; beyond this the oldest go.
constexpr std::size_t kHeldLimit = 1024;

// Only a text object and a dictionary of user info travel.
DistributedNotificationMessage messageFor(const NSNotificationName& name, const Any& object, const Any& userInfo) {
    DistributedNotificationMessage message;
    message.name = name;
    // An object of another kind is left unset, and receive() then gives observers a null object.
    if (auto* text = object.asString()) message.object = *text;
    if (auto* dictionary = userInfo.asDictionary()) message.userInfo = *dictionary;
    return message;
}
}  // namespace

// One kept notification for one registration. `deliver` calls the observer's own code without
// passing through admit(), so resuming cannot put the notification back in the queue.
struct NSDistributedNotificationCenter::Held {
    std::weak_ptr<char> registration;
    bool coalesces = false;
    NSNotificationPtr notification;
    std::function<void(const NSNotificationPtr&)> deliver;
};

std::shared_ptr<NSDistributedNotificationCenter> NSDistributedNotificationCenter::defaultCenter() {
    // Never destroyed: deliveries may arrive while static objects go away.
    static auto* center = new std::shared_ptr<NSDistributedNotificationCenter>(
        std::make_shared<NSDistributedNotificationCenter>());
    return *center;
}

NSDistributedNotificationCenter::NSDistributedNotificationCenter() = default;

// Defined here, where DBusRunLoopSource and Held are complete; the header only declares them.
NSDistributedNotificationCenter::~NSDistributedNotificationCenter() = default;

NSDistributedNotificationCenter::Transport NSDistributedNotificationCenter::transport() const {
    std::lock_guard lock(transportMutex_);
    return transport_;
}

NSDistributedNotificationCenter::Transport NSDistributedNotificationCenter::reconnect() {
    {
        std::lock_guard lock(transportMutex_);
        // Clearing inProcess lets ensureTransport() search again, since it otherwise returns early
        // on that value. A live connection is left as it is.
        if (transport_ == Transport::inProcess) transport_ = Transport::none;
    }
    // Called after the block has released the mutex, because ensureTransport() takes the same
    // non-recursive lock.
    ensureTransport();
    return transport();
}

// Gives the live connection, or null when the centre delivers to itself. The lock is held for the
// whole search, so two threads using the centre first do not each open a connection.
std::shared_ptr<DBusConnection> NSDistributedNotificationCenter::ensureTransport() {
    std::lock_guard lock(transportMutex_);
    // A failed search is remembered, so later posts do not look for a bus each time; reconnect()
    // is what clears it.
    if (transport_ == Transport::inProcess) return nullptr;
    if (source_ && source_->connection()->isConnected()) return source_->connection();
    // First use, or the bus went away: look for a bus (again).
    source_.reset();
    std::weak_ptr<NSDistributedNotificationCenter> weak = weakSelf<NSDistributedNotificationCenter>();
    for (auto bus : {DBusConnection::Bus::system, DBusConnection::Bus::session}) {
        auto connection = DBusConnection::open(bus);
        if (!connection) continue;
        // The handler is handed to the connection itself, so a strong pointer in it could keep the
        // connection alive through its own handler. The centre is held weakly for the same reason.
        std::weak_ptr<DBusConnection> weakConnection = connection;
        bool matched = connection->addMatch(DistributedNotificationWire::matchRule(), [weak, weakConnection](
                                                                                       sd_bus_message* message) {
            auto center = weak.lock();
            auto connection = weakConnection.lock();
            if (!center || !connection) return;
            auto notification = DistributedNotificationWire::read(message);
            if (!notification) return;
            const char* sender = sd_bus_message_get_sender(message);
            // Delivered when the bus has said who sent it; the main thread
            // goes on meanwhile, and one sender's notifications keep their order.
            connection->unixUserOfAsync(sender ? sender : "", [weak, notification = std::move(*notification)](
                                                                  std::optional<uid_t> uid) mutable {
                auto center = weak.lock();
                if (!center) return;
                // The sender's id is taken from the bus's answer, replacing whatever the message
                // held.
                notification.senderUID = uid;
                center->receive(std::move(notification));
            });
        });
        // A bus that refuses the match would bring no notifications, so its connection is let go
        // and the next bus is tried.
        if (!matched) continue;
        transport_ = bus == DBusConnection::Bus::system ? Transport::systemBus : Transport::sessionBus;
        source_ = std::make_unique<DBusRunLoopSource>(connection);
        return connection;
    }
    transport_ = Transport::inProcess;
    return nullptr;
}

void NSDistributedNotificationCenter::post(DistributedNotificationMessage message) {
    message.posterUID = geteuid();
    // A post that was sent must not also be delivered here, or this process's observers would get
    // it twice.
    if (auto connection = ensureTransport()) {
        bool sent = connection->emitSignal(
            DistributedNotificationWire::kPath, DistributedNotificationWire::kInterface,
            DistributedNotificationWire::kMember,
            [&](sd_bus_message* m) { return DistributedNotificationWire::append(m, message); });
        // Sent: it comes back to us through the bus like to everyone else.
        if (sent) return;
    }
    // No bus, or the bus refused it: this process still sees its own post.
    deliverInProcess(std::move(message));
}

void NSDistributedNotificationCenter::deliverInProcess(DistributedNotificationMessage message) {
    message.senderUID = geteuid();
    std::weak_ptr<NSDistributedNotificationCenter> weak = weakSelf<NSDistributedNotificationCenter>();
    // Queued even when posting from the main thread, so observers run after the post has returned,
    // much as they do with the bus. The weak pointer keeps a waiting delivery from prolonging the
    // centre's life.
    DispatchQueue::main()->async([weak, message = std::move(message)]() mutable {
        if (auto center = weak.lock()) center->receive(std::move(message));
    });
}

void NSDistributedNotificationCenter::receive(DistributedNotificationMessage message) {
    if (!message.isFor(geteuid())) return;
    auto notification = NSNotification::create(message.name, message.object ? Any(*message.object) : Any(),
                                               message.userInfo ? Any(std::move(*message.userInfo)) : Any());
    notification->setSenderUID(message.senderUID);
    // An observer may cause another delivery on this thread before it returns, so the previous
    // value is put back afterwards instead of a plain false.
    bool outer = deliveringImmediately;
    deliveringImmediately = message.deliverImmediately;
    deliver(notification);
    deliveringImmediately = outer;
}

// Goes straight to the main queue without ensureTransport(), so it neither looks for a bus nor
// changes transport().
void NSDistributedNotificationCenter::postNotificationNameInProcess(const NSNotificationName& name,
                                                                   const Any& object, const Any& userInfo) {
    auto message = messageFor(name, object, userInfo);
    message.posterUID = geteuid();
    deliverInProcess(std::move(message));
}

void NSDistributedNotificationCenter::postNotificationName(const NSNotificationName& name, const Any& object,
                                                          const Any& userInfo, bool deliverImmediately) {
    // Both arms have the enum type, which selects the options overload. A plain integer would
    // convert to bool and call this same function again.
    postNotificationName(name, object, userInfo,
                         deliverImmediately ? NSDistributedNotificationDeliverImmediately
                                            : static_cast<NSDistributedNotificationOptions>(0));
}

void NSDistributedNotificationCenter::postNotificationName(const NSNotificationName& name, const Any& object,
                                                          const Any& userInfo,
                                                          NSDistributedNotificationOptions options) {
    auto message = messageFor(name, object, userInfo);
    message.deliverImmediately = (options & NSDistributedNotificationDeliverImmediately) != 0;
    message.toAllSessions = (options & NSDistributedNotificationPostToAllSessions) != 0;
    post(std::move(message));
}

void NSDistributedNotificationCenter::postNotification(const NSNotificationPtr& notification) {
    if (!notification) return;
    postNotificationName(notification->name(), notification->object(), notification->userInfo(),
                         static_cast<NSDistributedNotificationOptions>(0));
}

// Decides under the lock but leaves the call to the observer to wrap(), so an observer may itself
// call suspended() or setSuspended() without deadlock.
bool NSDistributedNotificationCenter::admit(NSNotificationSuspensionBehavior behavior,
                                            const std::shared_ptr<char>& registration,
                                            const NSNotificationPtr& notification,
                                            std::function<void(const NSNotificationPtr&)> later) {
    std::lock_guard lock(suspendMutex_);
    if (!suspended_ || deliveringImmediately || behavior == NSNotificationSuspensionBehaviorDeliverImmediately)
        return true;
    if (behavior == NSNotificationSuspensionBehaviorDrop) return false;
    // Drop and deliver-immediately have returned by now, so of the named behaviours only coalesce
    // gives true here.
    bool coalesces = behavior != NSNotificationSuspensionBehaviorHold;
    if (coalesces) {
        for (auto& held : held_) {
            // Coalescing is per registration: two observers of one name each keep their own latest
            // notification. Entries kept under the hold behaviour are not replaced.
            if (!held.coalesces || held.registration.lock() != registration) continue;
            if (held.notification->name() != notification->name() ||
                !(held.notification->object() == notification->object()))
                continue;
            // The newer notification takes the older one's place in the queue. With A1 and B1
            // kept, a new A2 leaves A2 and then B1.
            held.notification = notification;
            return false;
        }
    }
    // The limit counts the entries of all registrations together. With 1024 kept, the oldest goes
    // before the new one is added, whichever observer it was for.
    if (held_.size() >= kHeldLimit) held_.erase(held_.begin());
    held_.push_back(Held{registration, coalesces, notification, std::move(later)});
    return false;
}

NSNotificationCenter::Selector NSDistributedNotificationCenter::wrap(Selector selector,
                                                                     NSNotificationSuspensionBehavior behavior) {
    // `registration` lives exactly as long as the centre keeps the wrapped
    // selector, so kept notifications of a removed observer are skipped.
    auto registration = std::make_shared<char>();
    return [this, behavior, selector = std::move(selector), registration](const std::shared_ptr<NSObject>& observer,
                                                                        const NSNotificationPtr& notification) {
        // A kept notification holds its observer weakly, so waiting does not prolong the
        // observer's life; if it is gone on resumption, nothing is called.
        std::weak_ptr<NSObject> weakObserver = observer;
        auto later = [weakObserver, selector](const NSNotificationPtr& n) {
            if (auto o = weakObserver.lock()) selector(o, n);
        };
        if (admit(behavior, registration, notification, later)) selector(observer, notification);
    };
}

NSNotificationCenter::Block NSDistributedNotificationCenter::wrap(Block block,
                                                                  NSNotificationSuspensionBehavior behavior) {
    auto registration = std::make_shared<char>();
    return [this, behavior, block = std::move(block), registration](const NSNotificationPtr& notification) {
        // The block itself serves as the later delivery, so on resumption it runs directly on the
        // thread that called setSuspended().
        if (admit(behavior, registration, notification, block)) block(notification);
    };
}

void NSDistributedNotificationCenter::addObserver(const std::shared_ptr<NSObject>& observer, Selector selector,
                                                  std::optional<NSNotificationName> name, const Any& object,
                                                  NSNotificationSuspensionBehavior suspensionBehavior) {
    if (!observer || !selector) return;
    // Connects before registering, so that notifications from other processes can arrive. The
    // result is not needed: without a bus the observer still receives this process's own posts.
    ensureTransport();
    // The base class must be named, as the overload below has the same parameters and would wrap
    // the selector a second time.
    NSNotificationCenter::addObserver(observer, wrap(std::move(selector), suspensionBehavior), std::move(name),
                                      object);
}

void NSDistributedNotificationCenter::addObserver(const std::shared_ptr<NSObject>& observer, Selector selector,
                                                  std::optional<NSNotificationName> name, const Any& object) {
    addObserver(observer, std::move(selector), std::move(name), object, NSNotificationSuspensionBehaviorCoalesce);
}

std::shared_ptr<NSObject> NSDistributedNotificationCenter::addObserverForName(
    std::optional<NSNotificationName> name, const Any& object, NSNotificationSuspensionBehavior suspensionBehavior,
    Block block) {
    // A process that only observes never posts, so registering has to start the transport too.
    ensureTransport();
    return NSNotificationCenter::addObserverForName(std::move(name), object, nullptr,
                                                    wrap(std::move(block), suspensionBehavior));
}

std::shared_ptr<NSObject> NSDistributedNotificationCenter::addObserverForName(std::optional<NSNotificationName> name,
                                                                              const Any& object,
                                                                              std::shared_ptr<DispatchQueue> queue,
                                                                              Block block) {
    ensureTransport();
    return NSNotificationCenter::addObserverForName(std::move(name), object, std::move(queue),
                                                    wrap(std::move(block), NSNotificationSuspensionBehaviorCoalesce));
}

bool NSDistributedNotificationCenter::suspended() const {
    std::lock_guard lock(suspendMutex_);
    return suspended_;
}

void NSDistributedNotificationCenter::setSuspended(bool suspended) {
    std::vector<Held> resumed;
    {
        std::lock_guard lock(suspendMutex_);
        suspended_ = suspended;
        // Suspending keeps whatever is already in `held_`; only resuming empties it.
        if (suspended) return;
        // Taking the whole list lets the observers run after the lock is released, since one that
        // calls back into suspended() would otherwise deadlock. They run in the order in which the
        // entries were kept.
        resumed.swap(held_);
    }
    for (auto& held : resumed) {
        if (held.registration.expired()) continue;  // removed while suspended
        held.deliver(held.notification);
    }
}
