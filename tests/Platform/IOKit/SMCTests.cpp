/*
 * Talks to the "AppleSMC" service as a client would, sending one parameter block and receiving
 * another. Connection opens the service when constructed, so a test prepares its ScopedMachine,
 * and any key table setting, before creating one. Its helpers translate between four-character
 * keys and 32-bit codes. The tests cover keys made from the kernel's hwmon files, from the
 * applesmc driver's files and from a JSON table. A call can fail in two ways: through its return
 * code, or through the result byte of a block that did arrive.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "IOKit/IOKitLib.h"
#include "IOKit/SMCKeyTable.h"
#include "IOKit/SMCParamBlock.h"
#include "Foundation/PlatformSettings.h"
#include "Support/MachineFixture.h"

namespace {

using zrtest::ScopedMachine;

// Puts the first character in the highest byte: "FNum" becomes 0x464E756D. The unsigned char keeps
// bytes above 0x7F from being sign-extended over the earlier ones.
std::uint32_t code(const std::string& text) {
    std::uint32_t c = 0;
    for (unsigned char ch : text) c = c << 8 | ch;
    return c;
}

// The inverse of code(). It gives four characters every time, so the trailing space in "ui8 "
// survives and belongs in the expected text.
std::string text(std::uint32_t c) {
    std::string t;
    for (int shift = 24; shift >= 0; shift -= 8) t += static_cast<char>((c >> shift) & 0xFF);
    return t;
}

// An open connection to "AppleSMC", closed with the object.
class Connection {
public:
    Connection() {
        io_iterator_t iterator = 0;
        EXPECT_EQ(IOServiceGetMatchingServices(kIOMasterPortDefault, IOServiceMatching("AppleSMC"), &iterator),
                  kIOReturnSuccess);
        io_service_t service = IOIteratorNext(iterator);
        IOObjectRelease(iterator);
        // A machine without the service leaves connection_ at 0 and result_ at success, so open()
        // is the test for a usable connection, not result_.
        if (!service) return;
        result_ = IOServiceOpen(service, mach_task_self_, 0, &connection_);
        IOObjectRelease(service);
    }
    ~Connection() {
        if (connection_) {
            EXPECT_EQ(IOServiceClose(connection_), kIOReturnSuccess);
        }
    }
    bool open() const { return connection_ != 0; }

    // The returned code tells only whether the call went through; the answer about the key is in
    // out.result. The size is set afresh for each call because it is passed by pointer.
    kern_return_t call(const SMCParamBlock& in, SMCParamBlock& out) {
        std::size_t size = sizeof out;
        return IOConnectCallStructMethod(connection_, kSMCUserClientSelector, &in, sizeof in, &out, &size);
    }

    struct Value {
        std::string type;
        std::vector<std::uint8_t> bytes;
        std::uint8_t result = 0;
    };
    // Asks twice: first for the key's type and size, then for its bytes with that size filled in.
    // An unknown key still gives a Value, with the result byte of the first call and no bytes;
    // nullopt means that a call itself failed.
    std::optional<Value> read(const std::string& key) {
        SMCParamBlock in{}, out{};
        in.key = code(key);
        in.command = kSMCReadKeyInfo;
        if (call(in, out) != kIOReturnSuccess) return std::nullopt;
        Value v;
        v.result = out.result;
        v.type = text(out.dataType);
        in.command = kSMCReadBytes;
        in.dataSize = out.dataSize;
        SMCParamBlock data{};
        if (call(in, data) != kIOReturnSuccess) return std::nullopt;
        // Takes the reported size, but never more than 32 bytes.
        v.bytes.assign(data.bytes, data.bytes + std::min<std::uint32_t>(in.dataSize, 32));
        return v;
    }
    // Sends the size of the given bytes without asking for the key's own size, so a test can
    // provoke a size mismatch. A refusal by the key shows in *result while the returned code is
    // still success.
    kern_return_t write(const std::string& key, std::vector<std::uint8_t> bytes, std::uint8_t* result = nullptr) {
        SMCParamBlock in{}, out{};
        in.key = code(key);
        in.command = kSMCWriteBytes;
        in.dataSize = static_cast<std::uint32_t>(bytes.size());
        std::memcpy(in.bytes, bytes.data(), bytes.size());
        kern_return_t r = call(in, out);
        if (result) *result = out.result;
        return r;
    }
    // Indexes that are refused are skipped, so asking for more keys than exist gives a shorter
    // list: 5 asked of a table of 4 gives 4.
    std::vector<std::string> keys(std::uint32_t count) {
        std::vector<std::string> list;
        for (std::uint32_t i = 0; i < count; ++i) {
            SMCParamBlock in{}, out{};
            in.command = kSMCReadIndex;
            in.index = i;
            if (call(in, out) == kIOReturnSuccess) list.push_back(text(out.key));
        }
        return list;
    }

    kern_return_t result_ = kIOReturnSuccess;
    // Zero means not open. Tests also use it directly to send calls that call() would not make.
    io_connect_t connection_ = 0;
};

using Bytes = std::vector<std::uint8_t>;

TEST(SMC, FansAndSensorsOfTheKernel) {
    ScopedMachine machine("laptop");
    Connection smc;
    ASSERT_TRUE(smc.open());
    // Values are big-endian. An fpe2 speed is the rpm times 4: 2100 gives 8400, 0x20D0. An sp78
    // temperature is the degrees times 256: 48.25 gives 12352, 0x3040. In "FS! " the lowest bit is
    // set, matching fan 0 in manual mode and fan 1 not. "#KEY" counts itself among the 14.
    struct Case {
        const char* key;
        const char* type;
        Bytes bytes;
    } cases[] = {
        {"FNum", "ui8 ", {2}},           {"F0Ac", "fpe2", {0x20, 0xD0}},  // 2100 rpm
        {"F0Mn", "fpe2", {0x12, 0xC0}},                                   // 1200
        {"F0Mx", "fpe2", {0x57, 0x80}},                                   // 5600
        {"F0Tg", "fpe2", {0x1F, 0x40}},                                   // 2000
        {"F0Md", "ui8 ", {1}},                                            // pwm1_enable 1: manual
        {"F1Ac", "fpe2", {0x1D, 0xB0}},                                   // 1900
        {"F1Md", "ui8 ", {0}},           {"FS! ", "ui16", {0, 1}},
        {"TC0P", "sp78", {0x30, 0x40}},  // 48.25 degrees
        {"TC1P", "sp78", {0xFB, 0x00}},  // -5 degrees
        {"#KEY", "ui32", {0, 0, 0, 14}},
    };
    for (const auto& c : cases) {
        auto v = smc.read(c.key);
        ASSERT_TRUE(v) << c.key;
        EXPECT_EQ(v->result, kSMCSuccess) << c.key;
        EXPECT_EQ(v->type, c.type) << c.key;
        EXPECT_EQ(v->bytes, c.bytes) << c.key;
    }
    // Speeds are read at each request.
    machine.write("/sys/class/hwmon/hwmon0/fan1_input", "3000\n");
    // Read over the same connection, without opening it again: 3000 times 4 is 12000, 0x2EE0.
    EXPECT_EQ(smc.read("F0Ac")->bytes, (Bytes{0x2E, 0xE0}));
    // The kernel's fans are not ours to drive.
    EXPECT_EQ(smc.write("F0Tg", {0x2E, 0xE0}), kIOReturnNotPrivileged);
}

// Temperatures are signed 7.8 fixed point; what does not fit is held at the
// nearest end of the range.
TEST(SMC, TemperaturesAsSignedFixedPoint) {
    // The stored number is millidegrees times 256 / 1000, rounded to nearest: 127996 gives
    // 32766.976, so 32767. From 128000 on it would be 32768, one more than 16 signed bits hold.
    // The two huge inputs would overflow 64 bits if simply multiplied by 256, so they check that
    // the limits hold there too.
    struct Case {
        std::int64_t millidegrees;
        Bytes bytes;
    } cases[] = {
        {0, {0x00, 0x00}},
        {48250, {0x30, 0x40}},
        {127996, {0x7F, 0xFF}},       // 127.99609375, the highest
        {128000, {0x7F, 0xFF}},
        {130000, {0x7F, 0xFF}},       // too hot to hold: the highest, not -126
        {9000000000000000000, {0x7F, 0xFF}},
        {-1000, {0xFF, 0x00}},
        {-5000, {0xFB, 0x00}},
        {-128000, {0x80, 0x00}},      // the lowest
        {-130000, {0x80, 0x00}},
        {-9000000000000000000, {0x80, 0x00}},
        {2, {0x00, 0x01}},            // 0.512/256 rounds up
        {1, {0x00, 0x00}},
    };
    for (const auto& c : cases) {
        SMCKeyValue value = SMCTemperatureValue(c.millidegrees);
        EXPECT_EQ(text(value.type), "sp78") << c.millidegrees;
        EXPECT_EQ(Bytes(value.bytes.begin(), value.bytes.begin() + value.size), c.bytes) << c.millidegrees;
    }
    // And as a sensor reads it.
    ScopedMachine machine("laptop");
    machine.write("/sys/class/hwmon/hwmon1/temp1_input", "130000\n");
    Connection smc;
    ASSERT_TRUE(smc.open());
    EXPECT_EQ(smc.read("TC0P")->bytes, (Bytes{0x7F, 0xFF}));
}

TEST(SMC, ListsEveryKeyInOrder) {
    ScopedMachine machine("laptop");
    Connection smc;
    ASSERT_TRUE(smc.open());
    // Sorted by character code: '#' comes before letters, and the digit in "F0Ac" before the 'N'
    // in "FNum". Fan 1 has no target key here.
    EXPECT_EQ(smc.keys(14), (std::vector<std::string>{"#KEY", "F0Ac", "F0Md", "F0Mn", "F0Mx", "F0Tg", "F1Ac", "F1Md",
                                                      "F1Mn", "F1Mx", "FNum", "FS! ", "TC0P", "TC1P"}));
}

TEST(SMC, TheAppleSMCDriversFilesComeFirst) {
    ScopedMachine machine("laptop");
    const std::string folder = "/sys/devices/platform/applesmc.768/";
    // The files number fans from 1 and the keys from 0, so fan1 appears as F0.
    machine.write(folder + "fan1_input", "1999\n");
    machine.write(folder + "fan1_min", "1300\n");
    machine.write(folder + "fan1_max", "6200\n");
    machine.write(folder + "fan1_output", "2000\n");
    machine.write(folder + "fan1_manual", "0\n");
    machine.write(folder + "temp1_input", "51000\n");
    Connection smc;
    ASSERT_TRUE(smc.open());
    EXPECT_EQ(smc.read("FNum")->bytes, (Bytes{1}));  // the hwmon fans are not added
    // 1999 times 4 is 7996, 0x1F3C. The target below comes from fan1_output: 2000 gives 0x1F40.
    EXPECT_EQ(smc.read("F0Ac")->bytes, (Bytes{0x1F, 0x3C}));
    EXPECT_EQ(smc.read("F0Tg")->bytes, (Bytes{0x1F, 0x40}));
    EXPECT_EQ(smc.read("F0Md")->bytes, (Bytes{0}));
    EXPECT_EQ(smc.read("FS! ")->bytes, (Bytes{0, 0}));
    EXPECT_EQ(smc.read("TC0P")->bytes, (Bytes{0x33, 0x00}));
    // The laptop's second hwmon fan, found under this key in the first test, is gone as well.
    EXPECT_EQ(smc.read("F1Ac")->result, kSMCKeyNotFound);
}

TEST(SMC, UnknownKeysAnswerInTheResultByte) {
    ScopedMachine machine("laptop");
    Connection smc;
    ASSERT_TRUE(smc.open());
    auto v = smc.read("ZZZZ");
    // The call itself succeeds for an unknown key, so there is a value to look at.
    ASSERT_TRUE(v);
    EXPECT_EQ(v->result, kSMCKeyNotFound);
    EXPECT_TRUE(v->bytes.empty());
    SMCParamBlock in{}, out{};
    in.command = 42;
    EXPECT_EQ(smc.call(in, out), kIOReturnBadArgument);
    std::size_t small = 40;
    // A valid command again, so that the short output size is the only thing wrong in this call,
    // and the selector in the next one.
    in.command = kSMCReadKeyInfo;
    EXPECT_EQ(IOConnectCallStructMethod(smc.connection_, kSMCUserClientSelector, &in, sizeof in, &out, &small),
              kIOReturnBadArgument);
    std::size_t size = sizeof out;
    EXPECT_EQ(IOConnectCallStructMethod(smc.connection_, 3, &in, sizeof in, &out, &size), kIOReturnBadArgument);
}

TEST(SMC, AKeyTableFileAcceptsWrites) {
    ScopedMachine machine("desktop");
    std::string table = machine.root() + "/smc.json";
    // The entries are out of order on purpose of the listing check below, which expects them
    // sorted. Bytes are written in hexadecimal and come back in the same order, whatever the type.
    machine.write("/smc.json",
                  R"([{"key": "FNum", "type": "ui8 ", "bytes": "01"},
                      {"key": "F0Ac", "type": "flt ", "bytes": "0000fa44"},
                      {"key": "F0Tg", "type": "fpe2", "bytes": "1f40"},
                      {"key": "FS! ", "type": "ui16", "bytes": "0000"},
                      {"key": "bad", "type": "ui8 ", "bytes": "00"}])");
    zrtest::ScopedEnv setting("ZR_SMC_KEY_TABLE", table.c_str());
    // Comes after the variable is set and before the first connection, so that the table is known
    // when the service is looked up.
    PlatformSettings::reload();
    {
        // The inner scope closes this connection before the next one opens, so the second can get
        // the new value only from what was stored.
        Connection smc;
        ASSERT_TRUE(smc.open());
        EXPECT_EQ(smc.read("F0Ac")->bytes, (Bytes{0x00, 0x00, 0xFA, 0x44}));
        EXPECT_EQ(smc.keys(4), (std::vector<std::string>{"F0Ac", "F0Tg", "FNum", "FS! "}));
        EXPECT_EQ(smc.keys(5).size(), 4u);  // "bad" is not a four-character key
        ASSERT_EQ(smc.write("F0Tg", {0x2E, 0xE0}), kIOReturnSuccess);
        EXPECT_EQ(smc.read("F0Tg")->bytes, (Bytes{0x2E, 0xE0}));
        std::uint8_t result = 0;
        // Three bytes for a two-byte key: the call goes through and the result byte carries the
        // refusal.
        EXPECT_EQ(smc.write("F0Tg", {1, 2, 3}, &result), kIOReturnSuccess);
        EXPECT_EQ(result, kSMCBadSize);
        EXPECT_EQ(smc.write("NONE", {1}, &result), kIOReturnSuccess);
        EXPECT_EQ(result, kSMCKeyNotFound);
    }
    // The file holds the change for the next connection.
    Connection again;
    // Also shows that the refused three-byte write left the earlier value alone.
    EXPECT_EQ(again.read("F0Tg")->bytes, (Bytes{0x2E, 0xE0}));
    EXPECT_NE(zrtest::readFile(table).find("2ee0"), std::string::npos);
}

TEST(SMC, NoControllerWithoutSensorsOrTable) {
    ScopedMachine machine("desktop");
    Connection smc;
    EXPECT_FALSE(smc.open());
}

TEST(SMC, UnreadableSensorsAreUnknownKeys) {
    ScopedMachine machine("malformed");
    Connection smc;
    ASSERT_TRUE(smc.open());
    // The fan is still counted although its speed cannot be read.
    EXPECT_EQ(smc.read("FNum")->bytes, (Bytes{1}));
    EXPECT_EQ(smc.read("F0Ac")->result, kSMCKeyNotFound);
    EXPECT_EQ(smc.read("TA0P")->bytes, (Bytes{0x7F, 0xFF}));  // a huge reading holds at the highest
}

TEST(SMC, OpeningNeedsTheTasksPortAndTypeZero) {
    ScopedMachine machine("laptop");
    io_service_t service = IOServiceGetMatchingService(kIOMasterPortDefault, IOServiceMatching("AppleSMC"));
    ASSERT_NE(service, 0u);
    io_connect_t connection = 0;
    // Only type 0 is accepted. No connection comes of the refused calls in this test, so none is
    // closed.
    EXPECT_EQ(IOServiceOpen(service, mach_task_self_, 1, &connection), kIOReturnBadArgument);
    EXPECT_EQ(IOServiceClose(service), kIOReturnBadArgument);  // a service is not a connection
    io_service_t expert =
        IOServiceGetMatchingService(kIOMasterPortDefault, IOServiceMatching("IOPlatformExpertDevice"));
    // The expert is a valid service but offers no connection, hence a different error from the
    // wrong type above.
    EXPECT_EQ(IOServiceOpen(expert, mach_task_self_, 0, &connection), kIOReturnUnsupported);
    IOObjectRelease(expert);
    IOObjectRelease(service);
}

}  // namespace
