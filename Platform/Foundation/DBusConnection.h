#pragma once
// One sd-bus connection to the system or session bus, shared by threads that
// send and by the run loop that reads it: every use of the bus is locked, and
// signal handlers and answers run outside the lock, on the thread that calls
// processPending().

#include <functional>
#include <memory>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <sys/types.h>
#include <unordered_map>
#include <vector>

#include <systemd/sd-bus.h>

class DBusConnection {
public:
    enum class Bus { system, session };

    // Connects to the bus named by the environment (DBUS_SYSTEM_BUS_ADDRESS,
    // DBUS_SESSION_BUS_ADDRESS) or the standard address and waits for the
    // bus's hello; none when the bus cannot be reached.
    static std::shared_ptr<DBusConnection> open(Bus bus);
    ~DBusConnection();
    DBusConnection(const DBusConnection&) = delete;
    DBusConnection& operator=(const DBusConnection&) = delete;

    Bus bus() const { return kind_; }
    const std::string& uniqueName() const { return uniqueName_; }
    // False once the bus has dropped the connection.
    bool isConnected() const;

    // Signals matching `rule` (a D-Bus match rule) reach `handler` from
    // processPending(), on the thread that calls it. The match is installed
    // on the bus before this returns. Returns false when the bus refused it.
    using SignalHandler = std::function<void(sd_bus_message*)>;
    bool addMatch(const std::string& rule, SignalHandler handler);
    // The same, for a match that its owner ends: an id for removeMatch(),
    // or -1 when the bus refused. Signals already read but not yet handed
    // out are dropped with it.
    int addRemovableMatch(const std::string& rule, SignalHandler handler);
    void removeMatch(int id);

    // Builds a broadcast signal, lets `fill` append its arguments (a negative
    // result from `fill` abandons it) and sends it. Returns success.
    using MessageFiller = std::function<int(sd_bus_message*)>;
    bool emitSignal(const std::string& path, const std::string& interface, const std::string& member,
                    const MessageFiller& fill);

    // Asks the bus for the user id of the connection `sender` (a unique name)
    // with GetConnectionUnixUser. Unique names are never reused while a bus
    // runs, so answers are cached. None when the sender has already left.
    // Waits for the bus's answer (up to its method timeout): not for a run
    // loop's thread, which uses the form below.
    std::optional<uid_t> unixUserOf(const std::string& sender);
    // The same question without waiting: `answer` runs once with the user id
    // at once when it is cached, else from a later processPending() when the
    // bus has replied. Answers for one sender come in the order asked for.
    using UserAnswer = std::function<void(std::optional<uid_t>)>;
    void unixUserOfAsync(const std::string& sender, UserAnswer answer);

    // Asks the bus to give this connection a well-known name (for services
    // and for tests that stand in for one). Returns success.
    bool requestName(const std::string& name);
    // The same without queueing or replacing, telling a name that another
    // connection holds apart from a failure.
    enum class NameResult { owned, takenByOther, failed, queued };
    NameResult acquireName(const std::string& name);
    // The same, standing in line when another connection holds the name:
    // `queued`, and the bus hands the name over when that one lets it go.
    NameResult queueForName(const std::string& name);
    bool releaseName(const std::string& name);

    // --- method calls
    // A call on its way: destroying it or cancel() drops the answer.
    class PendingCall {
    public:
        ~PendingCall();
        void cancel();

    private:
        friend class DBusConnection;
        struct State;
        std::shared_ptr<State> state_;
    };
    // The answer to a call: the reply, or its error name and text (the
    // peer's, the bus's, or a timeout's); `reply` is null on error.
    using Answer = std::function<void(sd_bus_message* reply, const std::string& errorName,
                                      const std::string& errorText)>;
    // Sends a method call whose arguments `fill` appends (may be empty);
    // `answer` runs once from processPending(). `timeoutMicroseconds` 0 takes
    // the bus's default; the run loop only sees a timeout when it next reads
    // the connection, so owners that must not wait keep a timer of their own
    // and cancel. Null when the call could not be sent (no answer comes).
    std::unique_ptr<PendingCall> callMethodAsync(const std::string& destination, const std::string& path,
                                                 const std::string& interface, const std::string& member,
                                                 const MessageFiller& fill, Answer answer,
                                                 std::uint64_t timeoutMicroseconds = 0);
    // Waits for the reply and hands it to `read` (a negative result counts
    // as failure). For start-up work before the run loop turns; returns
    // success, with the error name in `errorName` when given.
    using MessageReader = std::function<int(sd_bus_message*)>;
    bool callMethod(const std::string& destination, const std::string& path, const std::string& interface,
                    const std::string& member, const MessageFiller& fill, const MessageReader& read,
                    std::string* errorName = nullptr, std::uint64_t timeoutMicroseconds = 0);

    // --- exported objects
    // Every method call to `path` reaches `handler` from processPending();
    // the handler answers each with reply() or replyError(). Returns an id
    // for removeObject(), or -1 when the bus refused.
    using MethodCallHandler = std::function<void(sd_bus_message* call)>;
    int addObject(const std::string& path, MethodCallHandler handler);
    void removeObject(int id);
    // Answers `call` with the arguments `fill` appends. Returns success.
    bool reply(sd_bus_message* call, const MessageFiller& fill);
    bool replyError(sd_bus_message* call, const std::string& name, const std::string& text);

    // The descriptor to watch for input.
    int fileDescriptor() const { return fd_; }
    // Reads and dispatches the messages that have arrived, at most `limit` of
    // them, so that a peer that sends without pause cannot hold the calling
    // thread; handlers run after the lock is released. Returns false when the
    // connection broke.
    static constexpr std::size_t kMessagesPerCall = 64;
    bool processPending(std::size_t limit = kMessagesPerCall);
    // True when the last processPending() left work that another call would
    // do at once: it reached its limit, or handlers made messages wait in the
    // connection without the descriptor turning readable again.
    bool hasMorePending() const;

private:
    DBusConnection(sd_bus* bus, Bus kind);
    static int onCallAnswer(sd_bus_message* reply, void* userdata, sd_bus_error* error);
    static int onMethodCall(sd_bus_message* call, void* userdata, sd_bus_error* error);
    // A method call with the arguments `fill` appends (null message when it
    // cannot be made; the result is `fill`'s).
    int newMethodCallLocked(const std::string& destination, const std::string& path, const std::string& interface,
                            const std::string& member, const MessageFiller& fill, sd_bus_message** message);
    // Writes out what was queued; marks the connection broken on failure.
    bool flushLocked();
    static int onSignal(sd_bus_message* message, void* userdata, sd_bus_error* error);
    static int onUserAnswer(sd_bus_message* reply, void* userdata, sd_bus_error* error);
    // Hands a replied query's answer to everyone waiting for it, the askers
    // that came after the reply included, and caches it.
    void finishUserQuery(const std::string& sender);

    struct Match {
        DBusConnection* owner = nullptr;
        sd_bus_slot* slot = nullptr;
        int id = 0;
        std::shared_ptr<SignalHandler> handler;
    };

    mutable std::recursive_mutex mutex_;
    sd_bus* bus_ = nullptr;
    Bus kind_;
    int fd_ = -1;
    std::string uniqueName_;
    bool broken_ = false;
    // A user-id question on its way to the bus, or replied and not yet handed
    // out; askers for the same sender queue behind it, in order.
    struct UserQuery {
        DBusConnection* owner = nullptr;
        std::string sender;
        sd_bus_slot* slot = nullptr;
        std::optional<uid_t> answer;
        std::vector<UserAnswer> waiting;
    };

    std::vector<std::unique_ptr<Match>> matches_;
    int nextMatchId_ = 1;
    struct ExportedObject {
        DBusConnection* owner = nullptr;
        sd_bus_slot* slot = nullptr;
        std::shared_ptr<MethodCallHandler> handler;
    };
    std::unordered_map<int, std::unique_ptr<ExportedObject>> objects_;
    std::unordered_map<PendingCall::State*, std::shared_ptr<PendingCall::State>> calls_;
    int nextObjectId_ = 1;
    // What the process steps produced (arrived signals, replied questions),
    // in the order it happened, to run after the lock.
    std::vector<std::function<void()>> ready_;
    bool morePending_ = false;
    std::unordered_map<std::string, std::unique_ptr<UserQuery>> userQueries_;
    std::unordered_map<std::string, uid_t> senderUIDs_;
};
