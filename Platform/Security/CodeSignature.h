#pragma once
// The signed code identity carried by our executables: a fixed-size block in
// the ELF section ".velmora.codesign" holding the identifier, the team
// identifier, an authority label, the signer's Ed25519 public key and the
// signature. The signature covers the whole file with the signature bytes
// zeroed, so the identity texts and the signer key are signed too.
//
// The build reserves the block (zr_codesign in cmake/CodeSign.cmake); the
// codesign tool fills it in place.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

inline constexpr std::string_view kCodeSignatureSection = ".velmora.codesign";
inline constexpr std::size_t kCodeSignatureBlockSize = 512;
inline constexpr std::size_t kCodeIdentifierMax = 127;
inline constexpr std::size_t kCodeTeamMax = 31;
inline constexpr std::size_t kCodeAuthorityMax = 127;

using Ed25519PublicKey = std::array<std::uint8_t, 32>;
using Ed25519SecretKey = std::array<std::uint8_t, 64>;

struct CodeIdentity {
    std::string identifier;
    std::string teamIdentifier;
    std::string authority;
    Ed25519PublicKey signerKey{};
};

enum class CodeSignatureState {
    valid,            // signed, and the signature verifies with the signer key
    unsigned_,        // no block, or a reserved block never filled in
    malformed,        // a block that does not parse
    signatureFailed,  // the file changed after signing, or the signature is not the signer's
};

// Reads the identity of an executable image and checks its signature; the
// identity is filled for `valid` and `signatureFailed`.
CodeSignatureState checkCodeSignature(std::span<const std::uint8_t> image, CodeIdentity* identity = nullptr);

// Fills the reserved block of `image` with the identity and signs it with
// `secretKey` (whose public half becomes the signer key). False with a reason
// when the image has no block or a text is too long or empty.
bool signCodeImage(std::vector<std::uint8_t>& image, const std::string& identifier, const std::string& teamIdentifier,
                   const std::string& authority, const Ed25519SecretKey& secretKey, std::string* error);

// Key files hold the raw key bytes (32 for a public key, 64 for a secret key).
std::optional<Ed25519PublicKey> readPublicKeyFile(const std::string& path, std::string* error = nullptr);
std::optional<Ed25519SecretKey> readSecretKeyFile(const std::string& path, std::string* error = nullptr);
// A new key pair; the secret file is created with mode 0600, the public one 0644.
bool writeNewKeyPair(const std::string& secretPath, const std::string& publicPath, std::string* error = nullptr);
