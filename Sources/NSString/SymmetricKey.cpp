/*
 * Keeps key bytes in one vector and overwrites them before they are replaced or freed. The
 * destructor and both assignments share wipe(), and a moved-from key ends up empty.
 */
#include "NSString/SymmetricKey.h"

#include <openssl/crypto.h>
#include <openssl/rand.h>

SymmetricKey::SymmetricKey(Size size) : bytes_(static_cast<std::size_t>(size) / 8) {
    // A generator that fails leaves no key at all rather than a guessable one.
    if (RAND_bytes(bytes_.data(), static_cast<int>(bytes_.size())) != 1) bytes_.clear();
}

SymmetricKey::SymmetricKey(const NSData& data) : bytes_(data.vector()) {}

SymmetricKey::SymmetricKey(SymmetricKey&& other) noexcept : bytes_(std::move(other.bytes_)) { other.bytes_.clear(); }

SymmetricKey& SymmetricKey::operator=(const SymmetricKey& other) {
    if (this != &other) {
        // Must precede the assignment, which may free the old buffer with the key still in it.
        wipe();
        bytes_ = other.bytes_;
    }
    return *this;
}

SymmetricKey& SymmetricKey::operator=(SymmetricKey&& other) noexcept {
    if (this != &other) {
        wipe();
        bytes_ = std::move(other.bytes_);
        other.bytes_.clear();
    }
    return *this;
}

SymmetricKey::~SymmetricKey() { wipe(); }

void SymmetricKey::wipe() {
    // Unlike a plain memset before a release, this call is not optimised away.
    if (!bytes_.empty()) OPENSSL_cleanse(bytes_.data(), bytes_.size());
    bytes_.clear();
}
