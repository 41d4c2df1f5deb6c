#pragma once
// Where finished log lines go: the system journal, standing in for the
// unified log of newer systems, or standard error in the form the
// platform's NSLog writes on older ones.

#include <functional>
#include <string>

struct ZrUnifiedLogRecord {
    std::string subsystem;
    std::string category;
    std::string message;
};

namespace zr::detail {

// The journal with the subsystem and category as fields, or, when a test
// has installed one, its sink.
void writeUnifiedLog(const ZrUnifiedLogRecord& record);
// The real sink: the journal, or syslog when there is no journal.
void writeJournal(const ZrUnifiedLogRecord& record);

using UnifiedLogSink = std::function<void(const ZrUnifiedLogRecord&)>;
// An empty sink restores the journal.
void setUnifiedLogSinkForTesting(UnifiedLogSink sink);

// "<date> <process>[<pid>:<tid>] <message>" and a line break on standard
// error, in one write.
void writeNSLog(const std::string& message);

// The log's subsystem: the program's bundle identifier, else its display
// name (App_Name), even when that is empty.
std::string logSubsystem();

}  // namespace zr::detail
