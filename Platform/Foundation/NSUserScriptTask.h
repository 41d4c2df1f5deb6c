#pragma once
// Scripts. There is no script language in the system here: a script is an
// executable program (any interpreter, through its "#!" line). It is started
// without a shell; a handler call goes to it as one argument, the JSON text
// {"handler": name, "parameters": [...]} (texts, integers, Booleans, reals,
// {"date": seconds since 1970}, {"file": path}, lists), and a run of the
// whole script gets no argument. What it prints on standard output is its
// result: JSON becomes the matching descriptor, other text a text
// descriptor, nothing no result; JSON whose lists and objects nest deeper
// than kScriptResultMaximumDepth is refused with an error, as a failed run
// is. A run is limited in time and output size, and nothing it starts
// outlives it (ScriptProcess.h).
//
// NSUserAppleScriptTask runs only scripts in the application's scripts
// folder (NSApplicationScriptsDirectory), on a background queue, and
// reports there; NSAppleScript runs any script file in the calling thread
// (call it off the main thread).

#include <functional>
#include <memory>

#include "Foundation/Any.h"
#include "Foundation/NSAppleEventDescriptor.h"
#include "Foundation/NSError.h"
#include "Foundation/NSObject.h"
#include "Foundation/NSURL.h"
#include "Foundation/ScriptProcess.h"

inline constexpr const char* NSAppleScriptErrorMessage = "NSAppleScriptErrorMessage";
inline constexpr const char* NSAppleScriptErrorNumber = "NSAppleScriptErrorNumber";
inline constexpr const char* NSUserScriptTaskErrorDomain = "NSUserScriptTaskErrorDomain";

// How deep lists and objects may nest in a script's result.
inline constexpr int kScriptResultMaximumDepth = 64;
inline constexpr const char* kScriptResultTooDeepMessage = "The script's result is nested too deeply.";

// The argument a script receives for `event` (none: a run of the whole
// script); none also for an event that is not a handler call.
std::optional<std::string> ScriptArgumentForEvent(const NSAppleEventDescriptorPtr& event);
// The descriptor of a script's standard output; null for empty output, and
// null with the reason in `failure` for JSON nested too deeply.
NSAppleEventDescriptorPtr ScriptResultDescriptor(const std::string& output, std::string* failure = nullptr);

class NSUserAppleScriptTask : public NSObject {
public:
    using CompletionHandler = std::function<void(NSAppleEventDescriptorPtr result, NSErrorPtr error)>;

    // None (with the reason) unless the URL names an executable regular
    // file directly inside the application's scripts folder.
    static std::shared_ptr<NSUserAppleScriptTask> initWithURL(const NSURLPtr& url, NSErrorPtr* error);
    std::string className() const override { return "NSUserAppleScriptTask"; }
    const NSURLPtr& scriptURL() const { return url_; }

    void executeWithAppleEvent(const NSAppleEventDescriptorPtr& event, CompletionHandler handler);

    // The limits of later runs (tests shorten them).
    static void setLimits(const ScriptProcessLimits& limits);
    static ScriptProcessLimits limits();

    explicit NSUserAppleScriptTask(NSURLPtr url) : url_(std::move(url)) {}

private:
    NSURLPtr url_;
};

class NSAppleScript : public NSObject {
public:
    // None (with an error dictionary) unless the URL names an executable
    // regular file.
    static std::shared_ptr<NSAppleScript> initWithContentsOfURL(const NSURLPtr& url, AnyDictionary* errorInfo);
    std::string className() const override { return "NSAppleScript"; }
    // The result (null for none), or null with `errorInfo` filled.
    NSAppleEventDescriptorPtr executeAppleEvent(const NSAppleEventDescriptorPtr& event, AnyDictionary* errorInfo);

    explicit NSAppleScript(std::string path) : path_(std::move(path)) {}

private:
    std::string path_;
};
