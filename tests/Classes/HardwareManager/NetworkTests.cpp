/*
 * Tests how Network finds the primary interface and turns the byte counters of /proc/net/dev into
 * transfer rates. A reading takes two steps, update() to sample and publish() to make the sample
 * visible, and the refresh helper runs them in that order. Rates come from the difference between
 * two readings, so those tests replace the counter table and move a manual clock between
 * refreshes. The rest cover lost routes, an unreadable table, the bounded history and the real
 * host.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Dispatch/Clock.h"
#include "HardwareManager/Network.h"
#include "Support/LogCapture.h"
#include "Support/MachineFixture.h"

namespace {

using zrtest::LogCapture;
using zrtest::ScopedMachine;

// /proc/net/dev of the laptop with these byte counters.
std::string laptopDev(std::uint64_t wlanIn, std::uint64_t wlanOut, std::uint64_t loopback = 5000,
                      std::uint64_t docker = 777) {
    // Each row has eight receive columns followed by the transmit columns, so the bytes sent are
    // the ninth number. The ppp0 row is fixed at 1000 in and 2000 out: it adds to the totals but
    // never to a difference between two readings.
    return "Inter-|   Receive |  Transmit\n face |bytes packets|bytes packets\n"
           "    lo: " + std::to_string(loopback) + " 50 0 0 0 0 0 0 " + std::to_string(loopback) + " 50 0 0 0 0 0 0\n"
           " wlan0: " + std::to_string(wlanIn) + " 1000 0 0 0 0 0 0 " + std::to_string(wlanOut) + " 900 0 0 0 0 0 0\n"
           "docker0: " + std::to_string(docker) + " 7 0 0 0 0 0 0 " + std::to_string(docker) + " 8 0 0 0 0 0 0\n"
           "  ppp0: 1000 10 0 0 0 0 0 0 2000 20 0 0 0 0 0 0\n";
}

void refresh(Network& network) {
    network.update();
    network.publish();
}

TEST(Network, ReadsThePrimaryService) {
    struct Case {
        const char* tree;
        const char* device;
        const char* hardware;
        const char* name;
    } cases[] = {{"laptop", "wlan0", "AirPort", "Wi-Fi"}, {"desktop", "eth0", "Ethernet", "Ethernet"}};
    for (const auto& c : cases) {
        ScopedMachine machine(c.tree);
        auto network = Network::create();
        refresh(*network);
        EXPECT_EQ(network->deviceName(), c.device);
        EXPECT_EQ(network->hardware(), c.hardware);
        EXPECT_EQ(network->userDefinedName(), c.name);
        EXPECT_EQ(network->ssid(), std::nullopt);  // no NetworkManager to ask
    }
}

TEST(Network, WithoutAPrimaryServiceTheFactsAreKept) {
    ScopedMachine machine("laptop");
    auto network = Network::create();
    refresh(*network);
    // Only the heading is left, so there is no default route and with it no primary interface. The
    // earlier device and hardware must survive the refresh.
    machine.write("/proc/net/route", "Iface\tDestination\tGateway\tFlags\tRefCnt\tUse\tMetric\tMask\tMTU\tWindow\tIRTT\n");
    refresh(*network);
    EXPECT_EQ(network->deviceName(), "wlan0");
    EXPECT_EQ(network->hardware(), "AirPort");
}

TEST(Network, RatesCoverTheTimeBetweenReadings) {
    ScopedMachine machine("laptop");
    ScopedManualClock clock;
    clock.advance(100);
    auto network = Network::create();
    struct Step {
        double after;
        std::uint64_t in, out;
        // The order is up, then down: {0, 2000000} is a download rate.
        NetworkRecord rates;
    } steps[] = {
        {0, 1000000, 1000000, {0, 0}},                // the first reading only primes
        {2, 5000000, 1000000, {0, 2000000}},          // 4,000,000 received in 2 s
        {3, 9000000, 1000000, {0, 1333333}},          // in 3 s, truncated
        {2, 9000000, 1002000, {1000, 0}},             // sent, 2000 in 2 s
        {2, 100, 1002000, {0, 0}},                    // a counter that went back
        {2, 2100, 1002000, {0, 1000}},                // ... is the new reference
    };
    std::vector<NetworkRecord> expected;
    for (const auto& s : steps) {
        // The clock moves before the table is replaced and read, so the time between two readings
        // is exactly the step's own value. For the third step that is 4,000,000 / 3 = 1,333,333.3,
        // cut to 1333333.
        clock.advance(s.after);
        machine.write("/proc/net/dev", laptopDev(s.in, s.out));
        refresh(*network);
        EXPECT_EQ(network->down(), s.rates.down) << s.in;
        EXPECT_EQ(network->up(), s.rates.up) << s.out;
        expected.push_back(s.rates);
    }
    // The history runs from oldest to newest and includes the zero rates of the priming reading
    // and of the counter that went back, so six refreshes leave six records.
    EXPECT_EQ(std::vector<NetworkRecord>(network->records().begin(), network->records().end()), expected);
}

TEST(Network, LoopbackAndVirtualInterfacesAreNotCounted) {
    ScopedMachine machine("laptop");
    ScopedManualClock clock;
    clock.advance(100);
    auto network = Network::create();
    machine.write("/proc/net/dev", laptopDev(1000, 1000));
    refresh(*network);
    // wlan0 and ppp0 count: 1000 + 1000 received, 1000 + 2000 sent.
    EXPECT_EQ(network->lastReveiveBytes(), 2000u);
    EXPECT_EQ(network->lastSendByts(), 3000u);
    clock.advance(2);
    // Only lo and docker0 move here. Counting lo would show as (900000 - 5000) / 2 = 447500 bytes
    // per second in both directions.
    machine.write("/proc/net/dev", laptopDev(1000, 1000, 900000, 900000));
    refresh(*network);
    EXPECT_EQ(network->up(), 0u);
    EXPECT_EQ(network->down(), 0u);
}

TEST(Network, AnUnreadableTableKeepsTheRatesAndLogs) {
    ScopedMachine machine("laptop");
    ScopedManualClock clock;
    clock.advance(100);
    auto network = Network::create();
    machine.write("/proc/net/dev", laptopDev(0, 0));
    refresh(*network);
    clock.advance(2);
    machine.write("/proc/net/dev", laptopDev(4000, 0));
    refresh(*network);
    machine.remove("/proc/net/dev");
    clock.advance(2);
    // Starts after the good refreshes, so the single line expected below can only come from the
    // failed one.
    LogCapture log;
    refresh(*network);
    const auto lines = log.lines();
    ASSERT_EQ(lines.size(), 1u);
    // A result of 0 from rfind with start position 0 means "begins with". Only the prefix is
    // compared, since an error text follows it.
    EXPECT_EQ(lines[0].rfind("❌ Network getNetworkSpeed get iflist2 info size fail: ", 0), 0u) << lines[0];
    EXPECT_EQ(network->down(), 2000u);
    // A failed reading still adds a record, which repeats the last rates: 4000 bytes in 2 s, or
    // 2000 down. Three refreshes therefore give three records.
    EXPECT_EQ(network->records().back(), (NetworkRecord{0, 2000}));
    EXPECT_EQ(network->records().size(), 3u);
}

TEST(Network, TheHistoryKeepsTheLastFifty) {
    ScopedMachine machine("laptop");
    auto network = Network::create();
    // One refresh more than the fifty that are kept, so the oldest record has to go.
    for (int i = 0; i < 51; ++i) refresh(*network);
    EXPECT_EQ(network->records().size(), Network::kRecordLimit);
    network->publish();  // nothing sampled since
    EXPECT_EQ(network->records().size(), Network::kRecordLimit);
}

TEST(Network, ThisMachine) {
    // No simulated machine here: the real host is read, so only facts that hold on any host are
    // checked.
    auto network = Network::create();
    refresh(*network);
    refresh(*network);
    EXPECT_GT(network->lastUpdateTime(), 0.0);
    EXPECT_EQ(network->records().size(), 2u);
    // A host without a network has no device, and then its hardware may be empty too.
    if (!network->deviceName().empty()) {
        EXPECT_FALSE(network->hardware().empty());
    }
}

}  // namespace
