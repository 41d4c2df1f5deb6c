#pragma once
// Unix stream sockets for XPC: connecting to and listening on a service's
// path, taking over a socket that systemd passed in, and whole-buffer reads
// and writes.

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "Foundation/FileStat.h"

class XPCByteBudget;

// A socket connected to `path`, or an empty descriptor with the reason.
UniqueFd connectXPCSocket(const std::string& path, std::string* error);
// A listening socket bound at `path` (folders created 0755, a stale socket
// left by an earlier run replaced, anything else at the path left alone)
// with the socket file's mode set to `mode`. A socket at the path that
// answers a connection is another listener's: none then (EADDRINUSE), and
// of two listeners starting at once (they serialise on "<path>.lock")
// exactly one gets the path.
UniqueFd listenXPCSocket(const std::string& path, mode_t mode, std::string* error);
// The listening Unix stream socket that systemd socket activation handed to
// this process, if any (the activation variables are cleared, so children
// do not take it for theirs).
UniqueFd adoptActivatedXPCSocket();

// The service's word that it has judged the connection and now reads it.
// A client sends nothing before it: what arrives earlier was written before
// the caller was judged (perhaps by the program it executed over), and ends
// the connection.
inline constexpr std::uint8_t kXPCReadyMarker[4] = {'X', 'P', 'C', 1};
// Waits at most `timeoutMilliseconds` for the marker; false when the service
// closed the connection, sent anything else or kept silent.
bool awaitXPCReady(int fd, int timeoutMilliseconds);
// True when the peer has written bytes that nobody has read yet.
bool hasUnreadXPCBytes(int fd);

// The sender the kernel names for each piece of a stream (SO_PASSCRED).
struct XPCSender {
    pid_t pid;
    uid_t uid;
    gid_t gid;
};

// Reads length-prefixed frames from a stream socket, taking in whatever
// has arrived in one call, so that a small message costs one system call.
//
// Memory follows the bytes that arrived, not the lengths that a peer
// announces: the buffer grows (at most doubling) only when it is full of
// received bytes. It is mapped straight from the kernel and a large one is
// unmapped once its frames are handled, so a rare large message leaves
// nothing behind in any heap. A reader charged to a budget counts its
// whole buffer against it and stops reading when the budget has no room
// for more.
class XPCFrameReader {
public:
    enum class Result { frame, end, oversize, truncated, refused };
    explicit XPCFrameReader(int fd) : fd_(fd) {}
    ~XPCFrameReader();
    XPCFrameReader(const XPCFrameReader&) = delete;
    XPCFrameReader& operator=(const XPCFrameReader&) = delete;

    // The next frame's body (valid until the next call). `admitBody`, when
    // given, runs once the frame's header has arrived and before the rest of
    // its body is read; false ends the stream there (refused).
    Result next(std::uint32_t maximumSize, std::span<const std::uint8_t>& body,
                const std::function<bool()>& admitBody = {});
    // From now on every piece read must come from a sender that `accepts`
    // admits, as the kernel attests it (the socket must have SO_PASSCRED); a
    // piece from anyone else ends the stream, its bytes dropped unused.
    void requireSender(std::function<bool(const XPCSender&)> accepts) { acceptsSender_ = std::move(accepts); }
    // From now on the buffer counts against `budget`; a frame that needs
    // more room than the budget has ends the stream (truncated).
    void chargeTo(std::shared_ptr<XPCByteBudget> budget);
    // `arrived` runs whenever bytes come in, before next() looks at them.
    void onArrival(std::function<void()> arrived) { arrived_ = std::move(arrived); }
    // True when bytes have come in that no frame handed out holds: the
    // start of the next one.
    bool holdsBytes() const { return end_ > start_; }

private:
    bool fill(std::size_t wanted);
    bool resize(std::size_t capacity);
    ssize_t receive(std::uint8_t* into, std::size_t length);

    // One page: a small message still comes in one call, and a connection
    // that holds an unfinished message costs its user little until its
    // bytes arrive.
    static constexpr std::size_t kInitialBuffer = 4096;
    int fd_;
    std::function<bool(const XPCSender&)> acceptsSender_;
    std::function<void()> arrived_;
    std::shared_ptr<XPCByteBudget> budget_;
    std::uint8_t* buffer_ = nullptr;
    std::size_t capacity_ = 0;
    std::size_t start_ = 0;
    std::size_t end_ = 0;
};

// Sends every byte (MSG_NOSIGNAL: a closed peer is an error, not a signal).
bool sendAllBytes(int fd, const std::uint8_t* bytes, std::size_t length);
// Reads exactly `length` bytes; false on end of stream or error.
bool readAllBytes(int fd, std::uint8_t* bytes, std::size_t length);
