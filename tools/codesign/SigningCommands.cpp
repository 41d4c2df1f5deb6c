/*
 * Carries out the codesign commands: signing a program, showing its signed identity and making a
 * key pair. Signing and showing both turn the given path into an executable, read that file whole
 * into memory and pass the bytes to the code signature functions. Signing then writes the changed
 * bytes to a new file, which takes the old one's place by a rename. Problems go to standard error
 * under the path concerned and give status 1.
 */
#include "SigningCommands.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "Foundation/FileStat.h"
#include "Foundation/NSBundle.h"
#include "Security/CodeSignature.h"

namespace {

// Returns the failing status itself, so a caller can report and leave in one statement.
int failure(const std::string& path, const std::string& message) {
    std::fprintf(stderr, "%s: %s\n", path.c_str(), message.c_str());
    return 1;
}

// The size is taken once and the file is read at explicit offsets, whatever the descriptor's
// position. If the file shrinks meanwhile, pread returns 0 and the read fails instead of leaving
// zero bytes at the end. An empty file succeeds with an empty result.
bool readWhole(int fd, std::vector<std::uint8_t>& out) {
    struct stat info;
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) return false;
    out.resize(static_cast<std::size_t>(info.st_size));
    std::size_t done = 0;
    while (done < out.size()) {
        ssize_t got = pread(fd, out.data() + done, out.size() - done, static_cast<off_t>(done));
        if (got <= 0) return false;
        done += static_cast<std::size_t>(got);
    }
    return true;
}

// stat follows links, so a link to a folder counts as one. A path that does not exist gives false.
bool isBundleFolder(const std::string& path) {
    struct stat info;
    return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

}  // namespace

std::optional<std::string> executableForPath(const std::string& path) {
    // A path that is no folder comes back unchanged even if nothing is there. The caller's open is
    // what finds that out.
    if (!isBundleFolder(path)) return path;
    auto bundle = NSBundle::bundleWithPath(path);
    if (!bundle) return std::nullopt;
    return bundle->executablePath();
}

int signExecutable(const std::string& path, const SigningRequest& request) {
    auto executable = executableForPath(path);
    if (!executable) return failure(path, "bundle format unrecognized, invalid, or unsuitable");
    std::string error;
    auto key = readSecretKeyFile(request.keyFile, &error);
    if (!key) return failure(path, "no identity found: " + error);

    // O_NOFOLLOW refuses a link, because the rename below would replace the link and not the
    // program it points to. O_NONBLOCK keeps open from waiting on a named pipe, which readWhole
    // then rejects as not a regular file.
    UniqueFd fd(open(executable->c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
    std::vector<std::uint8_t> image;
    struct stat info;
    if (!fd || fstat(fd.get(), &info) != 0 || !readWhole(fd.get(), image))
        return failure(*executable, "No such file or not a regular file");
    // Anything but a plainly unsigned image counts as signed, so a malformed signature also needs
    // the force option to be replaced.
    if (!request.force && checkCodeSignature(image) != CodeSignatureState::unsigned_)
        return failure(*executable, "is already signed");
    bool signedOk = signCodeImage(image, request.identifier, request.teamIdentifier, request.authority, *key, &error);
    std::memset(key->data(), 0, key->size());
    if (!signedOk) return failure(*executable, error);

    // Written beside the original and renamed over it, so a reader never
    // sees half a program and a failure leaves the old one in place.
    std::string temporary = *executable + ".cstemp.XXXXXX";
    // mkostemp writes the unique name into the string, which the rename and unlink below then use.
    // The file lies in the program's own folder because rename cannot cross file systems.
    UniqueFd out(mkostemp(temporary.data(), O_CLOEXEC));
    if (!out) return failure(*executable, std::string("cannot write: ") + std::strerror(errno));
    // mkostemp makes a file that only its owner can read and write, so the original's permissions
    // are put on it. A failed change of owner is accepted unless running as root, since ordinary
    // users may not give files away.
    bool written = fchmod(out.get(), info.st_mode & 07777) == 0 &&
                   (fchown(out.get(), info.st_uid, info.st_gid) == 0 || geteuid() != 0);
    // write may take fewer bytes than asked, so the loop goes on from what is done. An error or a
    // write of nothing ends it.
    for (std::size_t done = 0; written && done < image.size();) {
        ssize_t put = write(out.get(), image.data() + done, image.size() - done);
        written = put > 0;
        if (written) done += static_cast<std::size_t>(put);
    }
    // The data is flushed to disk before the rename, so a crash should not leave the program's
    // name on an incomplete file. Any earlier failure skips both steps.
    written = written && fsync(out.get()) == 0 && rename(temporary.c_str(), executable->c_str()) == 0;
    if (!written) {
        unlink(temporary.c_str());
        return failure(*executable, std::string("cannot write: ") + std::strerror(errno));
    }
    std::fprintf(stderr, "%s: signed ELF executable [%s]\n", executable->c_str(), request.identifier.c_str());
    return 0;
}

int describeExecutable(const std::string& path) {
    auto executable = executableForPath(path);
    if (!executable) return failure(path, "bundle format unrecognized, invalid, or unsuitable");
    // Links are followed here, unlike when signing, because nothing is replaced.
    UniqueFd fd(open(executable->c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    std::vector<std::uint8_t> image;
    if (!fd || !readWhole(fd.get(), image)) return failure(path, "No such file or directory");
    CodeIdentity identity;
    CodeSignatureState state = checkCodeSignature(image, &identity);
    if (state == CodeSignatureState::unsigned_) return failure(path, "code object is not signed at all");
    if (state == CodeSignatureState::malformed) return failure(path, "invalid signature (code or signature have been modified)");
    std::fprintf(stderr, "Executable=%s\n", executable->c_str());
    std::fprintf(stderr, "Identifier=%s\n", identity.identifier.c_str());
    // This looks at the path as given, since the resolved executable is a file in either case.
    std::fprintf(stderr, "Format=%s\n", isBundleFolder(path) ? "app bundle with ELF executable" : "ELF executable");
    // An Ed25519 signature always has 64 bytes, so the number is fixed.
    std::fprintf(stderr, "Signature size=64\n");
    if (!identity.authority.empty()) std::fprintf(stderr, "Authority=%s\n", identity.authority.c_str());
    std::fprintf(stderr, "TeamIdentifier=%s\n",
                 identity.teamIdentifier.empty() ? "not set" : identity.teamIdentifier.c_str());
    return 0;
}

// A failure is shown under the secret key's path, whichever of the two files it concerns.
int generateKeyPair(const std::string& secretPath, const std::string& publicPath) {
    std::string error;
    if (!writeNewKeyPair(secretPath, publicPath, &error)) return failure(secretPath, error);
    return 0;
}
