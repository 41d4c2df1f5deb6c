/*
 * Holds one descriptor per object and reads the file or folder behind it from the start at each
 * call. Both read() and forEachEntry() take the mutex and then call ensureOpen(), which settles
 * the path, drops a stale descriptor and opens a new one where needed. ensureOpen(), closeFile()
 * and readAll() take no lock themselves and rely on the caller's. Only read() goes through the
 * sampling scope; folder listings are made anew each time.
 */
#include "Foundation/KeptFile.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "Foundation/PlatformSettings.h"
#include "Foundation/SamplingScope.h"

namespace {

constexpr long kProcMagic = 0x9fa0;
constexpr long kSysfsMagic = 0x62656572;
constexpr std::size_t kInitialBytes = 16384;
// Enough for a few hundred names per call; longer folders take more calls.
constexpr std::size_t kListingBytes = 8192;

// Offsets of a getdents64 record: inode (8), offset (8), record length (2),
// type (1), then the name ending in NUL.
constexpr std::size_t kRecordLengthAt = 16;
constexpr std::size_t kNameAt = 19;

}  // namespace

KeptFile::KeptFile(std::string path, Naming naming) : name_(std::move(path)), naming_(naming) {
    if (naming_ == Naming::platform) path_ = name_;
}

KeptFile::~KeptFile() { closeFile(); }

void KeptFile::closeFile() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

std::uint64_t KeptFile::openings() const {
    std::lock_guard lock(mutex_);
    return openings_;
}

bool KeptFile::ensureOpen(bool folder) {
    if (naming_ == Naming::machine) {
        auto settings = PlatformSettings::current();
        // Settings are compared by pointer, and holding the shared pointer keeps the old object
        // alive, so a new one cannot reuse its address. The descriptor is closed before the path
        // changes, so it never belongs to another root.
        if (settings != settings_) {
            closeFile();
            settings_ = std::move(settings);
            path_ = PlatformPath(name_);
        }
    }
    if (fd_ >= 0 && !kernelFile_) {
        // Device and inode together identify a file. One renamed over the path has another inode
        // and is opened anew, while one rewritten in place keeps its descriptor.
        struct stat now {};
        if (::stat(path_.c_str(), &now) != 0 || now.st_dev != device_ || now.st_ino != inode_) closeFile();
    }
    if (fd_ >= 0) return true;
    const int flags = O_RDONLY | O_CLOEXEC | O_NOCTTY | (folder ? O_DIRECTORY : 0);
    int fd;
    do fd = ::open(path_.c_str(), flags);
    while (fd < 0 && errno == EINTR);
    if (fd < 0) return false;
    struct stat opened {};
    struct statfs system {};
    if (::fstat(fd, &opened) != 0 || ::fstatfs(fd, &system) != 0) {
        ::close(fd);
        return false;
    }
    // Members are set only once both queries have succeeded, so a failed opening leaves no
    // descriptor behind and is not counted.
    fd_ = fd;
    device_ = opened.st_dev;
    inode_ = opened.st_ino;
    kernelFile_ = system.f_type == kProcMagic || system.f_type == kSysfsMagic;
    ++openings_;
    return true;
}

std::optional<std::size_t> KeptFile::readAll(std::vector<char>& bytes) const {
    if (bytes.empty()) bytes.resize(kInitialBytes);
    std::size_t used = 0;
    for (;;) {
        // A full buffer may mean more is waiting: grow and go on. The files
        // read this way are small, so this settles after the first read.
        if (used == bytes.size()) bytes.resize(bytes.size() * 2);
        // Reading at an explicit offset starts each pass at byte 0 without a seek. A short read
        // does not mean the end; only a result of 0 does.
        const ssize_t got = ::pread(fd_, bytes.data() + used, bytes.size() - used, static_cast<off_t>(used));
        if (got < 0) {
            if (errno == EINTR) continue;
            return std::nullopt;
        }
        if (got == 0) return used;
        used += static_cast<std::size_t>(got);
    }
}

std::optional<std::string_view> KeptFile::read(std::vector<char>& bytes) {
    std::lock_guard lock(mutex_);
    if (!ensureOpen(false)) return std::nullopt;
    // The lookup follows ensureOpen() because a change of settings may just have given the file
    // another path.
    if (auto kept = SamplingScope::find(path_)) return kept;
    auto size = readAll(bytes);
    if (!size) {
        // A kernel file whose device went away fails; the path may name a
        // new one by now.
        closeFile();
        if (!ensureOpen(false)) return std::nullopt;
        size = readAll(bytes);
        if (!size) {
            closeFile();
            return std::nullopt;
        }
    }
    return SamplingScope::keep(path_, std::string_view(bytes.data(), *size));
}

bool KeptFile::forEachEntry(std::vector<char>& bytes, const std::function<void(std::string_view)>& visit) {
    std::lock_guard lock(mutex_);
    if (!ensureOpen(true)) return false;
    if (bytes.size() < kListingBytes) bytes.resize(kListingBytes);
    // getdents64 goes on from the folder's current position, which the previous listing left at
    // the end.
    if (::lseek(fd_, 0, SEEK_SET) != 0) {
        closeFile();
        return false;
    }
    for (;;) {
        const ssize_t got = ::getdents64(fd_, bytes.data(), bytes.size());
        if (got < 0) {
            if (errno == EINTR) continue;
            closeFile();
            return false;
        }
        if (got == 0) return true;
        std::size_t at = 0;
        const auto end = static_cast<std::size_t>(got);
        while (at + kNameAt < end) {
            std::uint16_t length = 0;
            std::memcpy(&length, bytes.data() + at + kRecordLengthAt, sizeof length);
            // A record must be longer than its fixed part and end within the bytes received; this
            // also keeps a length of 0 from looping forever. A record of 24 bytes leaves 5 for the
            // name, its NUL and padding.
            if (length <= kNameAt || at + length > end) break;
            const char* name = bytes.data() + at + kNameAt;
            const std::string_view entry(name, ::strnlen(name, length - kNameAt));
            // The name points into `bytes` and holds only during the call. The mutex is held
            // meanwhile, so `visit` must not use this same object.
            if (entry != "." && entry != "..") visit(entry);
            at += length;
        }
    }
}
