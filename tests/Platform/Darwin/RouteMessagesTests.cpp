#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "Darwin/Sysctl.h"
#include "Support/MachineFixture.h"

namespace {

using zrtest::ScopedMachine;

std::vector<std::uint8_t> interfaceList() {
    int name[] = {Darwin::CTL_NET, Darwin::PF_ROUTE, 0, 0, Darwin::NET_RT_IFLIST2, 0};
    std::size_t size = 0;
    if (Darwin::sysctl(name, 6, nullptr, &size, nullptr, 0) != 0) return {};
    std::vector<std::uint8_t> buffer(size);
    if (Darwin::sysctl(name, 6, buffer.data(), &size, nullptr, 0) != 0) return {};
    buffer.resize(size);
    return buffer;
}

std::vector<Darwin::if_msghdr2> messages(const std::vector<std::uint8_t>& buffer, bool* complete = nullptr) {
    std::vector<Darwin::if_msghdr2> list;
    bool ok = Darwin::forEachInterfaceMessage(buffer.data(), buffer.size(),
                                              [&](const Darwin::if_msghdr2& m) { list.push_back(m); });
    if (complete) *complete = ok;
    return list;
}

TEST(InterfaceList, OneMessagePerInterfaceWithItsCounters) {
    ScopedMachine machine("laptop");
    bool complete = false;
    auto list = messages(interfaceList(), &complete);
    EXPECT_TRUE(complete);
    ASSERT_EQ(list.size(), 4u);
    struct Expected {
        std::uint16_t index;
        std::uint8_t type;
        std::uint64_t in, out;
    } expected[] = {
        {1, Darwin::IFT_LOOP, 5000, 5000},
        {3, Darwin::IFT_ETHER, 123456789, 987654321},
        {4, Darwin::IFT_OTHER, 777, 888},  // a bridge without a device of its own
        {5, Darwin::IFT_PPP, 1000, 2000},
    };
    for (std::size_t i = 0; i < list.size(); ++i) {
        EXPECT_EQ(list[i].ifm_type, Darwin::RTM_IFINFO2);
        EXPECT_EQ(list[i].ifm_msglen, sizeof(Darwin::if_msghdr2));
        EXPECT_EQ(list[i].ifm_index, expected[i].index) << i;
        EXPECT_EQ(list[i].ifm_data.ifi_type, expected[i].type) << i;
        EXPECT_EQ(list[i].ifm_data.ifi_ibytes, expected[i].in) << i;
        EXPECT_EQ(list[i].ifm_data.ifi_obytes, expected[i].out) << i;
    }
    EXPECT_EQ(list[1].ifm_data.ifi_ipackets, 1000u);
    EXPECT_EQ(list[1].ifm_data.ifi_oerrors, 4u);
    EXPECT_EQ(list[1].ifm_data.ifi_collisions, 5u);
    EXPECT_EQ(list[1].ifm_flags, 0x43);
}

TEST(InterfaceList, MalformedLinesAreLeftOut) {
    ScopedMachine machine("malformed");
    auto list = messages(interfaceList());
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].ifm_data.ifi_ibytes, 7u);
    EXPECT_EQ(list[0].ifm_data.ifi_type, Darwin::IFT_OTHER);  // "loopback" is not a type number
}

TEST(InterfaceList, TheWalkTrustsNoLength) {
    ScopedMachine machine("laptop");
    auto good = interfaceList();
    ASSERT_GE(good.size(), 2 * sizeof(Darwin::if_msghdr2));
    auto withLength = [&](std::size_t at, std::uint16_t length) {
        auto copy = good;
        std::memcpy(copy.data() + at, &length, sizeof length);
        return copy;
    };
    const std::size_t second = sizeof(Darwin::if_msghdr2);
    struct Case {
        const char* what;
        std::vector<std::uint8_t> buffer;
        std::size_t visited;
    } cases[] = {
        {"zero length", withLength(second, 0), 1},
        {"past the end", withLength(second, 0xFFFF), 1},
        {"shorter than its record", withLength(0, 8), 0},
        {"cut short", std::vector<std::uint8_t>(good.begin(), good.begin() + second + 3), 1},
        {"another message kind",
         [&] {
             auto c = good;
             c[3] = 0x0e;
             return c;
         }(),
         3},
    };
    for (const auto& c : cases) {
        bool complete = true;
        auto list = messages(c.buffer, &complete);
        EXPECT_EQ(list.size(), c.visited) << c.what;
        if (std::string(c.what) != "another message kind") {
            EXPECT_FALSE(complete) << c.what;
        }
    }
}

TEST(InterfaceList, TheRealMachineListsItsLoopback) {
    auto list = messages(interfaceList());
    bool loopback = false;
    for (const auto& m : list) loopback = loopback || m.ifm_data.ifi_type == Darwin::IFT_LOOP;
    EXPECT_TRUE(loopback);
}

}  // namespace
