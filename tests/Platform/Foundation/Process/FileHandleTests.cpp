#include <gtest/gtest.h>

#include <climits>
#include <fcntl.h>
#include <unistd.h>

#include "Foundation/NSFileHandle.h"
#include "Foundation/NSPipe.h"
#include "ProcessTestSupport.h"
#include "Support/TestSupport.h"

using processtest::Signal;
using zrtest::TempDir;

namespace {

bool closeOnExec(int fd) { return (::fcntl(fd, F_GETFD) & FD_CLOEXEC) != 0; }

}  // namespace

TEST(FileHandleTest, OpensExistingFilesOnlyAndClosesOnExec) {
    TempDir dir;
    ASSERT_TRUE(zrtest::writeFile(dir / "file", "hello"));
    EXPECT_FALSE(NSFileHandle::fileHandleForReadingAtPath(dir / "missing"));
    EXPECT_FALSE(NSFileHandle::fileHandleForWritingAtPath(dir / "missing"));
    EXPECT_FALSE(NSFileHandle::fileHandleForUpdatingAtPath(dir / "missing"));
    for (auto handle : {NSFileHandle::fileHandleForReadingAtPath(dir / "file"),
                        NSFileHandle::fileHandleForWritingAtPath(dir / "file"),
                        NSFileHandle::fileHandleForUpdatingAtPath(dir / "file")}) {
        ASSERT_TRUE(handle);
        EXPECT_TRUE(closeOnExec(handle->fileDescriptor()));
    }
    auto pipe = NSPipe::pipe();
    EXPECT_TRUE(closeOnExec(pipe->fileHandleForReading()->fileDescriptor()));
    EXPECT_TRUE(closeOnExec(pipe->fileHandleForWriting()->fileDescriptor()));
}

TEST(FileHandleTest, ReadsWritesSeeksAndTruncatesAFile) {
    TempDir dir;
    ASSERT_TRUE(zrtest::writeFile(dir / "file", "0123456789"));
    auto handle = NSFileHandle::fileHandleForUpdatingAtPath(dir / "file");
    ASSERT_TRUE(handle);
    EXPECT_EQ(handle->readDataOfLength(4).string(), "0123");
    EXPECT_EQ(handle->offsetInFile(), 4u);
    EXPECT_EQ(handle->readDataOfLength(100).string(), "456789");  // fewer only at the end
    EXPECT_EQ(handle->readDataOfLength(1).string(), "");
    EXPECT_TRUE(handle->seekToFileOffset(2));
    EXPECT_EQ(handle->availableData().string(), "23456789");  // a file: the rest of it
    EXPECT_EQ(handle->seekToEndOfFile(), 10u);
    EXPECT_TRUE(handle->writeData(NSData::fromString("AB")));
    EXPECT_TRUE(handle->truncateFileAtOffset(5));
    EXPECT_EQ(handle->offsetInFile(), 5u);
    EXPECT_TRUE(handle->writeData(NSData::fromString("!")));
    EXPECT_TRUE(handle->synchronizeFile());
    EXPECT_TRUE(handle->seekToFileOffset(0));
    EXPECT_EQ(handle->readDataToEndOfFile().string(), "01234!");
    EXPECT_EQ(zrtest::readFile(dir / "file"), "01234!");
}

TEST(FileHandleTest, FailuresAreValuesWithTheirErrno) {
    auto pipe = NSPipe::pipe();
    auto reader = pipe->fileHandleForReading();
    EXPECT_EQ(reader->offsetInFile(), UINT64_MAX);
    EXPECT_EQ(reader->lastError(), ESPIPE);
    EXPECT_FALSE(reader->seekToFileOffset(1));
    EXPECT_FALSE(reader->writeData(NSData::fromString("x")));
    EXPECT_EQ(reader->lastError(), EBADF);

    reader->closeFile();
    EXPECT_EQ(reader->fileDescriptor(), -1);
    reader->closeFile();  // again: nothing
    EXPECT_TRUE(reader->readDataToEndOfFile().empty());
    EXPECT_EQ(reader->lastError(), EBADF);
}

TEST(FileHandleTest, AvailableDataOnAPipeGivesWhatIsThereThenTheEnd) {
    auto pipe = NSPipe::pipe();
    ASSERT_TRUE(pipe->fileHandleForWriting()->writeData(NSData::fromString("first")));
    EXPECT_EQ(pipe->fileHandleForReading()->availableData().string(), "first");
    ASSERT_TRUE(pipe->fileHandleForWriting()->writeData(NSData::fromString("second part")));
    EXPECT_EQ(pipe->fileHandleForReading()->readAvailableDataUpToLength(6).string(), "second");
    pipe->fileHandleForWriting()->closeFile();
    EXPECT_EQ(pipe->fileHandleForReading()->availableData().string(), " part");
    EXPECT_TRUE(pipe->fileHandleForReading()->availableData().empty());
}

TEST(FileHandleTest, ReadingWaitsForAWriterOnANonBlockingDescriptor) {
    int fds[2];
    ASSERT_EQ(::pipe2(fds, O_CLOEXEC | O_NONBLOCK), 0);
    auto reader = NSFileHandle::fileHandleWithFileDescriptor(fds[0], true);
    auto writer = NSFileHandle::fileHandleWithFileDescriptor(fds[1], true);
    std::thread later([&] {
        writer->writeData(NSData::fromString(std::string(300 * 1024, 'z')));  // more than the pipe holds
        writer->closeFile();
    });
    EXPECT_EQ(reader->readDataToEndOfFile().length(), 300u * 1024);
    later.join();
}

TEST(FileHandleTest, DescriptorHandlesCloseOnlyWhenAskedTo) {
    int kept = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    int closed = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    NSFileHandle::fileHandleWithFileDescriptor(kept, false).reset();
    NSFileHandle::fileHandleWithFileDescriptor(closed, true).reset();
    EXPECT_NE(::fcntl(kept, F_GETFD), -1);
    EXPECT_EQ(::fcntl(closed, F_GETFD), -1);
    ::close(kept);
    EXPECT_EQ(NSFileHandle::fileHandleWithStandardInput()->fileDescriptor(), 0);
    EXPECT_EQ(NSFileHandle::fileHandleWithStandardOutput()->fileDescriptor(), 1);
    EXPECT_EQ(NSFileHandle::fileHandleWithStandardError()->fileDescriptor(), 2);
    EXPECT_NE(::fcntl(1, F_GETFD), -1);  // the handle above did not close it
}

TEST(FileHandleTest, NullDeviceReadsNothingAndSwallowsWrites) {
    auto null = NSFileHandle::fileHandleWithNullDevice();
    ASSERT_TRUE(null);
    EXPECT_TRUE(null->readDataToEndOfFile().empty());
    EXPECT_TRUE(null->writeData(NSData::fromString("gone")));
}

TEST(FileHandleTest, ReadabilityHandlerSeesEachPieceThenAnEmptyEnd) {
    auto pipe = NSPipe::pipe();
    std::mutex lock;
    std::vector<std::string> pieces;
    std::thread::id handlerThread;
    Signal received;
    pipe->fileHandleForReading()->setReadabilityHandler([&](const std::shared_ptr<NSFileHandle>& handle) {
        std::string data = handle->availableData().string();
        {
            std::lock_guard guard(lock);
            pieces.push_back(data);
            handlerThread = std::this_thread::get_id();
        }
        received.raise();
    });
    auto writer = pipe->fileHandleForWriting();
    writer->writeData(NSData::fromString("one"));
    ASSERT_TRUE(received.wait(1));
    writer->writeData(NSData::fromString("two"));
    ASSERT_TRUE(received.wait(2));
    writer->closeFile();
    ASSERT_TRUE(received.wait(3));
    std::lock_guard guard(lock);
    EXPECT_EQ(pieces, (std::vector<std::string>{"one", "two", ""}));
    EXPECT_NE(handlerThread, std::this_thread::get_id());
}

TEST(FileHandleTest, ClearingTheReadabilityHandlerStopsTheCalls) {
    auto pipe = NSPipe::pipe();
    auto reader = pipe->fileHandleForReading();
    Signal received;
    reader->setReadabilityHandler([&](const std::shared_ptr<NSFileHandle>& handle) {
        handle->availableData();
        handle->setReadabilityHandler(nullptr);  // from inside the handler
        received.raise();
    });
    pipe->fileHandleForWriting()->writeData(NSData::fromString("first"));
    ASSERT_TRUE(received.wait(1));
    EXPECT_FALSE(reader->readabilityHandler());
    pipe->fileHandleForWriting()->writeData(NSData::fromString("second"));
    // The data stays for whoever reads next: no handler took it.
    EXPECT_EQ(reader->availableData().string(), "second");
    EXPECT_EQ(received.count(), 1);

    // Replaced from outside, then closed while watched.
    Signal again;
    reader->setReadabilityHandler([&](const std::shared_ptr<NSFileHandle>& handle) {
        handle->availableData();
        again.raise();
    });
    pipe->fileHandleForWriting()->writeData(NSData::fromString("third"));
    ASSERT_TRUE(again.wait(1));
    reader->closeFile();
    EXPECT_FALSE(reader->readabilityHandler());
    EXPECT_EQ(reader->fileDescriptor(), -1);
}

TEST(FileHandleTest, AWatchedHandleStaysAliveUntilItsEnd) {
    Signal ended;
    std::weak_ptr<NSFileHandle> weak;
    auto pipe = NSPipe::pipe();
    auto writer = pipe->fileHandleForWriting();
    {
        auto reader = pipe->fileHandleForReading();
        weak = reader;
        reader->setReadabilityHandler([&](const std::shared_ptr<NSFileHandle>& handle) {
            if (handle->availableData().empty()) ended.raise();
        });
    }
    pipe.reset();
    EXPECT_FALSE(weak.expired());
    writer->writeData(NSData::fromString("data"));
    writer->closeFile();
    ASSERT_TRUE(ended.wait());
}
