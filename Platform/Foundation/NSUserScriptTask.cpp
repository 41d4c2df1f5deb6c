/*
 * Runs executable scripts and carries values both ways as JSON: an Apple event becomes one
 * argument, and standard output becomes a descriptor. NSUserAppleScriptTask and NSAppleScript
 * accept different files and report differently, but share one path: ScriptArgumentForEvent,
 * RunScriptProcess, failure, then ScriptResultDescriptor. The output is converted only when
 * failure finds nothing wrong, and both steps report through one text, whose emptiness means
 * success. The process limits are the shared state, kept under a mutex.
 */
#include "Foundation/NSUserScriptTask.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <limits>
#include <mutex>
#include <nlohmann/json.hpp>

#include "Dispatch/DispatchQueue.h"
#include "Foundation/NSFileManager.h"

namespace {

using Json = nlohmann::json;

// Guards currentLimits; setLimits and limits copy the whole struct under it, so a reader gets one
// complete set.
std::mutex limitsMutex;
ScriptProcessLimits currentLimits;

// Calls itself for list items. A null pointer or a type not listed becomes JSON null, so the other
// items of a list keep their positions.
Json toJson(const NSAppleEventDescriptorPtr& d) {
    if (!d) return nullptr;
    switch (d->descriptorType()) {
    case typeUnicodeText: return d->stringValue().value_or("");
    case typeSInt32: return d->int32Value();
    case typeBoolean: return d->booleanValue();
    case typeIEEE64BitFloatingPoint: return d->doubleValue();
    case typeLongDateTime: return Json{{"date", d->dateValue() ? d->dateValue()->timeIntervalSince1970() : 0.0}};
    case typeFileURL: return Json{{"file", d->fileURLValue() ? d->fileURLValue()->path() : std::string()}};
    case typeAEList: {
        Json list = Json::array();
        // Descriptor lists count from 1, hence the inclusive bound.
        for (std::int64_t i = 1; i <= d->numberOfItems(); ++i) list.push_back(toJson(d->descriptorAtIndex(i)));
        return list;
    }
    default: return nullptr;
    }
}

// Reads JSON text through without building it, noting how deep its lists
// and objects nest. The parser keeps its nesting on a heap stack of its own,
// so no depth of text reaches the call stack.
class NestingReader final : public nlohmann::json_sax<Json> {
public:
    // High-water mark of depth_: for [1,{"a":[2]}] depth_ climbs to 3 and returns to 0 while this
    // stays 3. A bare 42 leaves it at 0.
    int deepest = 0;

    bool null() override { return true; }
    bool boolean(bool) override { return true; }
    bool number_integer(number_integer_t) override { return true; }
    bool number_unsigned(number_unsigned_t) override { return true; }
    bool number_float(number_float_t, const string_t&) override { return true; }
    bool string(string_t&) override { return true; }
    bool binary(binary_t&) override { return true; }
    bool key(string_t&) override { return true; }
    bool start_object(std::size_t) override { return open(); }
    bool start_array(std::size_t) override { return open(); }
    bool end_object() override { return close(); }
    bool end_array() override { return close(); }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override { return false; }

private:
    int depth_ = 0;
    bool open() {
        deepest = std::max(deepest, ++depth_);
        return true;
    }
    bool close() {
        --depth_;
        return true;
    }
};

// How deep the lists and objects of JSON text nest; none for text that is
// not JSON.
std::optional<int> jsonNestingDepth(const std::string& text) {
    NestingReader reader;
    // Parsing also fails when something follows the value, so the output "3 files" counts as plain
    // text.
    if (!Json::sax_parse(text, &reader)) return std::nullopt;
    return reader.deepest;
}

// The outermost value has depth 0 and each list adds one, so in [[1]] the number is met at depth
// 2. ScriptResultDescriptor measures the text beforehand; the test here bounds the recursion by
// itself.
NSAppleEventDescriptorPtr fromJson(const Json& value, int depth) {
    if (depth > kScriptResultMaximumDepth) return NSAppleEventDescriptor::nullDescriptor();
    if (value.is_string()) return NSAppleEventDescriptor::descriptorWithString(value.get<std::string>());
    if (value.is_boolean()) return NSAppleEventDescriptor::descriptorWithBoolean(value.get<bool>());
    if (value.is_number_integer()) {
        // The parser stores non-negative integers as unsigned, so each kind needs its own range
        // test. 2147483647 still fits an Int32; 2147483648 becomes a real, which is exact only up
        // to 2^53.
        if (value.is_number_unsigned()) {
            auto n = value.get<std::uint64_t>();
            if (n <= static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max()))
                return NSAppleEventDescriptor::descriptorWithInt32(static_cast<std::int32_t>(n));
            return NSAppleEventDescriptor::descriptorWithDouble(static_cast<double>(n));
        }
        auto n = value.get<std::int64_t>();
        if (n >= std::numeric_limits<std::int32_t>::min() && n <= std::numeric_limits<std::int32_t>::max())
            return NSAppleEventDescriptor::descriptorWithInt32(static_cast<std::int32_t>(n));
        return NSAppleEventDescriptor::descriptorWithDouble(static_cast<double>(n));
    }
    if (value.is_number_float()) return NSAppleEventDescriptor::descriptorWithDouble(value.get<double>());
    if (value.is_array()) {
        auto list = NSAppleEventDescriptor::listDescriptor();
        for (const auto& item : value) list->insertDescriptor(fromJson(item, depth + 1), 0);
        return list;
    }
    // Only a single-member object can stand for a date or a file: {"date": 0} is a date, while
    // {"date": 0, "x": 1} and {"date": "today"} end as text below. contains must come first,
    // because operator[] on a const object requires the key to exist.
    if (value.is_object() && value.size() == 1) {
        if (value.contains("date") && value["date"].is_number()) {
            double seconds = value["date"].get<double>();
            if (std::isfinite(seconds))
                return NSAppleEventDescriptor::descriptorWithDate(NSDate::dateWithTimeIntervalSince1970(seconds));
        }
        if (value.contains("file") && value["file"].is_string())
            if (auto url = NSURL::fileURLWithPath(value["file"].get<std::string>(), false))
                return NSAppleEventDescriptor::descriptorWithFileURL(url);
    }
    // The text is written anew from the parsed value, so the script's spacing is lost and members
    // come sorted by key.
    if (value.is_object()) return NSAppleEventDescriptor::descriptorWithString(value.dump());
    return NSAppleEventDescriptor::nullDescriptor();
}

// The regular-file test matters because folders usually carry execute permission too and would
// pass access.
bool isExecutableFile(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(path.c_str(), X_OK) == 0;
}

std::string trimmedLineEnds(std::string text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    return text;
}

// What went wrong in a run, in words; empty when it went well.
std::string failure(const ScriptProcessResult& run) {
    // The order picks the message: a run marked as timed out is reported so even if a signal ended
    // it. status holds a signal number or an exit status depending on exited, so exited is tested
    // first. Exit status 2 with "boom" on error output gives "boom"; without error output the
    // status is named.
    if (!run.started) return "The script could not be started: " + run.launchError;
    if (run.timedOut) return "The script did not finish in time.";
    if (run.outputTooLarge) return "The script's output was too large.";
    if (!run.exited) return "The script was ended by signal " + std::to_string(run.status) + ".";
    if (run.status != 0) {
        std::string text = trimmedLineEnds(run.errorOutput);
        return text.empty() ? "The script failed with status " + std::to_string(run.status) + "." : text;
    }
    return {};
}

// The number of a failure: the script's own exit status when it failed
// with one, else -1.
int failureCode(const ScriptProcessResult& run) { return run.exited && run.status != 0 ? run.status : -1; }

}  // namespace

// Calling "add" with the direct object list 1, 2 gives {"handler":"add","parameters":[1,2]}. A
// lone 5 is wrapped as [5], and no direct object leaves [].
std::optional<std::string> ScriptArgumentForEvent(const NSAppleEventDescriptorPtr& event) {
    if (!event || event->descriptorType() != typeAppleEvent) return std::nullopt;
    auto name = event->paramDescriptorForKeyword(keyASSubroutineName);
    if (!name || !name->stringValue()) return std::nullopt;
    Json call{{"handler", *name->stringValue()}, {"parameters", Json::array()}};
    if (auto direct = event->paramDescriptorForKeyword(keyDirectObject))
        call["parameters"] = direct->descriptorType() == typeAEList ? toJson(direct) : Json::array({toJson(direct)});
    // The replace handler substitutes U+FFFD for invalid UTF-8, where the default would throw.
    return call.dump(-1, ' ', false, Json::error_handler_t::replace);
}

NSAppleEventDescriptorPtr ScriptResultDescriptor(const std::string& output, std::string* failure) {
    std::string text = trimmedLineEnds(output);
    // Leaves failure untouched, which is how callers tell "no result" from an error.
    if (text.empty()) return nullptr;
    auto depth = jsonNestingDepth(text);
    if (!depth) return NSAppleEventDescriptor::descriptorWithString(text);
    // Turning a result into descriptors, and an object into its text, walks
    // it recursively: a result nested without bound would end on the
    // worker's stack.
    if (*depth > kScriptResultMaximumDepth) {
        if (failure) *failure = kScriptResultTooDeepMessage;
        return nullptr;
    }
    // Second pass over the same text, now building the value; the first pass has already accepted
    // it as JSON.
    return fromJson(Json::parse(text, nullptr, false), 0);
}

void NSUserAppleScriptTask::setLimits(const ScriptProcessLimits& limits) {
    std::lock_guard lock(limitsMutex);
    currentLimits = limits;
}

ScriptProcessLimits NSUserAppleScriptTask::limits() {
    std::lock_guard lock(limitsMutex);
    return currentLimits;
}

std::shared_ptr<NSUserAppleScriptTask> NSUserAppleScriptTask::initWithURL(const NSURLPtr& url, NSErrorPtr* error) {
    auto refuse = [&](const std::string& reason) -> std::shared_ptr<NSUserAppleScriptTask> {
        if (error)
            *error = NSError::errorWithDomain(NSCocoaErrorDomain, NSFileReadNoPermissionError,
                                              {{NSLocalizedDescriptionKey, reason}});
        return nullptr;
    };
    if (!url || !url->isFileURL()) return refuse("The script is not a file.");
    auto folder = NSFileManager::defaultManager()->URLForDirectory(NSApplicationScriptsDirectory,
                                                                   NSUserDomainMask, nullptr, false, nullptr);
    // Both paths are resolved before they are compared, so a link inside the folder that leads
    // elsewhere is refused. realpath allocates its result, hence the free calls.
    char* real = realpath(url->path().c_str(), nullptr);
    if (!real) return refuse("The script does not exist.");
    std::string path(real);
    std::free(real);
    char* realFolder = folder ? realpath(folder->path().c_str(), nullptr) : nullptr;
    std::string scripts = realFolder ? std::string(realFolder) : std::string();
    std::free(realFolder);
    // With scripts "/u/S", "/u/S/a" passes, "/u/S2/a" fails on the added slash, and "/u/S/b/a"
    // fails on the slash found after position 5. The empty test comes first, since an empty folder
    // would make "/" the prefix and admit files in the root.
    if (scripts.empty() || path.rfind(scripts + "/", 0) != 0 || path.find('/', scripts.size() + 1) != std::string::npos)
        return refuse("The script is not in the application's scripts folder.");
    if (!isExecutableFile(path)) return refuse("The script is not an executable file.");
    return std::make_shared<NSUserAppleScriptTask>(NSURL::fileURLWithPath(path, false));
}

void NSUserAppleScriptTask::executeWithAppleEvent(const NSAppleEventDescriptorPtr& event, CompletionHandler handler) {
    // Keeps the task alive until the queued block is done; the task must already be owned by a
    // shared_ptr.
    auto self = std::static_pointer_cast<NSUserAppleScriptTask>(shared_from_this());
    // Taken at the call, so a later setLimits does not affect a run still waiting in the queue.
    const ScriptProcessLimits runLimits = limits();
    DispatchQueue::global(DispatchQoS::default_)->async([self, event, handler, runLimits] {
        std::vector<std::string> arguments;
        // The event is read here on the worker, so callers should leave it unchanged until the
        // handler runs.
        if (auto argument = ScriptArgumentForEvent(event)) arguments.push_back(*argument);
        ScriptProcessResult run = RunScriptProcess(self->url_->path(), arguments, runLimits);
        std::string problem = failure(run);
        NSErrorPtr error;
        NSAppleEventDescriptorPtr result;
        if (problem.empty()) result = ScriptResultDescriptor(run.output, &problem);
        if (!problem.empty())
            error = NSError::errorWithDomain(NSUserScriptTaskErrorDomain, failureCode(run),
                                             {{NSLocalizedDescriptionKey, problem}});
        // Called on the worker queue. Both values are null when a script succeeds without printing
        // anything.
        if (handler) handler(result, error);
    });
}

std::shared_ptr<NSAppleScript> NSAppleScript::initWithContentsOfURL(const NSURLPtr& url, AnyDictionary* errorInfo) {
    // Unlike the task's check, this accepts any folder and keeps the path as given, links
    // unresolved.
    if (!url || !url->isFileURL() || !isExecutableFile(url->path())) {
        if (errorInfo)
            *errorInfo = {{NSAppleScriptErrorMessage, std::string("The script could not be loaded.")},
                          {NSAppleScriptErrorNumber, -43}};
        return nullptr;
    }
    return std::make_shared<NSAppleScript>(url->path());
}

NSAppleEventDescriptorPtr NSAppleScript::executeAppleEvent(const NSAppleEventDescriptorPtr& event,
                                                           AnyDictionary* errorInfo) {
    std::vector<std::string> arguments;
    if (auto argument = ScriptArgumentForEvent(event)) arguments.push_back(*argument);
    // Blocks the caller until the run ends, under the same limits as the tasks.
    ScriptProcessResult run = RunScriptProcess(path_, arguments, NSUserAppleScriptTask::limits());
    std::string problem = failure(run);
    NSAppleEventDescriptorPtr result;
    if (problem.empty()) result = ScriptResultDescriptor(run.output, &problem);
    if (!problem.empty()) {
        if (errorInfo)
            *errorInfo = {{NSAppleScriptErrorMessage, problem}, {NSAppleScriptErrorNumber, failureCode(run)}};
        return nullptr;
    }
    // May be null on success too; errorInfo is then left as it was, so pass it in empty to tell
    // the cases apart.
    return result;
}
