/*
 * Switches logging on and has a sink append each record's message to a vector, under a mutex so
 * that other threads may log while a test reads. The switches and the sink are shared, so captures
 * must not overlap: the first to end silences the other.
 */
#pragma once
// The log lines written while a capture lives; with `more`, the detailed
// lines too.

#include <mutex>
#include <string>
#include <vector>

#include "ZrKit/ZrLog.h"
#include "ZrKit/ZrLogOutput.h"

namespace zrtest {

class LogCapture {
public:
    explicit LogCapture(bool more = false) {
        Zr_LOG_RELEASE = true;
        Zr_LOG_MORE = more;
        zr::detail::setUnifiedLogSinkForTesting([this](const ZrUnifiedLogRecord& record) {
            std::lock_guard lock(mutex_);
            lines_.push_back(record.message);
        });
    }
    ~LogCapture() {
        // The sink holds this object's address, so it goes before the members do.
        zr::detail::setUnifiedLogSinkForTesting(nullptr);
        Zr_LOG_RELEASE = false;
        Zr_LOG_MORE = false;
    }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    std::vector<std::string> lines() const {
        std::lock_guard lock(mutex_);
        return lines_;
    }
    void clear() {
        std::lock_guard lock(mutex_);
        lines_.clear();
    }

private:
    mutable std::mutex mutex_;
    std::vector<std::string> lines_;
};

}  // namespace zrtest
