/*
 * Keeps each preference domain in memory and merges it with its property-list file. The registry
 * hands out one shared object per file path, which loads the file on first use. Changes go both
 * into the values that readers see and into a list of pending edits; synchronize replays those
 * edits over the file's present contents under a folder lock, then replaces the file. A signature
 * from stat tells whether the file changed since it was last read or written. Methods ending in
 * Locked expect the object's mutex to be held.
 */
#include "Foundation/PreferencesStore.h"
#include "Foundation/XDGDirectories.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <map>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "Foundation/NSPropertyListSerialization.h"

namespace foundation_detail {

namespace {

// A preference file is a small dictionary; anything larger is not read.
constexpr off_t kMaxPreferencesFileSize = 64 * 1024 * 1024;

// Creates one level after another: "/a/b" tries "/a", then "/a/b", with the empty part before the
// first slash skipped. An existing name is accepted on the way, though it may be a plain file, so
// the last stat decides whether the result is a folder.
bool makeFolders(const std::string& path) {
    std::string partial;
    std::size_t pos = 0;
    while (pos <= path.size()) {
        std::size_t next = path.find('/', pos);
        if (next == std::string::npos) next = path.size();
        partial = path.substr(0, next);
        pos = next + 1;
        if (partial.empty()) continue;
        if (::mkdir(partial.c_str(), 0700) != 0 && errno != EEXIST) return false;
    }
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool writeAll(int fd, const std::uint8_t* bytes, std::size_t length) {
    while (length > 0) {
        // A write may take fewer bytes than asked or be interrupted by a signal, so the loop goes
        // on from where the last call stopped.
        ssize_t n = ::write(fd, bytes, length);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        bytes += n;
        length -= static_cast<std::size_t>(n);
    }
    return true;
}

struct Registry {
    std::mutex mutex;
    std::map<std::string, std::shared_ptr<PersistentDomain>> byFile;
};

Registry& registry() {
    // Kept to the very end so that the exit flush can still reach it.
    static Registry* instance = [] {
        auto* r = new Registry;
        // Registered inside the initializer of the static, so the exit flush is set up once, on
        // the first use of the registry.
        std::atexit([] { PersistentDomain::flushAll(); });
        return r;
    }();
    return *instance;
}

}  // namespace

std::string preferencesFolder() { return XDG::configHome() + "/velmora/preferences"; }

bool isValidDomainName(std::string_view name) {
    // The limit of 200 bytes leaves room for what is added to the name: ".plist" and the temporary
    // file's ".XXXXXX" bring it to 213, below the usual limit of 255 for a file name.
    if (name.empty() || name == "." || name == ".." || name.size() > 200) return false;
    for (char c : name)
        if (c == '/' || c == '\0') return false;
    return true;
}

std::shared_ptr<PersistentDomain> PersistentDomain::named(const std::string& name) {
    if (!isValidDomainName(name)) return nullptr;
    std::string folder = preferencesFolder();
    auto& r = registry();
    std::lock_guard lock(r.mutex);
    // The key is the full file path, so a change of the configuration folder gives the same domain
    // name a new object, while the old one stays registered and is still flushed at exit.
    auto& slot = r.byFile[folder + "/" + name + ".plist"];
    if (!slot) slot = std::make_shared<PersistentDomain>(folder, name);
    return slot;
}

void PersistentDomain::flushAll() {
    std::vector<std::shared_ptr<PersistentDomain>> domains;
    {
        auto& r = registry();
        std::lock_guard lock(r.mutex);
        // The pointers are copied out so that the file work below runs without the registry lock,
        // and other threads can still look up domains meanwhile.
        for (auto& [file, domain] : r.byFile) domains.push_back(domain);
    }
    for (auto& domain : domains) domain->synchronize(false);
}

PersistentDomain::PersistentDomain(std::string folder, std::string name)
    : folder_(std::move(folder)), name_(std::move(name)), file_(folder_ + "/" + name_ + ".plist") {}

PersistentDomain::Signature PersistentDomain::signatureOf(const std::string& path) {
    struct stat st {};
    Signature s;
    // A file that cannot be examined gets the default signature, the same one that writeLocked
    // records after removing the file.
    if (::stat(path.c_str(), &st) != 0) return s;
    s.exists = true;
    s.device = st.st_dev;
    s.inode = st.st_ino;
    s.size = st.st_size;
    s.mtimeNs = static_cast<long long>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec;
    s.ctimeNs = static_cast<long long>(st.st_ctim.tv_sec) * 1000000000LL + st.st_ctim.tv_nsec;
    return s;
}

std::optional<Any::Dictionary> PersistentDomain::readFile(const std::string& path) {
    // Without O_NONBLOCK, opening a named pipe at this path would wait for a writer before the
    // check for a regular file could refuse it.
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return std::nullopt;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > kMaxPreferencesFileSize) {
        ::close(fd);
        return std::nullopt;
    }
    std::vector<std::uint8_t> bytes;
    std::uint8_t buffer[65536];
    while (true) {
        ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        bytes.insert(bytes.end(), buffer, buffer + n);
        // The file can grow after fstat reported its size, so the limit is applied again to what
        // was really read.
        if (bytes.size() > static_cast<std::size_t>(kMaxPreferencesFileSize)) break;
    }
    ::close(fd);
    auto plist = NSPropertyListSerialization::propertyListWithData(NSData(std::move(bytes)));
    // A damaged file reads as an empty domain, as on the platform.
    if (!plist || !plist->asDictionary()) return Any::Dictionary{};
    return *plist->asDictionary();
}

void PersistentDomain::loadLocked() {
    if (loaded_) return;
    // The signature is taken before the read. If another process replaces the file in between, the
    // stored signature is the older one, and the next comparison sees a difference and reads
    // again.
    signature_ = signatureOf(file_);
    values_ = readFile(file_).value_or(Any::Dictionary{});
    loaded_ = true;
}

std::optional<Any> PersistentDomain::value(const std::string& key) {
    std::lock_guard lock(mutex_);
    loadLocked();
    auto it = values_.find(key);
    if (it == values_.end()) return std::nullopt;
    return it->second;
}

Any::Dictionary PersistentDomain::contents() {
    std::lock_guard lock(mutex_);
    loadLocked();
    return values_;
}

void PersistentDomain::set(const std::string& key, std::optional<Any> value) {
    std::lock_guard lock(mutex_);
    loadLocked();
    if (value)
        values_[key] = *value;
    else
        values_.erase(key);
    // The edit is kept even when it removes a key, as an empty optional, since the merge must also
    // erase that key from a file another process wrote.
    edits_[key] = std::move(value);
}

void PersistentDomain::replace(Any::Dictionary contents) {
    std::lock_guard lock(mutex_);
    loadLocked();
    values_ = std::move(contents);
    // Earlier edits are void once the whole domain is replaced. Later calls to set change values_
    // too, so writing values_ as a whole covers them.
    edits_.clear();
    replaced_ = true;
}

bool PersistentDomain::writeLocked(const Any::Dictionary& contents, Signature& written) {
    if (contents.empty()) {
        // An empty domain is stored as no file at all, and a file already gone counts as success.
        if (::unlink(file_.c_str()) != 0 && errno != ENOENT) return false;
        written = Signature{};
        return true;
    }
    auto data = NSPropertyListSerialization::dataWithPropertyList(Any(contents), NSPropertyListXMLFormat_v1_0);
    if (!data) return false;
    // A temporary file beside the target, renamed over it: readers see the
    // old file or the new one, never a part.
    std::string temp = file_ + ".XXXXXX";
    int fd = ::mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0) return false;
    // The data is forced to disk before the rename, so that after a crash the final name does not
    // point to a file whose contents were never stored.
    bool ok = ::fchmod(fd, 0600) == 0 && writeAll(fd, data->bytes(), data->length()) && ::fsync(fd) == 0;
    ok = ::close(fd) == 0 && ok;
    if (ok) {
        written = signatureOf(temp);
        ok = ::rename(temp.c_str(), file_.c_str()) == 0;
        // The rename can change the file's ctime, so the signature is taken again under the final
        // name; otherwise the next check could mistake our own write for a foreign one.
        if (ok) written = signatureOf(file_);
    }
    if (!ok) ::unlink(temp.c_str());
    return ok;
}

void PersistentDomain::refreshLocked() {
    // Reading the file now would drop the pending changes from values_, so they must be written
    // first.
    if (replaced_ || !edits_.empty()) return;
    Signature now = signatureOf(file_);
    if (!(now == signature_)) {
        signature_ = now;
        values_ = readFile(file_).value_or(Any::Dictionary{});
    }
}

void PersistentDomain::refresh() {
    std::lock_guard lock(mutex_);
    loadLocked();
    refreshLocked();
}

bool PersistentDomain::synchronize(bool createFolders) {
    std::lock_guard lock(mutex_);
    loadLocked();
    if (!replaced_ && edits_.empty()) {
        refreshLocked();
        return true;
    }
    if (createFolders) {
        if (!makeFolders(folder_)) return false;
    } else {
        struct stat st {};
        if (::stat(folder_.c_str(), &st) != 0) {
            // At exit only a folder that still exists is written to.
            std::string config = folder_.substr(0, folder_.rfind("/velmora/"));
            if (::stat(config.c_str(), &st) != 0 || !makeFolders(folder_)) return false;
        }
    }
    // Writers of this folder take turns, so that two processes merging into
    // the same file do not lose each other's keys.
    int folderFd = ::open(folder_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // The lock is on the folder, not the file: each write puts a new file in place by rename, so a
    // lock on the old file would not hold off a process that opens the new one.
    if (folderFd < 0) return false;
    while (::flock(folderFd, LOCK_EX) != 0 && errno == EINTR) {
    }
    Any::Dictionary merged;
    if (replaced_) {
        merged = values_;
    } else {
        Signature now = signatureOf(file_);
        // With the file unchanged, values_ already holds the edits, and applying them again alters
        // nothing. Otherwise the newer file is the base: if it gained key "b" while "a" was set
        // here, both survive.
        merged = now == signature_ ? values_ : readFile(file_).value_or(Any::Dictionary{});
        for (auto& [key, value] : edits_) {
            if (value)
                merged[key] = *value;
            else
                merged.erase(key);
        }
    }
    Signature written;
    bool ok = writeLocked(merged, written);
    ::flock(folderFd, LOCK_UN);
    ::close(folderFd);
    // The pending edits are cleared only after a successful write, so after a failure the next
    // call tries them again.
    if (!ok) return false;
    values_ = std::move(merged);
    signature_ = written;
    edits_.clear();
    replaced_ = false;
    return true;
}

}  // namespace foundation_detail
