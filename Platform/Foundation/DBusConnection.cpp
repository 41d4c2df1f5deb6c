/*
 * Lets several threads share one sd-bus connection under a mutex. The sd-bus callbacks run inside
 * processPending with that mutex held, so they only append closures to ready_; processPending then
 * swaps the list out, releases the lock and runs the closures, which leaves handlers free to use
 * the connection. Asynchronous calls and user queries keep their state in maps until the reply
 * arrives or the connection goes. Once broken_ is set, methods that would send something give up
 * early.
 */
#include "Foundation/DBusConnection.h"

#include <sys/auxv.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace {
// Enough for every peer a desktop session talks to; the cache is only a
// shortcut, so dropping it when full loses nothing but round trips.
constexpr std::size_t kSenderCacheLimit = 1024;

// A value as a bus address spells it: bytes other than these as %XX.
std::string addressEscaped(std::string_view text) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    // Walking the text as unsigned char keeps bytes above 127 valid as an argument of isalnum and
    // as an index after the shift. A space (0x20) becomes "%20".
    for (unsigned char c : text) {
        if (std::isalnum(c) || c == '-' || c == '_' || c == '/' || c == '\\' || c == '.') {
            out.push_back(static_cast<char>(c));
        } else {
            out.push_back('%');
            out.push_back(digits[c >> 4]);
            out.push_back(digits[c & 15]);
        }
    }
    return out;
}

// The bus's address as the environment sets it, or its usual place.
std::optional<std::string> busAddress(DBusConnection::Bus bus) {
    bool system = bus == DBusConnection::Bus::system;
    const char* set = std::getenv(system ? "DBUS_SYSTEM_BUS_ADDRESS" : "DBUS_SESSION_BUS_ADDRESS");
    // A variable that is set but empty counts as unset.
    if (set && *set) return std::string(set);
    if (system) return std::string("unix:path=/run/dbus/system_bus_socket");
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (!runtime || *runtime != '/') return std::nullopt;
    return "unix:path=" + addressEscaped(runtime) + "/bus";
}

// A program started set-group-id runs in secure-execution mode for its whole
// life, and sd-bus then takes no bus address from the environment
// (secure_getenv). Once it has given the group up, it can do no more than
// its user can, and the address its user set is taken as any program of
// theirs takes it.
bool gaveUpSetIDs() {
    // AT_SECURE keeps its value from program start, while the ids are read as they are now, so
    // both together show a privilege that was held and then dropped.
    return getauxval(AT_SECURE) != 0 && geteuid() == getuid() && getegid() == getgid();
}

// Does by hand what the sd_bus_open calls do, with the address from busAddress. The settings must
// be made before sd_bus_start. The first step that fails ends the chain and the half-built bus is
// released, so out is written only on success.
int openByAddress(DBusConnection::Bus bus, sd_bus** out) {
    auto address = busAddress(bus);
    if (!address) return -ENOMEDIUM;
    sd_bus* raw = nullptr;
    int r = sd_bus_new(&raw);
    if (r < 0) return r;
    if ((r = sd_bus_set_address(raw, address->c_str())) < 0 || (r = sd_bus_set_bus_client(raw, 1)) < 0 ||
        // As on the user's own bus: no access control per method there.
        (bus == DBusConnection::Bus::session && (r = sd_bus_set_trusted(raw, 1)) < 0) || (r = sd_bus_start(raw)) < 0) {
        sd_bus_unref(raw);
        return r;
    }
    *out = raw;
    return 0;
}

}  // namespace

std::shared_ptr<DBusConnection> DBusConnection::open(Bus bus) {
    sd_bus* raw = nullptr;
    int r = gaveUpSetIDs()            ? openByAddress(bus, &raw)
            : bus == Bus::system ? sd_bus_open_system(&raw)
                                 : sd_bus_open_user(&raw);
    if (r < 0 || !raw) return nullptr;
    // The unique name is only known once the bus has answered our hello, so
    // asking for it proves that the bus is really there.
    const char* unique = nullptr;
    if (sd_bus_get_unique_name(raw, &unique) < 0 || !unique) {
        sd_bus_flush_close_unref(raw);
        return nullptr;
    }
    // The new object takes over raw; its destructor flushes, closes and releases it.
    return std::shared_ptr<DBusConnection>(new DBusConnection(raw, bus));
}

DBusConnection::DBusConnection(sd_bus* bus, Bus kind) : bus_(bus), kind_(kind) {
    fd_ = sd_bus_get_fd(bus_);
    const char* unique = nullptr;
    if (sd_bus_get_unique_name(bus_, &unique) >= 0 && unique) uniqueName_ = unique;
}

// Shared by the PendingCall, the connection's calls_ map and a queued answer. Whoever clears owner
// first, under this mutex, settles the call, so the answer runs at most once. The slot is guarded
// by the connection's mutex instead.
struct DBusConnection::PendingCall::State {
    std::mutex mutex;
    DBusConnection* connection = nullptr;  // fixed at creation, for the bus's callback
    DBusConnection* owner = nullptr;       // null once answered, cancelled or the connection went
    sd_bus_slot* slot = nullptr;
    Answer answer;
};

DBusConnection::PendingCall::~PendingCall() { cancel(); }

void DBusConnection::PendingCall::cancel() {
    if (!state_) return;
    DBusConnection* owner;
    {
        // This mutex is released before the connection's is taken. The connection's destructor
        // takes the two in the opposite order, so holding both here could deadlock.
        std::lock_guard lock(state_->mutex);
        owner = std::exchange(state_->owner, nullptr);
        state_->answer = nullptr;
    }
    if (!owner) return;
    std::lock_guard lock(owner->mutex_);
    // Unreferencing the slot of a call still on its way drops its reply.
    sd_bus_slot_unref(std::exchange(state_->slot, nullptr));
    // When the reply has come in but its closure has not run yet, onCallAnswer has already removed
    // the entry and this erases nothing.
    owner->calls_.erase(state_.get());
}

// Slots are released before the bus they belong to. Calls still in calls_ lose their owner, so a
// later cancel of theirs returns without touching the connection.
DBusConnection::~DBusConnection() {
    std::lock_guard lock(mutex_);
    ready_.clear();
    for (auto& [raw, call] : calls_) {
        std::lock_guard callLock(call->mutex);
        call->owner = nullptr;
        call->answer = nullptr;
        sd_bus_slot_unref(std::exchange(call->slot, nullptr));
    }
    calls_.clear();
    for (auto& [id, object] : objects_) sd_bus_slot_unref(object->slot);
    objects_.clear();
    // Unreferencing a pending call's slot cancels it: no answer comes later.
    for (auto& [sender, query] : userQueries_) sd_bus_slot_unref(query->slot);
    userQueries_.clear();
    for (auto& match : matches_) sd_bus_slot_unref(match->slot);
    matches_.clear();
    sd_bus_flush_close_unref(bus_);
}

bool DBusConnection::isConnected() const {
    std::lock_guard lock(mutex_);
    // Only a positive result means open, because sd_bus_is_open can also return a negative errno.
    return !broken_ && sd_bus_is_open(bus_) > 0;
}

int DBusConnection::onSignal(sd_bus_message* message, void* userdata, sd_bus_error*) {
    // Runs inside sd_bus_process under our lock: only queue the message, so
    // that handlers are free to use the connection themselves.
    auto* match = static_cast<Match*>(userdata);
    // A weak reference, so that removing the match also silences signals already queued. While the
    // closure runs, its locked copy keeps the handler alive even if the handler removes its own
    // match.
    std::weak_ptr<SignalHandler> handler = match->handler;
    // sd-bus only lends the message for the length of the callback; the extra reference keeps it
    // until the closure is gone.
    std::shared_ptr<sd_bus_message> held(sd_bus_message_ref(message), sd_bus_message_unref);
    match->owner->ready_.emplace_back([handler, held] {
        if (auto h = handler.lock(); h && *h) (*h)(held.get());
    });
    // Zero lets sd-bus go on to other matches that fit the same message.
    return 0;
}

bool DBusConnection::addMatch(const std::string& rule, SignalHandler handler) {
    return addRemovableMatch(rule, std::move(handler)) >= 0;
}

// Returns an id for removeMatch, or -1 on failure. sd-bus keeps the raw Match pointer as the
// callback's userdata, so each Match has its own allocation, which stays put when matches_ grows.
int DBusConnection::addRemovableMatch(const std::string& rule, SignalHandler handler) {
    std::lock_guard lock(mutex_);
    if (broken_) return -1;
    auto match = std::make_unique<Match>();
    match->owner = this;
    match->id = nextMatchId_++;
    match->handler = std::make_shared<SignalHandler>(std::move(handler));
    if (sd_bus_add_match(bus_, &match->slot, rule.c_str(), &DBusConnection::onSignal, match.get()) < 0) return -1;
    matches_.push_back(std::move(match));
    return matches_.back()->id;
}

void DBusConnection::removeMatch(int id) {
    std::lock_guard lock(mutex_);
    for (auto it = matches_.begin(); it != matches_.end(); ++it) {
        if ((*it)->id != id) continue;
        // The slot goes first, because its callback still points at the Match that the next line
        // destroys.
        sd_bus_slot_unref((*it)->slot);
        matches_.erase(it);
        return;
    }
}

bool DBusConnection::emitSignal(const std::string& path, const std::string& interface, const std::string& member,
                                const MessageFiller& fill) {
    std::lock_guard lock(mutex_);
    if (broken_) return false;
    sd_bus_message* message = nullptr;
    int r = sd_bus_message_new_signal(bus_, &message, path.c_str(), interface.c_str(), member.c_str());
    if (r < 0) return false;
    // A negative result from the filler skips the send; the message is released either way.
    if (fill) r = fill(message);
    if (r >= 0) r = sd_bus_send(bus_, message, nullptr);
    sd_bus_message_unref(message);
    if (r < 0) {
        // These two errors mean that the link itself is gone. Others, such as a badly filled
        // message, fail this signal alone.
        if (r == -ENOTCONN || r == -ECONNRESET) broken_ = true;
        return false;
    }
    // Posts come from any thread while the run loop only watches for input:
    // write the signal out now rather than leave it in the queue.
    if (sd_bus_flush(bus_) < 0) {
        broken_ = true;
        return false;
    }
    return true;
}

// Waits for a round trip to the bus with the mutex held, unless the sender is cached. The cache is
// asked before broken_, so known senders are still answered after the connection breaks. Only
// successful answers are stored, so a failed lookup is tried again next time.
std::optional<uid_t> DBusConnection::unixUserOf(const std::string& sender) {
    if (sender.empty()) return std::nullopt;
    std::lock_guard lock(mutex_);
    if (auto it = senderUIDs_.find(sender); it != senderUIDs_.end()) return it->second;
    if (broken_) return std::nullopt;
    sd_bus_error error = SD_BUS_ERROR_NULL;
    sd_bus_message* reply = nullptr;
    std::optional<uid_t> result;
    int r = sd_bus_call_method(bus_, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                               "GetConnectionUnixUser", &error, &reply, "s", sender.c_str());
    std::uint32_t uid = 0;
    if (r >= 0 && sd_bus_message_read(reply, "u", &uid) >= 0) result = static_cast<uid_t>(uid);
    // reply is still null after a failed call, which sd_bus_message_unref accepts.
    sd_bus_message_unref(reply);
    sd_bus_error_free(&error);
    if (result) {
        if (senderUIDs_.size() >= kSenderCacheLimit) senderUIDs_.clear();
        senderUIDs_.emplace(sender, *result);
    }
    return result;
}

// Joins a query already under way for the sender, starts a new one, or answers at once from the
// cache or with nullopt. The immediate answer runs on the caller's thread before this returns, the
// others later from processPending, so callers must be ready for both.
void DBusConnection::unixUserOfAsync(const std::string& sender, UserAnswer answer) {
    if (!answer) return;
    std::optional<uid_t> known;
    {
        std::lock_guard lock(mutex_);
        if (auto query = userQueries_.find(sender); query != userQueries_.end()) {
            query->second->waiting.push_back(std::move(answer));
            return;
        }
        if (auto it = senderUIDs_.find(sender); it != senderUIDs_.end()) {
            known = it->second;
        } else if (!sender.empty() && !broken_) {
            auto query = std::make_unique<UserQuery>();
            query->owner = this;
            query->sender = sender;
            int r = sd_bus_call_method_async(bus_, &query->slot, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                             "org.freedesktop.DBus", "GetConnectionUnixUser",
                                             &DBusConnection::onUserAnswer, query.get(), "s", sender.c_str());
            // The run loop only watches for input: write the question out now.
            if (r >= 0 && sd_bus_flush(bus_) >= 0) {
                query->waiting.push_back(std::move(answer));
                userQueries_.emplace(sender, std::move(query));
                return;
            }
            // The slot is released while query, its userdata, still exists, which also cancels a
            // question that could not be flushed. answer has not been moved on this path, so the
            // call below can still report nullopt.
            sd_bus_slot_unref(query->slot);
        }
    }
    answer(known);
}

int DBusConnection::onUserAnswer(sd_bus_message* reply, void* userdata, sd_bus_error*) {
    // Runs inside sd_bus_process under our lock, like onSignal.
    auto* query = static_cast<UserQuery*>(userdata);
    std::uint32_t uid = 0;
    // An error reply leaves the answer empty, and those waiting are then told nullopt.
    if (!sd_bus_message_is_method_error(reply, nullptr) && sd_bus_message_read(reply, "u", &uid) >= 0)
        query->answer = static_cast<uid_t>(uid);
    DBusConnection* owner = query->owner;
    // The closure carries the sender's name rather than the query pointer; finishUserQuery looks
    // the query up again and does nothing if it is gone.
    owner->ready_.emplace_back([owner, sender = query->sender] { owner->finishUserQuery(sender); });
    return 0;
}

// Takes the query out of the map under the lock and runs the answers after releasing it. An answer
// may therefore ask about the same sender again, which meets the cache or starts a fresh query.
// Callers that joined after the reply came in are answered here too.
void DBusConnection::finishUserQuery(const std::string& sender) {
    std::unique_ptr<UserQuery> query;
    {
        std::lock_guard lock(mutex_);
        auto it = userQueries_.find(sender);
        if (it == userQueries_.end()) return;
        query = std::move(it->second);
        userQueries_.erase(it);
        sd_bus_slot_unref(query->slot);
        query->slot = nullptr;
        if (query->answer) {
            if (senderUIDs_.size() >= kSenderCacheLimit) senderUIDs_.clear();
            senderUIDs_.emplace(sender, *query->answer);
        }
    }
    for (auto& answer : query->waiting) answer(query->answer);
}

bool DBusConnection::requestName(const std::string& name) {
    std::lock_guard lock(mutex_);
    if (broken_) return false;
    // Without flags the request neither queues nor replaces an owner. A name this connection
    // already owns gives -EALREADY and so false here, unlike in acquireName.
    return sd_bus_request_name(bus_, name.c_str(), 0) >= 0;
}

DBusConnection::NameResult DBusConnection::acquireName(const std::string& name) {
    std::lock_guard lock(mutex_);
    if (broken_) return NameResult::failed;
    int r = sd_bus_request_name(bus_, name.c_str(), 0);
    if (r >= 0 || r == -EALREADY) return NameResult::owned;
    return r == -EEXIST ? NameResult::takenByOther : NameResult::failed;
}

DBusConnection::NameResult DBusConnection::queueForName(const std::string& name) {
    std::lock_guard lock(mutex_);
    if (broken_) return NameResult::failed;
    int r = sd_bus_request_name(bus_, name.c_str(), SD_BUS_NAME_QUEUE);
    // With SD_BUS_NAME_QUEUE a positive result means owned at once and 0 means waiting in line
    // behind the present owner.
    if (r > 0 || r == -EALREADY) return NameResult::owned;
    return r == 0 ? NameResult::queued : NameResult::failed;
}

bool DBusConnection::releaseName(const std::string& name) {
    std::lock_guard lock(mutex_);
    if (broken_) return false;
    return sd_bus_release_name(bus_, name.c_str()) >= 0;
}

// The caller holds mutex_.
bool DBusConnection::flushLocked() {
    // The run loop only watches for input: write what was queued now.
    if (sd_bus_flush(bus_) < 0) broken_ = true;
    return !broken_;
}

// The caller holds mutex_. A null message means that creation failed and nothing needs releasing;
// a negative result with a message set means that the filler failed, and the caller must still
// unreference the message. Callers therefore test the message first and the result after it.
int DBusConnection::newMethodCallLocked(const std::string& destination, const std::string& path,
                                        const std::string& interface, const std::string& member,
                                        const MessageFiller& fill, sd_bus_message** message) {
    *message = nullptr;
    if (broken_) return -ENOTCONN;
    int r = sd_bus_message_new_method_call(bus_, message, destination.c_str(), path.c_str(), interface.c_str(),
                                           member.c_str());
    if (r < 0) {
        *message = nullptr;
        return r;
    }
    return fill ? fill(*message) : r;
}

// Returns null when the call could not be sent, and answer then never runs. Otherwise answer runs
// from processPending, unless the returned PendingCall is cancelled or destroyed first.
std::unique_ptr<DBusConnection::PendingCall> DBusConnection::callMethodAsync(
    const std::string& destination, const std::string& path, const std::string& interface, const std::string& member,
    const MessageFiller& fill, Answer answer, std::uint64_t timeoutMicroseconds) {
    std::lock_guard lock(mutex_);
    sd_bus_message* message = nullptr;
    int r = newMethodCallLocked(destination, path, interface, member, fill, &message);
    if (!message) return nullptr;
    auto state = std::make_shared<PendingCall::State>();
    state->connection = this;
    state->owner = this;
    state->answer = std::move(answer);
    if (r >= 0)
        r = sd_bus_call_async(bus_, &state->slot, message, &DBusConnection::onCallAnswer, state.get(),
                              timeoutMicroseconds);
    sd_bus_message_unref(message);
    if (r < 0 || !flushLocked()) {
        sd_bus_slot_unref(state->slot);
        return nullptr;
    }
    // Adding the entry after the send loses no reply, because processPending needs the mutex held
    // here before it can dispatch one. The map's reference keeps the state alive for sd-bus, which
    // holds only a raw pointer.
    calls_.emplace(state.get(), state);
    auto call = std::unique_ptr<PendingCall>(new PendingCall());
    call->state_ = std::move(state);
    return call;
}

int DBusConnection::onCallAnswer(sd_bus_message* reply, void* userdata, sd_bus_error*) {
    // Under our lock inside sd_bus_process, like onSignal.
    auto* raw = static_cast<PendingCall::State*>(userdata);
    // Uses connection because it never changes after creation; owner may be cleared by a cancel on
    // another thread under the state's mutex, which is not held here.
    DBusConnection* owner = raw->connection;
    auto found = owner->calls_.find(raw);
    if (found == owner->calls_.end()) return 0;
    std::shared_ptr<PendingCall::State> state = found->second;
    // From here the closure's reference keeps the state alive. The slot is released by the closure
    // or by cancel, whichever clears owner first.
    owner->calls_.erase(found);
    std::shared_ptr<sd_bus_message> held(sd_bus_message_ref(reply), sd_bus_message_unref);
    owner->ready_.emplace_back([owner, state, held] {
        Answer answer;
        {
            std::lock_guard lock(state->mutex);
            if (!state->owner) return;  // cancelled after the reply came in
            state->owner = nullptr;
            // Moved out so that it runs below with neither mutex held.
            answer = std::move(state->answer);
        }
        {
            std::lock_guard lock(owner->mutex_);
            sd_bus_slot_unref(std::exchange(state->slot, nullptr));
        }
        if (!answer) return;
        // A timeout arrives this way too, as an error message that sd-bus makes itself.
        if (const sd_bus_error* error = sd_bus_message_get_error(held.get()))
            answer(nullptr, error->name ? error->name : "", error->message ? error->message : "");
        else
            answer(held.get(), "", "");
    });
    return 0;
}

// Blocks until the reply or the timeout with mutex_ held, so other threads using the connection
// wait as long; fill and read run under it too. Unrelated messages that arrive meanwhile stay in
// sd-bus's queue for processPending. errorName is written only when the failure carries an error
// name, not when fill or read fails.
bool DBusConnection::callMethod(const std::string& destination, const std::string& path,
                                const std::string& interface, const std::string& member, const MessageFiller& fill,
                                const MessageReader& read, std::string* errorName,
                                std::uint64_t timeoutMicroseconds) {
    std::lock_guard lock(mutex_);
    sd_bus_message* message = nullptr;
    int r = newMethodCallLocked(destination, path, interface, member, fill, &message);
    if (!message) return false;
    sd_bus_error error = SD_BUS_ERROR_NULL;
    sd_bus_message* reply = nullptr;
    if (r >= 0) r = sd_bus_call(bus_, message, timeoutMicroseconds, &error, &reply);
    if (r < 0 && errorName && error.name) *errorName = error.name;
    if (r >= 0 && read) r = read(reply);
    sd_bus_message_unref(reply);
    sd_bus_message_unref(message);
    sd_bus_error_free(&error);
    return r >= 0;
}

int DBusConnection::addObject(const std::string& path, MethodCallHandler handler) {
    std::lock_guard lock(mutex_);
    if (broken_ || !handler) return -1;
    auto object = std::make_unique<ExportedObject>();
    object->owner = this;
    // Shared ownership lets onMethodCall hold a weak reference, so calls queued before
    // removeObject find no handler and run nothing.
    object->handler = std::make_shared<MethodCallHandler>(std::move(handler));
    if (sd_bus_add_object(bus_, &object->slot, path.c_str(), &DBusConnection::onMethodCall, object.get()) < 0)
        return -1;
    int id = nextObjectId_++;
    objects_.emplace(id, std::move(object));
    return id;
}

void DBusConnection::removeObject(int id) {
    std::lock_guard lock(mutex_);
    auto found = objects_.find(id);
    if (found == objects_.end()) return;
    sd_bus_slot_unref(found->second->slot);
    objects_.erase(found);
}

int DBusConnection::onMethodCall(sd_bus_message* call, void* userdata, sd_bus_error*) {
    // Under our lock inside sd_bus_process: keep the call and answer it from
    // the handler, after the lock. Returning 1 tells sd-bus that the call is
    // taken care of.
    auto* object = static_cast<ExportedObject*>(userdata);
    std::weak_ptr<MethodCallHandler> handler = object->handler;
    std::shared_ptr<sd_bus_message> held(sd_bus_message_ref(call), sd_bus_message_unref);
    object->owner->ready_.emplace_back([handler, held] {
        if (auto h = handler.lock()) (*h)(held.get());
    });
    return 1;
}

bool DBusConnection::reply(sd_bus_message* call, const MessageFiller& fill) {
    std::lock_guard lock(mutex_);
    if (broken_) return false;
    // A caller that wants no reply gets none, and that counts as success.
    if (sd_bus_message_get_expect_reply(call) <= 0) return true;
    sd_bus_message* answer = nullptr;
    int r = sd_bus_message_new_method_return(call, &answer);
    if (r < 0) return false;
    // When the filler fails, nothing is sent, so the call can still be answered with replyError.
    if (fill) r = fill(answer);
    if (r >= 0) r = sd_bus_send(bus_, answer, nullptr);
    sd_bus_message_unref(answer);
    return r >= 0 && flushLocked();
}

bool DBusConnection::replyError(sd_bus_message* call, const std::string& name, const std::string& text) {
    std::lock_guard lock(mutex_);
    if (broken_) return false;
    if (sd_bus_message_get_expect_reply(call) <= 0) return true;
    sd_bus_error error = SD_BUS_ERROR_NULL;
    // sd_bus_error_set copies both texts, hence the sd_bus_error_free below.
    sd_bus_error_set(&error, name.c_str(), text.c_str());
    int r = sd_bus_reply_method_error(call, &error);
    sd_bus_error_free(&error);
    return r >= 0 && flushLocked();
}

// Takes at most limit steps of sd-bus under the lock, then runs the queued closures without it.
// Closures already queued still run when the connection breaks on the way; the result is false
// from then on.
bool DBusConnection::processPending(std::size_t limit) {
    std::vector<std::function<void()>> batch;
    bool reachedLimit = false;
    {
        std::lock_guard lock(mutex_);
        std::size_t steps = 0;
        while (!broken_ && steps < limit) {
            int r = sd_bus_process(bus_, nullptr);
            if (r < 0) broken_ = true;
            if (r <= 0) break;
            ++steps;
        }
        // With a limit of 2 and three messages waiting, two steps run and this is true, so
        // hasMorePending reports the third even if the descriptor shows no new input.
        reachedLimit = steps == limit;
        // Taking the whole list leaves ready_ empty, so entries added while the handlers run wait
        // for a later round.
        batch.swap(ready_);
    }
    for (auto& entry : batch) entry();
    // The closures and their captures are destroyed before the lock is taken again, so a
    // destructor among them that uses the connection does not meet it held.
    batch.clear();
    std::lock_guard lock(mutex_);
    // A handler may have made calls on the bus that read further messages
    // into sd-bus's own queue, where the descriptor does not show them.
    std::uint64_t queued = 0;
    morePending_ = !broken_ && (reachedLimit || !ready_.empty() ||
                                (sd_bus_get_n_queued_read(bus_, &queued) >= 0 && queued > 0));
    return !broken_;
}

// Tells the state at the end of the latest processPending, not what has arrived since.
bool DBusConnection::hasMorePending() const {
    std::lock_guard lock(mutex_);
    return morePending_;
}
