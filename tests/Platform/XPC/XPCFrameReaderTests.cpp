// What reading frames costs in memory: what arrived, not what a header
// announces, and nothing once a large frame has been handled.

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>

#include "ProcessUsage.h"
#include "XPC/XPCMessage.h"
#include "XPC/XPCSocket.h"

namespace {

long residentKilobytes() { return xpctest::statusKilobytes(getpid(), "VmRSS"); }

// What the process keeps of memory it was given. The sanitizers keep the
// shadow of every page once touched resident, even after the page is
// unmapped, so under them this is what stays mapped rather than resident.
long keptKilobytes() {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    return xpctest::statusKilobytes(getpid(), "VmSize");
#else
    return residentKilobytes();
#endif
}

// A frame of `length` bytes of `fill`, of which only the first `kept` are made.
std::vector<std::uint8_t> frameOf(std::size_t length, std::uint8_t fill, std::size_t kept = SIZE_MAX) {
    std::vector<std::uint8_t> frame(kXPCFrameHeaderSize + std::min(length, kept), fill);
    for (std::size_t i = 0; i < kXPCFrameHeaderSize; ++i)
        frame[i] = static_cast<std::uint8_t>(length >> (8 * (kXPCFrameHeaderSize - 1 - i)));
    return frame;
}

class FrameReader : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds_), 0); }
    void TearDown() override {
        close(fds_[0]);
        close(fds_[1]);
    }
    int fds_[2] = {-1, -1};
};

TEST_F(FrameReader, AnAnnouncedLengthTakesNoMemoryBeforeItsBytesArrive) {
    // 16 MiB announced, one kilobyte sent, then the peer stops.
    auto frame = frameOf(kXPCDefaultMaximumMessageSize, 'x', 1024);
    long before = residentKilobytes();
    ASSERT_TRUE(sendAllBytes(fds_[1], frame.data(), frame.size()));
    shutdown(fds_[1], SHUT_WR);
    XPCFrameReader reader(fds_[0]);
    std::span<const std::uint8_t> body;
    EXPECT_EQ(reader.next(kXPCDefaultMaximumMessageSize, body), XPCFrameReader::Result::truncated);
    // Measured while the reader still holds its buffer.
    EXPECT_LT(residentKilobytes() - before, 4 * 1024);
}

TEST_F(FrameReader, ABodyWaitsForItsHeaderToBeAdmitted) {
    auto first = frameOf(16, 'a');
    ASSERT_TRUE(sendAllBytes(fds_[1], first.data(), first.size()));
    XPCFrameReader reader(fds_[0]);
    std::span<const std::uint8_t> body;
    int asked = 0;
    EXPECT_EQ(reader.next(1024, body, [&] { return ++asked > 0; }), XPCFrameReader::Result::frame);
    EXPECT_EQ(std::string(body.begin(), body.end()), std::string(16, 'a'));
    // A refused header ends reading; an oversize one is refused before anyone is asked.
    auto second = frameOf(16, 'b');
    ASSERT_TRUE(sendAllBytes(fds_[1], second.data(), second.size()));
    EXPECT_EQ(reader.next(1024, body, [&] { return ++asked > 5; }), XPCFrameReader::Result::refused);
    EXPECT_EQ(asked, 2);
    XPCFrameReader other(fds_[0]);
    auto large = frameOf(2048, 'c');
    ASSERT_TRUE(sendAllBytes(fds_[1], large.data(), kXPCFrameHeaderSize));
    EXPECT_EQ(other.next(1024, body, [&] { return ++asked > 0; }), XPCFrameReader::Result::oversize);
    EXPECT_EQ(asked, 2);
}

TEST_F(FrameReader, LargeFramesLeaveNothingBehindOnceHandled) {
    constexpr std::size_t kLarge = 8u << 20;
    // Made before the count starts, and kept until it ends.
    const std::vector<std::uint8_t> frames[] = {frameOf(kLarge, 'p'), frameOf(kLarge, 'q'), frameOf(8, 's')};
    long before = keptKilobytes();
    // Written by a child process, so that nothing of the writer (a thread's
    // stack, the sanitizers' per-thread records) counts here.
    pid_t writer = fork();
    ASSERT_GE(writer, 0);
    if (writer == 0) {
        for (const auto& frame : frames)
            if (!sendAllBytes(fds_[1], frame.data(), frame.size())) _exit(1);
        _exit(0);
    }
    XPCFrameReader reader(fds_[0]);
    std::span<const std::uint8_t> body;
    for (std::uint8_t fill : {'p', 'q'}) {
        ASSERT_EQ(reader.next(kXPCDefaultMaximumMessageSize, body), XPCFrameReader::Result::frame);
        ASSERT_EQ(body.size(), kLarge);
        EXPECT_EQ(body.front(), fill);
        EXPECT_EQ(body.back(), fill);
    }
    ASSERT_EQ(reader.next(kXPCDefaultMaximumMessageSize, body), XPCFrameReader::Result::frame);
    EXPECT_EQ(std::string(body.begin(), body.end()), std::string(8, 's'));
    int status = 0;
    ASSERT_EQ(waitpid(writer, &status, 0), writer);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_LT(keptKilobytes() - before, 2 * 1024);
}

}  // namespace
