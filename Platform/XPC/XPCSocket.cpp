/*
 * Opens both ends of a Unix stream connection and cuts the bytes that arrive into length-prefixed
 * frames. A server gets its descriptor by binding a path or from systemd, a client by connecting
 * and then waiting for the ready marker before it sends. XPCFrameReader::next() then drives the
 * reading: it asks fill() for the header, then for the body, while fill() makes room through
 * resize() and takes bytes through receive(). These share one buffer in which start_ to end_ marks
 * what has arrived and not yet been handed out. A body handed out points into that buffer, so it
 * must be used before next() runs again.
 */
#include "XPC/XPCSocket.h"

#include "XPC/XPCConnectionLimits.h"
#include "XPC/XPCMessage.h"

#include <fcntl.h>
#include <sys/file.h>
#include <poll.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <systemd/sd-daemon.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <optional>

namespace {

// Fills `address` for `path`. The path must leave one byte of sun_path for its terminating null:
// with the 108 bytes that Linux has there, 107 characters fit and 108 are refused rather than cut
// short.
bool socketAddress(const std::string& path, sockaddr_un& address, std::string* error) {
    address = {};
    address.sun_family = AF_UNIX;
    if (path.empty() || path.size() >= sizeof address.sun_path) {
        if (error) *error = "no usable socket path for the service";
        return false;
    }
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    return true;
}

// Reads errno, so it must run before any other call can change it. The result is false whatever
// happened, and `error` may be null.
bool fail(std::string* error, const std::string& what) {
    if (error) *error = what + ": " + std::strerror(errno);
    return false;
}

// Creates each folder above the last component, outermost first: "/run/app/x.sock" makes "/run"
// and "/run/app". The search starts at 1 so that a leading slash does not give an empty name. A
// folder that exists already keeps its mode.
bool makeFolders(const std::string& path) {
    for (std::size_t slash = path.find('/', 1); slash != std::string::npos; slash = path.find('/', slash + 1)) {
        std::string folder = path.substr(0, slash);
        if (mkdir(folder.c_str(), 0755) != 0 && errno != EEXIST) return false;
    }
    return true;
}

// Whether a listener takes connections at the address. Without blocking:
// a listener whose queue is full (EAGAIN) is still there.
bool socketAnswers(const sockaddr_un& address) {
    // The probe is a real connection: a listener that runs sees it arrive and close again without
    // a byte.
    UniqueFd probe(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (!probe) return false;
    int result;
    do {
        result = connect(probe.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address);
    } while (result != 0 && errno == EINTR);
    // A socket file that no listener holds any more gives ECONNREFUSED, and so false.
    return result == 0 || errno == EAGAIN || errno == EINPROGRESS;
}

}  // namespace

UniqueFd connectXPCSocket(const std::string& path, std::string* error) {
    sockaddr_un address;
    if (!socketAddress(path, address, error)) return UniqueFd();
    UniqueFd fd(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!fd) {
        fail(error, "socket");
        return UniqueFd();
    }
    int result;
    do {
        result = connect(fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address);
    } while (result != 0 && errno == EINTR);
    if (result != 0) {
        fail(error, "connect " + path);
        return UniqueFd();
    }
    return fd;
}

UniqueFd listenXPCSocket(const std::string& path, mode_t mode, std::string* error) {
    sockaddr_un address;
    if (!socketAddress(path, address, error)) return UniqueFd();
    if (!makeFolders(path)) {
        fail(error, "folders of " + path);
        return UniqueFd();
    }
    // Two starting at once would each find the path free (or stale) and
    // the later one would take the socket from under the earlier: the check
    // and the bind happen under a lock that only listeners of this path take.
    UniqueFd lock(open((path + ".lock").c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!lock) {
        fail(error, "lock of " + path);
        return UniqueFd();
    }
    int locked;
    do {
        // Waits for as long as another starter holds the lock. The lock file stays behind on
        // purpose of the scheme: were it unlinked, two starters could each lock a different file
        // of the same name.
        locked = flock(lock.get(), LOCK_EX);
    } while (locked != 0 && errno == EINTR);
    if (locked != 0) {
        fail(error, "lock of " + path);
        return UniqueFd();
    }
    struct stat existing;
    // lstat judges the path itself, so a symbolic link counts as something other than a socket and
    // is refused, even when it points to one.
    if (lstat(path.c_str(), &existing) == 0) {
        if (!S_ISSOCK(existing.st_mode)) {
            errno = EEXIST;
            fail(error, path);
            return UniqueFd();
        }
        // A socket that answers belongs to a listener that still runs; only
        // one that nobody answers is left over from an earlier run.
        if (socketAnswers(address)) {
            if (error) *error = path + ": another process is listening on it";
            errno = EADDRINUSE;
            return UniqueFd();
        }
        unlink(path.c_str());
    }
    UniqueFd fd(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!fd) {
        fail(error, "socket");
        return UniqueFd();
    }
    if (bind(fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        fail(error, "bind " + path);
        return UniqueFd();
    }
    // The mode is set before listen(), because until then connections are refused: nobody can get
    // in under the mode that bind() left.
    if (chmod(path.c_str(), mode) != 0 || listen(fd.get(), SOMAXCONN) != 0) {
        fail(error, "listen " + path);
        // Runs after fail(), since unlink could overwrite the errno being reported.
        unlink(path.c_str());
        return UniqueFd();
    }
    return fd;
}

UniqueFd adoptActivatedXPCSocket() {
    int count = sd_listen_fds(1);
    if (count < 1) return UniqueFd();
    // The passed descriptors are consecutive from 3: with a count of 3, descriptor 3 is used and
    // the loop marks 4 and 5.
    int fd = SD_LISTEN_FDS_START;
    // Descriptors beyond the first are not ours to use; leave them closed on exec.
    for (int extra = fd + 1; extra < SD_LISTEN_FDS_START + count; ++extra) fcntl(extra, F_SETFD, FD_CLOEXEC);
    // Checks for a Unix stream socket that is already listening (the 1); the null path means that
    // its address is not compared. Zero is a mismatch and a negative value an error, and both give
    // an empty descriptor.
    if (sd_is_socket_unix(fd, SOCK_STREAM, 1, nullptr, 0) <= 0) return UniqueFd();
    fcntl(fd, F_SETFD, FD_CLOEXEC);
    return UniqueFd(fd);
}

// A send may take only part of the bytes, so the loop goes on from where it stopped. After false,
// an unknown part may already have gone out, so the stream cannot be resumed at a frame boundary.
bool sendAllBytes(int fd, const std::uint8_t* bytes, std::size_t length) {
    while (length > 0) {
        ssize_t sent = send(fd, bytes, length, MSG_NOSIGNAL);
        if (sent < 0 && errno == EINTR) continue;
        if (sent <= 0) return false;
        bytes += sent;
        length -= static_cast<std::size_t>(sent);
    }
    return true;
}

bool readAllBytes(int fd, std::uint8_t* bytes, std::size_t length) {
    while (length > 0) {
        ssize_t got = recv(fd, bytes, length, 0);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return false;
        bytes += got;
        length -= static_cast<std::size_t>(got);
    }
    return true;
}

bool awaitXPCReady(int fd, int timeoutMilliseconds) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMilliseconds);
    std::uint8_t marker[sizeof kXPCReadyMarker];
    std::size_t got = 0;
    while (got < sizeof marker) {
        // Measured against one fixed deadline on each round, so interrupted waits and a marker
        // that arrives byte by byte do not prolong the total.
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        pollfd entry{fd, POLLIN, 0};
        // A negative timeout would make poll() wait without end, so a deadline already passed
        // becomes 0, which just looks once.
        int ready = poll(&entry, 1, static_cast<int>(std::max<long long>(left.count(), 0)));
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) return false;
        // Only the marker's bytes: what follows belongs to the messages.
        ssize_t n = recv(fd, marker + got, sizeof marker - got, MSG_DONTWAIT);
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (n <= 0) return false;
        got += static_cast<std::size_t>(n);
    }
    return std::memcmp(marker, kXPCReadyMarker, sizeof marker) == 0;
}

bool hasUnreadXPCBytes(int fd) {
    std::uint8_t byte;
    ssize_t n;
    do {
        // MSG_PEEK leaves the byte in place for the next read. End of stream (0) and errors,
        // including nothing to read, both count as no bytes.
        n = recv(fd, &byte, 1, MSG_PEEK | MSG_DONTWAIT);
    } while (n < 0 && errno == EINTR);
    return n > 0;
}

ssize_t XPCFrameReader::receive(std::uint8_t* into, std::size_t length) {
    if (!acceptsSender_) return recv(fd_, into, length, 0);
    // With SO_PASSCRED the kernel never joins the bytes of two writers in
    // one read, and names the writer of each.
    iovec vector{into, length};
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(ucred))];
    msghdr message{};
    message.msg_iov = &vector;
    message.msg_iovlen = 1;
    message.msg_control = control;
    message.msg_controllen = sizeof control;
    // MSG_CMSG_CLOEXEC keeps descriptors that come along from leaking into a program started
    // before the loop below closes them.
    ssize_t got = recvmsg(fd_, &message, MSG_CMSG_CLOEXEC);
    if (got <= 0) return got;
    std::optional<XPCSender> sender;
    for (cmsghdr* header = CMSG_FIRSTHDR(&message); header; header = CMSG_NXTHDR(&message, header)) {
        if (header->cmsg_level != SOL_SOCKET) continue;
        if (header->cmsg_type == SCM_CREDENTIALS && header->cmsg_len == CMSG_LEN(sizeof(ucred))) {
            ucred credentials;
            std::memcpy(&credentials, CMSG_DATA(header), sizeof credentials);
            sender = XPCSender{credentials.pid, credentials.uid, credentials.gid};
        } else if (header->cmsg_type == SCM_RIGHTS) {
            // Descriptors nobody asked for are not kept.
            std::size_t count = (header->cmsg_len - CMSG_LEN(0)) / sizeof(int);
            // The count is the payload size divided by that of an int: on a 64-bit system a
            // cmsg_len of 24 less the 16-byte header leaves 8 bytes, two descriptors. Each is
            // copied out with memcpy, as the payload is raw bytes.
            for (std::size_t i = 0; i < count; ++i) {
                int passed;
                std::memcpy(&passed, CMSG_DATA(header) + i * sizeof(int), sizeof passed);
                close(passed);
            }
        }
    }
    // A piece without credentials is refused like one from a wrong sender. Its bytes are already
    // in the buffer, but fill() sees -1 and does not advance end_, so they never become part of a
    // frame.
    if (!sender || !acceptsSender_(*sender)) {
        errno = EPERM;
        return -1;
    }
    return got;
}

XPCFrameReader::~XPCFrameReader() {
    if (buffer_) munmap(buffer_, capacity_);
    if (budget_) budget_->give(capacity_);
}

// Moves the charge for the present buffer from the old budget to the new one. It uses force()
// because that memory is already held; later growth has to ask with take().
void XPCFrameReader::chargeTo(std::shared_ptr<XPCByteBudget> budget) {
    if (budget_) budget_->give(capacity_);
    budget_ = std::move(budget);
    if (budget_) budget_->force(capacity_);
}

// A fresh mapping holding what the old one held; shrinking unmaps the tail.
bool XPCFrameReader::resize(std::size_t capacity) {
    const auto page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    // Rounded up to whole pages, as munmap works on these: with 4096-byte pages, 5000 becomes
    // 8192. The budget is charged for the rounded size.
    capacity = (capacity + page - 1) / page * page;
    if (capacity == capacity_) return true;
    if (capacity < capacity_) {
        munmap(buffer_ + capacity, capacity_ - capacity);
        if (budget_) budget_->give(capacity_ - capacity);
        capacity_ = capacity;
        return true;
    }
    // The budget is asked before the memory is mapped, for the growth alone, and gets it back if
    // the mapping fails. On either failure the old buffer and its contents remain as they were.
    if (budget_ && !budget_->take(capacity - capacity_)) return false;
    void* grown = mmap(nullptr, capacity, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (grown == MAP_FAILED) {
        if (budget_) budget_->give(capacity - capacity_);
        return false;
    }
    if (buffer_) {
        std::memcpy(grown, buffer_ + start_, end_ - start_);
        munmap(buffer_, capacity_);
        end_ -= start_;
        start_ = 0;
    }
    buffer_ = static_cast<std::uint8_t*>(grown);
    capacity_ = capacity;
    return true;
}

// Reads until `wanted` bytes lie between start_ and end_. For a frame of 100004 bytes the buffer
// grows 4096, 8192, 16384, 32768, 65536, then 102400 (100004 rounded to 4096-byte pages), each
// step taken once the previous size is full.
bool XPCFrameReader::fill(std::size_t wanted) {
    while (end_ - start_ < wanted) {
        if (end_ == capacity_) {
            // Full of what has arrived: room at the front first, then at
            // most twice the room, never more than the frame still needs.
            if (start_ > 0) {
                std::memmove(buffer_, buffer_ + start_, end_ - start_);
                end_ -= start_;
                start_ = 0;
            } else if (!resize(std::max(kInitialBuffer, std::min(2 * capacity_, wanted)))) {
                return false;
            }
        }
        // Asks for all the free room, not just what is wanted, so the start of later frames may
        // come in too; it stays buffered for the following calls.
        ssize_t got = receive(buffer_ + end_, capacity_ - end_);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return false;
        end_ += static_cast<std::size_t>(got);
        if (arrived_) arrived_();
    }
    return true;
}

XPCFrameReader::Result XPCFrameReader::next(std::uint32_t maximumSize, std::span<const std::uint8_t>& body,
                                            const std::function<bool()>& admitBody) {
    if (start_ == end_) start_ = end_ = 0;
    // A large message does not keep its memory for the connection's life.
    if (capacity_ > kInitialBuffer && end_ - start_ <= kInitialBuffer) {
        // The unread bytes must move to the front first, because resize() unmaps the tail where
        // they may lie.
        std::memmove(buffer_, buffer_ + start_, end_ - start_);
        end_ -= start_;
        start_ = 0;
        resize(kInitialBuffer);
    }
    // A stream that stops between frames is an end; one that stops after one to three header bytes
    // is truncated.
    if (!fill(kXPCFrameHeaderSize)) return end_ == start_ ? Result::end : Result::truncated;
    std::uint32_t length = xpcFrameLength(buffer_ + start_);
    // Checked before any room is made for the body, so an excessive length costs no memory.
    if (length > maximumSize) return Result::oversize;
    if (admitBody && !admitBody()) return Result::refused;
    if (!fill(kXPCFrameHeaderSize + length)) return Result::truncated;
    body = std::span<const std::uint8_t>(buffer_ + start_ + kXPCFrameHeaderSize, length);
    start_ += kXPCFrameHeaderSize + length;
    return Result::frame;
}
