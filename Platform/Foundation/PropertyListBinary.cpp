// The binary property-list form ("bplist00"). The reader trusts nothing in
// the file: every offset, count, object reference and integer size is
// checked against the buffer, references that lead back into an object being
// read are refused, and the work spent on objects referenced many times is
// bounded.

#include <cmath>
#include <cstring>
#include <map>
#include <unicode/ustring.h>

#include "Foundation/PropertyListFormats.h"
#include "Foundation/TextDecoding.h"

namespace foundation_detail {

namespace {

// Objects start right after the 8-byte header, the offset table follows them, and the trailer
// takes the last 32 bytes of the file.
constexpr std::size_t kHeaderSize = 8;
constexpr std::size_t kTrailerSize = 32;

// Reads the most significant byte first whatever the byte order of the machine: 01 2C gives 300.
// The caller must have checked that the bytes exist.
std::uint64_t readBigEndian(const std::uint8_t* p, std::size_t size) {
    std::uint64_t value = 0;
    for (std::size_t i = 0; i < size; ++i) value = (value << 8) | p[i];
    return value;
}

// Reads one buffer. read() checks the trailer, then object() finds an object by its number and
// decode() reads it by its marker; containers come back to object() through reference(). All
// object bytes must lie before tableOffset_. The buffer is borrowed and must outlive the reader.
class BinaryReader {
public:
    BinaryReader(const std::uint8_t* bytes, std::size_t length, std::string* error)
        : bytes_(bytes), length_(length), error_(error) {}

    std::optional<Any> read() {
        // The smallest accepted length is 8 + 32 + 1 = 41 bytes; it also makes the pointer
        // arithmetic for the trailer valid.
        if (length_ < kHeaderSize + kTrailerSize + 1) return fail("too short");
        if (std::memcmp(bytes_, "bplist00", kHeaderSize) != 0) return fail("not a bplist00 file");
        const std::uint8_t* trailer = bytes_ + length_ - kTrailerSize;
        // Within the trailer, byte 6 is the width of a table entry, byte 7 the width of an object
        // reference, and three 8-byte numbers follow: the object count, the top object and the
        // table's offset.
        offsetSize_ = trailer[6];
        refSize_ = trailer[7];
        objectCount_ = readBigEndian(trailer + 8, 8);
        std::uint64_t top = readBigEndian(trailer + 16, 8);
        tableOffset_ = readBigEndian(trailer + 24, 8);
        if (offsetSize_ < 1 || offsetSize_ > 8) return fail("offset size out of range");
        if (refSize_ < 1 || refSize_ > 8) return fail("object reference size out of range");
        if (objectCount_ < 1) return fail("no objects");
        if (top >= objectCount_) return fail("top object out of range");
        std::uint64_t tableEnd = length_ - kTrailerSize;
        if (tableOffset_ < kHeaderSize + 1 || tableOffset_ > tableEnd) return fail("offset table out of range");
        // Dividing the space left instead of multiplying the count keeps a huge count from
        // overflowing and passing the test.
        if (objectCount_ > (tableEnd - tableOffset_) / offsetSize_) return fail("offset table overruns the trailer");
        // Each object takes at least one byte before the table.
        if (objectCount_ > tableOffset_ - kHeaderSize) return fail("more objects than bytes");
        // Objects referenced from many places are read once per reference;
        // the budget keeps a small file from expanding into a huge value.
        budget_ = 16 * static_cast<std::uint64_t>(length_) + 4096;
        // The count is now known to be smaller than the file's length, so this allocation stays in
        // proportion to the input.
        active_.assign(static_cast<std::size_t>(objectCount_), false);
        return object(top, 0);
    }

private:
    // Keeps the first message, which comes from the deepest failing object, and leaves alone any
    // text the caller already had in the string. The returned nullopt converts to whatever
    // optional type the calling method returns.
    std::nullopt_t fail(const std::string& text) {
        if (error_ && error_->empty()) *error_ = "Binary property list: " + text + ".";
        return std::nullopt;
    }

    std::optional<std::uint64_t> offsetOf(std::uint64_t index) {
        // The index must be below objectCount_, which read() checks for the top object and
        // reference() for all others; the table was checked to hold that many entries.
        std::uint64_t offset = readBigEndian(bytes_ + tableOffset_ + index * offsetSize_, offsetSize_);
        if (offset < kHeaderSize || offset >= tableOffset_) {
            fail("object offset out of range");
            return std::nullopt;
        }
        return offset;
    }

    // True when `size` bytes from `offset` lie inside the object area.
    bool fits(std::uint64_t offset, std::uint64_t size) const {
        // The first test makes the subtraction in the second one valid. Adding offset and size
        // instead could wrap around and accept a range outside the buffer.
        return offset <= tableOffset_ && size <= tableOffset_ - offset;
    }

    // The count of a container, text or data: the low nibble, or an integer
    // object that follows the marker when the nibble is 15.
    std::optional<std::uint64_t> count(std::uint64_t& cursor, std::uint8_t marker) {
        // Moves the cursor past any extra count bytes, so that it ends on the first byte of the
        // contents. The text marker 5F followed by 10 14 means 20 characters: nibble 15, a
        // one-byte integer, then the value 20.
        std::uint64_t n = marker & 0x0F;
        if (n != 0x0F) return n;
        if (!fits(cursor, 1)) return fail("count runs past the objects");
        std::uint8_t intMarker = bytes_[cursor++];
        if ((intMarker & 0xF0) != 0x10) return fail("count is not an integer");
        std::uint64_t size = 1ull << (intMarker & 0x0F);
        if (size > 8) return fail("count integer too large");
        if (!fits(cursor, size)) return fail("count runs past the objects");
        n = readBigEndian(bytes_ + cursor, size);
        cursor += size;
        return n;
    }

    std::optional<Any> object(std::uint64_t index, std::size_t depth) {
        if (depth > kPropertyListMaxDepth) return fail("nesting too deep");
        // The budget is spent per visit and not per distinct object, since ten references to one
        // array cost ten readings. A file of 100 bytes may make 16 * 100 + 4096 = 5696 visits.
        if (budget_ == 0) return fail("too many object references");
        --budget_;
        if (active_[index]) return fail("an object contains itself");
        auto offset = offsetOf(index);
        if (!offset) return std::nullopt;
        // The mark is set only while the object is being decoded. A reference back to it from
        // inside is a cycle and fails, whereas two siblings may share one object because the mark
        // is gone by the second visit.
        active_[index] = true;
        auto result = decode(*offset, depth);
        active_[index] = false;
        return result;
    }

    std::optional<Any> decode(std::uint64_t offset, std::size_t depth) {
        std::uint8_t marker = bytes_[offset];
        // offsetOf placed the marker before the table, so the cursor is at most tableOffset_ here,
        // and count() advances it only after fits(). The subtractions tableOffset_ - cursor below
        // rely on this.
        std::uint64_t cursor = offset + 1;
        std::uint8_t low = marker & 0x0F;
        switch (marker >> 4) {
            case 0x0:
                // Only the two booleans of this marker group are read; the null marker 00 is
                // refused with the rest.
                if (marker == 0x08) return Any(false);
                if (marker == 0x09) return Any(true);
                return fail("unsupported object marker");
            case 0x1: {
                if (low > 4) return fail("integer size out of range");
                // The low nibble is the power of two of the width: 0 to 4 mean 1, 2, 4, 8 and 16
                // bytes.
                std::uint64_t size = 1ull << low;
                if (!fits(cursor, size)) return fail("integer runs past the objects");
                if (size == 16) {
                    // 128-bit integers carry values beyond the signed 64-bit
                    // range; only those that fit in 64 bits are accepted.
                    std::uint64_t high = readBigEndian(bytes_ + cursor, 8);
                    std::uint64_t value = readBigEndian(bytes_ + cursor + 8, 8);
                    if (high == 0) {
                        // Values that fit the signed type are returned as signed, so an unsigned
                        // result means the number is above INT64_MAX.
                        if (value <= static_cast<std::uint64_t>(INT64_MAX)) return Any(static_cast<std::int64_t>(value));
                        return Any(value);
                    }
                    // All ones above and a set top bit below are the sign extension of a negative
                    // 64-bit number: sixteen FF bytes read as -1.
                    if (high == ~0ull && value > static_cast<std::uint64_t>(INT64_MAX))
                        return Any(static_cast<std::int64_t>(value));
                    return fail("integer out of range");
                }
                // Shorter values are filled with zeros from the left, so 10 FF reads as 255, while
                // eight FF bytes become -1 in the cast below.
                std::uint64_t value = readBigEndian(bytes_ + cursor, size);
                // Only eight-byte integers are signed; shorter ones are unsigned.
                return Any(static_cast<std::int64_t>(value));
            }
            case 0x2: {
                if (low == 2) {
                    if (!fits(cursor, 4)) return fail("real runs past the objects");
                    // The bits are assembled as an integer first and then copied into the float,
                    // which gives the right value on either byte order and avoids reading memory
                    // through a wrong type.
                    auto bits = static_cast<std::uint32_t>(readBigEndian(bytes_ + cursor, 4));
                    float value;
                    std::memcpy(&value, &bits, 4);
                    return Any(static_cast<double>(value));
                }
                if (low == 3) {
                    if (!fits(cursor, 8)) return fail("real runs past the objects");
                    std::uint64_t bits = readBigEndian(bytes_ + cursor, 8);
                    double value;
                    std::memcpy(&value, &bits, 8);
                    return Any(value);
                }
                return fail("real size out of range");
            }
            case 0x3: {
                // A date has a single form, marker 33 with an 8-byte real that counts seconds from
                // the reference date and may be negative.
                if (marker != 0x33 || !fits(cursor, 8)) return fail("malformed date");
                std::uint64_t bits = readBigEndian(bytes_ + cursor, 8);
                double seconds;
                std::memcpy(&seconds, &bits, 8);
                return Any(NSDate::dateWithTimeIntervalSinceReferenceDate(seconds));
            }
            case 0x4: {
                auto n = count(cursor, marker);
                if (!n) return std::nullopt;
                if (!fits(cursor, *n)) return fail("data runs past the objects");
                return Any(NSData(bytes_ + cursor, static_cast<std::size_t>(*n)));
            }
            case 0x5: {
                auto n = count(cursor, marker);
                if (!n) return std::nullopt;
                if (!fits(cursor, *n)) return fail("text runs past the objects");
                std::string text(reinterpret_cast<const char*>(bytes_ + cursor), static_cast<std::size_t>(*n));
                // Bytes above 127 are refused because the result is used as UTF-8, and single
                // bytes of another encoding would make it invalid.
                for (unsigned char c : text)
                    if (c >= 0x80) return fail("an ASCII text holds a byte above 127");
                return Any(std::move(text));
            }
            case 0x6: {
                auto n = count(cursor, marker);
                if (!n) return std::nullopt;
                // The count is in 16-bit units, not bytes. The division comes first because *n * 2
                // could wrap to a small number for a huge count.
                if (*n > (tableOffset_ - cursor) / 2 || !fits(cursor, *n * 2)) return fail("text runs past the objects");
                auto text = utf16BigEndianToUTF8(bytes_ + cursor, static_cast<std::size_t>(*n));
                if (!text) return fail("malformed UTF-16 text");
                return Any(std::move(*text));
            }
            case 0x8: {
                // Keyed-archive identifiers read as {"CF$UID": n}, their XML form.
                std::uint64_t size = static_cast<std::uint64_t>(low) + 1;
                if (!fits(cursor, size)) return fail("identifier runs past the objects");
                std::uint64_t value = readBigEndian(bytes_ + cursor, static_cast<std::size_t>(size));
                // The mask clears the top bit, so the identifier stays non-negative as a signed
                // integer.
                return Any(Any::Dictionary{{"CF$UID", Any(static_cast<std::int64_t>(value & 0x7FFFFFFFFFFFFFFFull))}});
            }
            case 0xA:
            case 0xC: {
                // Marker 0xC is the format's set; it gives an array with the members in file
                // order.
                auto n = count(cursor, marker);
                if (!n) return std::nullopt;
                // This check also limits the reserve below: a count larger than the references
                // that fit in the file never reaches it.
                if (*n > (tableOffset_ - cursor) / refSize_) return fail("array runs past the objects");
                Any::Array array;
                array.reserve(static_cast<std::size_t>(*n));
                for (std::uint64_t i = 0; i < *n; ++i) {
                    auto member = reference(cursor + i * refSize_, depth);
                    if (!member) return std::nullopt;
                    array.push_back(std::move(*member));
                }
                return Any(std::move(array));
            }
            case 0xD: {
                auto n = count(cursor, marker);
                if (!n) return std::nullopt;
                if (*n > (tableOffset_ - cursor) / refSize_ / 2) return fail("dictionary runs past the objects");
                Any::Dictionary dictionary;
                for (std::uint64_t i = 0; i < *n; ++i) {
                    // All key references come first, then all value references. With two entries
                    // and one-byte references the keys are at cursor and cursor + 1, their values
                    // at cursor + 2 and cursor + 3.
                    auto key = reference(cursor + i * refSize_, depth);
                    if (!key) return std::nullopt;
                    if (!key->asString()) return fail("a dictionary key is not a text");
                    auto member = reference(cursor + (*n + i) * refSize_, depth);
                    if (!member) return std::nullopt;
                    // When a key occurs twice, the later entry replaces the earlier one.
                    dictionary[*key->asString()] = std::move(*member);
                }
                return Any(std::move(dictionary));
            }
            default: return fail("unsupported object marker");
        }
    }

    // The containers have checked that the reference bytes at this position exist, so only the
    // number read from them needs a test. The depth grows here, once for each step into a member.
    std::optional<Any> reference(std::uint64_t at, std::size_t depth) {
        std::uint64_t index = readBigEndian(bytes_ + at, refSize_);
        if (index >= objectCount_) return fail("object reference out of range");
        return object(index, depth + 1);
    }

    const std::uint8_t* bytes_;
    std::size_t length_;
    std::string* error_;
    std::size_t offsetSize_ = 0;
    std::size_t refSize_ = 0;
    std::uint64_t objectCount_ = 0;
    std::uint64_t tableOffset_ = 0;
    std::uint64_t budget_ = 0;
    // One flag per object, set while that object is on the current path from the top.
    std::vector<bool> active_;
};

// ---------------------------------------------------------------------------

std::size_t bytesFor(std::uint64_t value) {
    // The result is rounded up to 1, 2, 4 or 8, the widths an integer marker can express: 255
    // needs 1, 256 needs 2, 65536 needs 3 and gets 4, and 2^32 needs 5 and gets 8. Stopping at 8
    // also avoids a shift by 64 bits, which is undefined.
    std::size_t n = 1;
    while (n < 8 && (value >> (8 * n)) != 0) ++n;
    if (n == 3) n = 4;
    if (n > 4) n = 8;
    return n;
}

void appendBigEndian(std::vector<std::uint8_t>& out, std::uint64_t value, std::size_t size) {
    // The index counts down inside the condition because it is unsigned and could never fall below
    // zero.
    for (std::size_t i = size; i-- > 0;) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

// Writes in two passes: flatten() numbers all objects and notes the references, then encode()
// writes them in that order. The numbers must be complete first, since their count fixes the width
// of a reference. The object lists are never reset, so a writer serves one write, and they point
// into the value, which must stay unchanged until it ends.
class BinaryWriter {
public:
    explicit BinaryWriter(std::string* error) : error_(error) {}

    bool write(const Any& plist, std::vector<std::uint8_t>& out) {
        flatten(plist);
        // Sized by the count, which is one above the largest index, so each index fits; 256
        // objects already take two-byte references.
        refSize_ = bytesFor(objects_.size());
        out.assign({'b', 'p', 'l', 'i', 's', 't', '0', '0'});
        std::vector<std::uint64_t> offsets;
        offsets.reserve(objects_.size());
        for (const auto& entry : objects_) {
            // The position is noted before the object is written, so offsets[i] belongs to object
            // i, the number the references use.
            offsets.push_back(out.size());
            if (!encode(entry, out)) return false;
        }
        std::uint64_t tableOffset = out.size();
        // The table starts after the last object, so a width that holds its offset holds each
        // object's offset too.
        std::size_t offsetSize = bytesFor(tableOffset);
        for (auto offset : offsets) appendBigEndian(out, offset, offsetSize);
        // The trailer has to mirror what BinaryReader::read() expects: six zero bytes, the two
        // widths, then the count, the top object and the table offset in 8 bytes each. The top is
        // 0 because flatten() adds the outermost value first.
        out.insert(out.end(), 6, 0);
        out.push_back(static_cast<std::uint8_t>(offsetSize));
        out.push_back(static_cast<std::uint8_t>(refSize_));
        appendBigEndian(out, objects_.size(), 8);
        appendBigEndian(out, 0, 8);
        appendBigEndian(out, tableOffset, 8);
        return true;
    }

private:
    struct Entry {
        // Null for a text first met as a dictionary key, which has no Any of its own.
        const Any* value;
        std::vector<std::uint64_t> refs;  // members (keys first for dictionaries)
        const std::string* key = nullptr;  // set for entries that are dictionary keys
    };

    // Objects in depth-first order; equal texts (keys included) are stored once.
    std::uint64_t flatten(const Any& value) {
        if (auto* text = value.asString()) return textIndex(*text, &value, nullptr);
        std::uint64_t index = objects_.size();
        // The container takes its number before its members do. {"a": "a"} gives object 0, the
        // dictionary, and object 1, the shared text, with the references 1 and 1; it is written as
        // D1 01 01, then 51 61.
        objects_.push_back({&value, {}, nullptr});
        std::vector<std::uint64_t> refs;
        if (auto* array = value.asArray()) {
            for (const auto& member : *array) refs.push_back(flatten(member));
        } else if (auto* dictionary = value.asDictionary()) {
            // Two passes over the same dictionary keep the order equal, so key i and value i match
            // when the reader pairs them by position.
            for (const auto& [key, member] : *dictionary) refs.push_back(textIndex(key, nullptr, &key));
            for (const auto& [key, member] : *dictionary) refs.push_back(flatten(member));
        }
        // The entry is found again by index because the recursion may have grown objects_ and
        // moved its elements.
        objects_[index].refs = std::move(refs);
        return index;
    }

    std::uint64_t textIndex(const std::string& text, const Any* value, const std::string* key) {
        auto it = texts_.find(text);
        if (it != texts_.end()) return it->second;
        std::uint64_t index = objects_.size();
        // The text pointer is set for string values as well as for keys, so encode() handles both
        // in one way.
        objects_.push_back({value, {}, key ? key : value->asString()});
        texts_.emplace(text, index);
        return index;
    }

    static void marker(std::vector<std::uint8_t>& out, std::uint8_t kind, std::uint64_t count) {
        // Counts up to 14 fit in the marker. From 15 on the nibble is 15 and an integer follows,
        // even for 15 itself: 20 bytes of data start with 4F 10 14, and a text of 300 characters
        // with 5F 11 01 2C.
        if (count < 15) {
            out.push_back(static_cast<std::uint8_t>(kind << 4 | count));
            return;
        }
        out.push_back(static_cast<std::uint8_t>(kind << 4 | 0x0F));
        std::size_t size = bytesFor(count);
        out.push_back(static_cast<std::uint8_t>(0x10 | (size == 1 ? 0 : size == 2 ? 1 : size == 4 ? 2 : 3)));
        appendBigEndian(out, count, size);
    }

    bool encode(const Entry& entry, std::vector<std::uint8_t>& out) {
        // Must come before the value is used, since a text entry may have a null value pointer.
        if (entry.key) return encodeText(*entry.key, out);
        const Any& value = *entry.value;
        switch (value.kind()) {
            case Any::Kind::boolean: out.push_back(*value.asBool() ? 0x09 : 0x08); return true;
            case Any::Kind::integer: {
                std::int64_t v = *value.asInteger();
                // Negative numbers take the full eight bytes because the reader treats shorter
                // ones as unsigned: -1 written as the single byte FF would come back as 255.
                // Others take the smallest width, so 200 is written as 10 C8.
                if (v < 0) {
                    out.push_back(0x13);
                    appendBigEndian(out, static_cast<std::uint64_t>(v), 8);
                } else {
                    std::size_t size = bytesFor(static_cast<std::uint64_t>(v));
                    out.push_back(static_cast<std::uint8_t>(0x10 | (size == 1 ? 0 : size == 2 ? 1 : size == 4 ? 2 : 3)));
                    appendBigEndian(out, static_cast<std::uint64_t>(v), size);
                }
                return true;
            }
            case Any::Kind::unsignedInteger: {
                std::uint64_t v = *value.asUnsigned();
                // A value in the signed range is written as an ordinary 8-byte integer and reads
                // back as a signed one. A larger one would turn negative that way, so it goes into
                // 16 bytes with a zero upper half, which the reader returns as unsigned.
                if (v <= static_cast<std::uint64_t>(INT64_MAX)) {
                    out.push_back(0x13);
                    appendBigEndian(out, v, 8);
                } else {
                    out.push_back(0x14);
                    appendBigEndian(out, 0, 8);
                    appendBigEndian(out, v, 8);
                }
                return true;
            }
            case Any::Kind::real: {
                double d = *value.asReal();
                std::uint64_t bits;
                std::memcpy(&bits, &d, 8);
                out.push_back(0x23);
                appendBigEndian(out, bits, 8);
                return true;
            }
            case Any::Kind::date: {
                double d = value.asDate()->timeIntervalSinceReferenceDate();
                std::uint64_t bits;
                std::memcpy(&bits, &d, 8);
                out.push_back(0x33);
                appendBigEndian(out, bits, 8);
                return true;
            }
            case Any::Kind::data: {
                const auto& data = *value.asData();
                marker(out, 0x4, data.length());
                out.insert(out.end(), data.bytes(), data.bytes() + data.length());
                return true;
            }
            case Any::Kind::array:
                marker(out, 0xA, entry.refs.size());
                for (auto ref : entry.refs) appendBigEndian(out, ref, refSize_);
                return true;
            case Any::Kind::dictionary:
                // The references hold a key and a value for each entry, while the marker counts
                // entries.
                marker(out, 0xD, entry.refs.size() / 2);
                for (auto ref : entry.refs) appendBigEndian(out, ref, refSize_);
                return true;
            default:
                if (error_) *error_ = "Property list invalid for binary format.";
                return false;
        }
    }

    bool encodeText(const std::string& text, std::vector<std::uint8_t>& out) {
        bool ascii = true;
        for (unsigned char c : text)
            if (c >= 0x80) ascii = false;
        if (ascii) {
            marker(out, 0x5, text.size());
            out.insert(out.end(), text.begin(), text.end());
            return true;
        }
        // One UTF-8 byte yields at most one UTF-16 unit, so the text's length is enough, with one
        // more place for the terminator.
        std::vector<UChar> units(text.size() + 1);
        int32_t length = 0;
        UErrorCode status = U_ZERO_ERROR;
        u_strFromUTF8(units.data(), static_cast<int32_t>(units.size()), &length, text.data(),
                      static_cast<int32_t>(text.size()), &status);
        if (U_FAILURE(status)) {
            if (error_) *error_ = "Property list invalid for binary format: a text that is not UTF-8.";
            return false;
        }
        // The count is the number of UTF-16 units: the two bytes C3 A9 become one unit, written as
        // 61 00 E9, and a character outside the basic plane counts as two.
        marker(out, 0x6, static_cast<std::uint64_t>(length));
        for (int32_t i = 0; i < length; ++i) appendBigEndian(out, units[static_cast<std::size_t>(i)], 2);
        return true;
    }

    std::string* error_;
    std::vector<Entry> objects_;
    // Maps each text to its object number, so that a repeated key or string is stored once and
    // referred to again.
    std::map<std::string, std::uint64_t> texts_;
    std::size_t refSize_ = 1;
};

}  // namespace

std::optional<Any> readBinaryPropertyList(const std::uint8_t* bytes, std::size_t length, std::string* error) {
    return BinaryReader(bytes, length, error).read();
}

bool writeBinaryPropertyList(const Any& plist, std::vector<std::uint8_t>& out, std::string* error) {
    // Checked before the writer starts, so a value refused here leaves the output untouched. A
    // failure later in the writer can leave part of a file in it, so the bytes count only when the
    // result is true.
    if (auto problem = propertyListProblem(plist)) {
        if (error) *error = "Property list invalid for binary format: " + *problem + ".";
        return false;
    }
    return BinaryWriter(error).write(plist, out);
}

}  // namespace foundation_detail
