/*
 * Writes finished entries to the journal, to syslog when the journal refuses them, or to standard
 * error with a timestamp. A replaceable sink, guarded by a mutex, can take the place of the
 * journal in writeUnifiedLog; writeJournal and writeNSLog do not consult it.
 */
#include "ZrKit/ZrLogOutput.h"

#include "ZrKit/BundleFacts.h"

#include <systemd/sd-journal.h>
#include <sys/uio.h>
#include <syslog.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <memory>
#include <mutex>

#include "Foundation/NSDate.h"
#include "Foundation/NSProcessInfo.h"

namespace zr::detail {
namespace {

std::mutex sinkMutex;
std::shared_ptr<const UnifiedLogSink> testSink;

// Borrows the string's memory without copying, so the string must outlive the send; this is why
// writeJournal keeps each field in a named local. The const_cast only satisfies iovec, as sending
// does not modify the data.
iovec field(const std::string& text) { return iovec{const_cast<char*>(text.data()), text.size()}; }

void writeAll(int fd, const std::string& text) {
    const char* p = text.data();
    std::size_t left = text.size();
    // A write may accept only part of the text, so the loop goes on from where it stopped and
    // retries after an interrupting signal.
    while (left > 0) {
        ssize_t n = ::write(fd, p, left);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;  // nowhere to report a failed log write
        p += n;
        left -= static_cast<std::size_t>(n);
    }
}

}  // namespace

void writeUnifiedLog(const ZrUnifiedLogRecord& record) {
    std::shared_ptr<const UnifiedLogSink> sink;
    {
        std::lock_guard lock(sinkMutex);
        // Copied under the lock but called after its release, so a sink may itself log or be
        // replaced without a deadlock, and the shared pointer keeps it alive during the call.
        sink = testSink;
    }
    if (sink) (*sink)(record);
    else writeJournal(record);
}

void writeJournal(const ZrUnifiedLogRecord& record) {
    // Every field is data, never a format, whatever the message holds.
    const std::string message = "MESSAGE=" + record.message;
    const std::string priority = "PRIORITY=" + std::to_string(LOG_NOTICE);
    const std::string subsystem = "SUBSYSTEM=" + record.subsystem;
    const std::string category = "CATEGORY=" + record.category;
    const std::string identifier = "SYSLOG_IDENTIFIER=" + NSProcessInfo::processInfo()->processName();
    iovec fields[] = {field(message), field(priority), field(subsystem), field(category), field(identifier)};
    // A negative result means the journal did not take the entry; syslog then gets subsystem and
    // category inside the text, since it has no fields for them.
    if (sd_journal_sendv(fields, static_cast<int>(std::size(fields))) >= 0) return;
    syslog(LOG_NOTICE, "%s", ("[" + record.subsystem + ":" + record.category + "] " + record.message).c_str());
}

void setUnifiedLogSinkForTesting(UnifiedLogSink sink) {
    std::lock_guard lock(sinkMutex);
    // An empty function is stored as null, which is what writeUnifiedLog tests for.
    testSink = sink ? std::make_shared<const UnifiedLogSink>(std::move(sink)) : nullptr;
}

void writeNSLog(const std::string& message) {
    const double now = NSDate::now().timeIntervalSince1970();
    const double whole = std::floor(now);
    auto t = static_cast<std::time_t>(whole);
    // Because whole is rounded down, the remainder is not negative even before 1970: 12.25 gives
    // 250. The limit below keeps the stamp at three digits.
    int millis = static_cast<int>((now - whole) * 1000.0);
    if (millis > 999) millis = 999;
    std::tm tm{};
    localtime_r(&t, &tm);
    char date[64];
    std::strftime(date, sizeof date, "%Y-%m-%d %H:%M:%S", &tm);
    char stamp[96];
    std::snprintf(stamp, sizeof stamp, "%s.%03d ", date, millis);

    const auto process = NSProcessInfo::processInfo();
    std::string line = stamp;
    line += process->processName();
    line += "[" + std::to_string(process->processIdentifier()) + ":" + std::to_string(::gettid()) + "] ";
    line += message;
    // A message that already ends in a line break gets no second one.
    if (line.empty() || line.back() != '\n') line += '\n';
    writeAll(STDERR_FILENO, line);
}

std::string logSubsystem() {
    if (!Bundle_Id().empty()) return Bundle_Id();
    return App_Name();
}

}  // namespace zr::detail
