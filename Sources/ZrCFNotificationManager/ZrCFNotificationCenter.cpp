/*
 * Connects in-process observers to the system's distributed notification centre. Registrations
 * live in a map from name to records, and the system centre is told about a name only when its
 * first record arrives or its last one goes. An incoming notification enters through a plain
 * callback, is matched against the shared hub's map and is then delivered on the main queue. Two
 * locks split the work: one orders calls to the system centre, the other guards the map. Where
 * both are needed, the system centre's lock is taken first.
 */
#include "ZrCFNotificationManager/ZrCFNotificationCenter.h"

#include <cstdlib>
#include <utility>

#include "CoreFoundation/CFNotificationCenter.h"
#include "Dispatch/DispatchQueue.h"

namespace {

struct SharedHub {
    std::mutex mutex;
    std::shared_ptr<ZrCFNotificationCenter> hub;
};

// Allocated once and never deleted, so the mutex stays usable for callbacks that arrive while
// static objects are being destroyed at exit.
SharedHub& sharedHub() {
    static auto* instance = new SharedHub;
    return *instance;
}

// The observer pointer is ignored here: `receive` looks up the shared hub itself, so no raw hub
// address is ever dereferenced.
void systemCenterCallback(CFNotificationCenterRef, void*, const CFNotificationName& name, const CFStringRef&,
                          const CFDictionaryRef& userInfo) {
    ZrCFNotificationCenter::receive(name.optional(), userInfo, CFNotificationCenterCurrentSenderUID());
}

// The hub's address serves as the observer's identity, so removal has to pass the same address and
// name.
void observeAtSystemCenter(const ZrCFNotificationCenter* hub, const std::string& name) {
    CFNotificationCenterAddObserver(CFNotificationCenterGetDistributedCenter(), hub, systemCenterCallback, name,
                                    nullptr, CFNotificationSuspensionBehaviorDeliverImmediately);
}

void stopObservingAtSystemCenter(const ZrCFNotificationCenter* hub, const std::string& name) {
    CFNotificationCenterRemoveObserver(CFNotificationCenterGetDistributedCenter(), hub, name, nullptr);
}

// Posts to every session at once; a sandboxed process sends no user info.
void post(const std::string& name, const ZrCFNotificationCenter::UserInfo& userInfo, bool sandboxed) {
    // An empty Any stands for "no user info", whether the sandbox forbids it or the caller gave
    // none.
    Any info = sandboxed || !userInfo ? Any() : Any(*userInfo);
    CFNotificationCenterPostNotificationWithOptions(CFNotificationCenterGetDistributedCenter(), name, nullptr, info,
                                                    kCFNotificationDeliverImmediately |
                                                        kCFNotificationPostToAllSessions);
}

}  // namespace

std::shared_ptr<ZrCFNotificationCenter> ZrCFNotificationCenter::shared() {
    auto& s = sharedHub();
    std::lock_guard lock(s.mutex);
    if (!s.hub) s.hub = std::make_shared<ZrCFNotificationCenter>();
    return s.hub;
}

void ZrCFNotificationCenter::setShared(std::shared_ptr<ZrCFNotificationCenter> hub) {
    std::shared_ptr<ZrCFNotificationCenter> old;
    {
        // Only the pointer exchange happens under the lock.
        auto& s = sharedHub();
        std::lock_guard lock(s.mutex);
        old = std::exchange(s.hub, std::move(hub));
    }
    // `old` may be the last owner: its teardown runs here, outside the lock.
}

// The environment is read once; the answer stays fixed for the hub's lifetime.
ZrCFNotificationCenter::ZrCFNotificationCenter() : isSandbox_(std::getenv("APP_SANDBOX_CONTAINER_ID") != nullptr) {}

// The system centre knows the hub by its address, so its observations must end before that address
// is freed.
ZrCFNotificationCenter::~ZrCFNotificationCenter() { removeAllObservers(); }

void ZrCFNotificationCenter::addObserver(const std::shared_ptr<NSObject>& observer, const std::string& name,
                                         ReceiveHandler handler) {
    addObserver(observer, name, nullptr, std::move(handler), nullptr);
}

void ZrCFNotificationCenter::addObserver(const std::shared_ptr<NSObject>& observer, const std::string& name,
                                         Selector selector) {
    addObserver(observer, name, std::move(selector), nullptr, nullptr);
}

void ZrCFNotificationCenter::addObserver(const std::shared_ptr<NSObject>& observer, const std::string& name,
                                         Response response) {
    addObserver(observer, name, nullptr, nullptr, std::move(response));
}

// The public overloads meet here, each filling exactly one of the three handler slots. The system
// centre's lock is held from the map change to the observation, so a concurrent removal of the
// same name cannot fall between the two.
void ZrCFNotificationCenter::addObserver(const std::shared_ptr<NSObject>& observer, const std::string& name,
                                         Selector selector, ReceiveHandler handler, Response response) {
    if (name.empty()) return;
    ZrCFNotificationObserver::Handlers handlers{std::move(selector), std::move(handler), std::move(response)};
    std::lock_guard system(systemCenterMutex_);
    {
        std::lock_guard lock(mutex_);
        auto it = observerDict_.find(name);
        if (it != observerDict_.end()) {
            // The hub observes the name already.
            for (const auto& record : it->second)
                if (record->observer() == observer) {
                    // Replacing the handlers in place keeps the record's position in the delivery
                    // order, and a delivery already queued will use the new ones.
                    record->setHandlers(std::move(handlers));
                    return;
                }
            it->second.push_back(std::make_shared<ZrCFNotificationObserver>(observer, std::move(handlers)));
            return;
        }
        observerDict_[name].push_back(std::make_shared<ZrCFNotificationObserver>(observer, std::move(handlers)));
    }
    // Outside the registry lock: the system centre delivers under locks of
    // its own, and its deliveries take the registry lock.
    observeAtSystemCenter(this, name);
}

void ZrCFNotificationCenter::postCFNotification(const std::string& name, const UserInfo& userInfo) {
    post(name, userInfo, isSandbox_);
}

void ZrCFNotificationCenter::postCFNotification(const std::string& name, const UserInfo& userInfo,
                                                const std::shared_ptr<NSObject>& observer, ReceiveHandler callback) {
    // Registered first, so that a quick reply finds it.
    addObserver(observer, replyName(name), std::move(callback));
    postCFNotification(name, userInfo);
}

// The caller must hold `mutex_`. False covers both an unlisted name and one that still has
// records: with records for A and B, removing A returns false, and removing B then returns true
// and erases the entry.
bool ZrCFNotificationCenter::removeFromList(const NSObject* observer, const std::string& name) {
    auto it = observerDict_.find(name);
    if (it == observerDict_.end()) return false;
    std::erase_if(it->second, [&](const std::shared_ptr<ZrCFNotificationObserver>& record) {
        return !record->observer() || record->observer().get() == observer;
    });
    if (!it->second.empty()) return false;
    observerDict_.erase(it);
    return true;
}

void ZrCFNotificationCenter::removeObserver(const NSObject* observer, const std::optional<std::string>& name) {
    std::lock_guard system(systemCenterMutex_);
    std::vector<std::string> emptied;
    {
        std::lock_guard lock(mutex_);
        // The names are copied first because `removeFromList` erases map entries, which would
        // invalidate an iterator walking the map.
        std::vector<std::string> names;
        if (name)
            names.push_back(*name);
        else
            for (const auto& entry : observerDict_) names.push_back(entry.first);
        for (const auto& n : names)
            if (removeFromList(observer, n)) emptied.push_back(n);
    }
    // The map's lock is released by now, but the system centre's lock is still held, so a new
    // registration of the same name observes it after this call and is not undone by it.
    for (const auto& n : emptied) stopObservingAtSystemCenter(this, n);
}

void ZrCFNotificationCenter::removeAllObservers() {
    std::lock_guard system(systemCenterMutex_);
    Registry removed;
    {
        std::lock_guard lock(mutex_);
        // Swapping empties the registry in one step, so deliveries arriving from here on find no
        // records.
        removed.swap(observerDict_);
    }
    for (const auto& entry : removed) stopObservingAtSystemCenter(this, entry.first);
    // The records (and the objects they keep) go here, outside the lock.
}

ZrCFNotificationCenter::Registry ZrCFNotificationCenter::observerDict() const {
    std::lock_guard lock(mutex_);
    return observerDict_;
}

void ZrCFNotificationCenter::setObserverDict(Registry dict) {
    std::lock_guard lock(mutex_);
    // The old records end up in `dict`, which outlives the lock guard, so they are released after
    // the lock is.
    observerDict_.swap(dict);
}

// Runs on whatever thread the system centre calls from; it only copies the matching records and
// queues them.
void ZrCFNotificationCenter::receive(const std::optional<std::string>& name, const Any& userInfo,
                                     std::optional<uid_t> senderUID) {
    if (!name) return;
    // This local owner keeps the hub and its mutex alive even if `setShared` replaces it
    // meanwhile.
    auto hub = shared();
    std::vector<std::shared_ptr<ZrCFNotificationObserver>> records;
    {
        std::lock_guard lock(hub->mutex_);
        auto it = hub->observerDict_.find(*name);
        if (it == hub->observerDict_.end()) return;
        records = it->second;
    }
    UserInfo info;
    if (const auto* dict = userInfo.asDictionary()) info = *dict;
    auto main = DispatchQueue::main();
    for (const auto& record : records) {
        if (!record->observer()) continue;
        // The block owns the record, so removing an observer does not cancel a delivery already
        // queued.
        main->async([record, info, name = *name, senderUID] { deliver(record, info, name, senderUID); });
    }
}

void ZrCFNotificationCenter::deliver(const std::shared_ptr<ZrCFNotificationObserver>& record,
                                     const UserInfo& userInfo, const std::string& name,
                                     std::optional<uid_t> senderUID) {
    // Works on a copy, so the record's lock is not held during the call and a handler may register
    // itself again.
    auto handlers = record->handlers();
    if (handlers.selector) {
        if (record->observer()) handlers.selector(record->observer(), userInfo);
    } else if (handlers.receiveHandler) {
        handlers.receiveHandler(userInfo, senderUID);
    } else if (handlers.callbackHandler) {
        // The reply asks whichever hub is shared when it is called, not the one that received the
        // request. A request "N" is answered as "N__Zr__callback".
        Reply reply = [name](const UserInfo& answer) { post(replyName(name), answer, shared()->isSandbox()); };
        handlers.callbackHandler(userInfo, reply, senderUID);
    }
}
