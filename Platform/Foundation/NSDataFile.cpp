/*
 * Reads whole files into NSData and writes NSData to files, either in place or by replacing the
 * target in one step. The internal write helpers return 0 or an errno value, and the public
 * functions turn a nonzero value into an NSError. The URL forms accept only file URLs and hand
 * their path to the path forms.
 */
#include "Foundation/NSDataFile.h"

#include <cerrno>
#include <fcntl.h>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

#include "Foundation/FileErrors.h"
#include "Foundation/FileStat.h"
#include "Foundation/SystemString.h"

namespace {

// A write may take only part of the data: if 4 of 10 bytes go out, the next call starts at offset
// 4 with 6 left. A call interrupted by a signal is repeated.
int writeAll(int fd, const NSData& data) {
    std::size_t done = 0;
    while (done < data.length()) {
        ssize_t n = ::write(fd, data.bytes() + done, data.length() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        done += static_cast<std::size_t>(n);
    }
    return 0;
}

// For "a.txt" this gives ".a.txt.tmp-" and eight random characters. Each thread has its own
// generator, so no lock is needed; a clash is still possible and is caught by O_EXCL in the
// caller.
std::string temporaryName(const std::string& name) {
    static thread_local std::mt19937_64 generator{std::random_device{}()};
    static const char* const kLetters = "abcdefghijklmnopqrstuvwxyz0123456789";
    std::string suffix;
    for (int i = 0; i < 8; ++i) suffix += kLetters[generator() % 36];
    return "." + name + ".tmp-" + suffix;
}

// Writes a temporary file beside the target and renames it over the target, so readers find either
// the old content or the new. Without a given mode, a regular file being replaced passes on its
// permission bits.
int writeAtomically(const NSData& data, const std::string& path, std::optional<mode_t> mode = std::nullopt) {
    ParentAndName target;
    if (int e = openParent(path, target)) return e;
    // The later steps work relative to this descriptor, so they stay in one folder even if its
    // path changes meanwhile.
    const int folder = target.folder.get();

    FileStat existing;
    if (!mode && fileStatAt(folder, target.name, false, existing) == 0 && existing.isRegular())
        mode = existing.mode & 07777;

    std::string temporary;
    UniqueFd fd;
    for (int attempt = 0; attempt < 100 && !fd; ++attempt) {
        temporary = temporaryName(target.name);
        // 0666 lets the umask (and a default ACL) decide, as for any new file.
        fd = UniqueFd(::openat(folder, temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
        // Only a name clash is worth another try; other errors end the write at once.
        if (!fd && errno != EEXIST) return errno;
    }
    if (!fd) return EEXIST;

    int e = writeAll(fd.get(), data);
    // From here each step runs only if the ones before it succeeded. fchmod sets the exact mode,
    // which the umask would have narrowed at creation.
    if (!e && mode && ::fchmod(fd.get(), *mode) != 0) e = errno;
    // The data is flushed before the rename, so that the final name isn't given to content still
    // waiting to be written.
    if (!e && ::fsync(fd.get()) != 0) e = errno;
    // release() gives up ownership first, so the descriptor isn't closed twice.
    if (!e && ::close(fd.release()) != 0) e = errno;
    if (!e && ::renameat(folder, temporary.c_str(), folder, target.name.c_str()) != 0) e = errno;
    if (e) ::unlinkat(folder, temporary.c_str(), 0);
    return e;
}

// O_TRUNC empties an existing file before the first byte is written, so a failure midway leaves it
// cut short. The file itself and its permissions are kept.
int writeInPlace(const NSData& data, const std::string& path) {
    const char* cPath = systemString(path);
    if (!cPath) return EINVAL;
    UniqueFd fd(::open(cPath, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
    if (!fd) return errno;
    if (int e = writeAll(fd.get(), data)) return e;
    if (::close(fd.release()) != 0) return errno;
    return 0;
}

NSErrorPtr unsupportedScheme(const NSURLPtr& url, long code) {
    AnyDictionary info;
    if (url) info[NSURLErrorKey] = url;
    return NSError::errorWithDomain(NSCocoaErrorDomain, code, std::move(info));
}

}  // namespace

namespace NSDataFile {

std::optional<NSData> dataWithContentsOfFile(const std::string& path, NSErrorPtr* error) {
    const char* cPath = systemString(path);
    UniqueFd fd(cPath ? ::open(cPath, O_RDONLY | O_CLOEXEC) : -1);
    struct stat info {};
    // Takes the first failure in order. Opening a folder for reading can succeed, hence the
    // separate EISDIR test.
    int e = !cPath ? EINVAL
            : !fd  ? errno
                   : (::fstat(fd.get(), &info) != 0 ? errno : (S_ISDIR(info.st_mode) ? EISDIR : 0));
    if (e) {
        NSErrorSet(error, fileError(FileOperation::read, e, path));
        return std::nullopt;
    }
    NSData data;
    // Files of /proc and /sys report no size: read to the end in any case.
    if (info.st_size > 0) data.mutableVector().reserve(static_cast<std::size_t>(info.st_size));
    char buffer[1 << 16];
    for (;;) {
        ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
        if (n == 0) break;
        if (n < 0) {
            if (errno == EINTR) continue;
            NSErrorSet(error, fileError(FileOperation::read, errno, path));
            return std::nullopt;
        }
        data.append(buffer, static_cast<std::size_t>(n));
    }
    return data;
}

std::optional<NSData> dataWithContentsOfURL(const NSURLPtr& url, NSErrorPtr* error) {
    if (!url || !url->isFileURL()) {
        NSErrorSet(error, unsupportedScheme(url, NSFileReadUnsupportedSchemeError));
        return std::nullopt;
    }
    return dataWithContentsOfFile(url->path(), error);
}

bool writeToFile(const NSData& data, const std::string& path, bool atomically, NSErrorPtr* error) {
    int e = atomically ? writeAtomically(data, path) : writeInPlace(data, path);
    if (e) NSErrorSet(error, fileError(FileOperation::write, e, path));
    return e == 0;
}

// Always replaces atomically, and the given mode overrides that of an existing file.
bool writeToFileWithMode(const NSData& data, const std::string& path, mode_t mode, NSErrorPtr* error) {
    int e = writeAtomically(data, path, mode);
    if (e) NSErrorSet(error, fileError(FileOperation::write, e, path));
    return e == 0;
}

bool writeToURL(const NSData& data, const NSURLPtr& url, bool atomically, NSErrorPtr* error) {
    if (!url || !url->isFileURL()) {
        NSErrorSet(error, unsupportedScheme(url, NSFileWriteUnsupportedSchemeError));
        return false;
    }
    return writeToFile(data, url->path(), atomically, error);
}

}  // namespace NSDataFile
