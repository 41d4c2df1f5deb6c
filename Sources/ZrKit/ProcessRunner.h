#pragma once
// Runs another program and waits for it: by path with an argument list (no
// shell involved), or a command line through /bin/bash. The result is the
// child's trimmed output; none when it could not start or did not exit with 0.
// Beside them, the openers: restarting the application, opening URLs and
// files with the system's handlers.
//
//   ExecuteCustomCMD("/bin/launchctl", {"print", "system"}, true);
//   ExecuteCMD("echo \"$0\"", std::vector<std::string>{name}, false);

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "Foundation/NSTask.h"
#include "Foundation/NSURL.h"

// Starts `path` with `argus`, reads its standard output and standard error
// at the same time until both end and it has exited. Exit status 0: the
// trimmed standard output, or, when that is empty, the trimmed standard error
// (possibly the empty text). With `logEnable` the outcome is logged.
std::optional<std::string> ExecuteCustomCMD(const std::string& path, const std::vector<std::string>& argus,
                                            bool logEnable);

// ExecuteCustomCMD of "/bin/bash" with "-c", `command` and then `argus`,
// which the shell sees as its positional parameters from $0 on. Pass data
// only through `argus`, never inside `command`.
std::optional<std::string> ExecuteCMD(const std::string& command, const std::optional<std::vector<std::string>>& argus,
                                      bool logEnable);

// Starts a new copy of the running application (the platform's
// `open -n <main bundle>`, not waited for) and then asks this one to quit.
// When the new copy cannot be started this one keeps running.
void RestartApp();

// Logs "Open url: " and the text, then hands the URL made from it to the
// workspace; false when the text is not a URL or nothing opens it.
bool OpenUrl(const std::string& url);
// The same for a URL; the log line shows only its path.
bool OpenUrl(const NSURLPtr& url);

// Opens a file with the system's default handler through the platform's
// `open` tool, waiting for the tool; false (and a log line with the tool's
// message) when it cannot be started or does not exit with 0.
bool OpenFilePath(const std::string& path);

namespace zr::detail {
// Starts the platform's `open -n <main bundle>` without waiting for it;
// false, with the reason in `error`, when it cannot be started.
bool launchNewCopy(NSTaskLaunchError& error);
// Asks the application to quit, the way RestartApp does once the new copy
// is on its way.
void terminateApplication();
// How RestartApp ends this copy once the new one is on its way; by default
// the process exits on the main queue. Tests replace it (none restores it).
void setApplicationTerminatorForTesting(std::function<void()> terminator);
}  // namespace zr::detail
