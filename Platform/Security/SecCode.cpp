#include "Security/SecCode.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <map>
#include <mutex>
#include <span>
#include <tuple>

#include "Foundation/PlatformSettings.h"
#include "Security/CodeSignature.h"
#include "Security/ProcessIntegrity.h"

namespace {

// Larger executables are not ours; the cap bounds what a caller can make us read.
constexpr off_t kMaxExecutableSize = off_t(1) << 30;

std::optional<Ed25519PublicKey> trustAnchor() {
    std::string path = PlatformTrustAnchorPath();
    UniqueFd fd(open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
    struct stat info;
    if (!fd || fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
    // A key that someone other than root could have put there anchors nothing.
    if (info.st_uid != 0 || (info.st_mode & (S_IWGRP | S_IWOTH)) != 0) return std::nullopt;
    Ed25519PublicKey key;
    if (info.st_size != static_cast<off_t>(key.size()) ||
        pread(fd.get(), key.data(), key.size(), 0) != static_cast<ssize_t>(key.size()))
        return std::nullopt;
    return key;
}

// Signature checks of unchanged files are remembered: a connection that
// checks its peer before every message must not verify a whole executable
// each time. Any write changes the change time, which is part of the key.
using FileKey = std::tuple<dev_t, ino_t, off_t, long, long, long, long>;
// Made once and never destroyed: connection threads may still check a
// caller while the process exits.
struct VerifiedFiles {
    std::mutex mutex;
    std::map<FileKey, std::pair<CodeSignatureState, CodeIdentity>> files;
};
VerifiedFiles& verifiedFiles() {
    static auto* cache = new VerifiedFiles;
    return *cache;
}
constexpr std::size_t kCacheLimit = 64;

FileKey keyOf(const struct stat& info) {
    return {info.st_dev, info.st_ino, info.st_size, info.st_mtim.tv_sec, info.st_mtim.tv_nsec, info.st_ctim.tv_sec,
            info.st_ctim.tv_nsec};
}

CodeSignatureState checkFile(int fd, const struct stat& info, CodeIdentity* identity) {
    FileKey key = keyOf(info);
    auto& cache = verifiedFiles();
    {
        std::lock_guard lock(cache.mutex);
        if (auto found = cache.files.find(key); found != cache.files.end()) {
            *identity = found->second.second;
            return found->second.first;
        }
    }
    CodeSignatureState state = CodeSignatureState::unsigned_;
    if (info.st_size > 0) {
        void* mapped = mmap(nullptr, static_cast<std::size_t>(info.st_size), PROT_READ, MAP_PRIVATE, fd, 0);
        if (mapped == MAP_FAILED) return CodeSignatureState::malformed;
        state = checkCodeSignature(
            std::span<const std::uint8_t>(static_cast<const std::uint8_t*>(mapped), static_cast<std::size_t>(info.st_size)),
            identity);
        munmap(mapped, static_cast<std::size_t>(info.st_size));
    }
    std::lock_guard lock(cache.mutex);
    if (cache.files.size() >= kCacheLimit) cache.files.clear();
    cache.files[key] = {state, *identity};
    return state;
}

}  // namespace

OSStatus SecVerifyExecutable(int fd, RequirementSubject* subject) {
    struct stat info;
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_size > kMaxExecutableSize)
        return errSecCSBadResource;
    // The signature says what the file held when it was signed; a file that
    // someone other than root can change says nothing about the next run.
    if (info.st_uid != 0 || (info.st_mode & (S_IWGRP | S_IWOTH)) != 0) return errSecCSBadResource;
    CodeIdentity identity;
    switch (checkFile(fd, info, &identity)) {
    case CodeSignatureState::valid:
        break;
    case CodeSignatureState::unsigned_:
        return errSecCSUnsigned;
    case CodeSignatureState::malformed:
    case CodeSignatureState::signatureFailed:
        return errSecCSSignatureFailed;
    }
    if (subject) {
        auto anchor = trustAnchor();
        subject->identity = identity;
        subject->signedByTrustAnchor = anchor && *anchor == identity.signerKey;
    }
    return errSecSuccess;
}

OSStatus SecCodeCopyGuestWithAttributes(const SecCodeRef& host, const CFDictionaryRef& attributes, SecCSFlags flags,
                                        SecCodeRef* guest) {
    if (guest) *guest = nullptr;
    if (guest == nullptr || flags != kSecCSDefaultFlags) return errSecParam;
    if (host) return errSecCSUnsupportedGuestAttributes;
    const NSData* data = attributes[kSecGuestAttributeAudit].asData();
    if (data == nullptr) return errSecCSUnsupportedGuestAttributes;
    auto token = AuditToken::fromData(*data);
    if (!token) return errSecCSInvalidAttributeValues;
    auto pinned = pinProcess(*token);
    if (!pinned) return errSecCSNoSuchCode;
    *guest = std::make_shared<SecCode>(*token, std::move(*pinned));
    return errSecSuccess;
}

OSStatus SecCodeCheckValidity(const SecCodeRef& code, SecCSFlags flags, const SecRequirementRef& requirement) {
    if (!code) return errSecCSInvalidObjectRef;
    if (flags != kSecCSDefaultFlags) return errSecParam;
    if (!processStillMatches(code->pidDescriptor(), code->auditToken())) return errSecCSGuestInvalid;
    RequirementSubject subject;
    OSStatus status = SecVerifyExecutable(code->executableDescriptor(), &subject);
    if (status != errSecSuccess) return status;
    if (requirement && !requirement->isSatisfiedBy(subject)) return errSecCSReqFailed;
    // Valid code is the signed file as loaded: a process whose code its user
    // can have changed since is no longer valid, whatever the file says. (Last,
    // as the dearest look: a caller that fails the cheaper checks never costs it.)
    if (checkProcessCode(code->auditToken().pid, code->pidDescriptor()) != ProcessCodeState::intact)
        return errSecCSGuestInvalid;
    return errSecSuccess;
}
