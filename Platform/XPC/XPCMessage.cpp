/*
 * Turns an XPCMessage into bytes and back. A body is a kind byte and an 8-byte id, followed for a
 * call by its selector and values and for a reply by its values alone; encodeXPCFrame() puts the
 * body's length in front. Writer and Reader mirror each other field by field and apply the same
 * nesting, count and UTF-8 rules, so a change to one needs the same change in the other. Any
 * failure travels up as false or an empty optional and discards the whole message. Numbers inside
 * the body go least significant byte first, but the frame length goes most significant byte first.
 */
#include "XPC/XPCMessage.h"

#include <cstring>

#include "Foundation/TextDecoding.h"

namespace {

// These numbers go over the wire in front of each value, so both ends must agree on them. A
// boolean has no payload: its tag is its value.
enum Tag : std::uint8_t {
    tagNull = 0,
    tagFalse = 1,
    tagTrue = 2,
    tagInteger = 3,
    tagUnsigned = 4,
    tagReal = 5,
    tagString = 6,
    tagData = 7,
    tagDate = 8,
    tagArray = 9,
    tagDictionary = 10,
};

class Writer {
public:
    std::vector<std::uint8_t> out;

    void byte(std::uint8_t value) { out.push_back(value); }
    // Shifting rather than copying memory makes the order independent of the machine: 258 becomes
    // 2, 1, 0, 0.
    void u32(std::uint32_t value) {
        for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
    }
    void u64(std::uint64_t value) {
        for (int i = 0; i < 8; ++i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
    }
    // Carries the bit pattern of the double unchanged, so nothing is rounded on the way.
    void real(double value) {
        std::uint64_t bits;
        std::memcpy(&bits, &value, sizeof bits);
        u64(bits);
    }
    // Writes a 4-byte length and then the bytes, so "abc" becomes 3, 0, 0, 0 and its three
    // characters. A length that does not fit in 32 bits is refused, because a truncated one would
    // make the reader misplace everything after it.
    bool bytes(const void* data, std::size_t length) {
        if (length > UINT32_MAX) return false;
        u32(static_cast<std::uint32_t>(length));
        const auto* p = static_cast<const std::uint8_t*>(data);
        out.insert(out.end(), p, p + length);
        return true;
    }
    bool text(const std::string& value) {
        return foundation_detail::isValidUTF8(value) && bytes(value.data(), value.size());
    }

    // Writes the tag, then the payload, calling itself for members. After a false return `out` may
    // hold part of a value, so the caller must drop it.
    bool value(const Any& value, int depth) {
        // What the other end would refuse is not sent.
        if (depth > kXPCMaximumNesting || values_ >= kXPCMaximumValues) return false;
        // Counts over the whole message, containers included: one argument that is an array of two
        // integers counts as three. Dictionary keys and the outermost list of values do not count.
        ++values_;
        switch (value.kind()) {
        case Any::Kind::null:
            byte(tagNull);
            return true;
        case Any::Kind::boolean:
            byte(*value.asBool() ? tagTrue : tagFalse);
            return true;
        case Any::Kind::integer:
            byte(tagInteger);
            // The cast keeps the two's complement bits, so -1 goes out as eight bytes of 255, and
            // the reader's cast back to a signed type restores it.
            u64(static_cast<std::uint64_t>(*value.asInteger()));
            return true;
        case Any::Kind::unsignedInteger:
            byte(tagUnsigned);
            u64(*value.asUnsigned());
            return true;
        case Any::Kind::real:
            byte(tagReal);
            real(*value.asReal());
            return true;
        case Any::Kind::string:
            byte(tagString);
            return text(*value.asString());
        case Any::Kind::data:
            byte(tagData);
            return bytes(value.asData()->bytes(), value.asData()->length());
        case Any::Kind::date:
            byte(tagDate);
            real(value.asDate()->timeIntervalSinceReferenceDate());
            return true;
        case Any::Kind::array:
            byte(tagArray);
            return array(*value.asArray(), depth);
        case Any::Kind::dictionary: {
            byte(tagDictionary);
            const auto& dictionary = *value.asDictionary();
            if (dictionary.size() > UINT32_MAX) return false;
            u32(static_cast<std::uint32_t>(dictionary.size()));
            // Keys go out without a tag, since they can only be text; members are full values one
            // level deeper.
            for (const auto& [key, member] : dictionary)
                if (!text(key) || !this->value(member, depth + 1)) return false;
            return true;
        }
        // An object has no form on the wire, so a single one anywhere in the values makes the
        // whole message fail to encode.
        case Any::Kind::object:
            return false;
        }
        return false;
    }
    // Writes no tag itself: value() does that for a nested array, while encodeXPCMessage() calls
    // this directly at depth 0 for the outermost list, whose members are therefore at depth 1.
    bool array(const AnyArray& values, int depth) {
        if (values.size() > UINT32_MAX) return false;
        u32(static_cast<std::uint32_t>(values.size()));
        for (const Any& member : values)
            if (!value(member, depth + 1)) return false;
        return true;
    }

private:
    std::size_t values_ = 0;
};

class Reader {
public:
    // Keeps only a view, so the bytes must outlive the reader.
    explicit Reader(std::span<const std::uint8_t> in) : in_(in) {}

    bool done() const { return at_ == in_.size(); }

    std::optional<std::uint8_t> byte() {
        if (at_ >= in_.size()) return std::nullopt;
        return in_[at_++];
    }
    std::optional<std::uint64_t> fixed(int size) {
        // Compares with the bytes left instead of adding to at_. As at_ never passes the end, the
        // subtraction cannot wrap.
        if (in_.size() - at_ < static_cast<std::size_t>(size)) return std::nullopt;
        std::uint64_t value = 0;
        // Widened before the shift, because a byte would otherwise be promoted to int, too narrow
        // for the shift by 56 that the last of eight bytes needs.
        for (int i = 0; i < size; ++i) value |= static_cast<std::uint64_t>(in_[at_ + i]) << (8 * i);
        at_ += static_cast<std::size_t>(size);
        return value;
    }
    std::optional<double> real() {
        auto bits = fixed(8);
        if (!bits) return std::nullopt;
        double value;
        std::memcpy(&value, &*bits, sizeof value);
        return value;
    }
    // The result points into the input and is not a copy. A length of 10 with 9 bytes left is
    // refused before any view is made.
    std::optional<std::span<const std::uint8_t>> bytes() {
        auto length = fixed(4);
        if (!length || *length > in_.size() - at_) return std::nullopt;
        auto piece = in_.subspan(at_, *length);
        at_ += *length;
        return piece;
    }
    std::optional<std::string> text() {
        auto piece = bytes();
        if (!piece) return std::nullopt;
        std::string value(piece->begin(), piece->end());
        if (!foundation_detail::isValidUTF8(value)) return std::nullopt;
        return value;
    }
    // A count of members, each of which takes at least one more byte: a
    // count larger than the bytes left is a lie, refused before allocating.
    std::optional<std::size_t> count() {
        auto value = fixed(4);
        if (!value || *value > in_.size() - at_) return std::nullopt;
        return static_cast<std::size_t>(*value);
    }

    std::optional<Any> value(int depth) {
        // The depth check bounds the recursion, and so the stack, whatever the input claims. The
        // count check bounds how many values a message can make the reader build.
        if (depth > kXPCMaximumNesting || values_ >= kXPCMaximumValues) return std::nullopt;
        ++values_;
        auto tag = byte();
        if (!tag) return std::nullopt;
        switch (*tag) {
        case tagNull:
            return Any();
        case tagFalse:
            return Any(false);
        case tagTrue:
            return Any(true);
        case tagInteger:
            if (auto v = fixed(8)) return Any(static_cast<long long>(static_cast<std::int64_t>(*v)));
            return std::nullopt;
        case tagUnsigned:
            if (auto v = fixed(8)) return Any(static_cast<unsigned long long>(*v));
            return std::nullopt;
        case tagReal:
            if (auto v = real()) return Any(*v);
            return std::nullopt;
        case tagString:
            if (auto v = text()) return Any(std::move(*v));
            return std::nullopt;
        case tagData:
            if (auto v = bytes()) return Any(NSData(v->data(), v->size()));
            return std::nullopt;
        case tagDate:
            if (auto v = real()) return Any(NSDate::dateWithTimeIntervalSinceReferenceDate(*v));
            return std::nullopt;
        case tagArray:
            if (auto v = array(depth)) return Any(std::move(*v));
            return std::nullopt;
        case tagDictionary: {
            auto members = count();
            if (!members) return std::nullopt;
            AnyDictionary dictionary;
            for (std::size_t i = 0; i < *members; ++i) {
                auto key = text();
                if (!key) return std::nullopt;
                auto member = value(depth + 1);
                // emplace() reports false for a key already present, so a dictionary that names
                // the same key twice is refused instead of one member silently winning.
                if (!member || !dictionary.emplace(std::move(*key), std::move(*member)).second) return std::nullopt;
            }
            return Any(std::move(dictionary));
        }
        // An unknown tag ends the decoding, as nothing tells how many bytes its payload takes.
        default:
            return std::nullopt;
        }
    }
    std::optional<AnyArray> array(int depth) {
        auto members = count();
        if (!members) return std::nullopt;
        // Grown as members are read, never from the count: a count is only
        // a claim until its members have arrived.
        AnyArray values;
        for (std::size_t i = 0; i < *members; ++i) {
            auto member = value(depth + 1);
            if (!member) return std::nullopt;
            values.push_back(std::move(*member));
        }
        return values;
    }

private:
    std::span<const std::uint8_t> in_;
    std::size_t at_ = 0;
    std::size_t values_ = 0;
};

}  // namespace

std::optional<std::vector<std::uint8_t>> encodeXPCMessage(const XPCMessage& message) {
    Writer writer;
    writer.byte(static_cast<std::uint8_t>(message.kind));
    writer.u64(message.id);
    switch (message.kind) {
    case XPCMessage::Kind::call:
        if (!writer.text(message.selector) || !writer.array(message.values, 0)) return std::nullopt;
        break;
    case XPCMessage::Kind::reply:
        if (!writer.array(message.values, 0)) return std::nullopt;
        break;
    case XPCMessage::Kind::noReply:
        break;
    }
    // The move is spelled out because a member of a local object is not moved implicitly; without
    // it the whole buffer would be copied.
    return std::move(writer.out);
}

std::optional<std::vector<std::uint8_t>> encodeXPCFrame(const XPCMessage& message) {
    auto body = encodeXPCMessage(message);
    if (!body || body->size() > UINT32_MAX) return std::nullopt;
    std::vector<std::uint8_t> frame(kXPCFrameHeaderSize + body->size());
    auto length = static_cast<std::uint32_t>(body->size());
    // Fills the header from the most significant byte down, as xpcFrameLength() reads it. For a
    // body of 258 bytes the last two header bytes are 1 and 2.
    for (std::size_t i = 0; i < kXPCFrameHeaderSize; ++i)
        frame[i] = static_cast<std::uint8_t>(length >> (8 * (kXPCFrameHeaderSize - 1 - i)));
    std::memcpy(frame.data() + kXPCFrameHeaderSize, body->data(), body->size());
    return frame;
}

// Takes a body without its frame header. The kind byte is compared with the known kinds before it
// becomes a Kind, so the enum never holds a number from the wire that it does not define.
std::optional<XPCMessage> decodeXPCMessage(std::span<const std::uint8_t> body) {
    Reader reader(body);
    auto kind = reader.byte();
    auto id = reader.fixed(8);
    if (!kind || !id) return std::nullopt;
    XPCMessage message;
    message.id = *id;
    switch (*kind) {
    case static_cast<std::uint8_t>(XPCMessage::Kind::call): {
        message.kind = XPCMessage::Kind::call;
        auto selector = reader.text();
        // A call must name a selector, so an empty one is refused just like one that is cut short
        // or not UTF-8.
        if (!selector || selector->empty()) return std::nullopt;
        message.selector = std::move(*selector);
        auto values = reader.array(0);
        if (!values) return std::nullopt;
        message.values = std::move(*values);
        break;
    }
    case static_cast<std::uint8_t>(XPCMessage::Kind::reply): {
        message.kind = XPCMessage::Kind::reply;
        auto values = reader.array(0);
        if (!values) return std::nullopt;
        message.values = std::move(*values);
        break;
    }
    case static_cast<std::uint8_t>(XPCMessage::Kind::noReply):
        message.kind = XPCMessage::Kind::noReply;
        break;
    default:
        return std::nullopt;
    }
    // The body must be used up exactly: a noReply with one byte after its id is refused.
    if (!reader.done()) return std::nullopt;
    return message;
}

// The parameter is really a pointer, so the caller must have kXPCFrameHeaderSize bytes ready. The
// result is the size of the body without the header, as the peer announced it; no limit is applied
// here.
std::uint32_t xpcFrameLength(const std::uint8_t header[kXPCFrameHeaderSize]) {
    std::uint32_t length = 0;
    for (std::size_t i = 0; i < kXPCFrameHeaderSize; ++i) length = (length << 8) | header[i];
    return length;
}
