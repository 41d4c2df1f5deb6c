#pragma once
// The memory reader: the kernel's page counts turned into used, app, wired,
// compressed and cached bytes, the swap usage, the pressure level and a
// 60-sample usage history.
//
// Threads: reload() runs on the refresh task, one refresh at a time, and
// only stages what it read; publish() assigns it on the main thread, where
// the interface and the health rules read the fields. total() is safe from
// any thread: its one query is guarded so that it runs once.

#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "Darwin/Sysctl.h"
#include "Foundation/NSObject.h"
#include "HardwareManager/HardwareProtocol.h"

enum class RAMPressureLevel : std::uint8_t { normal = 0, warning = 2, critical = 4 };

// The level of a raw value: 0, 2 and 4 only.
std::optional<RAMPressureLevel> RAMPressureLevelFromRawValue(std::uint8_t rawValue);
inline std::uint8_t rawValue(RAMPressureLevel level) { return static_cast<std::uint8_t>(level); }

struct RAMUseRecord {
    double percent = 0;  // used / total, from 0 to 1
    RAMPressureLevel level = RAMPressureLevel::normal;
    bool operator==(const RAMUseRecord&) const = default;
};

class RAM : public NSObject, public HardwareProtocol {
public:
    static constexpr std::size_t kUseRecordLimit = 60;

    static std::shared_ptr<RAM> create() { return std::make_shared<RAM>(); }
    std::string className() const override { return "RAM"; }

    // Physical memory in bytes, asked for on first use and kept; 0 when the
    // query failed.
    std::uint64_t total() const;
    std::uint64_t used() const { return values_.used; }
    std::uint64_t app() const { return values_.app; }
    std::uint64_t wired() const { return values_.wired; }
    std::uint64_t compressed() const { return values_.compressed; }
    std::uint64_t cached() const { return values_.cached; }
    const Darwin::xsw_usage& swap() const { return values_.swap; }
    RAMPressureLevel pressureLevel() const { return values_.pressureLevel; }
    // Cumulative page counts, not bytes.
    std::uint64_t swapins() const { return values_.swapins; }
    std::uint64_t swapouts() const { return values_.swapouts; }
    const std::deque<RAMUseRecord>& useRecords() const { return useRecords_; }

    // One refresh: reads the statistics and stages the new values. On a
    // failed statistics call it logs one line and stages nothing.
    void reload();
    // Assigns the staged values and appends their history sample.
    void publish() override;
    // Appends (used / total, pressure level) of the current values; nothing
    // while total is 0.
    void addRecord();

private:
    struct Values {
        std::uint64_t used = 0;
        std::uint64_t app = 0;
        std::uint64_t wired = 0;
        std::uint64_t compressed = 0;
        std::uint64_t cached = 0;
        Darwin::xsw_usage swap{};
        RAMPressureLevel pressureLevel = RAMPressureLevel::normal;
        std::uint64_t swapins = 0;
        std::uint64_t swapouts = 0;
    };

    Values values_;
    std::optional<Values> staged_;
    std::deque<RAMUseRecord> useRecords_;
    mutable std::once_flag totalOnce_;
    mutable std::uint64_t total_ = 0;
};
