#include "XPC/XPCOutbox.h"

#include <sys/epoll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <thread>

// The process's one writer thread: it watches the sockets whose outboxes
// have something waiting and drains each as it becomes writable. Outboxes
// are known by a token that is never reused, so an event that arrives for
// one that has gone since finds nothing.
class XPCOutboxWriter {
public:
    static XPCOutboxWriter& shared() {
        // Never destroyed: connections may write until the process ends.
        static XPCOutboxWriter* writer = new XPCOutboxWriter;
        return *writer;
    }

    // Watches `fd` for room once; the token for rewatch() and forget(), or
    // 0 when the socket cannot be watched (nothing would ever send on it).
    std::uint64_t watch(const std::shared_ptr<XPCOutbox>& outbox, int fd) {
        std::uint64_t token;
        {
            std::lock_guard lock(mutex_);
            token = next_++;
            outboxes_[token] = outbox;
        }
        epoll_event event{};
        event.events = EPOLLOUT | EPOLLONESHOT;
        event.data.u64 = token;
        if (epoll_ctl(epoll_, EPOLL_CTL_ADD, fd, &event) != 0) {
            std::perror("XPC writer watch");
            std::lock_guard lock(mutex_);
            outboxes_.erase(token);
            return 0;
        }
        return token;
    }
    bool rewatch(std::uint64_t token, int fd) {
        epoll_event event{};
        event.events = EPOLLOUT | EPOLLONESHOT;
        event.data.u64 = token;
        if (epoll_ctl(epoll_, EPOLL_CTL_MOD, fd, &event) == 0) return true;
        std::perror("XPC writer rewatch");
        return false;
    }
    void forget(std::uint64_t token, int fd) {
        epoll_ctl(epoll_, EPOLL_CTL_DEL, fd, nullptr);
        std::lock_guard lock(mutex_);
        outboxes_.erase(token);
    }

private:
    XPCOutboxWriter() : epoll_(epoll_create1(EPOLL_CLOEXEC)) {
        if (epoll_ < 0) std::perror("XPC writer");
        std::thread([this] { run(); }).detach();
    }

    void run() {
        epoll_event events[64];
        for (;;) {
            int ready = epoll_wait(epoll_, events, 64, -1);
            if (ready < 0) {
                if (errno == EINTR) continue;
                std::perror("XPC writer wait");
                return;
            }
            for (int i = 0; i < ready; ++i) {
                std::shared_ptr<XPCOutbox> outbox;
                {
                    std::lock_guard lock(mutex_);
                    auto found = outboxes_.find(events[i].data.u64);
                    if (found != outboxes_.end()) outbox = found->second.lock();
                }
                if (outbox) outbox->drain();
            }
        }
    }

    const int epoll_;
    std::mutex mutex_;
    std::map<std::uint64_t, std::weak_ptr<XPCOutbox>> outboxes_;
    std::uint64_t next_ = 1;
};

XPCOutbox::XPCOutbox(int fd, std::size_t maximumQueued, std::shared_ptr<XPCByteBudget> budget,
                     std::shared_ptr<XPCConnectionActivity> activity, std::function<void()> failed)
    : fd_(fd),
      maximumQueued_(maximumQueued),
      budget_(std::move(budget)),
      activity_(std::move(activity)),
      failed_(std::move(failed)) {}

XPCOutbox::~XPCOutbox() { close(); }

std::size_t XPCOutbox::queuedBytes() const {
    std::lock_guard lock(mutex_);
    return waiting();
}

std::size_t XPCOutbox::waiting() const { return lone_.size() - loneHead_ + queue_.size() - head_; }

XPCOutbox::Result XPCOutbox::send(const std::uint8_t* frame, std::size_t length) {
    std::lock_guard lock(mutex_);
    if (closed_ || broken_) return Result::failed;
    if (waiting() == 0) {
        release();
        // Straight out while the socket takes it: most frames never wait.
        while (length > 0) {
            // Before the bytes go: the peer may act on them at once.
            if (activity_) activity_->touch();
            ssize_t sent = ::send(fd_, frame, length, MSG_DONTWAIT | MSG_NOSIGNAL);
            if (sent < 0 && errno == EINTR) continue;
            if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
            if (sent <= 0) {
                broken_ = true;
                return Result::failed;
            }
            frame += sent;
            length -= static_cast<std::size_t>(sent);
        }
        if (length == 0) return Result::sent;
        // The rest waits alone, whatever its size, so that a large reply
        // still reaches a peer that reads.
        lone_.assign(frame, frame + length);
        loneCharged_ = lone_.capacity();
        if (budget_) budget_->force(loneCharged_);
    } else {
        // Behind what waits: room at the front of the queue first, then a
        // larger buffer, all of which counts against the bounds.
        if (head_ > 0 && queue_.size() + length > queue_.capacity()) {
            queue_.erase(queue_.begin(), queue_.begin() + static_cast<std::ptrdiff_t>(head_));
            head_ = 0;
        }
        const std::size_t needed = queue_.size() + length;
        if (needed > queue_.capacity()) {
            std::size_t capacity = std::max(needed, 2 * queue_.capacity());
            if (capacity > maximumQueued_) capacity = needed;
            if (capacity > maximumQueued_ || (budget_ && !budget_->take(capacity - charged_))) {
                broken_ = true;
                release();
                return Result::overflow;
            }
            queue_.reserve(capacity);
            charged_ = capacity;
        }
        queue_.insert(queue_.end(), frame, frame + length);
        // The writer thread already watches for room.
        return Result::queued;
    }
    if (watchForRoom()) return Result::queued;
    // Nothing would ever send what waits: the frame is lost, and so is
    // the connection.
    broken_ = true;
    release();
    return Result::failed;
}

bool XPCOutbox::watchForRoom() {
    auto& writer = XPCOutboxWriter::shared();
    if (watch_ != 0) return writer.rewatch(watch_, fd_);
    watch_ = writer.watch(shared_from_this(), fd_);
    return watch_ != 0;
}

void XPCOutbox::close() {
    std::lock_guard lock(mutex_);
    if (closed_) return;
    closed_ = true;
    if (watch_ != 0) XPCOutboxWriter::shared().forget(watch_, fd_);
    release();
}

void XPCOutbox::releaseLone() {
    std::vector<std::uint8_t>().swap(lone_);
    loneHead_ = 0;
    if (budget_) budget_->give(loneCharged_);
    loneCharged_ = 0;
}

void XPCOutbox::release() {
    releaseLone();
    std::vector<std::uint8_t>().swap(queue_);
    head_ = 0;
    if (budget_) budget_->give(charged_);
    charged_ = 0;
}

bool XPCOutbox::flush() {
    for (;;) {
        const bool lone = loneHead_ < lone_.size();
        std::vector<std::uint8_t>& buffer = lone ? lone_ : queue_;
        std::size_t& head = lone ? loneHead_ : head_;
        if (head == buffer.size()) return true;
        if (activity_) activity_->touch();
        ssize_t sent = ::send(fd_, buffer.data() + head, buffer.size() - head, MSG_DONTWAIT | MSG_NOSIGNAL);
        if (sent < 0 && errno == EINTR) continue;
        if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return true;
        if (sent <= 0) return false;
        head += static_cast<std::size_t>(sent);
        if (lone && loneHead_ == lone_.size()) releaseLone();
    }
}

void XPCOutbox::drain() {
    std::function<void()> failed;
    {
        std::lock_guard lock(mutex_);
        if (closed_ || broken_) return;
        if (!flush() || (waiting() > 0 && !XPCOutboxWriter::shared().rewatch(watch_, fd_))) {
            broken_ = true;
            release();
            failed = std::move(failed_);
        } else if (waiting() == 0) {
            release();
        }
    }
    if (failed) failed();
}
