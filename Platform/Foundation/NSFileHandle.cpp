/*
 * Performs blocking reads, writes and seeks on a descriptor and can watch it for readable data on
 * a background thread. Reads pass through readOnce() and then noteEnd(), which sets atEnd_ when a
 * real request brought nothing; the watch thread checks that flag after each handler call to know
 * when to quit. The handle and its thread share a Watch: mutex_ guards the pointer to it, the
 * Watch's own mutex guards its contents, and where both are held mutex_ is taken first. Closing
 * stops the watch before the descriptor is given up.
 */
#include "Foundation/NSFileHandle.h"

#include <cerrno>
#include <climits>
#include <condition_variable>
#include <csignal>
#include <ctime>
#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

constexpr std::size_t kChunk = 64 * 1024;

bool isRegularFile(int fd) {
    struct stat st {};
    return ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
}

// Waits until a non-blocking descriptor can be read or written.
void waitFor(int fd, short events) {
    // An error other than EINTR also ends the wait. The caller then repeats its read or write,
    // which reports the failure itself.
    pollfd p{fd, events, 0};
    while (::poll(&p, 1, -1) < 0 && errno == EINTR) {
    }
}

// write(2) with SIGPIPE held back for this thread: a pipe whose reader is
// gone gives EPIPE instead of ending the process. A SIGPIPE that was already
// pending before is left pending.
ssize_t writeWithoutSigpipe(int fd, const void* bytes, std::size_t size) {
    sigset_t pipeSet, oldMask, pending;
    sigemptyset(&pipeSet);
    sigaddset(&pipeSet, SIGPIPE);
    sigpending(&pending);
    // Noted before the write, since afterwards an older pending SIGPIPE could not be told from the
    // one this write raises.
    const bool wasPending = sigismember(&pending, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipeSet, &oldMask);
    ssize_t n;
    do {
        n = ::write(fd, bytes, size);
    } while (n < 0 && errno == EINTR);
    const int saved = errno;
    // The blocked signal has to be consumed before the old mask returns, or it would be delivered
    // at that moment. The zero timeout keeps this from waiting when nothing is pending.
    if (n < 0 && saved == EPIPE && !wasPending) {
        timespec zero{0, 0};
        while (sigtimedwait(&pipeSet, nullptr, &zero) < 0 && errno == EINTR) {
        }
    }
    pthread_sigmask(SIG_SETMASK, &oldMask, nullptr);
    errno = saved;
    return n;
}

}  // namespace

// State shared by a handle and its watch thread, kept alive by whichever lets go last. `stopping`
// is the request to quit, `finished` the thread's answer; wakeFd is open until `finished` is set,
// and `mutex` guards them all.
struct NSFileHandle::Watch {
    std::mutex mutex;
    std::condition_variable finishedChanged;
    ReadabilityHandler handler;
    bool stopping = false;
    bool finished = false;
    std::thread::id thread;
    int wakeFd = -1;
};

NSFileHandle::NSFileHandle(int fd, bool closeOnDealloc) : fd_(fd), closeOnDealloc_(closeOnDealloc) {}

NSFileHandle::~NSFileHandle() {
    // A running watch holds this handle, so it can only be active here when
    // this is its own thread letting go of the handle.
    stopWatch(false);
    int fd = fd_.exchange(-1);
    if (closeOnDealloc_ && fd >= 0) ::close(fd);
}

std::shared_ptr<NSFileHandle> NSFileHandle::openAt(const std::string& path, int flags) {
    int fd;
    do {
        // O_CLOEXEC keeps the descriptor from leaking into programs this process starts.
        fd = ::open(path.c_str(), flags | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return nullptr;
    return std::make_shared<NSFileHandle>(fd, true);
}

std::shared_ptr<NSFileHandle> NSFileHandle::fileHandleForReadingAtPath(const std::string& path) {
    return openAt(path, O_RDONLY);
}

std::shared_ptr<NSFileHandle> NSFileHandle::fileHandleForWritingAtPath(const std::string& path) {
    return openAt(path, O_WRONLY);
}

std::shared_ptr<NSFileHandle> NSFileHandle::fileHandleForUpdatingAtPath(const std::string& path) {
    return openAt(path, O_RDWR);
}

std::shared_ptr<NSFileHandle> NSFileHandle::fileHandleWithFileDescriptor(int fd, bool closeOnDealloc) {
    return std::make_shared<NSFileHandle>(fd, closeOnDealloc);
}

std::shared_ptr<NSFileHandle> NSFileHandle::fileHandleWithStandardInput() {
    return std::make_shared<NSFileHandle>(STDIN_FILENO, false);
}

std::shared_ptr<NSFileHandle> NSFileHandle::fileHandleWithStandardOutput() {
    return std::make_shared<NSFileHandle>(STDOUT_FILENO, false);
}

std::shared_ptr<NSFileHandle> NSFileHandle::fileHandleWithStandardError() {
    return std::make_shared<NSFileHandle>(STDERR_FILENO, false);
}

std::shared_ptr<NSFileHandle> NSFileHandle::fileHandleWithNullDevice() { return openAt("/dev/null", O_RDWR); }

void NSFileHandle::noteEnd(const NSData& data, std::size_t requested) {
    // An empty answer to a real request is the end (or a read error, which
    // ends a readability watch just the same).
    if (data.empty() && requested > 0) atEnd_.store(true);
}

// Returns false so that callers can record and report in one statement. A later success does not
// reset the stored errno.
bool NSFileHandle::fail(int error) {
    lastError_.store(error);
    return false;
}

long NSFileHandle::readOnce(void* buffer, std::size_t size) {
    const int fd = fd_.load();
    if (fd < 0) {
        fail(EBADF);
        return -1;
    }
    while (true) {
        ssize_t n = ::read(fd, buffer, size);
        if (n >= 0) return static_cast<long>(n);
        if (errno == EINTR) continue;
        // A non-blocking descriptor without data is waited for rather than failed, so callers see
        // the same blocking behaviour on either kind.
        if (errno == EAGAIN || errno == EWOULDBLOCK) {
            waitFor(fd, POLLIN);
            continue;
        }
        fail(errno);
        return -1;
    }
}

NSData NSFileHandle::readDataToEndOfFile() {
    NSData data;
    auto& bytes = data.mutableVector();
    while (true) {
        // The buffer grows by a chunk, the read fills its tail, and the resize below trims what
        // stayed unused. A 100000-byte file typically takes reads of 65536, 34464 and 0 bytes. A
        // failed read adds nothing but keeps what came before it.
        const std::size_t used = bytes.size();
        bytes.resize(used + kChunk);
        long n = readOnce(bytes.data() + used, kChunk);
        bytes.resize(used + static_cast<std::size_t>(n > 0 ? n : 0));
        if (n <= 0) break;
    }
    // The end is marked only when nothing at all was read. A readability handler that just took
    // the last bytes is therefore called once more and sees the empty result.
    noteEnd(data, kChunk);
    return data;
}

NSData NSFileHandle::readDataOfLength(std::size_t length) {
    NSData data;
    auto& bytes = data.mutableVector();
    while (bytes.size() < length) {
        const std::size_t used = bytes.size();
        // Growing in steps avoids allocating a huge `length` up front. For 150000 bytes the
        // requests are at most 65536, 65536 and 18928.
        const std::size_t want = std::min(kChunk, length - used);
        bytes.resize(used + want);
        long n = readOnce(bytes.data() + used, want);
        bytes.resize(used + static_cast<std::size_t>(n > 0 ? n : 0));
        if (n <= 0) break;
    }
    noteEnd(data, length);
    return data;
}

NSData NSFileHandle::readAvailableDataUpToLength(std::size_t maximum) {
    std::vector<std::uint8_t> bytes(maximum);
    long n = maximum == 0 ? 0 : readOnce(bytes.data(), maximum);
    bytes.resize(static_cast<std::size_t>(n > 0 ? n : 0));
    NSData data(std::move(bytes));
    noteEnd(data, maximum);
    return data;
}

NSData NSFileHandle::availableData() {
    const int fd = fd_.load();
    // A closed handle skips this test and goes on to readOnce(), which records EBADF.
    if (fd >= 0 && isRegularFile(fd)) return readDataToEndOfFile();
    return readAvailableDataUpToLength(kChunk);
}

bool NSFileHandle::writeData(const NSData& data) {
    const int fd = fd_.load();
    if (fd < 0) return fail(EBADF);
    std::size_t done = 0;
    // One write may take only part of the data, so `done` moves on by what was accepted. After a
    // failure the bytes already written stay written.
    while (done < data.length()) {
        ssize_t n = writeWithoutSigpipe(fd, data.bytes() + done, data.length() - done);
        if (n < 0) {
            if (errno == EAGAIN || errno == EWOULDBLOCK) {
                waitFor(fd, POLLOUT);
                continue;
            }
            return fail(errno);
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}

std::uint64_t NSFileHandle::seekToEndOfFile() {
    off_t offset = ::lseek(fd_.load(), 0, SEEK_END);
    if (offset < 0) {
        fail(errno);
        return UINT64_MAX;
    }
    return static_cast<std::uint64_t>(offset);
}

bool NSFileHandle::seekToFileOffset(std::uint64_t offset) {
    // off_t is signed, so a larger offset would turn negative in the cast.
    if (offset > static_cast<std::uint64_t>(LLONG_MAX)) return fail(EINVAL);
    if (::lseek(fd_.load(), static_cast<off_t>(offset), SEEK_SET) < 0) return fail(errno);
    return true;
}

std::uint64_t NSFileHandle::offsetInFile() {
    off_t offset = ::lseek(fd_.load(), 0, SEEK_CUR);
    if (offset < 0) {
        fail(errno);
        return UINT64_MAX;
    }
    return static_cast<std::uint64_t>(offset);
}

bool NSFileHandle::truncateFileAtOffset(std::uint64_t offset) {
    if (offset > static_cast<std::uint64_t>(LLONG_MAX)) return fail(EINVAL);
    int rc;
    do {
        rc = ::ftruncate(fd_.load(), static_cast<off_t>(offset));
    } while (rc < 0 && errno == EINTR);
    if (rc < 0) return fail(errno);
    // ftruncate(2) leaves the file position where it was, hence the separate seek.
    return seekToFileOffset(offset);
}

bool NSFileHandle::synchronizeFile() {
    int rc;
    do {
        rc = ::fsync(fd_.load());
    } while (rc < 0 && errno == EINTR);
    if (rc < 0) return fail(errno);
    return true;
}

// The stop comes first so that the watch thread is not left polling a number the system may hand
// out again. When called from the handler itself there is no waiting; the loop then polls -1,
// which poll(2) ignores, and quits on the wake-up.
void NSFileHandle::closeFile() {
    stopWatch(true);
    int fd = fd_.exchange(-1);
    // close(2) must not be retried on EINTR on Linux: the descriptor is gone.
    if (fd >= 0) ::close(fd);
}

void NSFileHandle::setReadabilityHandler(ReadabilityHandler handler) {
    if (!handler) {
        // Does not wait, so a handler call already under way may still be running when this
        // returns.
        stopWatch(false);
        return;
    }
    std::lock_guard lock(mutex_);
    if (watch_) {
        std::lock_guard watchLock(watch_->mutex);
        // A live watch just gets the new handler, used from its next round on. One that is
        // stopping or finished cannot be revived, so a new one is started below.
        if (!watch_->stopping && !watch_->finished) {
            watch_->handler = std::move(handler);
            return;
        }
    }
    auto self = this->self<NSFileHandle>();
    if (!self || fd_.load() < 0) return;
    auto watch = std::make_shared<Watch>();
    watch->handler = std::move(handler);
    watch->wakeFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (watch->wakeFd < 0) {
        fail(errno);
        return;
    }
    // Clears an end met earlier, which would stop the new watch after its first call. This must
    // precede the thread start, or it could wipe out a mark the thread has just set.
    atEnd_.store(false);
    try {
        std::thread(watchLoop, std::move(self), watch).detach();
    } catch (...) {
        ::close(watch->wakeFd);
        // No loop exists to clean up when the thread cannot start, so the wake descriptor is
        // closed here and watch_ keeps its former value.
        fail(EAGAIN);
        return;
    }
    watch_ = std::move(watch);
}

NSFileHandle::ReadabilityHandler NSFileHandle::readabilityHandler() const {
    std::lock_guard lock(mutex_);
    if (!watch_) return nullptr;
    std::lock_guard watchLock(watch_->mutex);
    return watch_->stopping || watch_->finished ? nullptr : watch_->handler;
}

void NSFileHandle::watchLoop(std::shared_ptr<NSFileHandle> self, std::shared_ptr<Watch> watch) {
    {
        std::lock_guard lock(watch->mutex);
        // Lets stopWatch() recognise a call made from inside the handler.
        watch->thread = std::this_thread::get_id();
    }
    while (true) {
        pollfd fds[2] = {{self->fd_.load(), POLLIN, 0}, {watch->wakeFd, POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR) continue;
            break;
        }
        ReadabilityHandler handler;
        {
            // The handler is copied under the lock but called outside it, so it may itself replace
            // the handler or close the handle without deadlocking.
            std::lock_guard lock(watch->mutex);
            if (watch->stopping) break;
            handler = watch->handler;
        }
        // An invalid descriptor would make poll(2) return at once every time, turning the loop
        // into a busy one.
        if (fds[0].revents & POLLNVAL) break;
        // Hang-ups and errors count as well as data, since only a read lets the handler find the
        // end.
        if (fds[0].revents && handler) handler(self);
        if (self->atEnd_.load()) break;
    }
    {
        std::lock_guard lock(watch->mutex);
        // `finished` and the closing of wakeFd share one lock, so stopWatch() cannot write to a
        // descriptor that is already closed.
        watch->finished = true;
        watch->handler = nullptr;
        ::close(watch->wakeFd);
        watch->wakeFd = -1;
    }
    watch->finishedChanged.notify_all();
    // Letting go of the handle may run its destructor here, on this thread.
    self.reset();
}

void NSFileHandle::stopWatch(bool wait) {
    std::shared_ptr<Watch> watch;
    {
        std::lock_guard lock(mutex_);
        // Only the pointer is copied under mutex_. Holding that lock while waiting would block a
        // handler that asks for readabilityHandler(), and neither side would get on.
        watch = watch_;
    }
    if (!watch) return;
    std::unique_lock lock(watch->mutex);
    if (watch->finished) return;
    // A repeated stop sends no second wake-up but can still wait for the end.
    if (!watch->stopping) {
        watch->stopping = true;
        watch->handler = nullptr;
        const std::uint64_t one = 1;
        [[maybe_unused]] ssize_t n = ::write(watch->wakeFd, &one, sizeof one);
    }
    // The watch thread would wait for itself for ever, so it returns at once and leaves the loop
    // after its handler does.
    if (wait && watch->thread != std::this_thread::get_id())
        watch->finishedChanged.wait(lock, [&] { return watch->finished; });
}
