#pragma once
// An immutable-by-convention byte buffer with value semantics.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class NSData {
public:
    NSData() = default;
    NSData(const void* bytes, std::size_t length);
    explicit NSData(std::vector<std::uint8_t> bytes) : bytes_(std::move(bytes)) {}
    // The bytes of a text, as UTF-8.
    static NSData fromString(std::string_view text) { return NSData(text.data(), text.size()); }

    std::size_t length() const { return bytes_.size(); }
    bool empty() const { return bytes_.empty(); }
    const std::uint8_t* bytes() const { return bytes_.data(); }
    const std::vector<std::uint8_t>& vector() const { return bytes_; }
    std::vector<std::uint8_t>& mutableVector() { return bytes_; }
    // The bytes reinterpreted as a std::string (no encoding check).
    std::string string() const { return std::string(bytes_.begin(), bytes_.end()); }
    void append(const void* bytes, std::size_t length);

    bool operator==(const NSData&) const = default;
    auto operator<=>(const NSData&) const = default;

private:
    std::vector<std::uint8_t> bytes_;
};
