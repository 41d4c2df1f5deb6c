/*
 * Turns a file URL into an authenticated text record and back. A record is one line of JSON, a
 * newline and the hex MAC of that JSON. Creation takes the canonical path and the identity of the
 * item and signs them; resolution checks the size and the MAC first, then parses the JSON and
 * compares it with the item now at the path. Both directions get their key from userKey, so either
 * may create the key file, and replacing that file makes earlier records fail their check.
 */
#include "Foundation/NSURLBookmarks.h"

#include <fcntl.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>

#include "Foundation/FileErrors.h"
#include "Foundation/XDGDirectories.h"

namespace {

constexpr std::size_t kKeySize = 32;
// Written into each record and compared for equality on resolving, so changing it makes existing
// records unreadable.
constexpr int kRecordVersion = 1;
using Key = std::array<unsigned char, kKeySize>;

std::string keyPath() { return XDG::dataHome() + "/velmora/bookmark-key"; }

bool readKey(int fd, Key& key) {
    struct stat st {};
    // The checks use the open descriptor, so they apply to the very file that is read. Any
    // permission for group or others refuses the key: 0600 & 077 is 0, but 0640 & 077 is 040.
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != geteuid() || (st.st_mode & 077) != 0 ||
        st.st_size != static_cast<off_t>(kKeySize))
        return false;
    std::size_t got = 0;
    // read may deliver fewer bytes than asked for or be interrupted by a signal, so it is repeated
    // until the key is full. End of file before that is a failure.
    while (got < kKeySize) {
        ssize_t n = read(fd, key.data() + got, kKeySize - got);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        got += static_cast<std::size_t>(n);
    }
    return true;
}

// The user's key: read when it exists, else made and written exclusively
// (a key file that another process wrote first wins). A key file that is
// not the user's own private regular file is not used.
std::optional<Key> userKey(int* failure) {
    const std::string path = keyPath();
    std::error_code ec;
    // An error here is not reported at once; a folder that could not be made shows up when a file
    // in it is opened below.
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
    // The second round is for the case where another process links its key in between the open and
    // the link; it then reads that key.
    for (int attempt = 0; attempt < 2; ++attempt) {
        // With O_NOFOLLOW a symbolic link at this path fails to open and ends in the error branch
        // below.
        int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
        if (fd >= 0) {
            Key key;
            bool ok = readKey(fd, key);
            close(fd);
            if (ok) return key;
            *failure = EACCES;
            return std::nullopt;
        }
        // Only a missing file may lead to a new key. Making one after some other error would give
        // records a different key from the one already in use.
        if (errno != ENOENT) {
            *failure = errno;
            return std::nullopt;
        }
        Key key;
        if (RAND_bytes(key.data(), static_cast<int>(key.size())) != 1) {
            *failure = EIO;
            return std::nullopt;
        }
        // Written under a temporary name and linked into place, so that no
        // reader ever sees a half-written key.
        std::string temp = path + ".tmp" + std::to_string(getpid());
        // A file left by an earlier process with the same id would make the exclusive create below
        // fail.
        unlink(temp.c_str());
        fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0) {
            *failure = errno;
            return std::nullopt;
        }
        // The bytes are flushed before the file gets its final name, so that name does not stand
        // for unwritten data after a crash.
        bool written = write(fd, key.data(), key.size()) == static_cast<ssize_t>(key.size()) && fsync(fd) == 0;
        close(fd);
        // link fails when the target exists, where rename would replace it. This is what lets the
        // first writer win.
        bool linked = written && link(temp.c_str(), path.c_str()) == 0;
        // errno is saved because the unlink that follows may change it.
        int linkError = errno;
        unlink(temp.c_str());
        if (linked) return key;
        // EEXIST means that another key is in place, so the loop goes round to read it and this
        // one is dropped. Other failures end the call.
        if (!written || linkError != EEXIST) {
            *failure = written ? linkError : EIO;
            return std::nullopt;
        }
    }
    *failure = EACCES;
    return std::nullopt;
}

// Gives 64 lowercase digits for the 32 bytes of SHA-256, the high half of each byte first, so 0xAF
// becomes "af". An empty text means that the MAC could not be computed, and callers must test for
// it.
std::string hexMac(const Key& key, const std::string& body) {
    unsigned char mac[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (!HMAC(EVP_sha256(), key.data(), static_cast<int>(key.size()),
              reinterpret_cast<const unsigned char*>(body.data()), body.size(), mac, &length))
        return {};
    static const char digits[] = "0123456789abcdef";
    std::string hex;
    for (unsigned int i = 0; i < length; ++i) {
        hex += digits[mac[i] >> 4];
        hex += digits[mac[i] & 15];
    }
    return hex;
}

NSErrorPtr corrupt(const std::string& reason) {
    return NSError::errorWithDomain(NSCocoaErrorDomain, NSFileReadCorruptFileError,
                                    {{NSLocalizedFailureReasonErrorKey, reason}});
}

void setError(NSErrorPtr* error, NSErrorPtr value) {
    if (error) *error = std::move(value);
}

}  // namespace

std::optional<NSData> NSURLBookmarkData(const NSURLPtr& url, NSURLBookmarkCreationOptions options,
                                        NSErrorPtr* error) {
    if (!url || !url->isFileURL()) {
        setError(error, fileError(FileOperation::read, EINVAL, url ? url->absoluteString() : ""));
        return std::nullopt;
    }
    const std::string path = url->path();
    // realpath resolves the links in the path and fails for a missing item, so the record names
    // the target, not a link to it. Given a null buffer it allocates the result, which has to be
    // freed.
    char* real = realpath(path.c_str(), nullptr);
    if (!real) {
        setError(error, fileError(FileOperation::read, errno, path));
        return std::nullopt;
    }
    std::string canonical(real);
    std::free(real);
    struct stat st {};
    if (stat(canonical.c_str(), &st) != 0) {
        setError(error, fileError(FileOperation::read, errno, path));
        return std::nullopt;
    }
    int failure = 0;
    auto key = userKey(&failure);
    if (!key) {
        setError(error, fileError(FileOperation::read, failure, keyPath()));
        return std::nullopt;
    }
    // The identity numbers are widened to an unsigned type because resolving accepts only unsigned
    // JSON numbers for them.
    nlohmann::json record = {{"v", kRecordVersion},
                             {"path", canonical},
                             {"dev", static_cast<std::uint64_t>(st.st_dev)},
                             {"ino", static_cast<std::uint64_t>(st.st_ino)},
                             {"dir", S_ISDIR(st.st_mode)},
                             {"scoped", (options & NSURLBookmarkCreationWithSecurityScope) != 0}};
    // The MAC covers exactly these bytes. dump without indentation writes one line and escapes a
    // newline inside the path, so the separator added below is the only raw one.
    std::string body = record.dump();
    std::string mac = hexMac(*key, body);
    if (mac.empty()) {
        setError(error, fileError(FileOperation::read, EIO, keyPath()));
        return std::nullopt;
    }
    return NSData::fromString(body + "\n" + mac);
}

std::optional<NSURLResolvedBookmark> NSURLResolveBookmarkData(const NSData& data, NSURLBookmarkResolutionOptions,
                                                              NSErrorPtr* error) {
    if (data.length() > kBookmarkMaximumSize) {
        setError(error, corrupt("The bookmark is too large."));
        return std::nullopt;
    }
    std::string text = data.string();
    // The hex MAC contains no newline, so the last one in the text is the separator.
    std::size_t newline = text.rfind('\n');
    if (newline == std::string::npos) {
        setError(error, corrupt("The bookmark is not in the correct format."));
        return std::nullopt;
    }
    std::string body = text.substr(0, newline), mac = text.substr(newline + 1);
    int failure = 0;
    auto key = userKey(&failure);
    if (!key) {
        setError(error, fileError(FileOperation::read, failure, keyPath()));
        return std::nullopt;
    }
    std::string expected = hexMac(*key, body);
    // The lengths must match before CRYPTO_memcmp, which reads the same number of bytes from both
    // sides. It takes the same time wherever the first difference lies, so timing does not show
    // how much of a MAC was right.
    if (expected.empty() || mac.size() != expected.size() ||
        CRYPTO_memcmp(mac.data(), expected.data(), expected.size()) != 0) {
        setError(error, corrupt("The bookmark failed its authenticity check."));
        return std::nullopt;
    }
    // With exceptions turned off, bad JSON comes back as a discarded value. A missing "v" reads as
    // 0, which is not the current version and is refused.
    auto record = nlohmann::json::parse(body, nullptr, false);
    if (record.is_discarded() || !record.is_object() || record.value("v", 0) != kRecordVersion ||
        !record.contains("path") || !record["path"].is_string() || !record.contains("dev") ||
        !record["dev"].is_number_unsigned() || !record.contains("ino") || !record["ino"].is_number_unsigned() ||
        !record.contains("dir") || !record["dir"].is_boolean()) {
        setError(error, corrupt("The bookmark is not in the correct format."));
        return std::nullopt;
    }
    const std::string path = record["path"].get<std::string>();
    // A relative path would depend on the current folder of the process that resolves it.
    if (path.empty() || path.front() != '/') {
        setError(error, corrupt("The bookmark is not in the correct format."));
        return std::nullopt;
    }
    struct stat st {};
    if (stat(path.c_str(), &st) != 0) {
        setError(error, fileError(FileOperation::read, errno, path));
        return std::nullopt;
    }
    NSURLResolvedBookmark resolved;
    resolved.url = NSURL::fileURLWithPath(path, S_ISDIR(st.st_mode));
    // A file replaced at the same path usually has another inode: 11 now against 10 in the record
    // makes it stale. The URL is still returned, with the folder mark of the present item, and the
    // caller decides what to do.
    resolved.isStale = static_cast<std::uint64_t>(st.st_dev) != record["dev"].get<std::uint64_t>() ||
                       static_cast<std::uint64_t>(st.st_ino) != record["ino"].get<std::uint64_t>() ||
                       S_ISDIR(st.st_mode) != record["dir"].get<bool>();
    return resolved;
}

bool NSURLStartAccessingSecurityScopedResource(const NSURLPtr& url) {
    // access answers for the real user id, not the effective one, and only for this moment; a
    // later open can still fail.
    return url && url->isFileURL() && access(url->path().c_str(), R_OK) == 0;
}

// Starting access keeps no count or handle, so calls need not be balanced.
void NSURLStopAccessingSecurityScopedResource(const NSURLPtr&) {}
