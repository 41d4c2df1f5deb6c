/*
 * Reads, checks and writes a signature block held inside an executable image, and loads and stores
 * the raw key files used with it. Checking and signing share one set of offsets and find the block
 * through signatureBlock, so a layout change affects both. Both feed libsodium's multi-part
 * signing state the same message, in which the signature field counts as zeros. Helpers report
 * failure through an optional error string, and sodiumReady comes before the signing and key
 * generation calls.
 */
#include "Security/CodeSignature.h"

#include <fcntl.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

#include "Foundation/ElfSections.h"

namespace {

// Block layout; texts are NUL-padded UTF-8.
constexpr char kMagic[8] = {'V', 'L', 'M', 'C', 'S', 'I', 'G', '1'};
constexpr std::size_t kMagicAt = 0;
// With the limits in the header, the identifier starts at 8, the team at 136, the authority at
// 168, the key at 296 and the signature at 328, so 392 of the 512 bytes are used. Each text field
// has one byte beyond its limit for the NUL. Moving an offset makes blocks already signed
// unreadable.
constexpr std::size_t kIdentifierAt = 8;
constexpr std::size_t kTeamAt = kIdentifierAt + kCodeIdentifierMax + 1;
constexpr std::size_t kAuthorityAt = kTeamAt + kCodeTeamMax + 1;
constexpr std::size_t kKeyAt = kAuthorityAt + kCodeAuthorityMax + 1;
constexpr std::size_t kSignatureAt = kKeyAt + crypto_sign_PUBLICKEYBYTES;
constexpr std::size_t kBlockUsed = kSignatureAt + crypto_sign_BYTES;
static_assert(kBlockUsed <= kCodeSignatureBlockSize);

// The static runs sodium_init once, even with several threads calling; a failure is remembered and
// not retried. A result of 1 means already initialised and counts as ready.
bool sodiumReady() {
    static const bool ready = sodium_init() >= 0;
    return ready;
}

// Accepts one encoding per text: "ab" followed by zeros up to the capacity gives "ab", while a
// non-zero byte after the first NUL gives none, so nothing can hide behind the terminator. An
// all-zero field gives an empty string, not none.
std::optional<std::string> paddedText(const std::uint8_t* field, std::size_t capacity) {
    std::size_t length = 0;
    while (length < capacity && field[length] != 0) ++length;
    if (length == capacity) return std::nullopt;  // no terminator
    for (std::size_t i = length; i < capacity; ++i)
        if (field[i] != 0) return std::nullopt;
    return std::string(reinterpret_cast<const char*>(field), length);
}

std::optional<ElfSection> signatureBlock(std::span<const std::uint8_t> image) {
    auto section = findElfSection(image, kCodeSignatureSection);
    // A section shorter than a whole block counts as absent, so the fixed offsets stay inside the
    // section; a longer one is accepted and only its first 512 bytes are used.
    if (!section || section->size < kCodeSignatureBlockSize) return std::nullopt;
    return section;
}

// Returns false so that callers can set the reason and leave in one expression; a null `error`
// drops the reason.
bool fail(std::string* error, std::string text) {
    if (error) *error = std::move(text);
    return false;
}

template <std::size_t N>
std::optional<std::array<std::uint8_t, N>> readKeyFile(const std::string& path, std::string* error) {
    // O_NONBLOCK keeps the open from waiting for a writer when the path is a FIFO, which the
    // S_ISREG test then turns away; O_NOFOLLOW refuses a symbolic link as the last path component.
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) {
        fail(error, path + ": " + std::strerror(errno));
        return std::nullopt;
    }
    std::array<std::uint8_t, N> key{};
    struct stat info;
    bool ok = fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size == static_cast<off_t>(N) &&
              read(fd, key.data(), N) == static_cast<ssize_t>(N);
    close(fd);
    if (!ok) {
        fail(error, path + ": not a key file of " + std::to_string(N) + " bytes");
        return std::nullopt;
    }
    return key;
}

bool writeKeyFile(const std::string& path, const std::uint8_t* bytes, std::size_t size, mode_t mode,
                  std::string* error) {
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, mode);
    if (fd < 0) return fail(error, path + ": " + std::strerror(errno));
    // The mode given to open is narrowed by the umask and ignored for a file that already exists,
    // so fchmod sets it, and does so before any key byte is written.
    bool ok = fchmod(fd, mode) == 0 && write(fd, bytes, size) == static_cast<ssize_t>(size);
    // close stands first so that it runs even after a failed write, and its own error counts as a
    // failure too.
    ok = close(fd) == 0 && ok;
    return ok || fail(error, path + ": cannot write the key");
}

}  // namespace

CodeSignatureState checkCodeSignature(std::span<const std::uint8_t> image, CodeIdentity* identity) {
    auto section = signatureBlock(image);
    if (!section) return CodeSignatureState::unsigned_;
    const std::uint8_t* block = image.data() + section->offset;
    if (std::memcmp(block + kMagicAt, kMagic, sizeof kMagic) != 0) {
        bool reserved = true;
        // Without the magic, a block of zeros is one reserved but not signed; a single non-zero
        // byte makes it malformed.
        for (std::size_t i = 0; i < kCodeSignatureBlockSize && reserved; ++i) reserved = block[i] == 0;
        return reserved ? CodeSignatureState::unsigned_ : CodeSignatureState::malformed;
    }
    auto identifier = paddedText(block + kIdentifierAt, kCodeIdentifierMax + 1);
    auto team = paddedText(block + kTeamAt, kCodeTeamMax + 1);
    auto authority = paddedText(block + kAuthorityAt, kCodeAuthorityMax + 1);
    // Team and authority may be empty; the identifier may not, matching what signCodeImage
    // accepts.
    if (!identifier || !team || !authority || identifier->empty()) return CodeSignatureState::malformed;
    // The unused tail, bytes 392 to 511, must stay zero, as signCodeImage leaves it.
    for (std::size_t i = kBlockUsed; i < kCodeSignatureBlockSize; ++i)
        if (block[i] != 0) return CodeSignatureState::malformed;

    CodeIdentity found{*identifier, *team, *authority, {}};
    std::memcpy(found.signerKey.data(), block + kKeyAt, found.signerKey.size());
    // Filled before the signature is checked, so the caller must go by the returned state before
    // relying on it. The earlier returns leave `*identity` untouched.
    if (identity) *identity = found;
    if (!sodiumReady()) return CodeSignatureState::signatureFailed;

    std::uint8_t signature[crypto_sign_BYTES];
    std::memcpy(signature, block + kSignatureAt, sizeof signature);
    // The signed message is the file with the signature zeroed; hash it in
    // three pieces instead of copying a whole executable.
    std::size_t signatureOffset = section->offset + kSignatureAt;
    std::uint8_t zeros[crypto_sign_BYTES] = {};
    crypto_sign_state state;
    crypto_sign_init(&state);
    crypto_sign_update(&state, image.data(), signatureOffset);
    crypto_sign_update(&state, zeros, sizeof zeros);
    // For a block at offset 4096 the signature lies at 4424, so the first piece is bytes 0 to
    // 4423, then 64 zeros stand in, and hashing resumes at 4488.
    std::size_t after = signatureOffset + sizeof zeros;
    crypto_sign_update(&state, image.data() + after, image.size() - after);
    // The key comes from the block itself: success shows that the holder of that key signed this
    // file, and whether the key is an accepted one is left to the caller.
    bool verified = crypto_sign_final_verify(&state, signature, found.signerKey.data()) == 0;
    return verified ? CodeSignatureState::valid : CodeSignatureState::signatureFailed;
}

// Every check that can return an error comes before the first write, so a refused image is left as
// it was.
bool signCodeImage(std::vector<std::uint8_t>& image, const std::string& identifier, const std::string& teamIdentifier,
                   const std::string& authority, const Ed25519SecretKey& secretKey, std::string* error) {
    if (!sodiumReady()) return fail(error, "the signing library cannot start");
    auto section = signatureBlock(image);
    if (!section) return fail(error, "no code signature section to fill (build the target with zr_codesign)");
    if (identifier.empty() || identifier.size() > kCodeIdentifierMax) return fail(error, "identifier empty or too long");
    if (teamIdentifier.size() > kCodeTeamMax) return fail(error, "team identifier too long");
    if (authority.size() > kCodeAuthorityMax) return fail(error, "authority too long");
    for (const std::string* text : {&identifier, &teamIdentifier, &authority})
        if (text->find('\0') != std::string::npos) return fail(error, "texts may not hold NUL characters");

    std::uint8_t* block = image.data() + section->offset;
    // Clearing the block removes an earlier signature, pads the texts with NULs and leaves the
    // signature field zero, which the hashing below depends on.
    std::memset(block, 0, kCodeSignatureBlockSize);
    std::memcpy(block + kMagicAt, kMagic, sizeof kMagic);
    std::memcpy(block + kIdentifierAt, identifier.data(), identifier.size());
    std::memcpy(block + kTeamAt, teamIdentifier.data(), teamIdentifier.size());
    std::memcpy(block + kAuthorityAt, authority.data(), authority.size());
    crypto_sign_ed25519_sk_to_pk(block + kKeyAt, secretKey.data());

    crypto_sign_state state;
    crypto_sign_init(&state);
    // One pass is enough here because the signature field is still zero; any change to the image
    // after this point would make the check fail.
    crypto_sign_update(&state, image.data(), image.size());
    crypto_sign_final_create(&state, block + kSignatureAt, nullptr, secretKey.data());
    return true;
}

std::optional<Ed25519PublicKey> readPublicKeyFile(const std::string& path, std::string* error) {
    return readKeyFile<32>(path, error);
}

// The exact size test tells the two kinds of key file apart: a 32-byte public key file is refused
// here.
std::optional<Ed25519SecretKey> readSecretKeyFile(const std::string& path, std::string* error) {
    return readKeyFile<64>(path, error);
}

// The secret key is written first, and if that fails the public file is not touched; if only the
// second write fails, the secret file stays behind.
bool writeNewKeyPair(const std::string& secretPath, const std::string& publicPath, std::string* error) {
    if (!sodiumReady()) return fail(error, "the signing library cannot start");
    Ed25519PublicKey publicKey;
    Ed25519SecretKey secretKey;
    crypto_sign_keypair(publicKey.data(), secretKey.data());
    bool ok = writeKeyFile(secretPath, secretKey.data(), secretKey.size(), 0600, error) &&
              writeKeyFile(publicPath, publicKey.data(), publicKey.size(), 0644, error);
    // Wipes the stack copy whether or not the writes succeeded; sodium_memzero is not optimised
    // away as a plain memset could be.
    sodium_memzero(secretKey.data(), secretKey.size());
    return ok;
}
