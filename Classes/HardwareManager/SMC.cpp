/*
 * Talks to the AppleSMC service through one IOKit connection, reading and writing values under
 * four-character keys. open() has to succeed before any exchange. A read asks for the key's size
 * and type first and its bytes second, and the decoder turns those bytes into a number according
 * to the type. The fan methods build their keys from the fan's index and write back in the
 * encoding or size the key reports. Failures are mostly logged where they are noticed and come
 * back as an empty value, a zero or an unchanged fan.
 */
#include "HardwareManager/SMC.h"

#include <cmath>
#include <cstring>

#include "ZrKit/FourCharCode.h"
#include "ZrKit/ZrLog.h"

namespace {

// The function name is passed in because __LINE__ here gives this helper's own line, whoever calls
// it.
void log(const std::string& text, const char* function) {
    ZrLog({text}, ZrLogStyle::default_(), __FILE__, function, __LINE__);
}

// A key is packed into a 32-bit code, so it needs exactly four bytes, blanks included, as in "FS!
// ".
bool isKey(const std::string& key) { return key.size() == 4; }

// High byte first: 0x12 0x34 gives 0x1234.
std::uint32_t bigEndian16(const SMCValue& v) { return std::uint32_t{v.bytes[0]} << 8 | v.bytes[1]; }

std::uint32_t bigEndian32(const SMCValue& v) {
    return std::uint32_t{v.bytes[0]} << 24 | std::uint32_t{v.bytes[1]} << 16 | std::uint32_t{v.bytes[2]} << 8 |
           v.bytes[3];
}

// Fixed-point types are two's complement: a set top bit is negative.
double signed16(const SMCValue& v, int fractionBits) {
    // Going through int16_t brings in the sign. With 8 fraction bits, 0x19 0x80 is 6528 / 256 =
    // 25.5, and 0xFF 0x00 is -256 / 256 = -1.
    const auto raw = static_cast<std::int16_t>(static_cast<std::uint16_t>(bigEndian16(v)));
    return std::ldexp(static_cast<double>(raw), -fractionBits);
}

struct FixedPoint {
    const char* type;
    int fractionBits;
};
// In each row the last character of the type is its number of fraction bits as a hex digit: sp1e
// has 14, sp78 has 8.
constexpr FixedPoint kFixedPoint[] = {{"sp1e", 14}, {"sp3c", 12}, {"sp5b", 11}, {"sp5a", 10}, {"sp78", 8},
                                     {"sp87", 7},  {"sp96", 6},  {"spa5", 5},  {"spb4", 4},  {"spf0", 0}};

// Truncated toward zero; 0 for nothing or a value that is not finite (or
// that no 64-bit integer holds).
std::int64_t wholeNumber(std::optional<double> value) {
    // Converting a double outside the integer's range is undefined, and 9.2e18 lies just below
    // 2^63. Within range 1999.9 gives 1999 and -0.5 gives 0.
    if (!value || !std::isfinite(*value) || std::fabs(*value) >= 9.2e18) return 0;
    return static_cast<std::int64_t>(*value);
}

}  // namespace

const char* rawValue(SMCValueType type) {
    // Indexed by the enumerator's value, so the order here has to follow the order of the enum.
    static const char* const codes[] = {"ui8 ", "ui16", "ui32", "sp1e", "sp3c", "sp5b", "sp5a", "spa5", "sp669",
                                        "sp78", "sp87", "sp96", "spb4", "spf0", "flt ", "fpe2", "fp2e", "{fds"};
    return codes[static_cast<int>(type)];
}

std::optional<SMC::FanMode> SMC::fanModeFromRawValue(std::int64_t rawValue) {
    if (rawValue == 0) return FanMode::automatic;
    if (rawValue == 1) return FanMode::forced;
    return std::nullopt;
}

std::string SMCErrorText(kern_return_t code) {
    const char* text = mach_error_string(code);
    return text ? text : "unknown error";
}

const std::shared_ptr<SMC>& SMC::shared() {
    // Never destroyed: a sampling still running while the process exits may
    // still read the fans; the connection goes with the process.
    static const auto& instance = *new std::shared_ptr<SMC>(std::make_shared<SMC>());
    return instance;
}

SMC::~SMC() { close(); }

bool SMC::open() {
    io_iterator_t iterator = 0;
    // The matching dictionary is consumed by this call and must not be released here.
    const kern_return_t result = IOServiceGetMatchingServices(kIOMasterPortDefault, IOServiceMatching("AppleSMC"), &iterator);
    if (result != KERN_SUCCESS) {
        log("❌ Error IOServiceGetMatchingServices(): " + SMCErrorText(result), "open()");
        return false;
    }
    const io_service_t service = IOIteratorNext(iterator);
    IOObjectRelease(iterator);
    // The iterator yields 0 when no service matched, which is not a kernel error and so has no
    // code of its own to log.
    if (service == 0) {
        log("❌ Error IOIteratorNext(): " + SMCErrorText(0), "open()");
        return false;
    }
    const kern_return_t opened = IOServiceOpen(service, mach_task_self_, 0, &conn_);
    // The service reference is needed only for opening; it is released whether or not that
    // succeeded.
    IOObjectRelease(service);
    if (opened == KERN_SUCCESS) return true;
    log("❌ Error IOServiceOpen(): " + SMCErrorText(opened), "open()");
    return false;
}

// Closing with no connection counts as success, so the destructor may follow an explicit close().
// After a failed close conn_ is kept, which lets a later call try again.
bool SMC::close() {
    if (conn_ == 0) return true;
    const kern_return_t result = IOServiceClose(conn_);
    if (result == KERN_SUCCESS) {
        conn_ = 0;
        return true;
    }
    log("❌ Error close smc connection: " + SMCErrorText(result), "close()");
    return false;
}

kern_return_t SMC::exchange(const SMCParamBlock& input, SMCParamBlock& output) const {
    // Goes in as the room available in output; the call overwrites it with the size returned.
    std::size_t size = sizeof output;
    return IOConnectCallStructMethod(conn_, kSMCUserClientSelector, &input, sizeof input, &output, &size);
}

// Fills dataSize, dataType and bytes for the key already set in value. On failure of the second
// exchange the size and type are set but the bytes are not.
kern_return_t SMC::read(SMCValue& value) {
    if (!isKey(value.key)) return kIOReturnBadArgument;
    SMCParamBlock input{};
    SMCParamBlock output{};
    input.key = zr::fourCharCode(value.key);
    input.command = kSMCReadKeyInfo;
    if (kern_return_t result = exchange(input, output); result != KERN_SUCCESS) return result;
    value.dataSize = output.dataSize;
    value.dataType = zr::fourCharText(output.dataType);

    input.command = kSMCReadBytes;
    input.dataSize = value.dataSize;
    // Cleared so that nothing from the key-info answer remains in the block that the bytes are
    // taken from.
    output = SMCParamBlock{};
    if (kern_return_t result = exchange(input, output); result != KERN_SUCCESS) return result;
    // The copy is limited to the buffer, but dataSize keeps the reported size, so code that loops
    // over the bytes must apply the limit itself.
    std::memcpy(value.bytes.data(), output.bytes, std::min<std::size_t>(value.dataSize, value.bytes.size()));
    return KERN_SUCCESS;
}

kern_return_t SMC::write(const std::string& key, std::uint32_t dataSize, const std::array<std::uint8_t, 32>& bytes) {
    if (!isKey(key) || dataSize > bytes.size()) return kIOReturnBadArgument;
    SMCParamBlock input{};
    SMCParamBlock output{};
    input.key = zr::fourCharCode(key);
    input.command = kSMCWriteBytes;
    input.dataSize = dataSize;
    // The whole buffer is copied; dataSize tells how many of its bytes count.
    std::memcpy(input.bytes, bytes.data(), bytes.size());
    return exchange(input, output);
}

// Writes a whole number with two fraction bits, high byte first, the form SMCDecode() reads as
// fpe2. 1200 becomes 4800, or 0x12 0xC0. The largest value, 16383, becomes 65532 and still fits in
// 16 bits.
kern_return_t SMC::write(const std::string& key, std::int64_t value) {
    if (value < 0 || value > 16383) return kIOReturnBadArgument;
    std::array<std::uint8_t, 32> bytes{};
    bytes[0] = static_cast<std::uint8_t>(value >> 6);
    bytes[1] = static_cast<std::uint8_t>((value << 2) & 0xFF);
    return write(key, 2, bytes);
}

std::optional<SMCValue> SMC::readLogged(const std::string& key, const char* function) {
    SMCValue value(key);
    if (kern_return_t result = read(value); result != KERN_SUCCESS) {
        log("❌ Error read(" + key + "): " + SMCErrorText(result), function);
        return std::nullopt;
    }
    return value;
}

// Known types are decoded by name. For others the size alone decides, with a note in warnings,
// which may be null when the caller does not want the notes.
std::optional<double> SMCDecode(const SMCValue& v, std::vector<std::string>* warnings) {
    const std::string& type = v.dataType;
    if (type == "ui8 ") return v.bytes[0];
    if (type == "ui16") return bigEndian16(v);
    if (type == "ui32") return bigEndian32(v);
    for (const auto& fixed : kFixedPoint)
        if (type == fixed.type) return signed16(v, fixed.fractionBits);
    if (type == "flt ") {
        // Floats arrive low byte first, unlike the integers above: 00 00 80 3F is 1.0.
        const std::uint32_t bits = std::uint32_t{v.bytes[3]} << 24 | std::uint32_t{v.bytes[2]} << 16 |
                                   std::uint32_t{v.bytes[1]} << 8 | v.bytes[0];
        float number;
        std::memcpy(&number, &bits, sizeof number);
        return number;
    }
    // The two fraction bits are dropped: 0x12 0xC3 gives 18 * 64 + 48 = 1200.
    if (type == "fpe2") return v.bytes[0] * 64 + (v.bytes[1] >> 2);

    auto warn = [&](std::string text) {
        if (warnings) warnings->push_back(std::move(text));
    };
    warn("⚠️ Unknown type or hex_ dataType (" + type + ") for key: " + v.key + ", attempting to interpret raw betyes...");
    const std::size_t count = std::min<std::size_t>(v.dataSize, v.bytes.size());
    bool allZero = true;
    for (std::size_t i = 0; i < count; ++i) allZero = allZero && v.bytes[i] == 0;
    // A size of 0 also ends here, as the loop has nothing to check, and gives 0.0; getValue()
    // turns such values away beforehand.
    if (allZero) {
        warn("⚠️ All bytes are 0 for key: " + v.key + ", likely empty");
        return 0.0;
    }
    switch (v.dataSize) {
        case 1: return v.bytes[0];
        case 2: return bigEndian16(v);
        case 4: return bigEndian32(v);
        case 8: {
            std::uint64_t bits = 0;
            // Eight bytes are taken as a double, low byte first, so the loop starts at the highest
            // one. The sizes 2 and 4 are read as integers, high byte first.
            for (int i = 7; i >= 0; --i) bits = bits << 8 | v.bytes[static_cast<std::size_t>(i)];
            double number;
            std::memcpy(&number, &bits, sizeof number);
            return number;
        }
        default:
            warn("❌ Unsupported data type " + type + " for key: " + v.key);
            return std::nullopt;
    }
}

// Gives nothing when the read fails, the size is 0 or the bytes cannot be decoded, each with a log
// line. A result of 0.0 is therefore a reading, not a failure.
std::optional<double> SMC::getValue(const std::string& key) {
    auto value = readLogged(key, "getValue(_:)");
    if (!value) return std::nullopt;
    if (value->dataSize == 0) {
        log("❌ Read(" + key + ") double value: nil", "getValue(_:)");
        return std::nullopt;
    }
    std::vector<std::string> warnings;
    auto number = SMCDecode(*value, &warnings);
    for (const auto& line : warnings) log(line, "getValue(_:)");
    if (!number) log("❌ Read(" + key + ") double value: nil", "getValue(_:)");
    return number;
}

std::optional<std::string> SMC::getStringValue(const std::string& key) {
    auto value = readLogged(key, "getStringValue(_:)");
    if (!value) return std::nullopt;
    if (value->dataSize == 0) {
        log("❌ Read(" + key + ") string value: nil", "getStringValue(_:)");
        return std::nullopt;
    }
    if (value->dataType != "{fds") {
        log("❌ Unsupported data type " + value->dataType + " for key: " + key, "getStringValue(_:)");
        return std::nullopt;
    }
    // Blanks and tabs (not line ends, not zero bytes) go from both ends.
    std::size_t first = 4;
    // The text occupies bytes 4 to 15, with last one past the end. If all twelve are blank, the
    // two ends meet and the result is an empty string rather than none.
    std::size_t last = 16;
    auto blank = [&](std::size_t i) { return value->bytes[i] == ' ' || value->bytes[i] == '\t' || value->bytes[i] == 0xA0; };
    while (first < last && blank(first)) ++first;
    while (last > first && blank(last - 1)) --last;
    std::string text;
    for (std::size_t i = first; i < last; ++i) {
        const unsigned char byte = value->bytes[i];
        if (byte < 0x80) {
            text += static_cast<char>(byte);
        } else {
            // Each byte is one character from 0 to 255, and those from 0x80 up need two bytes in
            // UTF-8: 0xE9 becomes 0xC3 0xA9.
            text += static_cast<char>(0xC0 | byte >> 6);
            text += static_cast<char>(0x80 | (byte & 0x3F));
        }
    }
    return text;
}

std::vector<std::string> SMC::getAllKeys() {
    std::vector<std::string> keys;
    const auto count = getValue("#KEY");
    if (!count) {
        log("❌ ERROR no keys count found", "getAllKeys()");
        return keys;
    }
    const std::int64_t total = wholeNumber(count);
    // Keys are found by position, from 0 up to the count. A position whose exchange fails is
    // skipped without a log line, so the list may be shorter than the count.
    for (std::int64_t index = 0; index < total; ++index) {
        SMCParamBlock input{};
        SMCParamBlock output{};
        input.command = kSMCReadIndex;
        input.index = static_cast<std::uint32_t>(index);
        if (exchange(input, output) == KERN_SUCCESS) keys.push_back(zr::fourCharText(output.key));
    }
    return keys;
}

std::int64_t SMC::fanValue(std::int64_t index, const std::string& suffix) {
    // Index 0 with the suffix "Mx" reads "F0Mx". The read goes through the shared instance, and a
    // failed one gives 0, the same as a true zero.
    return wholeNumber(shared()->getValue("F" + std::to_string(index) + suffix));
}

std::int64_t SMC::getFanCount() { return wholeNumber(getValue("FNum")); }

// Sets the mode in two places: the fan's own mode key, where it can be read, and then the fan's
// bit in the mask under "FS! ". A failure on the mode key returns before the mask is touched.
void SMC::setFanMode(std::int64_t index, FanMode mode) {
    const char* function = "setFanMode(_:mode:)";
    const std::string modeKey = "F" + std::to_string(index) + "Md";
    if (getValue(modeKey)) {
        // Read again because getValue() gives only the number, while the write needs the key's
        // data size.
        SMCValue current(modeKey);
        if (kern_return_t result = read(current); result != KERN_SUCCESS) {
            log("❌ Error read fan mode: " + SMCErrorText(result), function);
            return;
        }
        std::array<std::uint8_t, 32> bytes{};
        bytes[0] = static_cast<std::uint8_t>(mode);
        if (kern_return_t result = write(modeKey, current.dataSize, bytes); result != KERN_SUCCESS) {
            log("❌ Error write: " + SMCErrorText(result), function);
            return;
        }
    }
    // An unreadable mask counts as 0, meaning no fan is forced.
    const std::int64_t mask = wholeNumber(getValue("FS! "));
    if (index != 0 && index != 1) return;
    const std::int64_t bit = std::int64_t{1} << index;
    // Only this fan's bit changes. With mask 1, forcing fan 1 gives 3; setting fan 0 to automatic
    // afterwards gives 2.
    const std::int64_t updated = mode == FanMode::forced ? mask | bit : mask & ~bit;
    // Nothing is written when the bit already has the wanted state.
    if (updated == mask) return;

    SMCValue current("FS! ");
    if (kern_return_t result = read(current); result != KERN_SUCCESS) {
        log("❌ Error read fan mode: " + SMCErrorText(result), function);
        return;
    }
    std::array<std::uint8_t, 32> bytes{};
    // High byte first, the order in which the decoder reads a two-byte integer.
    bytes[0] = static_cast<std::uint8_t>((updated >> 8) & 0xFF);
    bytes[1] = static_cast<std::uint8_t>(updated & 0xFF);
    if (kern_return_t result = write("FS! ", current.dataSize, bytes); result != KERN_SUCCESS)
        log("❌ Error write: " + SMCErrorText(result), function);
}

void SMC::setFanSpeed(std::int64_t index, std::int64_t speed) {
    const char* function = "setFanSpeed(_:speed:)";
    const auto maximum = getValue("F" + std::to_string(index) + "Mx");
    // 4000 is the limit when the fan reports no maximum. A speed equal to the limit is accepted.
    const std::int64_t max = maximum ? wholeNumber(maximum) : 4000;
    if (speed > max) {
        log("❌ New fan speed (" + std::to_string(speed) + ") is more than maximum speed (" + std::to_string(max) + ")",
            function);
        return;
    }
    const std::string key = "F" + std::to_string(index) + "Tg";
    // Read first because the type decides how the speed is encoded and the size is needed for the
    // write.
    SMCValue target(key);
    if (kern_return_t result = read(target); result != KERN_SUCCESS) {
        log("❌ Error read fan value: " + SMCErrorText(result), function);
        return;
    }
    std::array<std::uint8_t, 32> bytes = target.bytes;
    if (target.dataType == "flt ") {
        const float number = static_cast<float>(speed);
        std::uint32_t bits;
        std::memcpy(&bits, &number, sizeof bits);
        // Low byte first, matching the float branch of SMCDecode(): 1200 is 0x44960000 and is
        // stored as 00 00 96 44.
        for (int i = 0; i < 4; ++i) bytes[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(bits >> (8 * i));
    } else if (target.dataType == "fpe2") {
        // Fourteen bits hold the whole part; anything beyond would lose its top bits in the shifts
        // below.
        if (speed < 0 || speed > 16383) {
            log("❌ Error write fan: " + SMCErrorText(kIOReturnBadArgument), function);
            return;
        }
        bytes[0] = static_cast<std::uint8_t>(speed >> 6);
        bytes[1] = static_cast<std::uint8_t>((speed << 2) & 0xFF);
        bytes[2] = bytes[3] = 0;
    }
    if (kern_return_t result = write(key, target.dataSize, bytes); result != KERN_SUCCESS)
        log("❌ Error write fan: " + SMCErrorText(result), function);
}

void SMC::resetFans() {
    // Two zero bytes clear the bits of all fans in the mask at once, with no read beforehand.
    if (kern_return_t result = write("FS! ", 2, {}); result != KERN_SUCCESS)
        log("❌ Error write fan: " + SMCErrorText(result), "resetFans()");
}
