// What a connection keeps to send and to read: frames leave in order
// without anyone waiting on the peer, a peer that does not read overflows
// the queue, and a user's buffered bytes, in and out, stay under one
// ceiling.

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "XPC/XPCMessage.h"
#include "XPC/XPCOutbox.h"
#include "XPC/XPCSocket.h"

namespace {

std::vector<std::uint8_t> numbered(std::uint32_t number, std::size_t length) {
    std::vector<std::uint8_t> frame(length, static_cast<std::uint8_t>(number));
    for (int i = 0; i < 4; ++i) frame[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(number >> (8 * i));
    return frame;
}

class Outbox : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds_), 0);
        // A small socket buffer, so that the queue fills after a few frames.
        int size = 4096;
        setsockopt(fds_[0], SOL_SOCKET, SO_SNDBUF, &size, sizeof size);
    }
    void TearDown() override {
        close(fds_[0]);
        close(fds_[1]);
    }
    int fds_[2] = {-1, -1};
};

TEST_F(Outbox, FramesLeaveInOrderOnceThePeerReadsAndNoSendWaitsForIt) {
    auto budget = std::make_shared<XPCByteBudget>(1 << 20);
    auto outbox = std::make_shared<XPCOutbox>(fds_[0], 1 << 20, budget, nullptr, nullptr);
    constexpr std::uint32_t kFrames = 2000;
    constexpr std::size_t kLength = 100;
    // Nobody reads yet: every send returns at once, the later ones queued.
    int queued = 0;
    for (std::uint32_t i = 0; i < kFrames; ++i) {
        auto frame = numbered(i, kLength);
        auto result = outbox->send(frame.data(), frame.size());
        ASSERT_TRUE(result == XPCOutbox::Result::sent || result == XPCOutbox::Result::queued) << i;
        queued += result == XPCOutbox::Result::queued;
    }
    EXPECT_GT(queued, 0);
    EXPECT_GT(budget->used(), 0u);
    // The writer thread sends the rest as the peer reads.
    std::vector<std::uint8_t> all(kFrames * kLength);
    ASSERT_TRUE(readAllBytes(fds_[1], all.data(), all.size()));
    for (std::uint32_t i = 0; i < kFrames; ++i)
        ASSERT_EQ(std::vector<std::uint8_t>(all.begin() + i * kLength, all.begin() + (i + 1) * kLength), numbered(i, kLength))
            << i;
    for (int i = 0; i < 1000 && outbox->queuedBytes() > 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(outbox->queuedBytes(), 0u);
    EXPECT_EQ(budget->used(), 0u);
}

TEST_F(Outbox, APeerThatDoesNotReadOverflowsTheQueueOrTheBudget) {
    struct Case {
        const char* name;
        std::size_t maximumQueued;
        std::size_t ceiling;
    } cases[] = {{"the connection's queue", 64 * 1024, 1 << 30}, {"the user's bytes", 1 << 30, 64 * 1024}};
    for (const auto& c : cases) {
        auto budget = std::make_shared<XPCByteBudget>(c.ceiling);
        auto outbox = std::make_shared<XPCOutbox>(fds_[0], c.maximumQueued, budget, nullptr, nullptr);
        auto frame = numbered(1, 1000);
        XPCOutbox::Result result = XPCOutbox::Result::sent;
        int frames = 0;
        while (frames < 10000 && (result == XPCOutbox::Result::sent || result == XPCOutbox::Result::queued)) {
            result = outbox->send(frame.data(), frame.size());
            ++frames;
        }
        EXPECT_EQ(result, XPCOutbox::Result::overflow) << c.name;
        EXPECT_LT(frames, 200) << c.name;
        EXPECT_LE(budget->used(), c.ceiling) << c.name;
        // Once it overflowed nothing more goes out, and it holds nothing.
        EXPECT_EQ(outbox->send(frame.data(), frame.size()), XPCOutbox::Result::failed) << c.name;
        EXPECT_EQ(budget->used(), 0u) << c.name;
        // Drain what reached the socket for the next case.
        char chunk[65536];
        while (recv(fds_[1], chunk, sizeof chunk, MSG_DONTWAIT) > 0) {
        }
    }
}

TEST_F(Outbox, ALoneLargeFrameMayAlwaysWait) {
    auto budget = std::make_shared<XPCByteBudget>(4096);
    auto outbox = std::make_shared<XPCOutbox>(fds_[0], 4096, budget, nullptr, nullptr);
    auto large = numbered(7, 256 * 1024);
    EXPECT_EQ(outbox->send(large.data(), large.size()), XPCOutbox::Result::queued);
    std::vector<std::uint8_t> got(large.size());
    ASSERT_TRUE(readAllBytes(fds_[1], got.data(), got.size()));
    EXPECT_EQ(got, large);
}

TEST_F(Outbox, FramesBehindALoneLargeFrameAreMeasuredWithoutIt) {
    // A peer that pipelines its calls and reads steadily: the replies that
    // follow a large one fit the queue on their own and all arrive.
    constexpr std::size_t kQueue = 64 * 1024;
    auto budget = std::make_shared<XPCByteBudget>(1 << 20);
    auto outbox = std::make_shared<XPCOutbox>(fds_[0], kQueue, budget, nullptr, nullptr);
    auto large = numbered(7, 600 * 1024);
    ASSERT_EQ(outbox->send(large.data(), large.size()), XPCOutbox::Result::queued);
    std::vector<std::vector<std::uint8_t>> small;
    for (std::uint32_t i = 0; i < 8; ++i) {
        small.push_back(numbered(100 + i, 1000));
        ASSERT_EQ(outbox->send(small.back().data(), small.back().size()), XPCOutbox::Result::queued) << i;
    }
    std::vector<std::uint8_t> got(large.size());
    ASSERT_TRUE(readAllBytes(fds_[1], got.data(), got.size()));
    EXPECT_EQ(got, large);
    for (const auto& frame : small) {
        got.resize(frame.size());
        ASSERT_TRUE(readAllBytes(fds_[1], got.data(), got.size()));
        EXPECT_EQ(got, frame);
    }
    for (int i = 0; i < 1000 && budget->used() > 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(budget->used(), 0u);
}

TEST_F(Outbox, FramesBehindALoneLargeFrameStillHaveTheirBound) {
    constexpr std::size_t kQueue = 64 * 1024;
    auto outbox = std::make_shared<XPCOutbox>(fds_[0], kQueue, nullptr, nullptr, nullptr);
    auto large = numbered(7, 600 * 1024);
    ASSERT_EQ(outbox->send(large.data(), large.size()), XPCOutbox::Result::queued);
    auto frame = numbered(1, 1000);
    XPCOutbox::Result result = XPCOutbox::Result::queued;
    std::size_t frames = 0;
    for (; frames < 1000 && result == XPCOutbox::Result::queued; ++frames) result = outbox->send(frame.data(), frame.size());
    EXPECT_EQ(result, XPCOutbox::Result::overflow);
    EXPECT_EQ(frames, kQueue / frame.size() + 1);
}

TEST_F(Outbox, AFrameThatCannotBeWatchedForIsAFailureNotQueued) {
    // The writer thread watches each socket once; a second outbox on the
    // same descriptor cannot have it watched again, so nothing would ever
    // send what it queued.
    auto first = std::make_shared<XPCOutbox>(fds_[0], 1 << 20, nullptr, nullptr, nullptr);
    auto large = numbered(7, 256 * 1024);
    ASSERT_EQ(first->send(large.data(), large.size()), XPCOutbox::Result::queued);
    auto second = std::make_shared<XPCOutbox>(fds_[0], 1 << 20, nullptr, nullptr, nullptr);
    auto frame = numbered(1, 100);
    EXPECT_EQ(second->send(frame.data(), frame.size()), XPCOutbox::Result::failed);
    EXPECT_EQ(second->queuedBytes(), 0u);
    EXPECT_EQ(second->send(frame.data(), frame.size()), XPCOutbox::Result::failed);
    first->close();
    second->close();
}

TEST_F(Outbox, AUsersReadersAndQueuesShareOneCeiling) {
    // Two connections of one user: the first holds a queue, the second's
    // unfinished message may grow only into what is left.
    auto budget = std::make_shared<XPCByteBudget>(96 * 1024);
    auto outbox = std::make_shared<XPCOutbox>(fds_[0], 1 << 30, budget, nullptr, nullptr);
    auto frame = numbered(1, 1000);
    for (int i = 0; i < 2000 && budget->used() < 48 * 1024; ++i)
        ASSERT_NE(outbox->send(frame.data(), frame.size()), XPCOutbox::Result::overflow);
    const std::size_t held = budget->used();
    ASSERT_GE(held, 48 * 1024u);

    int other[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, other), 0);
    std::vector<std::uint8_t> unfinished = {0, 1, 0, 0};  // 64 KiB announced
    unfinished.resize(kXPCFrameHeaderSize + 60 * 1024, 'x');
    ASSERT_TRUE(sendAllBytes(other[1], unfinished.data(), unfinished.size()));
    shutdown(other[1], SHUT_WR);
    {
        XPCFrameReader reader(other[0]);
        reader.chargeTo(budget);
        std::span<const std::uint8_t> body;
        EXPECT_EQ(reader.next(kXPCDefaultMaximumMessageSize, body), XPCFrameReader::Result::truncated);
        EXPECT_LE(budget->used(), 96 * 1024u);
    }
    EXPECT_EQ(budget->used(), held);
    outbox->close();
    EXPECT_EQ(budget->used(), 0u);
    close(other[0]);
    close(other[1]);
}

}  // namespace
