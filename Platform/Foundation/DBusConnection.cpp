#include "Foundation/DBusConnection.h"

#include <cstdint>

namespace {
// Enough for every peer a desktop session talks to; the cache is only a
// shortcut, so dropping it when full loses nothing but round trips.
constexpr std::size_t kSenderCacheLimit = 1024;
}  // namespace

std::shared_ptr<DBusConnection> DBusConnection::open(Bus bus) {
    sd_bus* raw = nullptr;
    int r = bus == Bus::system ? sd_bus_open_system(&raw) : sd_bus_open_user(&raw);
    if (r < 0 || !raw) return nullptr;
    // The unique name is only known once the bus has answered our hello, so
    // asking for it proves that the bus is really there.
    const char* unique = nullptr;
    if (sd_bus_get_unique_name(raw, &unique) < 0 || !unique) {
        sd_bus_flush_close_unref(raw);
        return nullptr;
    }
    return std::shared_ptr<DBusConnection>(new DBusConnection(raw, bus));
}

DBusConnection::DBusConnection(sd_bus* bus, Bus kind) : bus_(bus), kind_(kind) {
    fd_ = sd_bus_get_fd(bus_);
    const char* unique = nullptr;
    if (sd_bus_get_unique_name(bus_, &unique) >= 0 && unique) uniqueName_ = unique;
}

DBusConnection::~DBusConnection() {
    std::lock_guard lock(mutex_);
    ready_.clear();
    // Unreferencing a pending call's slot cancels it: no answer comes later.
    for (auto& [sender, query] : userQueries_) sd_bus_slot_unref(query->slot);
    userQueries_.clear();
    for (auto& match : matches_) sd_bus_slot_unref(match->slot);
    matches_.clear();
    sd_bus_flush_close_unref(bus_);
}

bool DBusConnection::isConnected() const {
    std::lock_guard lock(mutex_);
    return !broken_ && sd_bus_is_open(bus_) > 0;
}

int DBusConnection::onSignal(sd_bus_message* message, void* userdata, sd_bus_error*) {
    // Runs inside sd_bus_process under our lock: only queue the message, so
    // that handlers are free to use the connection themselves.
    auto* match = static_cast<Match*>(userdata);
    std::shared_ptr<sd_bus_message> held(sd_bus_message_ref(message), sd_bus_message_unref);
    match->owner->ready_.emplace_back([match, held] {
        if (match->handler) match->handler(held.get());
    });
    return 0;
}

bool DBusConnection::addMatch(const std::string& rule, SignalHandler handler) {
    std::lock_guard lock(mutex_);
    if (broken_) return false;
    auto match = std::make_unique<Match>();
    match->owner = this;
    match->handler = std::move(handler);
    if (sd_bus_add_match(bus_, &match->slot, rule.c_str(), &DBusConnection::onSignal, match.get()) < 0)
        return false;
    matches_.push_back(std::move(match));
    return true;
}

bool DBusConnection::emitSignal(const std::string& path, const std::string& interface, const std::string& member,
                                const MessageFiller& fill) {
    std::lock_guard lock(mutex_);
    if (broken_) return false;
    sd_bus_message* message = nullptr;
    int r = sd_bus_message_new_signal(bus_, &message, path.c_str(), interface.c_str(), member.c_str());
    if (r < 0) return false;
    if (fill) r = fill(message);
    if (r >= 0) r = sd_bus_send(bus_, message, nullptr);
    sd_bus_message_unref(message);
    if (r < 0) {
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
    sd_bus_message_unref(reply);
    sd_bus_error_free(&error);
    if (result) {
        if (senderUIDs_.size() >= kSenderCacheLimit) senderUIDs_.clear();
        senderUIDs_.emplace(sender, *result);
    }
    return result;
}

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
            sd_bus_slot_unref(query->slot);
        }
    }
    answer(known);
}

int DBusConnection::onUserAnswer(sd_bus_message* reply, void* userdata, sd_bus_error*) {
    // Runs inside sd_bus_process under our lock, like onSignal.
    auto* query = static_cast<UserQuery*>(userdata);
    std::uint32_t uid = 0;
    if (!sd_bus_message_is_method_error(reply, nullptr) && sd_bus_message_read(reply, "u", &uid) >= 0)
        query->answer = static_cast<uid_t>(uid);
    DBusConnection* owner = query->owner;
    owner->ready_.emplace_back([owner, sender = query->sender] { owner->finishUserQuery(sender); });
    return 0;
}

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
    return sd_bus_request_name(bus_, name.c_str(), 0) >= 0;
}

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
        reachedLimit = steps == limit;
        batch.swap(ready_);
    }
    for (auto& entry : batch) entry();
    batch.clear();
    std::lock_guard lock(mutex_);
    // A handler may have made calls on the bus that read further messages
    // into sd-bus's own queue, where the descriptor does not show them.
    std::uint64_t queued = 0;
    morePending_ = !broken_ && (reachedLimit || !ready_.empty() ||
                                (sd_bus_get_n_queued_read(bus_, &queued) >= 0 && queued > 0));
    return !broken_;
}

bool DBusConnection::hasMorePending() const {
    std::lock_guard lock(mutex_);
    return morePending_;
}
