#pragma once
// A file descriptor with the platform's read, write, seek and readability
// operations. Every call retries on EINTR; failures are values (an empty
// result or false) and leave their errno in lastError().

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "Foundation/NSData.h"
#include "Foundation/NSObject.h"

class NSFileHandle : public NSObject {
public:
    using ReadabilityHandler = std::function<void(const std::shared_ptr<NSFileHandle>&)>;

    // Open an existing file (none when it cannot be opened); the handle closes
    // the descriptor when it goes.
    static std::shared_ptr<NSFileHandle> fileHandleForReadingAtPath(const std::string& path);
    static std::shared_ptr<NSFileHandle> fileHandleForWritingAtPath(const std::string& path);
    static std::shared_ptr<NSFileHandle> fileHandleForUpdatingAtPath(const std::string& path);
    // initWithFileDescriptor:closeOnDealloc:
    static std::shared_ptr<NSFileHandle> fileHandleWithFileDescriptor(int fd, bool closeOnDealloc = false);
    // Descriptors 0, 1 and 2; never closed when the handle goes.
    static std::shared_ptr<NSFileHandle> fileHandleWithStandardInput();
    static std::shared_ptr<NSFileHandle> fileHandleWithStandardOutput();
    static std::shared_ptr<NSFileHandle> fileHandleWithStandardError();
    // /dev/null: reads end at once, writes vanish. A child given it as a
    // standard stream gets /dev/null there.
    static std::shared_ptr<NSFileHandle> fileHandleWithNullDevice();

    NSFileHandle(int fd, bool closeOnDealloc);
    ~NSFileHandle() override;
    std::string className() const override { return "NSFileHandle"; }

    // -1 once closed.
    int fileDescriptor() const { return fd_.load(); }

    // Everything up to the end of the file (for a pipe: until every writer
    // has closed it).
    NSData readDataToEndOfFile();
    // Up to `length` bytes, fewer only at the end.
    NSData readDataOfLength(std::size_t length);
    // What one read gives: blocks until some data is there or the end is
    // reached (empty data); at most `maximum` bytes.
    NSData readAvailableDataUpToLength(std::size_t maximum);
    // For a regular file the rest of the file; for a pipe, socket or terminal
    // whatever one read gives (up to 64 KiB), blocking until there is some;
    // empty at the end.
    NSData availableData();

    // Writes all of `data`. Writing into a pipe nobody reads any more fails
    // with EPIPE instead of raising SIGPIPE.
    bool writeData(const NSData& data);

    // The new offset, or UINT64_MAX on failure.
    std::uint64_t seekToEndOfFile();
    bool seekToFileOffset(std::uint64_t offset);
    // The current offset, or UINT64_MAX when the descriptor cannot seek.
    std::uint64_t offsetInFile();
    // Cuts or extends the file to `offset` and moves there.
    bool truncateFileAtOffset(std::uint64_t offset);
    bool synchronizeFile();
    // Closes the descriptor now (idempotent). A readability handler stops
    // first; when one is running on another thread this waits for it.
    void closeFile();

    // Called on a background thread, one call at a time, whenever the
    // descriptor has data or has reached its end; the handler reads with
    // availableData() (empty data: the end). Once the handler has read the
    // end it is not called again and the handler is cleared. Setting none
    // stops further calls. The handle stays alive while a handler is set.
    void setReadabilityHandler(ReadabilityHandler handler);
    ReadabilityHandler readabilityHandler() const;

    // errno of the last failed operation on this handle, 0 when none failed.
    int lastError() const { return lastError_.load(); }

private:
    struct Watch;
    static std::shared_ptr<NSFileHandle> openAt(const std::string& path, int flags);
    static void watchLoop(std::shared_ptr<NSFileHandle> self, std::shared_ptr<Watch> watch);
    // Stops the readability watch; with `wait`, also waits until it has
    // finished, unless called from the watch's own thread.
    void stopWatch(bool wait);
    // One read(2), EINTR and EAGAIN handled; -1 on failure.
    long readOnce(void* buffer, std::size_t size);
    void noteEnd(const NSData& data, std::size_t requested);
    bool fail(int error);

    std::atomic<int> fd_;
    const bool closeOnDealloc_;
    std::atomic<bool> atEnd_{false};
    std::atomic<int> lastError_{0};
    mutable std::mutex mutex_;
    std::shared_ptr<Watch> watch_;
};

using FileHandle = NSFileHandle;
