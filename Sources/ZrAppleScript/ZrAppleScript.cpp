/*
 * Runs AppleScript files shipped in the app bundle and installs them in the user's scripts folder
 * when the app is sandboxed. A sandboxed run uses the installed copy through a user script task,
 * and when there is none it asks, installs and then starts over; an unsandboxed run executes the
 * bundled file directly on a background queue. Installing goes through an open panel in which the
 * user must confirm the scripts folder, after which each script is copied afresh. Names are
 * checked to be single path components before they become paths.
 */
#include "ZrAppleScript/ZrAppleScript.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <iostream>

#include "AppKit/NSAlert.h"
#include "AppKit/NSApplication.h"
#include "AppKit/NSOpenPanel.h"
#include "Dispatch/DispatchQueue.h"
#include "Foundation/FileErrors.h"
#include "Foundation/NSBundle.h"
#include "Foundation/NSFileManager.h"
#include "Foundation/NSString.h"
#include "Foundation/NSUserScriptTask.h"
#include "ZrAppleScript/ZrAppleScriptEvent.h"
#include "ZrKit/ModuleBundle.h"

namespace {

std::string text(const std::string& key) {
    static const std::shared_ptr<NSBundle> bundle = zr::requireModuleBundle("ZrAppleScript");
    return bundle->localizedStringForKey(key, "", "");
}

// macOS sets this variable in sandboxed processes; only its presence is tested, not its value.
bool isSandboxed() { return std::getenv("APP_SANDBOX_CONTAINER_ID") != nullptr; }

std::optional<std::string> bundledScript(const std::string& name) {
    // Refusing the name first keeps a slash or ".." from leading the lookup out of the resources.
    if (!zr::detail::isValidScriptName(name)) return std::nullopt;
    auto bundle = NSBundle::mainBundle();
    return bundle ? bundle->pathForResource(name, "") : std::nullopt;
}

// "Kind tips" with the informative text and two buttons; true for the first.
bool confirm(const std::string& informative, const std::string& first) {
    auto alert = NSAlert::create();
    alert->setAlertStyle(NSAlertStyle::warning);
    alert->setMessageText(text("Kind tips"));
    alert->setInformativeText(informative);
    alert->addButtonWithTitle(text(first));
    alert->addButtonWithTitle(text("Cancel"));
    return alert->runModal() == NSAlertFirstButtonReturn;
}

// Wraps the completion so that the outcome is shown to the user before the caller hears of it.
void installReporting(const std::vector<std::string>& scripts, ZrAppleScript::InstallCompletion completion) {
    ZrAppleScript::install(scripts, [completion](bool installed) {
        zr::detail::showScriptHud(installed, installed ? "Install succeed" : "Install failed");
        if (completion) completion(installed);
    });
}

}  // namespace

namespace zr::detail {

// Accepts exactly one path component, so joining the name to a folder stays inside that folder. A
// NUL is refused because C file calls stop there: "a", NUL, "b" would open "a".
bool isValidScriptName(const std::string& name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
           name.find('\0') == std::string::npos;
}

// Copies by hand with a fresh destination file and reports the first failure with its operation,
// errno and path. On success the destination is complete; after a failed read, write or close the
// partial file is removed again.
bool copyScript(const std::string& source, const std::string& destination, NSErrorPtr* error) {
    auto fail = [&](FileOperation operation, int code, const std::string& path) {
        if (error) *error = fileError(operation, code, path);
        return false;
    };
    // The source is opened before the destination is touched, so a missing source leaves an
    // already installed script in place.
    int in = open(source.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) return fail(FileOperation::read, errno, source);
    // Whatever is at the destination (a link included) goes first; the copy
    // is then made afresh and never through a link swapped in meanwhile.
    if (unlink(destination.c_str()) != 0 && errno != ENOENT) {
        // Saved first, because close may overwrite errno.
        int code = errno;
        close(in);
        return fail(FileOperation::remove, code, destination);
    }
    int out = open(destination.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0755);
    if (out < 0) {
        int code = errno;
        close(in);
        return fail(FileOperation::write, code, destination);
    }
    char buffer[65536];
    bool ok = true;
    int code = 0;
    for (;;) {
        ssize_t n = read(in, buffer, sizeof buffer);
        // A signal interrupted the read before any data arrived, which is not a failure, so it is
        // simply repeated.
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            ok = false;
            code = errno;
            break;
        }
        if (n == 0) break;
        // write may take fewer bytes than offered: if 40000 of 65536 are taken, the next round
        // starts at offset 40000 with the remaining 25536.
        for (ssize_t done = 0; done < n;) {
            ssize_t w = write(out, buffer + done, static_cast<std::size_t>(n - done));
            if (w < 0 && errno == EINTR) continue;
            if (w < 0) {
                ok = false;
                code = errno;
                break;
            }
            done += w;
        }
        if (!ok) break;
    }
    close(in);
    // Some file systems report a failed write only on close, so its result counts too; an earlier
    // error keeps precedence.
    if (close(out) != 0 && ok) {
        ok = false;
        code = errno;
    }
    if (!ok) {
        // A truncated script must not stay behind, because isInstalled only checks that the file
        // exists.
        unlink(destination.c_str());
        return fail(FileOperation::copy, code, destination);
    }
    return true;
}

}  // namespace zr::detail

const std::shared_ptr<ZrAppleScript>& ZrAppleScript::shared() {
    // The static pointer holds the instance for the rest of the program, so the panel delegate set
    // in install cannot vanish while a panel is open.
    static const std::shared_ptr<ZrAppleScript> instance = std::make_shared<ZrAppleScript>();
    return instance;
}

// Logs a failed lookup itself, so callers only have to handle the null result.
NSURLPtr ZrAppleScript::scriptsDirectory() {
    NSErrorPtr error;
    auto folder = NSFileManager::defaultManager()->URLForDirectory(NSApplicationScriptsDirectory, NSUserDomainMask,
                                                                   nullptr, true, &error);
    if (!folder) std::cout << "获取脚本安装路径失败：" << (error ? error->description() : "") << std::endl;
    return folder;
}

// Takes the full file name: unlike runScript it adds no ".scpt", so "foo" and "foo.scpt" are
// different questions.
bool ZrAppleScript::isInstalled(const std::string& name) {
    if (!zr::detail::isValidScriptName(name)) return false;
    auto folder = scriptsDirectory();
    if (!folder) return false;
    return NSFileManager::defaultManager()->fileExistsAtPath(NSString::stringByAppendingPathComponent(folder->path(), name));
}

// Only the scripts folder itself passes, not its parents or subfolders. Standardizing both paths
// keeps mere differences in spelling from mattering; the panel handler in install applies the same
// test to the final choice.
bool ZrAppleScript::shouldEnable(const NSURLPtr& url) {
    auto folder = scriptsDirectory();
    if (!folder || !url) return false;
    return NSString::stringByStandardizingPath(url->path()) == NSString::stringByStandardizingPath(folder->path());
}

void ZrAppleScript::runScript(const std::string& name, const std::optional<std::string>& handler,
                              const std::optional<std::vector<Any>>& parameters, RunCompletion completion) {
    // "foo" becomes "foo.scpt" and "foo.scpt" stays, so the second pass after an installation can
    // hand in the finished name.
    const std::string fileName =
        name.size() >= 5 && name.compare(name.size() - 5, 5, ".scpt") == 0 ? name : name + ".scpt";
    // Results may arrive on a background queue, so they are passed on through the main queue,
    // which also means the completion does not run inside this call. A null result with a null
    // error stands for an invalid name, a missing bundled script, or a script that failed in the
    // unsandboxed branch.
    auto deliver = [completion](NSAppleEventDescriptorPtr result, NSErrorPtr error) {
        if (completion) DispatchQueue::main()->async([completion, result, error] { completion(result, error); });
    };
    if (!zr::detail::isValidScriptName(fileName)) {
        deliver(nullptr, nullptr);
        return;
    }

    // A sandboxed app runs user scripts through a script task, which requires the file to be in
    // the application scripts folder; the bundled copy will not do.
    if (isSandboxed()) {
        auto folder = scriptsDirectory();
        const std::string path = folder ? NSString::stringByAppendingPathComponent(folder->path(), fileName) : "";
        if (folder && NSFileManager::defaultManager()->fileExistsAtPath(path)) {
            NSErrorPtr error;
            auto task = NSUserAppleScriptTask::initWithURL(NSURL::fileURLWithPath(path, false), &error);
            if (!task) {
                zr::detail::showScriptHud(false, "Script task creation failed");
                std::cout << "Create apple script task error: " << (error ? error->description() : "") << std::endl;
                return;
            }
            task->executeWithAppleEvent(makeHandlerEvent(handler, parameters), deliver);
            return;
        }
        if (!confirm(text("Install first"), "Install")) return;
        // Once the file is in place the whole call is repeated with the same arguments, and this
        // time the installed copy is found above.
        installReporting({fileName}, [fileName, handler, parameters, completion](bool installed) {
            if (installed)
                runScript(fileName, handler, parameters, completion);
            else
                zr::detail::showScriptHud(false, "Install failed");
        });
        return;
    }

    auto resource = bundledScript(fileName);
    if (!resource) {
        deliver(nullptr, nullptr);
        return;
    }
    const std::string path = *resource;
    // Loading and running a script can take long, so both happen off the main thread; everything
    // needed is captured by value because this call returns first.
    DispatchQueue::global(DispatchQoS::default_)->async([path, handler, parameters, deliver] {
        AnyDictionary errorInfo;
        auto script = NSAppleScript::initWithContentsOfURL(NSURL::fileURLWithPath(path, false), &errorInfo);
        auto event = makeHandlerEvent(handler, parameters);
        NSAppleEventDescriptorPtr result;
        // Without a loaded script or an event nothing is run, and the null result is delivered.
        if (script && event) result = script->executeAppleEvent(event, &errorInfo);
        // The script's error information is a dictionary, not an error.
        deliver(result, nullptr);
    });
}

void ZrAppleScript::askInstall(const std::string& script, InstallCompletion completion) {
    askInstall(std::vector<std::string>{script}, std::move(completion));
}

// An empty list is answered with false before the user is bothered with a question.
void ZrAppleScript::askInstall(const std::vector<std::string>& scripts, InstallCompletion completion) {
    if (scripts.empty()) {
        if (completion) completion(false);
        return;
    }
    if (!confirm(text("Install first"), "Install")) return;
    installReporting(scripts, std::move(completion));
}

void ZrAppleScript::install(const std::string& script, InstallCompletion completion) {
    install(std::vector<std::string>{script}, std::move(completion));
}

// A sandboxed app gains write access to the scripts folder when the user picks it in an open
// panel, which is why the folder is asked for although its path is already known. The names must
// include their extension, as they are looked up in the bundle and copied unchanged.
void ZrAppleScript::install(const std::vector<std::string>& scripts, InstallCompletion completion) {
    auto folder = scriptsDirectory();
    if (!folder) {
        if (completion) completion(false);
        return;
    }
    auto panel = NSOpenPanel::openPanel();
    panel->setDirectoryURL(folder);
    panel->setCanChooseDirectories(true);
    panel->setCanChooseFiles(false);
    panel->setPrompt(text("Install script"));
    panel->setMessage(text("Install script in current folder"));
    panel->setDelegate(shared());
    panel->beginWithCompletionHandler([panel, folder, scripts, completion](NSModalResponse response) {
        if (response != NSModalResponseOK) {
            std::cout << "User cancel install scripts" << std::endl;
            if (completion) completion(false);
            return;
        }
        auto chosen = panel->URL();
        // The panel lets the user browse elsewhere, so the choice is compared with the expected
        // folder before anything is copied.
        if (!chosen || NSString::stringByStandardizingPath(chosen->path()) !=
                           NSString::stringByStandardizingPath(folder->path())) {
            showWrongFolderAlert(scripts, completion);
            return;
        }
        // One failure does not stop the rest: if the second of three scripts is missing, the first
        // and third are still copied and the completion gets false.
        bool success = true;
        for (const auto& name : scripts) {
            auto resource = bundledScript(name);
            if (!resource) {
                success = false;
                continue;
            }
            NSErrorPtr error;
            if (!zr::detail::copyScript(*resource, NSString::stringByAppendingPathComponent(folder->path(), name),
                                        &error)) {
                std::cout << "Failed to copy " << name << ": " << (error ? error->localizedDescription() : "")
                          << std::endl;
                success = false;
            }
        }
        if (completion) completion(success);
    });
}

// "Reselect" opens a new panel with the same scripts and completion, so this can repeat until the
// right folder is chosen.
void ZrAppleScript::showWrongFolderAlert(const std::vector<std::string>& scripts, InstallCompletion completion) {
    if (confirm(text("Install error path"), "Reselect")) install(scripts, std::move(completion));
}
