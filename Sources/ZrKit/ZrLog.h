#pragma once
// The one log entry point of the package and both programs: the items are
// rendered, joined, given the style's prefix and written to the system log.
// Silent unless Zr_LOG_RELEASE is set; Zr_LOG_MORE adds the caller's
// function, line and file.
//
//   ZrLog({"read failed", path, code}, ZrLogStyle::failure());

#include <atomic>
#include <initializer_list>
#include <memory>
#include <source_location>
#include <string_view>

#include "Foundation/NSObject.h"
#include "ZrKit/LogValue.h"
#include "ZrKit/ZrLogStyle.h"

// Process-wide switches, false at launch; any thread may read or flip them.
extern std::atomic<bool> Zr_LOG_RELEASE;
extern std::atomic<bool> Zr_LOG_MORE;

// One item of a log call. It refers to the caller's value, which lives for
// the whole call, so building the item list costs no copy and no allocation
// while logging is off.
class ZrLogItem {
public:
    template <class T>
    ZrLogItem(const T& value) : value_(&value), make_(&make<T>) {}

    ZrLogValue value() const { return make_(value_); }

private:
    template <class T>
    static ZrLogValue make(const void* value) {
        return ZrLogValue::borrowing(*static_cast<const T*>(value));
    }

    const void* value_;
    ZrLogValue (*make_)(const void*);
};

void ZrLog(std::initializer_list<ZrLogItem> items, const ZrLogStyle& style = ZrLogStyle::default_(),
           std::string_view file = std::source_location::current().file_name(),
           std::string_view function = std::source_location::current().function_name(),
           int line = static_cast<int>(std::source_location::current().line()));

// The log's one shared object, made on first use and kept for the life of
// the process; it holds the tokens of the hot-key monitors while they are
// installed (none otherwise).
class ZrLogger : public NSObject {
public:
    static const std::shared_ptr<ZrLogger>& shared();
    std::string className() const override { return "ZrLogger"; }

    std::shared_ptr<NSObject> localMonitor() const { return localMonitor_; }
    std::shared_ptr<NSObject> globalMonitor() const { return globalMonitor_; }

    // For 30 seconds, shift-control-option-command-P flips Zr_LOG_RELEASE
    // and shift-control-option-command-M flips Zr_LOG_MORE, in this
    // application (the key events still reach it) and in others. Each call
    // schedules its own end, 30 seconds later, on the main queue; monitors
    // already installed stay as they are. Main thread only.
    void addKeyMonitor();

private:
    ZrLogger() = default;
    void removeKeyMonitor();

    std::shared_ptr<NSObject> localMonitor_;
    std::shared_ptr<NSObject> globalMonitor_;
};
