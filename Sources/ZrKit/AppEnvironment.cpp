/*
 * Finds out how the running application was signed by running codesign on its bundle and reading
 * the certificate names it prints. detect() runs the tool, fromAuthorityLines() goes through its
 * output and fromAuthorityValue() maps one certificate name to a case. AppRunningEnvironment()
 * keeps the result and IsTesting() derives from it, so whichever is called first waits for the
 * tool to finish. The sandbox flag is independent of all this and looks only at the process
 * environment.
 */
#include "ZrKit/AppEnvironment.h"

#include <array>
#include <utility>

#include "Foundation/NSBundle.h"
#include "Foundation/NSPipe.h"
#include "Foundation/NSProcessInfo.h"
#include "Foundation/NSTask.h"
#include "ZrKit/KitText.h"
#include "ZrKit/ValueText.h"
#include "ZrKit/ZrLog.h"

namespace {

// Both directions of the raw value conversion read this table, so a new case needs an entry here
// and a larger array size.
constexpr std::array<std::pair<AppEnvironment::Case, const char*>, 6> kRawValues{{
    {AppEnvironment::appStore, "App store"},
    {AppEnvironment::testFlight, "TestFlight"},
    {AppEnvironment::developerID, "Developer ID"},
    {AppEnvironment::adHoc, "Ad Hoc"},
    {AppEnvironment::development, "Development"},
    {AppEnvironment::other, "Other"},
}};

// The log entries name this file and the kit, with fixed line numbers.
void logLine(const std::string& text, int line) {
    ZrLog({text}, ZrLogStyle::default_(), "AppEnvironment", "ZrKit", line);
}

// The first two names must match whole. The other three are prefixes because the holder's name
// follows them: "Developer ID Application: Example (ABC)" gives developerID.
std::optional<AppEnvironment> fromAuthorityValue(std::string_view value) {
    if (value == "Apple Mac OS Application Signing") return AppEnvironment::appStore;
    if (value == "TestFlight Beta Distribution") return AppEnvironment::testFlight;
    if (value.starts_with("Developer ID Application")) return AppEnvironment::developerID;
    if (value.starts_with("Apple Distribution")) return AppEnvironment::adHoc;
    if (value.starts_with("Apple Development")) return AppEnvironment::development;
    return std::nullopt;
}

}  // namespace

std::string AppEnvironment::rawValue() const {
    for (const auto& [c, raw] : kRawValues)
        if (c == case_) return raw;
    return "Other";
}

std::optional<AppEnvironment> AppEnvironment::fromRawValue(std::string_view text) {
    for (const auto& [c, raw] : kRawValues)
        if (text == raw) return AppEnvironment(c);
    return std::nullopt;
}

AppEnvironment AppEnvironment::fromAuthorityLines(std::string_view output) {
    AppEnvironment result = other;
    std::size_t start = 0;
    // The equality lets empty output, or output ending in a newline, pass through one last empty
    // line; find and substr both accept a start equal to the size.
    while (start <= output.size()) {
        std::size_t end = output.find('\n', start);
        std::string_view line = output.substr(start, end == std::string_view::npos ? output.size() - start : end - start);
        if (line.starts_with("Authority")) {
            // The value is what follows the last '='. Without one the whole line is tried, and
            // since it starts with "Authority" it matches no rule.
            std::size_t equals = line.rfind('=');
            std::string_view value = equals == std::string_view::npos ? line : line.substr(equals + 1);
            // Lines for intermediate and root certificates match nothing and leave an earlier
            // match in place.
            if (auto matched = fromAuthorityValue(value)) result = *matched;
        }
        if (end == std::string_view::npos) break;
        start = end + 1;
    }
    return result;
}

AppEnvironment AppEnvironment::detect() {
    AppEnvironment result = other;
    auto pipe = NSPipe::pipe();
    auto task = NSTask::create();
    task->setExecutableURL("/usr/bin/codesign");
    task->setArguments({"-dv", "--verbose=4", NSBundle::mainBundle()->bundlePath()});
    if (pipe) {
        task->setStandardOutput(pipe);
        // codesign writes its details to standard error, so that stream has to reach the pipe as
        // well.
        task->setStandardError(pipe);
    }
    NSTaskLaunchError error;
    // Without a pipe the task is never started, so the error text has to be filled in by hand.
    if (!pipe || !task->run(&error)) {
        if (!pipe) error.localizedDescription = "Too many open files";
        logLine("Get AppRunningEnvironment error: " + error.description(), 61);
    } else {
        // Reading to the end must come before waiting: a tool that fills the pipe blocks until
        // someone reads, and waiting first would then never return.
        NSData data = pipe->fileHandleForReading()->readDataToEndOfFile();
        task->waitUntilExit();
        std::string output =
            zr::detail::trimmingWhitespaceAndNewlines(zr::detail::utf8Text(data).value_or(std::string()));
        if (task->terminationStatus() != 0) {
            logLine("Get AppRunningEnvironment error: " + output, 43);
            // Leaves before the closing log entry, so a failing tool logs one line, while a failed
            // launch logs its error and then the result.
            return other;
        }
        result = fromAuthorityLines(output);
    }
    logLine("当前App的运行环境为：" + result.rawValue(), 63);
    return result;
}

AppEnvironment AppRunningEnvironment() {
    static const AppEnvironment value = AppEnvironment::detect();
    return value;
}

bool IsTesting() {
    static const bool value = zr::detail::isTestingEnvironment(AppRunningEnvironment());
    return value;
}

bool AppIsSanbox() {
    static const bool value = zr::detail::environmentIsSandboxed(NSProcessInfo::processInfo()->environment());
    return value;
}

namespace zr::detail {
bool isTestingEnvironment(AppEnvironment environment) {
    return environment == AppEnvironment::development || environment == AppEnvironment::testFlight;
}

bool environmentIsSandboxed(const std::map<std::string, std::string>& environment) {
    return environment.count("APP_SANDBOX_CONTAINER_ID") > 0;
}
}  // namespace zr::detail
