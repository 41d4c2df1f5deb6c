#pragma once
// The wire form of XPC messages: a 4-byte big-endian body length, then the
// body. A body is a call (id, selector, arguments), a reply (id, values) or
// the notice that a call will get no reply (its reply block was dropped).
// Values are typed: null, boolean, signed and unsigned 64-bit integers,
// double, text (valid UTF-8), data, date, array, dictionary with text keys.
//
// The decoder trusts nothing: every length and count is checked against the
// bytes left, nesting and the number of values are bounded, duplicate keys
// and trailing bytes are refused, and nothing is set aside for members that
// have not been read yet. What a decoded message costs therefore grows with
// the bytes that arrived, by a bounded factor, whatever its counts claim.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "Foundation/Any.h"

inline constexpr std::size_t kXPCFrameHeaderSize = 4;
inline constexpr std::uint32_t kXPCDefaultMaximumMessageSize = 16u << 20;
inline constexpr int kXPCMaximumNesting = 64;
// Values of one message, containers and their members alike. A value can
// take a single byte on the wire but some fifty in memory, so a message of
// nothing but nulls is refused long before its decoded form outgrows it.
inline constexpr std::size_t kXPCMaximumValues = 1u << 16;

struct XPCMessage {
    enum class Kind : std::uint8_t { call = 1, reply = 2, noReply = 3 };
    Kind kind = Kind::call;
    std::uint64_t id = 0;
    std::string selector;  // calls only
    AnyArray values;       // arguments of a call, values of a reply

    bool operator==(const XPCMessage&) const = default;
};

// The body of a message, or none when a value cannot travel (an object, a
// text that is not UTF-8, nesting deeper or more values than allowed).
std::optional<std::vector<std::uint8_t>> encodeXPCMessage(const XPCMessage& message);
// Length prefix and body in one buffer, ready to send.
std::optional<std::vector<std::uint8_t>> encodeXPCFrame(const XPCMessage& message);
// A body back into a message; none for anything malformed.
std::optional<XPCMessage> decodeXPCMessage(std::span<const std::uint8_t> body);
// The body length that a frame header announces.
std::uint32_t xpcFrameLength(const std::uint8_t header[kXPCFrameHeaderSize]);
