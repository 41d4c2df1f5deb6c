#pragma once
// Requests and replies between processes over the system's distributed
// notification centre. Objects register for a name with a selector, a
// handler or a responder; the hub observes each name once at the system
// centre and calls every registration of the name on the main queue, in
// registration order. A reply to a notification named N is posted as
// N + "__Zr__callback".
//
// Registered objects are kept alive until they are removed. Handlers and
// responders learn the user id of the process that posted (none when the
// bus could not tell), so that they can refuse senders they must not serve.
//
//   hub->addObserver(self, "NotificationNameCleanFilesPro_Velmora",
//       [](const auto& info, const auto& reply, std::optional<uid_t> sender) { ... reply(answer); });

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

#include "Foundation/Any.h"
#include "Foundation/NSObject.h"

class ZrCFNotificationObserver;

class ZrCFNotificationCenter : public NSObject {
public:
    using UserInfo = std::optional<AnyDictionary>;
    // The observer's method, called with the user info as its one argument.
    using Selector = std::function<void(const std::shared_ptr<NSObject>& observer, const UserInfo& userInfo)>;
    using ReceiveHandler = std::function<void(const UserInfo& userInfo, std::optional<uid_t> senderUID)>;
    // Posts the reply; meant to be called while the responder runs.
    using Reply = std::function<void(const UserInfo& answer)>;
    using Response = std::function<void(const UserInfo& userInfo, const Reply& reply, std::optional<uid_t> senderUID)>;

    // The hub everyone uses, made on first use with an empty registry. The
    // system centre's deliveries always go to the hub stored here.
    static std::shared_ptr<ZrCFNotificationCenter> shared();
    static void setShared(std::shared_ptr<ZrCFNotificationCenter> hub);

    // The suffix of reply names.
    static constexpr const char* callbackSuffix = "__Zr__callback";
    static std::string replyName(const std::string& name) { return name + callbackSuffix; }

    // A sandboxed process (APP_SANDBOX_CONTAINER_ID set when the hub is
    // made) never sends user info, in requests or in replies.
    ZrCFNotificationCenter();
    ~ZrCFNotificationCenter() override;
    std::string className() const override { return "ZrCFNotificationCenter"; }

    bool isSandbox() const { return isSandbox_; }

    // Registration: an empty name is ignored; the same observer registered
    // again for a name has its record's handlers replaced.
    void addObserver(const std::shared_ptr<NSObject>& observer, const std::string& name, ReceiveHandler handler);
    void addObserver(const std::shared_ptr<NSObject>& observer, const std::string& name, Selector selector);
    void addObserver(const std::shared_ptr<NSObject>& observer, const std::string& name, Response response);

    // Posts to every session, delivering at once.
    void postCFNotification(const std::string& name, const UserInfo& userInfo = std::nullopt);
    // Registers `callback` as the observer's handler for the reply name, then
    // posts the request; the registration stays after the reply.
    void postCFNotification(const std::string& name, const UserInfo& userInfo,
                            const std::shared_ptr<NSObject>& observer, ReceiveHandler callback);

    // The observer's registrations for the name, or for every name when the
    // name is absent; a name left without registrations is no longer
    // observed at the system centre.
    void removeObserver(const NSObject* observer, const std::optional<std::string>& name = std::nullopt);
    void removeAllObservers();

    // The registry: name -> records in registration order. Setting it
    // replaces the records as they are; what the hub observes at the system
    // centre does not change.
    using Registry = std::map<std::string, std::vector<std::shared_ptr<ZrCFNotificationObserver>>>;
    Registry observerDict() const;
    void setObserverDict(Registry dict);

    // The system centre's callback: the registrations of `name` in the shared
    // hub are scheduled on the main queue with the user info (a dictionary,
    // else none) and the sender's user id.
    static void receive(const std::optional<std::string>& name, const Any& userInfo,
                        std::optional<uid_t> senderUID);

private:
    void addObserver(const std::shared_ptr<NSObject>& observer, const std::string& name, Selector selector,
                     ReceiveHandler handler, Response response);
    // Drops the observer's records (and records without an observer) of a
    // listed name; true when the name is left without records.
    bool removeFromList(const NSObject* observer, const std::string& name);
    static void deliver(const std::shared_ptr<ZrCFNotificationObserver>& record, const UserInfo& userInfo,
                        const std::string& name, std::optional<uid_t> senderUID);

    const bool isSandbox_;
    // Orders the hub's calls to the system centre; never held by deliveries.
    std::mutex systemCenterMutex_;
    // Guards the registry; never held while calling the system centre.
    mutable std::mutex mutex_;
    Registry observerDict_;
};

// One registration: the object (held strongly) and exactly one of a
// selector, a receive handler or a responder. The hub may replace the three
// while a delivery of the record is pending; the delivery uses what the
// record holds when it runs.
class ZrCFNotificationObserver : public NSObject {
public:
    struct Handlers {
        ZrCFNotificationCenter::Selector selector;
        ZrCFNotificationCenter::ReceiveHandler receiveHandler;
        ZrCFNotificationCenter::Response callbackHandler;
    };

    ZrCFNotificationObserver(std::shared_ptr<NSObject> observer, Handlers handlers)
        : observer_(std::move(observer)), handlers_(std::move(handlers)) {}
    std::string className() const override { return "ZrCFNotificationObserver"; }

    const std::shared_ptr<NSObject>& observer() const { return observer_; }
    Handlers handlers() const {
        std::lock_guard lock(mutex_);
        return handlers_;
    }
    void setHandlers(Handlers handlers) {
        std::lock_guard lock(mutex_);
        handlers_ = std::move(handlers);
    }

private:
    const std::shared_ptr<NSObject> observer_;
    mutable std::mutex mutex_;
    Handlers handlers_;
};
