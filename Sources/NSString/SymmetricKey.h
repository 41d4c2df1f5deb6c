#pragma once
// A symmetric key for AES-GCM: raw key bytes, wiped from memory when the key
// goes. Any length is held; sealing accepts 128, 192 or 256 bits.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "Foundation/NSData.h"

class SymmetricKey {
public:
    enum class Size { bits128 = 128, bits192 = 192, bits256 = 256 };

    // A fresh key from the system's random generator.
    explicit SymmetricKey(Size size);
    explicit SymmetricKey(const NSData& data);
    SymmetricKey(const SymmetricKey& other) = default;
    SymmetricKey(SymmetricKey&& other) noexcept;
    SymmetricKey& operator=(const SymmetricKey& other);
    SymmetricKey& operator=(SymmetricKey&& other) noexcept;
    ~SymmetricKey();

    std::size_t bitCount() const { return bytes_.size() * 8; }
    const std::vector<std::uint8_t>& bytes() const { return bytes_; }

private:
    void wipe();
    std::vector<std::uint8_t> bytes_;
};
