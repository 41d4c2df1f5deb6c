#pragma once
// What a listener lets its peers cost: how long a connection may stay
// unchecked or idle, how many connections one user and everybody together
// may hold open, how large a message may be and how many bytes one user's
// connections may keep buffered, and how the listener waits when the
// process runs out of descriptors. Any local user can open connections,
// checked or not, so none of this may grow with what a peer asks for.

#include <sys/types.h>

#include <atomic>
#include <cstddef>
#include <functional>
#include <limits>
#include <list>
#include <memory>
#include <map>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include "XPC/XPCMessage.h"

class NSXPCConnection;

struct XPCConnectionLimits {
    // Seconds an accepted connection may stay open before its peer has
    // passed the caller check (its first message, when the connection holds
    // its peer to a code-signing requirement). Zero or less: no limit.
    double uncheckedTimeout = 30;
    // Seconds an accepted connection may stay open with no message coming
    // or going and no call of its peer waiting for a reply. Zero or less:
    // no limit.
    double idleTimeout = 600;
    // Connections one user (the peer's user id) may hold open at once.
    std::size_t maximumConnectionsPerUser = 64;
    // Connections all peers together may hold open at once. The open-file
    // limit of the process lowers it further, so that accepting never runs
    // the process out of descriptors.
    std::size_t maximumConnections = 512;
    // Seconds the listener stops accepting after the process or the system
    // ran out of descriptors, instead of retrying at once.
    double descriptorBackoff = 0.1;
    // A message announced larger than this closes its connection before
    // any of its body is read.
    std::uint32_t maximumMessageSize = kXPCDefaultMaximumMessageSize;
    // Bytes one connection may have waiting to go out while its peer does
    // not read (a message that finds nothing waiting always may wait); one
    // that would go beyond closes the connection.
    std::size_t maximumQueuedBytes = 4 * std::size_t{kXPCDefaultMaximumMessageSize};
    // Bytes all connections of one user together may keep buffered: what
    // has arrived of messages not yet whole, and what waits to go out. The
    // connection that would go beyond is closed.
    std::size_t maximumBufferedBytesPerUser = 8 * std::size_t{kXPCDefaultMaximumMessageSize};
};

// Bytes shared out among the connections of one user (XPCConnectionLimits::
// maximumBufferedBytesPerUser). Its counts are atomic and it holds no lock,
// so a connection can draw on it from anywhere without waiting on another.
class XPCByteBudget {
public:
    explicit XPCByteBudget(std::size_t ceiling) : ceiling_(ceiling) {}
    // Draws `bytes`; false, drawing nothing, when that would pass the ceiling.
    bool take(std::size_t bytes);
    // Draws `bytes` whatever the ceiling says (a lone message on its way out).
    void force(std::size_t bytes) { used_ += bytes; }
    void give(std::size_t bytes) { used_ -= bytes; }
    std::size_t used() const { return used_.load(); }
    void setCeiling(std::size_t ceiling) { ceiling_ = ceiling; }

private:
    std::atomic<std::size_t> used_{0};
    std::atomic<std::size_t> ceiling_;
};

// How busy an accepted connection is, for its limits: messages of its peer
// being handled and replies it is owed, whether a message of its peer has
// begun to arrive, and when something last moved on it. Shared with reply
// blocks, which can outlive the connection.
struct XPCConnectionActivity {
    std::atomic<int> inFlight{0};
    // From the first byte of a message until it is whole; it then counts in
    // inFlight. Its bytes coming in count as something moving, so a message
    // that stops arriving still runs into the idle limit.
    std::atomic<bool> receiving{false};
    std::atomic<double> lastMoved{0};
    // Something moves now (on the process clock).
    void touch();
};

// Descriptors kept free of connections for the rest of the process (files
// the operations open, the checks of callers, tools they run), and the
// descriptors one admitted connection holds: its socket, and the pidfd and
// /proc folder through which its peer is watched.
inline constexpr std::size_t kXPCReservedDescriptors = 64;
inline constexpr std::size_t kXPCDescriptorsPerConnection = 3;

// The connections of one listener, oldest first, with the caps applied to
// each newcomer. Room is made only for a newcomer that its listener's
// delegate accepted, and only at the cost of the newcomer's own user or of
// the user who holds the most, so that neither a caller who will be turned
// away nor the connections of some users can close those of another.
//
// A user at the user's cap makes room by closing the user's own oldest
// connection whose peer has not yet passed its check, or the newcomer is
// turned away. At the total cap the room comes from, in turn: the oldest
// unchecked connection of the newcomer's own user; the oldest unchecked
// connection of a user who holds the most; the oldest idle connection
// (nothing of its peer arriving, being handled or owed a reply) of the
// user who holds the most (with a tie, the newcomer's own user, else
// whoever's idle connection is oldest). When none of these is there, the
// newcomer is turned away.
//
// It also keeps the connections to their time limits: one look on the
// process clock whenever the earliest of them could run out, for all of
// its connections together (a timer for each would outlive the
// connection by the whole limit). Shared, since that look can outlive the
// listener.
class XPCConnectionQuota : public std::enable_shared_from_this<XPCConnectionQuota> {
public:
    explicit XPCConnectionQuota(const XPCConnectionLimits& limits) : limits_(limits) {}

    // True when admit() could make room for one more connection of `uid`;
    // closes nothing, so that a newcomer who would be turned away anyway
    // is turned away before anybody judges it.
    bool hasRoom(uid_t uid);
    // Makes room for one more connection of `uid`, closing what the caps
    // call for; false, closing nothing, when they leave none. Only for a
    // newcomer that is accepted.
    bool admit(uid_t uid);
    // Counts `connection` from now on, until it is invalidated, keeps it to
    // the time limits and has it buffer within its user's bytes.
    void add(const std::shared_ptr<NSXPCConnection>& connection, uid_t uid);
    // Closes the oldest connection, of a user who holds the most, whose
    // peer has not passed its check; false when there is none. For a
    // process out of descriptors, where no newcomer can be judged.
    bool closeOldestUnchecked();
    // The total cap, lowered to what the open-file limit leaves for connections.
    std::size_t effectiveMaximum() const;

    void setLimits(const XPCConnectionLimits& limits);

private:
    struct Entry {
        std::weak_ptr<NSXPCConnection> connection;
        uid_t uid;
    };
    using Entries = std::list<Entry>;
    void prune();
    // The connections to close to make room for a newcomer of `uid`, in
    // the order they are to go; none when the caps leave no room.
    std::optional<std::vector<Entries::iterator>> roomFor(uid_t uid);
    // The oldest unchecked connection of a user that `candidate` names,
    // beside what `closing` holds; end() when there is none.
    Entries::iterator oldestUnchecked(const std::function<bool(uid_t)>& candidate,
                                      const std::vector<Entries::iterator>& closing);
    // The oldest unchecked connection of a user who holds the most, beside
    // what `closing` holds; end() when there is none.
    Entries::iterator oldestUncheckedOfHeaviestUser(const std::vector<Entries::iterator>& closing);
    // The oldest idle connection of the user who holds the most, for a
    // newcomer of `uid`, beside what `closing` holds; end() when there is
    // none.
    Entries::iterator oldestIdleOfHeaviestUser(uid_t uid, const std::vector<Entries::iterator>& closing);
    // How many connections each user holds, beside what `closing` holds,
    // and the most that one user holds.
    std::pair<std::map<uid_t, std::size_t>, std::size_t> held(const std::vector<Entries::iterator>& closing) const;
    // Forgets and invalidates `entry`.
    void close(Entries::iterator entry);
    // Makes sure there is a look by `at`, on the process clock's monotonic
    // scale (at once when that has passed).
    void lookBy(double at);
    // Closes the connections whose limits ran out, and plans the next look.
    void look();

    std::mutex mutex_;
    XPCConnectionLimits limits_;
    Entries entries_;
    // One per user with connections counted.
    std::map<uid_t, std::shared_ptr<XPCByteBudget>> budgets_;
    // On the process clock's monotonic scale; infinity when none is planned.
    double nextLook_ = std::numeric_limits<double>::infinity();
};
