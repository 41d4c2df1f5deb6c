#pragma once
// The program's client of the system management controller: one user-client
// connection for the process, 80-byte parameter-block exchanges, key reads
// decoded by their data type, the key list, and the fan writes.
//
// Threads: no lock. The shared instance is opened on the main thread (when
// the fan reader is made) before any read; afterwards it is used by the
// refresh task, one refresh at a time. Every operation exchanges blocks of
// its own; the connection number is the only shared state.

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Foundation/NSObject.h"
#include "IOKit/IOKitLib.h"
#include "IOKit/SMCParamBlock.h"

// One key's value as read: its meaningful size, type code and bytes.
struct SMCValue {
    std::string key;
    std::uint32_t dataSize = 0;
    std::string dataType;
    std::array<std::uint8_t, 32> bytes{};

    explicit SMCValue(std::string key) : key(std::move(key)) {}
};

// The data-type codes the controller uses.
enum class SMCValueType {
    ui8, ui16, ui32, sp1e, sp3c, sp5b, sp5a, spa5, sp669, sp78, sp87, sp96, spb4, spf0, flt, fpe2, fp2e, fds
};
const char* rawValue(SMCValueType type);

class SMC : public NSObject {
public:
    enum class FanMode { automatic = 0, forced = 1 };
    // The mode of a raw value: 0 and 1 only.
    static std::optional<FanMode> fanModeFromRawValue(std::int64_t rawValue);

    static const std::shared_ptr<SMC>& shared();
    SMC() = default;
    // Closes the connection as close() does.
    ~SMC() override;
    std::string className() const override { return "SMC"; }

    io_connect_t conn() const { return conn_; }
    void setConn(io_connect_t conn) { conn_ = conn; }

    bool open();
    // True when nothing was open or the close succeeded.
    bool close();

    // Fills the value's size, type and bytes from its key; the platform's
    // result code. A key that is not exactly four bytes is refused with
    // kIOReturnBadArgument without asking the controller.
    kern_return_t read(SMCValue& value);
    kern_return_t write(const std::string& key, std::uint32_t dataSize, const std::array<std::uint8_t, 32>& bytes);
    // An unsigned fixed-point value with two fraction bits, 0 to 16383;
    // anything else is refused with kIOReturnBadArgument.
    kern_return_t write(const std::string& key, std::int64_t value);

    std::optional<double> getValue(const std::string& key);
    std::optional<std::string> getStringValue(const std::string& key);
    std::vector<std::string> getAllKeys();

    // The value of "F<index><suffix>" on the shared instance, truncated;
    // 0 when it gives nothing or is not finite.
    static std::int64_t fanValue(std::int64_t index, const std::string& suffix);
    static std::int64_t getFanSpeed(std::int64_t index) { return fanValue(index, "Ac"); }
    static std::int64_t getFanMaxSpeed(std::int64_t index) { return fanValue(index, "Mx"); }
    static std::int64_t getFanMinSpeed(std::int64_t index) { return fanValue(index, "Mn"); }
    std::int64_t getFanCount();

    // Sets or clears the fan's bit in the forced-fan mask (fans 0 and 1 have
    // one), so asking for the mode a fan has changes nothing.
    void setFanMode(std::int64_t index, FanMode mode);
    void setFanSpeed(std::int64_t index, std::int64_t speed);
    void resetFans();

private:
    kern_return_t exchange(const SMCParamBlock& input, SMCParamBlock& output) const;
    // Reads the key (logging a failure from `function`); none on failure.
    std::optional<SMCValue> readLogged(const std::string& key, const char* function);

    io_connect_t conn_ = 0;
};

// The platform's message for a result code, or "unknown error".
std::string SMCErrorText(kern_return_t code);
// A value's number by its type: integers, fixed point (signed), single
// precision and "fpe2"; other types by their size. None for a size that
// fits no interpretation. `warnings` receives the log lines of unknown types.
std::optional<double> SMCDecode(const SMCValue& value, std::vector<std::string>* warnings);
