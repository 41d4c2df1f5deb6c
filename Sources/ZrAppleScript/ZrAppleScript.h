#pragma once
// Runs one handler of a script the application ships, with parameters, and
// reports the result on the main queue. An application in a sandbox runs
// scripts only from the user's scripts folder, into which the user copies
// them through an open panel the module presents (asked first; only that
// folder can be chosen); otherwise scripts run from the main bundle on a
// background queue. Failures show in the heads-up display and as lines on
// standard output. Script names are plain file names: one with "/", NUL,
// "." or ".." is never looked up, run or installed. Main thread.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "AppKit/NSOpenSavePanelDelegate.h"
#include "Foundation/Any.h"
#include "Foundation/NSAppleEventDescriptor.h"
#include "Foundation/NSError.h"
#include "Foundation/NSObject.h"
#include "Foundation/NSURL.h"

class ZrAppleScript : public NSObject, public NSOpenSavePanelDelegate {
public:
    using RunCompletion = std::function<void(NSAppleEventDescriptorPtr result, NSErrorPtr error)>;
    using InstallCompletion = std::function<void(bool installed)>;

    // The install panel's delegate.
    static const std::shared_ptr<ZrAppleScript>& shared();
    ZrAppleScript() = default;
    std::string className() const override { return "ZrAppleScript"; }

    // The user's scripts folder (made when missing); none, after a line on
    // standard output, when it cannot be had.
    static NSURLPtr scriptsDirectory();
    static bool isInstalled(const std::string& name);
    // Runs `handler` (none or empty: the whole script where that is
    // possible) of the script `name` (".scpt" added when missing).
    static void runScript(const std::string& name, const std::optional<std::string>& handler,
                          const std::optional<std::vector<Any>>& parameters, RunCompletion completion);
    // Asks, then installs and reports.
    static void askInstall(const std::string& script, InstallCompletion completion);
    static void askInstall(const std::vector<std::string>& scripts, InstallCompletion completion);
    // Installs without asking or reporting.
    static void install(const std::string& script, InstallCompletion completion);
    static void install(const std::vector<std::string>& scripts, InstallCompletion completion);
    static void showWrongFolderAlert(const std::vector<std::string>& scripts, InstallCompletion completion);

    // Only the scripts folder itself is enabled.
    bool shouldEnable(const NSURLPtr& url);
    bool panelShouldEnableURL(NSSavePanel&, const NSURLPtr& url) override { return shouldEnable(url); }
};

namespace zr::detail {
// A plain file name: not empty, no "/" or NUL, not "." or "..".
bool isValidScriptName(const std::string& name);
// Copies the file at `source` to `destination`, replacing a file there but
// never writing through a link; false with the error otherwise.
bool copyScript(const std::string& source, const std::string& destination, NSErrorPtr* error);
// The module's heads-up messages in the key window for a second.
void showScriptHud(bool success, const std::string& key);
}  // namespace zr::detail
