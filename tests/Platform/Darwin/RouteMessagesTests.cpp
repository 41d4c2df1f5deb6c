/*
 * Checks the interface list that sysctl builds from /proc/net/dev and /sys/class/net, and the
 * walker that takes the resulting buffer apart. interfaceList() fetches the raw bytes, messages()
 * walks them into records, and listed() cuts those down to the fields that are easy to compare.
 * Tests rewrite the fixture's files between calls, and the order matters: an interface's index and
 * type are remembered from one list to the next, while counters, flags and MTU follow the files.
 * Inside a SamplingScope even those stand still.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "Darwin/Sysctl.h"
#include "Foundation/SamplingScope.h"
#include "Support/MachineFixture.h"

namespace {

using zrtest::ScopedMachine;

// Asks twice, as sysctl callers do: a null buffer yields the size, the second call fills the
// buffer. The final resize drops any tail the second call did not use. Either call failing gives
// an empty buffer.
std::vector<std::uint8_t> interfaceList() {
    int name[] = {Darwin::CTL_NET, Darwin::PF_ROUTE, 0, 0, Darwin::NET_RT_IFLIST2, 0};
    std::size_t size = 0;
    if (Darwin::sysctl(name, 6, nullptr, &size, nullptr, 0) != 0) return {};
    std::vector<std::uint8_t> buffer(size);
    if (Darwin::sysctl(name, 6, buffer.data(), &size, nullptr, 0) != 0) return {};
    buffer.resize(size);
    return buffer;
}

// When the walk stops early, the list still holds the messages met before that point and complete
// turns false. Callers that pass no pointer see only the list.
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
    // The ASSERT on the size above keeps i within the four expected rows.
    for (std::size_t i = 0; i < list.size(); ++i) {
        EXPECT_EQ(list[i].ifm_type, Darwin::RTM_IFINFO2);
        EXPECT_EQ(list[i].ifm_msglen, sizeof(Darwin::if_msghdr2));
        // The index belongs to the interface and is not its position in the list: the second
        // message carries 3.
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
    // Overwrites the 16-bit length that opens the record at the given offset. Each call works on
    // its own copy, so the cases do not affect each other.
    auto withLength = [&](std::size_t at, std::uint16_t length) {
        auto copy = good;
        std::memcpy(copy.data() + at, &length, sizeof length);
        return copy;
    };
    const std::size_t second = sizeof(Darwin::if_msghdr2);
    // Visited is how many records the callback sees before the walk stops. Damage to the second
    // record leaves 1, damage to the first leaves 0. In the cut buffer only three bytes of the
    // second record remain, too few for a record. The last case changes the type byte of the first
    // record but not its length, so that one is stepped over and the other three are visited.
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
        // A foreign kind is skipped and does not break the buffer, so this case is exempt from the
        // demand that the walk report failure.
        if (std::string(c.what) != "another message kind") {
            EXPECT_FALSE(complete) << c.what;
        }
    }
}

const char* const kDevicesHeading =
    "Inter-|   Receive                                                |  Transmit\n"
    " face |bytes    packets errs drop fifo frame compressed multicast|bytes    packets errs drop fifo colls carrier "
    "compressed\n";

struct Listed {
    std::uint16_t index;
    std::uint8_t type;
    std::uint64_t in;
    std::int32_t flags;
    std::uint32_t mtu;
    bool operator==(const Listed&) const = default;
};

// Fetches a new list on each call, so a test sees the effect of the files it has just written.
std::vector<Listed> listed() {
    std::vector<Listed> result;
    for (const auto& m : messages(interfaceList()))
        result.push_back({m.ifm_index, m.ifm_data.ifi_type, m.ifm_data.ifi_ibytes, m.ifm_flags, m.ifm_data.ifi_mtu});
    return result;
}

void writeInterface(ScopedMachine& machine, const std::string& name, const char* index, const char* type,
                    bool device) {
    // The device flag decides whether a device folder exists, and that affects the kind: type 1
    // with the folder is listed as IFT_ETHER, without it as IFT_OTHER. The flags written here,
    // 0x1003, are listed as 0x3.
    machine.write("/sys/class/net/" + name + "/ifindex", index);
    machine.write("/sys/class/net/" + name + "/type", type);
    machine.write("/sys/class/net/" + name + "/flags", "0x1003\n");
    machine.write("/sys/class/net/" + name + "/mtu", "1500\n");
    if (device) machine.write("/sys/class/net/" + name + "/device/.keep", "");
}

TEST(InterfaceList, InterfacesThatComeAndGoAreReadWhenTheyAppear) {
    ScopedMachine machine("laptop");
    machine.write("/proc/net/dev", std::string(kDevicesHeading) + "    lo: 5000 50 0 0 0 0 0 0 5000 50 0 0 0 0 0 0\n");
    // The fixture's other interfaces still have their /sys folders, but only names in
    // /proc/net/dev make it into the list.
    ASSERT_EQ(listed(), (std::vector<Listed>{{1, Darwin::IFT_LOOP, 5000, 0x9, 1500}}));

    // A USB adapter is plugged in.
    writeInterface(machine, "usb0", "7\n", "1\n", true);
    machine.write("/proc/net/dev", std::string(kDevicesHeading) +
                                       "    lo: 5000 50 0 0 0 0 0 0 5000 50 0 0 0 0 0 0\n"
                                       "  usb0: 10 1 0 0 0 0 0 0 20 2 0 0 0 0 0 0\n");
    EXPECT_EQ(listed(), (std::vector<Listed>{{1, Darwin::IFT_LOOP, 5000, 0x9, 1500},
                                             {7, Darwin::IFT_ETHER, 10, 0x3, 1500}}));

    // Flags and MTU are read at every list; the index and kind are the
    // interface's for as long as it stays.
    machine.write("/sys/class/net/usb0/flags", "0x1002\n");
    machine.write("/sys/class/net/usb0/mtu", "9000\n");
    machine.write("/sys/class/net/usb0/ifindex", "99\n");
    // The index stays 7 although the file now says 99, while the flags 0x1002 arrive as 0x2 and
    // the MTU as 9000.
    EXPECT_EQ(listed()[1], (Listed{7, Darwin::IFT_ETHER, 10, 0x2, 9000}));

    // Unplugged: it leaves the list.
    machine.write("/proc/net/dev", std::string(kDevicesHeading) + "    lo: 6000 60 0 0 0 0 0 0 6000 60 0 0 0 0 0 0\n");
    machine.remove("/sys/class/net/usb0");
    // This call also matters for the next step: it takes a list while usb0 is absent, before the
    // name comes back.
    EXPECT_EQ(listed(), (std::vector<Listed>{{1, Darwin::IFT_LOOP, 6000, 0x9, 1500}}));

    // Plugged again, as another device under the same name: read afresh.
    writeInterface(machine, "usb0", "8\n", "512\n", false);
    machine.write("/proc/net/dev", std::string(kDevicesHeading) + "  usb0: 30 3 0 0 0 0 0 0 40 4 0 0 0 0 0 0\n");
    EXPECT_EQ(listed(), (std::vector<Listed>{{8, Darwin::IFT_PPP, 30, 0x3, 1500}}));
}

TEST(InterfaceList, AnInterfaceReplacedUnderItsNameIsReadAgain) {
    ScopedMachine machine("laptop");
    ASSERT_EQ(listed()[1].index, 3u);
    // The adapter went away and came back between two lists: its files are
    // new files.
    machine.remove("/sys/class/net/wlan0");
    // Removing the folder first is what makes this a new interface; rewriting ifindex in place, as
    // the previous test does, keeps the old index.
    writeInterface(machine, "wlan0", "12\n", "1\n", false);
    auto now = listed();
    ASSERT_EQ(now.size(), 4u);
    // /proc/net/dev was not touched, so the byte count is still the old one. The kind changes from
    // IFT_ETHER to IFT_OTHER because the new folder has no device in it.
    EXPECT_EQ(now[1], (Listed{12, Darwin::IFT_OTHER, 123456789, 0x3, 1500}));
}

TEST(InterfaceList, OneSamplingScopeBuildsTheListOnce) {
    ScopedMachine machine("laptop");
    const std::string before = std::string(kDevicesHeading) + "    lo: 1 1 0 0 0 0 0 0 1 1 0 0 0 0 0 0\n";
    const std::string after = std::string(kDevicesHeading) + "    lo: 2 2 0 0 0 0 0 0 2 2 0 0 0 0 0 0\n";
    machine.write("/proc/net/dev", before);
    {
        SamplingScope scope;
        int name[] = {Darwin::CTL_NET, Darwin::PF_ROUTE, 0, 0, Darwin::NET_RT_IFLIST2, 0};
        std::size_t size = 0;
        // The first question inside the scope fixes the answer; the later size and data calls are
        // served from it.
        ASSERT_EQ(Darwin::sysctl(name, 6, nullptr, &size, nullptr, 0), 0);
        // An interface that appears between the two questions does not
        // make the answer outgrow the size just given.
        machine.write("/proc/net/dev", after + "  usb0: 10 1 0 0 0 0 0 0 20 2 0 0 0 0 0 0\n");
        EXPECT_EQ(size, sizeof(Darwin::if_msghdr2));
        // The byte count is 1, from the contents before the rewrite, and usb0 is missing, although
        // listed() asks for both size and data anew.
        EXPECT_EQ(listed(), (std::vector<Listed>{{1, Darwin::IFT_LOOP, 1, 0x9, 1500}}));
    }
    machine.write("/proc/net/dev", after);
    // With the scope gone the file is read again, which shows in the count of 2.
    EXPECT_EQ(listed(), (std::vector<Listed>{{1, Darwin::IFT_LOOP, 2, 0x9, 1500}}));
}

TEST(InterfaceList, TheRealMachineListsItsLoopback) {
    // No fixture is set up, so this reads the interfaces of the machine running the test and can
    // rely on nothing but a loopback being there.
    auto list = messages(interfaceList());
    bool loopback = false;
    for (const auto& m : list) loopback = loopback || m.ifm_data.ifi_type == Darwin::IFT_LOOP;
    EXPECT_TRUE(loopback);
}

}  // namespace
