#pragma once
// The persistent domains of user defaults: one property-list file per domain
// under <config>/velmora/preferences/ (config = $XDG_CONFIG_HOME, else
// $HOME/.config), shared by every defaults object of the process that names
// the domain, written atomically with mode 0600 and merged with changes made
// by other processes.

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>

#include "Foundation/Any.h"

namespace foundation_detail {

// The folder of the preference files for the current environment.
std::string preferencesFolder();
// Domain names become file names: no slash, no NUL, not "." or "..", not
// empty, not too long.
bool isValidDomainName(std::string_view name);

class PersistentDomain {
public:
    // The process-wide store of a domain in the current preferences folder;
    // none for a name that cannot name a file.
    static std::shared_ptr<PersistentDomain> named(const std::string& name);
    // Writes what every store still holds unwritten (at process exit), but
    // never creates a missing configuration folder.
    static void flushAll();

    PersistentDomain(std::string folder, std::string name);

    std::optional<Any> value(const std::string& key);
    Any::Dictionary contents();
    // None removes the key. The change is written by the next synchronize.
    void set(const std::string& key, std::optional<Any> value);
    // The whole domain replaced (emptied, for removal).
    void replace(Any::Dictionary contents);
    // Takes in changes that other processes wrote to the file and writes
    // this process's pending changes on top of them. False when writing
    // failed; the changes then stay pending.
    bool synchronize(bool createFolders = true);
    // Takes in changes of other processes when nothing is pending here.
    void refresh();

    const std::string& filePath() const { return file_; }

private:
    struct Signature {
        bool exists = false;
        dev_t device = 0;
        ino_t inode = 0;
        off_t size = 0;
        long long mtimeNs = 0;
        long long ctimeNs = 0;
        bool operator==(const Signature&) const = default;
    };
    static Signature signatureOf(const std::string& path);
    static std::optional<Any::Dictionary> readFile(const std::string& path);
    void loadLocked();
    void refreshLocked();
    bool writeLocked(const Any::Dictionary& contents, Signature& written);

    std::string folder_;
    std::string name_;
    std::string file_;
    std::mutex mutex_;
    bool loaded_ = false;
    Any::Dictionary values_;
    Signature signature_;
    std::map<std::string, std::optional<Any>> edits_;
    bool replaced_ = false;
};

}  // namespace foundation_detail
