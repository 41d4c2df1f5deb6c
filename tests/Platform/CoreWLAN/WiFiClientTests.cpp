#include <gtest/gtest.h>

#include "CoreWLAN/CWWiFiClient.h"
#include "PrivateBus.h"

namespace {

TEST(WiFiClient, NoInterfaceWithoutNetworkManager) {
    zrtest::PrivateBus bus;
    ASSERT_TRUE(bus.running()) << bus.error();
    EXPECT_EQ(CWWiFiClient::sharedWiFiClient()->interface(), nullptr);
    EXPECT_EQ(CWInterface("wlan0").ssid(), std::nullopt);
}

}  // namespace
