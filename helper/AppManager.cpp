/*
 * Carries out two kinds of request arriving through the notification hub: deleting the item whose
 * path stands in a request file, and uninstalling the helper itself. Once start has registered the
 * handlers, each request passes admits before anything is touched. A deletion then runs under the
 * console user's identity and ends in the same removal steps as a direct call to remove, which
 * switches to no other identity. An uninstall answers first, deletes the installed files and ends
 * the process.
 */
#include "helper/AppManager.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>

#include "Foundation/FileErrors.h"
#include "Foundation/NSFileManager.h"
#include "NSString/Paths.h"
#include "ZrCFNotificationManager/ZrCFNotificationCenter.h"
#include "ZrKit/ProcessRunner.h"
#include "ZrKit/User.h"
#include "ZrKit/ZrLog.h"
#include "helper/AgentPaths.h"
#include "helper/AgentProcess.h"
#include "helper/ConsolePermission.h"
#include "helper/DeletionTarget.h"
#include "helper/RequestFile.h"
#include "helper/RequestReadiness.h"
#include "helper/XPCService.h"

namespace {

// Guards both hooks below. Each is copied under the lock and called after its release, so a hook
// may itself call the setters without deadlocking.
std::mutex hooksMutex;
std::function<void()> processExit;
std::function<std::string()> homeFolder;

// With a hook set this returns to its caller and leaves the process-id file alone; without one it
// does not return.
void endProcess() {
    std::function<void()> hook;
    {
        std::lock_guard lock(hooksMutex);
        hook = processExit;
    }
    // _exit: the connections' threads are still running, and static
    // destructors must not race them.
    if (hook) {
        hook();
    } else {
        agent::removeProcessIDFileOnExit();
        ::_exit(0);
    }
}

std::string consoleHome() {
    std::function<std::string()> hook;
    {
        std::lock_guard lock(hooksMutex);
        hook = homeFolder;
    }
    return hook ? hook() : User::home();
}

// The error must not be null. A refused deletion reads "failed(NSPOSIXErrorDomain:13) " followed
// by the description, 13 being EACCES.
AppManager::Outcome failure(const NSErrorPtr& error) {
    return {false, "failed(" + error->domain() + ":" + std::to_string(error->code()) + ") " +
                       error->localizedDescription()};
}

}  // namespace

namespace agent::detail {
// An empty function brings back the real exit.
void setProcessExitForTesting(std::function<void()> exit) {
    std::lock_guard lock(hooksMutex);
    processExit = std::move(exit);
}
void setHomeFolderForTesting(std::function<std::string()> home) {
    std::lock_guard lock(hooksMutex);
    homeFolder = std::move(home);
}
}  // namespace agent::detail

const std::shared_ptr<AppManager>& AppManager::shared() {
    static const std::shared_ptr<AppManager> instance = std::make_shared<AppManager>();
    return instance;
}

AppManager::~AppManager() { ZrCFNotificationCenter::shared()->removeObserver(this); }

bool AppManager::servesSender(std::optional<uid_t> sender) {
    // Without this test an unknown sender would compare equal to an absent console user, since two
    // empty optionals are equal.
    if (!sender) return false;
    return *sender == 0 || sender == XPCService::consoleUserUID();
}

bool AppManager::admits(std::optional<uid_t> sender) {
    const std::optional<uid_t> consoleUser = XPCService::consoleUserUID();
    agent::noteConsoleUser(consoleUser);
    if (servesSender(sender)) return true;
    agent::noteRefusedSender(sender, consoleUser);
    return false;
}

void AppManager::start() {
    using Reply = ZrCFNotificationCenter::Reply;
    using UserInfo = ZrCFNotificationCenter::UserInfo;
    auto hub = ZrCFNotificationCenter::shared();
    // Needs an object already owned by a shared_ptr, as shared() makes it; start therefore cannot
    // run from a constructor.
    auto self = shared_from_this();
    // The user info a request brings is never read: what to do is fixed by
    // the name, and the path by the request file.
    hub->addObserver(self, kUninstallName, [this](const UserInfo&, const Reply& reply, std::optional<uid_t> sender) {
        // A refused sender gets no reply at all. Capturing reply by reference works because
        // uninstall calls its handler before it returns.
        if (admits(sender)) uninstall([&] { reply(std::nullopt); });
    });
    for (bool pro : {false, true}) {
        hub->addObserver(self, pro ? kCleanFilesProName : kCleanFilesNormalName,
                         [this, pro](const UserInfo&, const Reply& reply, std::optional<uid_t> sender) {
                             if (!admits(sender)) return;
                             removeFileFromLocalFileContent(requestFilePath(pro), reply);
                         });
    }
}

std::string AppManager::requestFilePath(bool pro) {
    return consoleHome() +
           (pro ? "/Library/Containers/com.Quarnix.VelmoraPro/Data/Library/Caches/"
                : "/Library/Containers/com.Quarnix.Velmora/Data/Library/Caches/") +
           kRequestFileName;
}

// A missing item or parent folder counts as success, since nothing is left to delete.
AppManager::Outcome AppManager::remove(const std::string& path) const {
    std::string standardized = zr::standardizingPath(path);
    DeletionTarget target;
    if (int e = target.open(standardized)) {
        if (e == ENOENT || e == ENOTDIR) return {true, "not found"};
        return failure(fileError(FileOperation::remove, e, standardized));
    }
    return removeTarget(target);
}

AppManager::Outcome AppManager::removeTarget(const DeletionTarget& target) const {
    if (!target.exists()) return {true, "not found"};
    // A null error means the item is gone. Flags and permissions are changed only after this plain
    // attempt fails, and only the second attempt's error is reported.
    if (!target.remove()) return {true, "removed"};
    target.prepareForDeletion();
    if (NSErrorPtr error = target.remove()) return failure(error);
    return {true, "removed after fixing flags/permissions"};
}

void AppManager::prepareForDeletion(const std::string& path) const {
    DeletionTarget target;
    if (int e = target.open(path)) {
        ZrLog({"prepareForDeletion 重置文件（夹）权限 失败: ", fileError(FileOperation::modify, e, path)},
              ZrLogStyle::failure(), __FILE__, "prepareForDeletion(atPath:)", __LINE__);
        return;
    }
    target.prepareForDeletion();
}

// The callback is called once on either path: with nothing when there is no console user or no
// request text, otherwise with the result. The filePath in it is the text as read, not the
// standardized path used for the deletion.
void AppManager::removeFileFromLocalFileContent(const std::string& requestFile, const Callback& callback) const {
    std::optional<uid_t> owner = XPCService::consoleUserUID();
    std::optional<std::string> text = owner ? readRequestFile(requestFile, *owner) : std::nullopt;
    if (!text || text->empty()) {
        callback(std::nullopt);
        return;
    }
    ZrLog({"收到主app通知，删除文件 " + *text}, ZrLogStyle::default_(), __FILE__,
          "removeFileFromLocalFileContent(_:callback:)", __LINE__);

    // The whole deletion runs with the user's rights, so that it removes,
    // unlocks and opens up nothing below the named item that the user's own
    // removal could not.
    Outcome outcome = failure(NSError::errorWithDomain(NSPOSIXErrorDomain, EACCES));
    // The outcome starts as a denial, so a missing console identity is reported as EACCES and
    // never as success.
    if (std::optional<ConsoleIdentity> user = ConsoleIdentity::current()) {
        const std::string path = zr::standardizingPath(*text);
        runAsConsoleUser(*user, [&] { outcome = removeForUser(*user, path); });
    }
    callback(AnyDictionary{{"filePath", Any(*text)}, {"success", Any(outcome.success)}, {"message", Any(outcome.message)}});
}

AppManager::Outcome AppManager::removeForUser(const ConsoleIdentity& user, const std::string& path) const {
    // The lookups run as the user, so a path is "not found" only where the
    // user could have found that out; a folder the user may not search
    // hides what is in it.
    DeletionTarget target;
    int opened = target.open(path);
    if (opened == ENOENT || opened == ENOTDIR) return {true, "not found"};
    struct stat info {};
    // Flags of 0 follow a symbolic link, so a link whose target is gone is answered "not found"
    // and stays in place. Other errors fall through to the permission check.
    if (opened == 0 && ::fstatat(target.folder(), target.name().c_str(), &info, 0) != 0 &&
        (errno == ENOENT || errno == ENOTDIR))
        return {true, "not found"};
    // An open that failed for another reason and a refused permission give the same EACCES, so the
    // reply does not tell them apart.
    if (opened != 0 || !consoleUserMayDelete(user, target))
        return failure(NSError::errorWithDomain(NSPOSIXErrorDomain, EACCES));
    return removeTarget(target);
}

// The reply goes out before any file is removed, so it confirms that the request was taken, not
// that it succeeded.
void AppManager::uninstall(const std::function<void()>& handler) const {
    handler();
    // The files go first: stopping our own job ends this process, and
    // nothing after that would run.
    const auto& files = NSFileManager::defaultManager();
    NSErrorPtr error;
    // If the executable cannot be removed, the job file is not tried, so the error belongs to the
    // removal that failed. Either failure leaves the job loaded and this process running.
    bool removed = files->removeItemAtPath(agent::AgentPath(agent::kInstalledExecutable), &error) &&
                   files->removeItemAtPath(agent::AgentPath(agent::kInstalledJob), &error);
    if (!removed) {
        ZrLog({"XPC uninstall 删除配置文件 失败: " + error->localizedDescription()}, ZrLogStyle::failure(), __FILE__,
              "uninstall(handler:)", __LINE__);
        return;
    }
    ExecuteCustomCMD("/bin/launchctl", {"bootout", "system", agent::kLabel}, true);
    // Reached when stopping the job has not already ended this process.
    endProcess();
}
