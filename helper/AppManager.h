#pragma once
// The helper's deletions and its uninstall, for the XPC operations and for
// the three distributed-notification requests of the main cleaner
// application (uninstall, and deleting the path that the App Store or the Pro
// edition wrote into its request file "UseAgentCleanFile").
//
// Notification requests arrive through the package's hub on the main queue,
// one at a time; they are served only when the bus names their sender as the
// console user or root. XPC operations call remove() and uninstall() on their
// connections' queues at the same time; nothing here is shared between calls.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <sys/types.h>

#include "Foundation/Any.h"
#include "Foundation/NSObject.h"

class DeletionTarget;
struct ConsoleIdentity;

class AppManager : public NSObject {
public:
    using Callback = std::function<void(const std::optional<AnyDictionary>&)>;

    struct Outcome {
        bool success = false;
        std::string message;
    };

    static inline const std::string kUninstallName = "NotificationNameUninstallPlugIn_Velmora";
    static inline const std::string kCleanFilesNormalName = "NotificationNameCleanFilesNormal_Velmora";
    static inline const std::string kCleanFilesProName = "NotificationNameCleanFilesPro_Velmora";
    static inline const std::string kRequestFileName = "UseAgentCleanFile";

    // The one instance, made on first use and kept for the life of the process.
    static const std::shared_ptr<AppManager>& shared();
    AppManager() = default;
    ~AppManager() override;
    std::string className() const override { return "AppManager"; }

    // Registers the three requests with the shared hub: uninstall, clean
    // files of the App Store edition, clean files of the Pro edition.
    void start();

    // The request file of an edition (Pro or not) in the console user's
    // container.
    static std::string requestFilePath(bool pro);

    // Standardises the path and removes what is there; see Outcome's cases:
    // "not found", "removed", "removed after fixing flags/permissions", or
    // "failed(<domain>:<code>) <description>".
    Outcome remove(const std::string& path) const;
    // Clears lock attributes and widens permissions on the item and its tree.
    void prepareForDeletion(const std::string& path) const;
    // Reads the path from the request file and removes it when the console
    // user could, with that user's rights: what the user could not remove
    // below it stays, and the outcome is then a failure. Calls `callback`
    // exactly once (with nothing when the file is unusable).
    void removeFileFromLocalFileContent(const std::string& requestFile, const Callback& callback) const;
    // Calls `handler` with nothing, then deletes the installed helper and its
    // job file, stops its own job and ends the process with status 0; when a
    // deletion fails it logs and the helper keeps running.
    void uninstall(const std::function<void()>& handler) const;

    // Whether a request posted by `sender` is served: the console user or root.
    static bool servesSender(std::optional<uid_t> sender);

private:
    // servesSender, saying in the log why a request is refused (once per
    // sender, and without a console user once until there is one again).
    static bool admits(std::optional<uid_t> sender);
    Outcome removeTarget(const DeletionTarget& target) const;
    // A request file's path, removed on the console user's behalf; runs with
    // that user's file-system identity.
    Outcome removeForUser(const ConsoleIdentity& user, const std::string& path) const;
};

namespace agent::detail {
// How a finished uninstall ends the process; by default _exit(0). Tests
// replace it (none restores the default).
void setProcessExitForTesting(std::function<void()> exit);
// Where the console user's home folder comes from; by default User::home().
void setHomeFolderForTesting(std::function<std::string()> home);
}  // namespace agent::detail
