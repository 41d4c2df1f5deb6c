// What the helper lets a user's connections buffer holds what they may
// legitimately need together, whatever the size of the system's pages.

#include <gtest/gtest.h>

#include <unistd.h>

#include "helper/AgentConnectionLimits.h"

namespace {

std::size_t inPages(std::size_t bytes, std::size_t pageSize) { return (bytes + pageSize - 1) / pageSize * pageSize; }

// Every connection of the user holds the first page of its reader, one of
// them reads the largest call and another has a full queue: all of it must
// fit, or a caller that does nothing wrong is closed.
void expectRoomForBusyUser(std::size_t pageSize) {
    const XPCConnectionLimits limits = agent::connectionLimits(pageSize);
    XPCByteBudget budget(limits.maximumBufferedBytesPerUser);
    for (std::size_t i = 0; i + 1 < limits.maximumConnectionsPerUser; ++i)
        ASSERT_TRUE(budget.take(pageSize)) << "page " << pageSize << ", connection " << i;
    EXPECT_TRUE(budget.take(inPages(kXPCFrameHeaderSize + limits.maximumMessageSize, pageSize))) << "page " << pageSize;
    EXPECT_TRUE(budget.take(limits.maximumQueuedBytes)) << "page " << pageSize;
}

TEST(AgentConnectionLimits, AUsersBytesHoldItsConnectionsAtEveryPageSize) {
    for (std::size_t pageSize : {4096u, 16384u, 65536u}) expectRoomForBusyUser(pageSize);
    expectRoomForBusyUser(static_cast<std::size_t>(sysconf(_SC_PAGESIZE)));
}

TEST(AgentConnectionLimits, TheBytesStaySmallWithSmallPages) {
    EXPECT_EQ(agent::connectionLimits(4096).maximumBufferedBytesPerUser, 512u * 1024);
    EXPECT_LE(agent::connectionLimits(65536).maximumBufferedBytesPerUser, 8u << 20);
}

}  // namespace
