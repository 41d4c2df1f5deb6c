/*
 * Tests the machine facts, the low-level readers behind them, the choice of a local address and
 * the public address lookup. Machine tests write small /sys, /proc and /etc files under a
 * temporary root named by ZR_PLATFORM_ROOT and compare what Device reads from them. Local address
 * tests pass hand-linked ifaddrs lists straight to the chooser. Public address tests queue a
 * canned reply on a loopback server, point ZR_PUBLIC_IP_SERVICE at it and wait on a promise that
 * the callback fills. Device keeps its facts from their first use in the process, so the test of
 * those facts has to be the first to ask for them.
 */
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <netinet/in.h>

#include <future>
#include <list>
#include <thread>

#include "Foundation/NSProcessInfo.h"
#include "LoopbackHttpServer.h"
#include "RunnerTestSupport.h"
#include "ZrKit/Device.h"

namespace {

using zrtest::CapturedLog;
using zrtest::LoopbackHttpServer;

// A machine tree under a fresh platform root for the scope.
class ScopedMachine {
public:
    // The path is appended directly to the root, so it must begin with a slash, as "/proc/cpuinfo"
    // does. A failed ASSERT_TRUE leaves this helper but not the calling test.
    void file(const std::string& path, const std::string& contents) {
        ASSERT_TRUE(zrtest::writeFile(root_.path() + path, contents));
    }
    // Describes one logical processor: core(3, 0, 1) puts cpu3 on core 1 of package 0. Calls that
    // share both package and core make hardware threads of one core.
    void core(int cpu, int package, int core) {
        std::string folder = "/sys/devices/system/cpu/cpu" + std::to_string(cpu) + "/topology/";
        file(folder + "physical_package_id", std::to_string(package) + "\n");
        file(folder + "core_id", std::to_string(core) + "\n");
    }

private:
    zrtest::TempDir root_;
    // Declared after root_ because its initializer reads root_.path(). Members are destroyed in
    // reverse order, so the setting ends before the folder does.
    zrtest::ScopedPlatformSetting setting_{"ZR_PLATFORM_ROOT", root_.path()};
};

// A PC described by DMI files. The second processor's model name is "ignored", so a reader that
// took the last entry of cpuinfo instead of the first would be noticed.
void firmwareTablesMachine(ScopedMachine& m) {
    m.file("/sys/class/dmi/id/product_name", "Latitude 7440\n");
    m.file("/sys/class/dmi/id/product_serial", "5CG1234XYZ\n");
    m.file("/sys/class/dmi/id/product_uuid", "4c4c4544-0042-3510-8052-b2c04f4e3432\n");
    m.file("/sys/class/dmi/id/product_sku", "0C0B\n");
    m.file("/proc/cpuinfo", "processor\t: 0\nvendor_id\t: GenuineIntel\nmodel name\t: 13th Gen Intel(R) Core(TM) "
                            "i7-1365U\nflags\t\t: fpu\n\nprocessor\t: 1\nmodel name\t: ignored\n");
    m.file("/proc/meminfo", "MemTotal:       16384 kB\nMemFree:         1024 kB\n");
    // Two cores with two threads each, and a second package of one core.
    m.core(0, 0, 0);
    m.core(1, 0, 0);
    m.core(2, 0, 1);
    m.core(3, 0, 1);
    // Core id 0 appears again, now in package 1. Counting distinct (package, core) pairs gives
    // (0,0), (0,1) and (1,0), which is 3; counting core ids alone would give 2, and counting
    // processors 5.
    m.core(4, 1, 0);
}

void deviceTreeMachine(ScopedMachine& m) {
    // Device tree texts end in NUL bytes, and these lengths keep them in the string; without a
    // length, std::string would stop at the first NUL. That matters most for "compatible", which
    // holds two texts separated by a NUL.
    m.file("/sys/firmware/devicetree/base/model", std::string("Raspberry Pi 4 Model B Rev 1.4\0", 32));
    m.file("/sys/firmware/devicetree/base/compatible", std::string("raspberrypi,4-model-b\0brcm,bcm2711\0", 35));
    m.file("/sys/firmware/devicetree/base/serial-number", std::string("10000000abcdef01\0", 17));
    // There is no "model name" line and no topology folder on this machine, so the brand string
    // and the physical core count have no source, although /proc/stat lists four processors.
    m.file("/proc/cpuinfo", "processor\t: 0\nBogoMIPS\t: 108.00\nCPU part\t: 0xd08\n");
    m.file("/proc/stat", "cpu  1 2 3 4\ncpu0 1 2 3 4\ncpu1 1 2 3 4\ncpu2 1 2 3 4\ncpu3 1 2 3 4\n");
}

// The inner scope removes the first machine before the second is set up, so the later expectations
// can hold only if the facts were kept and not read again.
TEST(DeviceFacts, ComeFromTheFirmwareTablesAndAreKept) {
    {
        ScopedMachine machine;
        firmwareTablesMachine(machine);
        EXPECT_EQ(Device::modelName(), "Latitude 7440");
        EXPECT_EQ(Device::modelIdentifier(), "Latitude 7440");
        EXPECT_EQ(Device::modelNumber(), "0C0B");
        EXPECT_EQ(Device::chip(), "13th Gen Intel(R) Core(TM) i7-1365U");
        // MemTotal is in kB and the fact is in bytes: 16384 * 1024 = 16777216.
        EXPECT_EQ(Device::memory(), 16384u * 1024u);
        EXPECT_EQ(Device::core().total, 3);
        EXPECT_EQ(Device::core().performance, 0);
        EXPECT_EQ(Device::core().efficiency, 0);
        EXPECT_EQ(Device::serialNumber(), "5CG1234XYZ");
        // The file has the UUID in lower case; the fact gives it in upper case.
        EXPECT_EQ(Device::uuid(), "4C4C4544-0042-3510-8052-B2C04F4E3432");
    }
    // Another machine later changes nothing: the facts were read once.
    ScopedMachine other;
    deviceTreeMachine(other);
    EXPECT_EQ(Device::modelName(), "Latitude 7440");
    EXPECT_EQ(Device::core().total, 3);
}

// No machine is emulated here, so values differ from host to host and the checks are limited to
// ranges. A missing core count or brand string is accepted.
TEST(DeviceReaders, TheRealMachineAnswersInRange) {
    auto cores = Device::sysctlInt("hw.physicalcpu");
    auto processors = NSProcessInfo::processInfo()->processorCount();
    if (cores) {
        EXPECT_GE(*cores, 1);
        // Hardware threads can make processors outnumber physical cores, but not the other way
        // round.
        EXPECT_LE(static_cast<std::size_t>(*cores), processors);
    }
    if (auto brand = Device::sysctlString("machdep.cpu.brand_string")) {
        EXPECT_FALSE(brand->empty());
        EXPECT_EQ(brand->find('\n'), std::string::npos);
    }
    EXPECT_NE(Device::localizedName(), "");
}

TEST(DeviceReaders, DeviceTreeMachines) {
    ScopedMachine machine;
    deviceTreeMachine(machine);
    // The search hands back a registry value, which Device::string turns into text, dropping the
    // NUL bytes at its end.
    EXPECT_EQ(Device::string(Device::ioRegistrySearchProperty("IOPlatformExpertDevice", "product-name")),
              "Raspberry Pi 4 Model B Rev 1.4");
    // On a device tree machine the model identifier is the first "compatible" entry, cut at its
    // NUL, and not the readable "model" text.
    EXPECT_EQ(Device::sysctlString("hw.model"), "raspberrypi,4-model-b");
    EXPECT_EQ(Device::sysctlString("machdep.cpu.brand_string"), std::nullopt);
    EXPECT_EQ(Device::sysctlInt("hw.physicalcpu"), std::nullopt);
    auto serial = Device::ioRegistryProperty("IOPlatformExpertDevice", "IOPlatformSerialNumber");
    // The serial number is already text here, without its closing NUL, so it is compared without
    // going through Device::string. The ASSERT guards the dereference below.
    ASSERT_TRUE(serial && serial->asString());
    EXPECT_EQ(*serial->asString(), "10000000abcdef01");
    EXPECT_EQ(Device::ioRegistryProperty("IOPlatformExpertDevice", "IOPlatformUUID"), std::nullopt);
}

TEST(DeviceReaders, AnEmptyMachineTellsNothing) {
    ScopedMachine machine;
    EXPECT_EQ(Device::ioRegistrySearchProperty("IOPlatformExpertDevice", "product-name"), std::nullopt);
    EXPECT_EQ(Device::ioRegistryProperty("IOPlatformExpertDevice", "IOPlatformSerialNumber"), std::nullopt);
    EXPECT_EQ(Device::ioRegistryProperty("IOUnknownDevice", "product-name"), std::nullopt);
    EXPECT_EQ(Device::sysctlString("hw.model"), std::nullopt);
    EXPECT_EQ(Device::sysctlString("kern.unknown"), std::nullopt);
    EXPECT_EQ(Device::sysctlInt("hw.physicalcpu"), std::nullopt);
    // With neither a hostname nor a machine-info file the name falls back to this fixed word, so
    // callers don't get an empty name.
    EXPECT_EQ(Device::localizedName(), "Unknown");
}

TEST(DeviceReaders, AFourByteIntegerAndTextsOfAnySize) {
    ScopedMachine machine;
    firmwareTablesMachine(machine);
    EXPECT_EQ(Device::sysctlInt("hw.physicalcpu"), 3);
    // A text answer does not fit a 4-byte integer.
    EXPECT_EQ(Device::sysctlInt("hw.model"), std::nullopt);
    // Far longer than a usual product name, so a reader that cut its answer to a small fixed
    // buffer would fail the comparison.
    std::string longName(5000, 'n');
    // Replaces the product name while the machine is in use. The reader returns the new text, so
    // unlike the facts it does not keep an earlier answer.
    machine.file("/sys/class/dmi/id/product_name", longName + "\n");
    EXPECT_EQ(Device::sysctlString("hw.model"), longName);
}

// PRETTY_HOSTNAME from machine-info comes before /etc/hostname, and the files are read afresh on
// each call, which lets one machine go through all the cases.
TEST(DeviceReaders, LocalizedNamePrefersTheOwnersName) {
    ScopedMachine machine;
    machine.file("/etc/hostname", "lab-07\n");
    EXPECT_EQ(Device::localizedName(), "lab-07");
    // After C++ unescaping the file holds PRETTY_HOSTNAME="Bob's \"Lab\" Mac". The outer quotes
    // are removed, the escaped inner ones stay, and the ICON_NAME line is passed over.
    machine.file("/etc/machine-info", "ICON_NAME=computer\nPRETTY_HOSTNAME=\"Bob's \\\"Lab\\\" Mac\"\n");
    EXPECT_EQ(Device::localizedName(), "Bob's \"Lab\" Mac");
    // As in a shell, two quoted pieces side by side are joined: 'Ana' and 's Mac' become "Anas
    // Mac", with no apostrophe.
    machine.file("/etc/machine-info", "PRETTY_HOSTNAME='Ana''s Mac'\n");
    EXPECT_EQ(Device::localizedName(), "Anas Mac");
    // An empty value counts as no name, so the hostname written at the start is used again.
    machine.file("/etc/machine-info", "PRETTY_HOSTNAME=\n");
    EXPECT_EQ(Device::localizedName(), "lab-07");
}

TEST(DeviceReaders, RegistryValuesAsText) {
    auto bytes = [](std::string text) { return Any(NSData::fromString(text)); };
    // Both ends lose white space, NULs and the zero-width characters U+200B and U+FEFF, while
    // inner spaces stay: the 11 bytes "\0 padded\t\0\0" become "padded". Bytes that are not valid
    // UTF-8, such as FF FE, give nullopt, and so do a number and a missing value.
    struct Case {
        std::optional<Any> value;
        std::optional<std::string> expected;
    } cases[] = {
        {bytes(std::string("MacBook Pro\0", 12)), "MacBook Pro"},
        {bytes(std::string("\0 padded\t\0\0", 11)), "padded"},
        {bytes("\xE2\x80\x8B" "zero width\xEF\xBB\xBF"), "zero width"},
        {bytes("\xFF\xFE"), std::nullopt},
        {Any("  text\n"), "text"},
        {Any(42), std::nullopt},
        {std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(Device::string(c.value), c.expected);
}

TEST(DeviceReaders, DictionaryValuesAsText) {
    // Picks values at the edges of each conversion. 18446744073709551615 is the largest unsigned
    // 64-bit number and would turn negative if it passed through a signed type; 3.0 must lose its
    // fraction and 0.1 must not grow extra digits. The byte C3 opens a two-byte UTF-8 sequence
    // that never ends, so it is not text.
    Any::Dictionary dictionary{
        {"text", "Berlin"},   {"int", -42},       {"uint", 18446744073709551615ull},
        {"real", 1.5},        {"whole", 3.0},     {"small", 0.1},
        {"yes", true},        {"no", false},      {"bytes", NSData::fromString("DE")},
        {"bad", NSData::fromString("\xC3")}, {"list", Any::Array{Any("x")}}, {"null", nullptr},
    };
    struct Case {
        const char* key;
        std::optional<std::string> expected;
    } cases[] = {
        {"text", "Berlin"}, {"int", "-42"}, {"uint", "18446744073709551615"},
        {"real", "1.5"},    {"whole", "3"}, {"small", "0.1"},
        {"yes", "1"},       {"no", "0"},    {"bytes", "DE"},
        {"bad", std::nullopt}, {"list", std::nullopt}, {"null", std::nullopt}, {"missing", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(Device::textValue(c.key, dictionary), c.expected) << c.key;
}

// An ifaddrs list built by hand.
class InterfaceList {
public:
    // Stores the name pointer without copying, so the text must outlive the list; string literals
    // do. With a null ipv4 the entry keeps the null ifa_addr it was created with, which is how
    // getifaddrs reports an interface without an address.
    void add(const char* name, const char* ipv4) {
        auto& entry = entries_.emplace_back();
        entry.ifa_name = const_cast<char*>(name);
        if (ipv4) {
            auto& address = addresses_.emplace_back();
            address.sin_family = AF_INET;
            inet_pton(AF_INET, ipv4, &address.sin_addr);
            entry.ifa_addr = reinterpret_cast<sockaddr*>(&address);
        }
    }
    void addIPv6(const char* name) {
        auto& entry = entries_.emplace_back();
        entry.ifa_name = const_cast<char*>(name);
        auto& address = addresses6_.emplace_back();
        address.sin6_family = AF_INET6;
        entry.ifa_addr = reinterpret_cast<sockaddr*>(&address);
    }
    // Links the entries from back to front, so the result runs in the order of the add calls: for
    // lo then en0, en0 gets a null next, lo points to en0, and lo is returned. An empty list gives
    // null. The nodes still belong to this object and must not go to freeifaddrs.
    const ifaddrs* head() {
        ifaddrs* next = nullptr;
        for (auto it = entries_.rbegin(); it != entries_.rend(); ++it) {
            it->ifa_next = next;
            next = &*it;
        }
        return next;
    }

private:
    // Lists rather than vectors, because the entries point at the addresses and at each other, and
    // a std::list does not move its elements when it grows.
    std::list<ifaddrs> entries_;
    std::list<sockaddr_in> addresses_;
    std::list<sockaddr_in6> addresses6_;
};

// en0 first supplies 192.0.2.7. docker0 is not a port name, eth1 has no address and wlan0 has only
// IPv6, so none of them changes it; wlp2s0 then replaces it with 10.0.0.5. tun0 comes later still
// but is passed over, so the last entry in the list is not simply taken.
TEST(DeviceLocalIp, TheLastAddressOnAWiredOrWirelessPortWins) {
    InterfaceList list;
    list.add("lo", "127.0.0.1");
    list.add("en0", "192.0.2.7");
    list.add("docker0", "172.17.0.1");
    list.add("eth1", nullptr);
    list.addIPv6("wlan0");
    list.add("wlp2s0", "10.0.0.5");
    list.add("tun0", "10.8.0.2");
    EXPECT_EQ(zr::detail::localIPv4(list.head()), "10.0.0.5");

    InterfaceList others;
    others.add("lo", "127.0.0.1");
    others.add("docker0", "172.17.0.1");
    others.add("virbr0", "192.168.122.1");
    EXPECT_EQ(zr::detail::localIPv4(others.head()), "");
    EXPECT_EQ(zr::detail::localIPv4(nullptr), "");
}

TEST(DeviceLocalIp, PortNames) {
    for (const char* name : {"en0", "en1", "enp3s0", "eno1", "ens33", "enx00e04c680001", "eth0", "wlan0", "wlp2s0"})
        EXPECT_TRUE(zr::detail::isNetworkPortName(name)) << name;
    // "veth12ab" contains "eth" without starting with it, so the match has to be made at the start
    // of the name. The empty and one-letter names check that short input is handled.
    for (const char* name : {"lo", "docker0", "br-1a2b", "virbr0", "tun0", "wg0", "veth12ab", "", "e"})
        EXPECT_FALSE(zr::detail::isNetworkPortName(name)) << name;
}

TEST(DeviceLocalIp, TheRealMachineGivesAnAddressOrNothing) {
    std::string address = Device::localIp();
    in_addr parsed{};
    if (!address.empty()) {
        // inet_pton returns 1 when the text is a valid dotted IPv4 address, 0 when it is not.
        EXPECT_EQ(inet_pton(AF_INET, address.c_str(), &parsed), 1) << address;
    }
}

// Runs one lookup against the loopback server and waits for its answer.
class PublicAddress : public ::testing::Test {
protected:
    // The address ends in a slash here, while the server is expected to see "GET /json", so the
    // slash must not be doubled when the path is added.
    void SetUp() override { service_.emplace("ZR_PUBLIC_IP_SERVICE", (server_.baseURL() + "/").c_str()); }

    // The callback refers to the promise in this frame, so the function must stay until the
    // callback has run. future.get() has no time limit: a callback that never came would hang the
    // test.
    std::optional<Device::NetworkIp> lookUp() {
        std::promise<std::optional<Device::NetworkIp>> answered;
        auto future = answered.get_future();
        Device::updateNetworkIp([&answered](const std::optional<Device::NetworkIp>& value) {
            // The stored answer must already be in place when the callback runs, so a callback may
            // read either one.
            EXPECT_EQ(Device::networkIp(), value);
            answered.set_value(value);
        });
        return future.get();
    }

    LoopbackHttpServer server_;
    // Optional so that a test can point the lookup elsewhere. emplace destroys the old override
    // before it builds the new one, so the two do not overlap.
    std::optional<zrtest::ScopedEnv> service_;
};

TEST_F(PublicAddress, AnAnswerIsStoredAndHandedOn) {
    server_.respond({200, R"({"ip":"203.0.113.9","city":"Berlin","region":"Berlin","country":"DE",)"
                          R"("timezone":"Europe/Berlin","loc":"52.5244,13.4105","org":"AS0 Example"})"});
    CapturedLog log;
    auto value = lookUp();
    ASSERT_TRUE(value.has_value());
    EXPECT_EQ(*value, (Device::NetworkIp{"203.0.113.9", "Berlin", "Berlin", "DE", "Europe/Berlin", "52.5244,13.4105"}));
    EXPECT_EQ(server_.requestLines(), std::vector<std::string>{"GET /json HTTP/1.1"});
    auto lines = log.messages();
    ASSERT_EQ(lines.size(), 1u);
    // rfind with position 0 can match only at the start, so a result of 0 means that the line
    // begins with this text.
    EXPECT_EQ(lines[0].rfind("✅ 获取到外网信息 成功: ", 0), 0u) << lines[0];
    EXPECT_NE(lines[0].find("203.0.113.9"), std::string::npos) << lines[0];
    // "org" has no place in NetworkIp, so finding it shows that the log line carries more of the
    // reply than the stored fields.
    EXPECT_NE(lines[0].find("AS0 Example"), std::string::npos) << lines[0];
}

TEST_F(PublicAddress, OtherKindsOfValuesBecomeText) {
    // The number and the boolean become "42" and "1", as textValue gives them; null, the absent
    // country and the array have no text form and leave their fields empty.
    server_.respond({200, R"({"ip":42,"city":true,"region":null,"loc":[1,2]})"});
    auto value = lookUp();
    ASSERT_TRUE(value.has_value());
    EXPECT_EQ(value->ip, "42");
    EXPECT_EQ(value->city, "1");
    EXPECT_EQ(value->region, std::nullopt);
    EXPECT_EQ(value->country, std::nullopt);
    EXPECT_EQ(value->loc, std::nullopt);
}

TEST_F(PublicAddress, FailuresClearTheStoredAnswerAndSayWhy) {
    // The body sent with status 500 holds a usable address, so the status must be judged before
    // the body. Replies that are not a JSON object fail as parsing errors, while an object whose
    // ip is missing or empty fails later, with its own message.
    struct Case {
        LoopbackHttpServer::Response response;
        const char* line;
    } cases[] = {
        {{304, ""}, "❌ 获取外网信息 失败: HTTP 状态码：304"},
        {{500, R"({"ip":"203.0.113.9"})"}, "❌ 获取外网信息 失败: HTTP 状态码：500"},
        {{200, R"(["203.0.113.9"])"}, "❌ 获取外网信息 JSON解析失败"},
        {{200, "not json"}, "❌ 获取外网信息 JSON解析失败"},
        {{200, ""}, "❌ 获取外网信息 JSON解析失败"},
        {{200, R"({"city":"Berlin"})"}, "❌ 获取外网信息 JSON 读取IP地址失败"},
        {{200, R"({"ip":""})"}, "❌ 获取外网信息 JSON 读取IP地址失败"},
    };
    for (const auto& c : cases) {
        // Stores a good answer first, in every round. Without it networkIp() could be empty
        // already, and the check that a failure clears it would prove nothing.
        server_.respond({200, R"({"ip":"198.51.100.1"})"});
        ASSERT_TRUE(lookUp().has_value());
        ASSERT_TRUE(Device::networkIp().has_value());
        server_.respond(c.response);
        // Starts after the successful lookup, so the captured lines belong to the failing one.
        CapturedLog log;
        EXPECT_EQ(lookUp(), std::nullopt) << c.line;
        EXPECT_EQ(Device::networkIp(), std::nullopt) << c.line;
        EXPECT_EQ(log.messages(), std::vector<std::string>{c.line});
    }
}

TEST_F(PublicAddress, ATransportErrorIsLoggedWithItsDescription) {
    // Nothing listens on this port, so the connection is refused before any HTTP status exists.
    service_.emplace("ZR_PUBLIC_IP_SERVICE", ("http://127.0.0.1:" + std::to_string(zrtest::closedLoopbackPort())).c_str());
    CapturedLog log;
    EXPECT_EQ(lookUp(), std::nullopt);
    auto lines = log.messages();
    ASSERT_EQ(lines.size(), 1u);
    // This message has a full-width colon, unlike the HTTP status message with its ASCII colon and
    // space, so the two prefixes cannot be swapped.
    EXPECT_EQ(lines[0].rfind("❌ 获取外网信息 失败：", 0), 0u) << lines[0];
    EXPECT_GT(lines[0].size(), std::string("❌ 获取外网信息 失败：").size());
}

TEST_F(PublicAddress, OnlyWebAddressesAreFetched) {
    zrtest::TempDir dir;
    // The file sits where the lookup would look, under the name "json", and has a valid answer. A
    // nullopt therefore comes from refusing the file scheme and not from a missing file.
    zrtest::writeFile(dir / "json", R"({"ip":"203.0.113.9"})");
    service_.emplace("ZR_PUBLIC_IP_SERVICE", ("file://" + dir.path()).c_str());
    EXPECT_EQ(lookUp(), std::nullopt);
}

TEST_F(PublicAddress, TheCallReturnsBeforeTheAnswerArrives) {
    // Must come before the lookup starts. lookUp() is of no use here, because it waits for the
    // answer and release() would never be reached.
    server_.hold();
    server_.respond({200, R"({"ip":"203.0.113.9"})"});
    std::promise<std::optional<Device::NetworkIp>> answered;
    auto future = answered.get_future();
    // The server answers nothing until released, so a call that waited
    // would never return.
    Device::updateNetworkIp([&](const std::optional<Device::NetworkIp>& value) { answered.set_value(value); });
    server_.release();
    auto value = future.get();
    ASSERT_TRUE(value.has_value());
    EXPECT_EQ(value->ip, "203.0.113.9");
}

TEST(PublicAddressSetting, DefaultsToAnHttpsService) {
    // A null value leaves the variable unset for this scope. The check covers the scheme alone, so
    // the default host can change without touching this test.
    zrtest::ScopedEnv unset("ZR_PUBLIC_IP_SERVICE", nullptr);
    EXPECT_EQ(Device::publicIpService().rfind("https://", 0), 0u);
}

}  // namespace
