/*
 * Keeps a list of registrations and hands each posted notification to those whose name and sender
 * filters match. Posting by name builds a notification and goes through postNotification to
 * deliver, which picks the matches under the mutex and then calls them with the mutex released.
 * The list, the sweep size and the removed flags are shared between threads and guarded by that
 * mutex. Entries taken out are collected in a local vector, so that destroying their closures
 * cannot disturb the list while it is being edited.
 */
#include "Foundation/NSNotification.h"

#include <algorithm>

#include "Dispatch/DispatchQueue.h"

NSNotification::NSNotification(NSNotificationName name, Any object, Any userInfo)
    : name_(std::move(name)), object_(std::move(object)), userInfo_(std::move(userInfo)) {}

std::string NSNotification::description() const { return "NSConcreteNotification " + name_; }

std::shared_ptr<NSNotificationCenter> NSNotificationCenter::defaultCenter() {
    // Never destroyed: worker threads may still post while the process exits.
    static auto* center = new std::shared_ptr<NSNotificationCenter>(std::make_shared<NSNotificationCenter>());
    return *center;
}

namespace {
// The object a block registration is known by; the centre owns the block.
class ObserverToken : public NSObject {
public:
    std::string className() const override { return "__NSObserver"; }
};
}  // namespace

void NSNotificationCenter::addObserver(const std::shared_ptr<NSObject>& observer, Selector selector,
                                       std::optional<NSNotificationName> name, const Any& object) {
    // An empty selector would throw when called, and a null observer would count as gone from the
    // start.
    if (!observer || !selector) return;
    auto registration = std::make_shared<Registration>();
    registration->observer = observer;
    // The raw address serves for comparison in removeObserver and is not dereferenced. It still
    // works when an observer unregisters from its own destructor, where the weak pointer has
    // already expired.
    registration->identity = observer.get();
    registration->selector = std::move(selector);
    registration->name = std::move(name);
    registration->object = object;
    // Must be declared before the lock: locals are destroyed in reverse order, so the mutex is
    // unlocked first and the closures are released afterwards.
    std::vector<std::shared_ptr<Registration>> removed;  // released outside the lock
    std::lock_guard lock(mutex_);
    // With sweptSize_ at 0 the first sweep comes when the list reaches 64 entries; after a sweep
    // that leaves 100, the next comes at 264.
    registrations_.push_back(std::move(registration));
    // Observers that go without posts in between would otherwise pile up.
    if (registrations_.size() >= 2 * sweptSize_ + 64) dropDeadRegistrations(removed);
}

std::shared_ptr<NSObject> NSNotificationCenter::addObserverForName(std::optional<NSNotificationName> name,
                                                                   const Any& object,
                                                                   std::shared_ptr<DispatchQueue> queue,
                                                                   Block block) {
    auto token = std::make_shared<ObserverToken>();
    auto registration = std::make_shared<Registration>();
    // The centre keeps the token itself alive through the selector until the
    // token is removed, as the platform does.
    registration->observer = token;
    registration->identity = token.get();
    // Without the `keep` capture, a caller that ignores the returned token would leave `observer`
    // expired, and the next post would drop the block.
    registration->selector = [block = std::move(block), keep = token](const std::shared_ptr<NSObject>&,
                                                                     const NSNotificationPtr& n) {
        if (block) block(n);
    };
    registration->name = std::move(name);
    registration->object = object;
    registration->queue = std::move(queue);
    std::lock_guard lock(mutex_);
    registrations_.push_back(std::move(registration));
    return token;
}

// Returns true so that it can end an erase_if predicate, which does the actual erasing. Callers
// must test their conditions first, since the flag is set at once. The copy in `removed` keeps the
// registration alive after its slot in the list is overwritten.
bool NSNotificationCenter::takeOut(const std::shared_ptr<Registration>& r,
                                   std::vector<std::shared_ptr<Registration>>& removed) {
    r->removed = true;
    removed.push_back(r);
    return true;
}

void NSNotificationCenter::dropDeadRegistrations(std::vector<std::shared_ptr<Registration>>& removed) {
    std::erase_if(registrations_, [&](const std::shared_ptr<Registration>& r) {
        return r->observer.expired() && takeOut(r, removed);
    });
    sweptSize_ = registrations_.size();
}

void NSNotificationCenter::removeObserver(const NSObject* observer) {
    std::vector<std::shared_ptr<Registration>> removed;  // released outside the lock
    std::lock_guard lock(mutex_);
    std::erase_if(registrations_, [&](const std::shared_ptr<Registration>& r) {
        return r->identity == observer && takeOut(r, removed);
    });
}

void NSNotificationCenter::removeObserver(const NSObject* observer, std::optional<NSNotificationName> name,
                                          const Any& object) {
    std::vector<std::shared_ptr<Registration>> removed;
    std::lock_guard lock(mutex_);
    std::erase_if(registrations_, [&](const std::shared_ptr<Registration>& r) {
        if (r->identity != observer) return false;
        // A registration for any name has an empty optional, which differs from a given name, so
        // removing by name leaves it in place.
        if (name && r->name != name) return false;
        if (!object.isNull() && !(r->object == object)) return false;
        return takeOut(r, removed);
    });
}

bool NSNotificationCenter::objectMatches(const Any& filter, const Any& sender) {
    // A null filter accepts any sender, including a null one.
    if (filter.isNull()) return true;
    // Object senders match by identity, texts by value.
    if (filter.kind() == Any::Kind::object) return sender.kind() == Any::Kind::object && filter.asObject() == sender.asObject();
    return filter == sender;
}

void NSNotificationCenter::postNotification(const NSNotificationPtr& notification) { deliver(notification); }

void NSNotificationCenter::postNotificationName(const NSNotificationName& name, const Any& object,
                                                const Any& userInfo) {
    // Goes through the virtual method, so a subclass that overrides postNotification also receives
    // posts made by name.
    postNotification(NSNotification::create(name, object, userInfo));
}

void NSNotificationCenter::deliver(const NSNotificationPtr& notification) {
    if (!notification) return;
    std::vector<std::shared_ptr<Registration>> removed;  // released outside the lock
    // A snapshot of the matches: handlers may add or remove registrations while it is walked, and
    // one added during this post is not called for it.
    std::vector<std::shared_ptr<Registration>> matching;
    {
        std::lock_guard lock(mutex_);
        // One pass drops the dead and picks the matching.
        std::erase_if(registrations_, [&](const std::shared_ptr<Registration>& r) {
            if (r->observer.expired()) return takeOut(r, removed);
            if (r->name && *r->name != notification->name()) return false;
            if (objectMatches(r->object, notification->object())) matching.push_back(r);
            return false;
        });
        sweptSize_ = registrations_.size();
    }
    for (auto& r : matching) {
        {
            // A registration removed by an earlier handler of this post is skipped.
            std::lock_guard lock(mutex_);
            if (r->removed) continue;
        }
        // The strong reference lasts until the end of this iteration, so the observer cannot be
        // destroyed while its handler runs.
        auto observer = r->observer.lock();
        if (!observer) continue;  // observers are not retained
        // Waiting with sync on the queue that is already running this code could block forever, so
        // in that case the handler is called directly. Capturing by reference relies on sync
        // returning after the closure has run.
        if (r->queue && !r->queue->isCurrent()) {
            r->queue->sync([&] { r->selector(observer, notification); });
        } else {
            r->selector(observer, notification);
        }
    }
}

bool NSNotificationCenter::hasObserversForName(const NSNotificationName& name) const {
    std::lock_guard lock(mutex_);
    // Sender filters are not looked at, so a true result does not promise that a given
    // notification will be delivered.
    return std::any_of(registrations_.begin(), registrations_.end(),
                       [&](const auto& r) { return (!r->name || *r->name == name) && !r->observer.expired(); });
}

std::size_t NSNotificationCenter::registrationCount() const {
    std::lock_guard lock(mutex_);
    return registrations_.size();
}
