#pragma once
// What one connection still has to send. Frames go out at once as far as
// the socket takes them without waiting; the rest waits here, in order, and
// one writer thread of the process sends it on whenever the socket can take
// more. Nobody ever waits on a peer that does not read, so no lock is held
// across a send that could block: not the connection's, not the
// listener's. The queue is bounded, per connection and (for an accepted
// connection) together with the user's other connections; a frame that
// would go beyond is refused, and its connection is to be closed. A frame
// that found nothing waiting may wait whatever its size; what is left of it
// is kept apart and not measured with the frames queued behind it, so a
// peer that reads steadily is not closed for a large reply.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "XPC/XPCConnectionLimits.h"

class XPCOutbox : public std::enable_shared_from_this<XPCOutbox> {
public:
    enum class Result { sent, queued, overflow, failed };

    // Sends on `fd`, which stays open until close() has returned. Bytes
    // that move are reported to `activity`; a write that fails later, on
    // the writer thread, calls `failed` there (once, with no lock held).
    XPCOutbox(int fd, std::size_t maximumQueued, std::shared_ptr<XPCByteBudget> budget,
              std::shared_ptr<XPCConnectionActivity> activity, std::function<void()> failed);
    ~XPCOutbox();
    XPCOutbox(const XPCOutbox&) = delete;
    XPCOutbox& operator=(const XPCOutbox&) = delete;

    // Sends `frame` behind what is waiting. A frame that finds nothing
    // waiting may always wait, whatever its size, so that a large reply
    // still reaches a peer that reads; behind others it must fit the
    // bounds. After overflow or failed nothing more goes out; failed also
    // when the frame could not be handed to the writer thread.
    Result send(const std::uint8_t* frame, std::size_t length);
    // Nothing more goes out and what waits is dropped; the descriptor may
    // be closed once this returns.
    void close();
    // Bytes waiting to go out.
    std::size_t queuedBytes() const;

private:
    friend class XPCOutboxWriter;
    // On the writer thread: sends what the socket takes now.
    void drain();
    // Sends from the front of what waits without waiting; false on a failed
    // write. Called with mutex_ held.
    bool flush();
    // Frees both buffers and gives their bytes back. With mutex_ held.
    void release();
    // Frees what held the lone frame, once it is out. With mutex_ held.
    void releaseLone();
    // Has the writer thread send what waits once the socket takes more;
    // false when it cannot watch the socket. With mutex_ held.
    bool watchForRoom();
    // Bytes waiting to go out. With mutex_ held.
    std::size_t waiting() const;

    const int fd_;
    const std::size_t maximumQueued_;
    const std::shared_ptr<XPCByteBudget> budget_;
    const std::shared_ptr<XPCConnectionActivity> activity_;
    std::function<void()> failed_;

    mutable std::mutex mutex_;
    bool closed_ = false;
    bool broken_ = false;
    // lone_[loneHead_..] is what is left of a frame that found nothing
    // waiting; it goes out first and counts against the budget but not
    // against the queue's bound.
    std::vector<std::uint8_t> lone_;
    std::size_t loneHead_ = 0;
    std::size_t loneCharged_ = 0;
    // queue_[head_..] waits behind it; the buffer's whole capacity counts
    // against both bounds.
    std::vector<std::uint8_t> queue_;
    std::size_t head_ = 0;
    std::size_t charged_ = 0;
    std::uint64_t watch_ = 0;  // the writer thread's token, once it watches
};
