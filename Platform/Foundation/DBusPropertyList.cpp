/*
 * Turns dictionaries of property-list values into a{sv} bodies of sd-bus messages and back. On
 * each side a dictionary function and a variant function call each other and hand the nesting
 * depth along, starting from 0. Writing filters out unsupported members first, so such a value
 * costs only itself and not the message. Reading consumes and drops a value of unsupported type,
 * and only a negative result ends it. The message keeps one current position, so on success each
 * container opened or entered is closed or exited in reverse order.
 */
#include "Foundation/DBusPropertyList.h"

#include <cstring>
#include <limits>
#include <unicode/utf8.h>

namespace {

// Written in front of the seconds and compared on reading; a struct with another tag is skipped
// rather than taken for a date.
constexpr const char* kDateTag = "date";

// Decides before anything is written, because an opened container can't be taken back. Values of
// the outermost dictionary are tested at depth 0, so sixteen levels of containers below it pass
// (depths 0 to 15), and one at depth 16 is dropped with everything in it.
bool representable(const Any& value, int depth) {
    switch (value.kind()) {
        case Any::Kind::null:
        case Any::Kind::object:
            return false;
        case Any::Kind::string:
            return DBusIsValidString(*value.asString());
        case Any::Kind::array:
        case Any::Kind::dictionary:
            return depth < kDBusPropertyListMaxDepth;
        default:
            return true;
    }
}

int appendDictionaryBody(sd_bus_message* m, const Any::Dictionary& dictionary, int depth);

// Writes one value as a complete variant. Callers test it with representable first; a null or
// object that arrives here anyway gives -EINVAL.
int appendVariant(sd_bus_message* m, const Any& value, int depth) {
    switch (value.kind()) {
        case Any::Kind::boolean:
            // sd-bus takes a boolean as an int. Variadic arguments are not converted to the type
            // letter, so the casts here and below must give the exact width.
            return sd_bus_message_append(m, "v", "b", static_cast<int>(*value.asBool()));
        case Any::Kind::integer:
            return sd_bus_message_append(m, "v", "x", static_cast<int64_t>(*value.asInteger()));
        case Any::Kind::unsignedInteger:
            return sd_bus_message_append(m, "v", "t", static_cast<uint64_t>(*value.asUnsigned()));
        case Any::Kind::real:
            return sd_bus_message_append(m, "v", "d", *value.asReal());
        case Any::Kind::string:
            return sd_bus_message_append(m, "v", "s", value.asString()->c_str());
        case Any::Kind::date:
            return sd_bus_message_append(m, "v", "(sd)", kDateTag, value.asDate()->timeIntervalSinceReferenceDate());
        case Any::Kind::data: {
            int r = sd_bus_message_open_container(m, 'v', "ay");
            if (r < 0) return r;
            const NSData& data = *value.asData();
            r = sd_bus_message_append_array(m, 'y', data.bytes(), data.length());
            if (r < 0) return r;
            return sd_bus_message_close_container(m);
        }
        case Any::Kind::array: {
            // Two containers are open from here, the variant and the array inside it, hence the
            // two closing calls at the end.
            int r = sd_bus_message_open_container(m, 'v', "av");
            if (r >= 0) r = sd_bus_message_open_container(m, 'a', "v");
            if (r < 0) return r;
            for (const Any& element : *value.asArray()) {
                // Dropped elements leave no gap: [1, null, 2] travels as [1, 2], so later
                // positions shift.
                if (!representable(element, depth + 1)) continue;
                if ((r = appendVariant(m, element, depth + 1)) < 0) return r;
            }
            r = sd_bus_message_close_container(m);
            if (r < 0) return r;
            return sd_bus_message_close_container(m);
        }
        case Any::Kind::dictionary: {
            int r = sd_bus_message_open_container(m, 'v', "a{sv}");
            if (r >= 0) r = appendDictionaryBody(m, *value.asDictionary(), depth + 1);
            if (r < 0) return r;
            return sd_bus_message_close_container(m);
        }
        case Any::Kind::null:
        case Any::Kind::object:
            break;
    }
    return -EINVAL;
}

int appendDictionaryBody(sd_bus_message* m, const Any::Dictionary& dictionary, int depth) {
    int r = sd_bus_message_open_container(m, 'a', "{sv}");
    if (r < 0) return r;
    for (const auto& [key, value] : dictionary) {
        // Tested before the entry is opened, since a dictionary entry must hold both a key and a
        // value.
        if (!DBusIsValidString(key) || !representable(value, depth)) continue;
        if ((r = sd_bus_message_open_container(m, 'e', "sv")) < 0) return r;
        if ((r = sd_bus_message_append(m, "s", key.c_str())) < 0) return r;
        if ((r = appendVariant(m, value, depth)) < 0) return r;
        if ((r = sd_bus_message_close_container(m)) < 0) return r;
    }
    return sd_bus_message_close_container(m);
}

int readDictionaryBody(sd_bus_message* m, Any::Dictionary& dictionary, int depth);

// Reads one basic value sent as `Wire` and keeps it as `Stored`.
template <class Wire, class Stored>
int readBasic(sd_bus_message* m, char type, Any& out) {
    // sd-bus writes through an untyped pointer, so Wire must have the width that `type` names,
    // such as int16_t for n.
    Wire value{};
    int r = sd_bus_message_read_basic(m, type, &value);
    out = Any(static_cast<Stored>(value));
    return r;
}

// Reads the variant at the current position: 1 with a value, 0 when skipped.
int readVariant(sd_bus_message* m, Any& out, int depth) {
    char type = 0;
    const char* contents = nullptr;
    int r = sd_bus_message_peek_type(m, &type, &contents);
    // Zero means nothing is left to read, which is an error here because callers expect a value.
    if (r <= 0) return r < 0 ? r : -EBADMSG;
    if (type != 'v' || !contents) return -EBADMSG;
    std::string signature = contents;
    if ((r = sd_bus_message_enter_container(m, 'v', signature.c_str())) < 0) return r;

    int result = 1;
    if (signature.size() == 1) {
        switch (signature[0]) {
            case 'b': {
                // sd-bus stores a boolean as an int; a bool here would be overrun.
                int v = 0;
                r = sd_bus_message_read_basic(m, 'b', &v);
                out = Any(v != 0);
                break;
            }
            case 'y': r = readBasic<uint8_t, unsigned>(m, 'y', out); break;
            case 'n': r = readBasic<int16_t, int>(m, 'n', out); break;
            case 'q': r = readBasic<uint16_t, unsigned>(m, 'q', out); break;
            case 'i': r = readBasic<int32_t, long long>(m, 'i', out); break;
            case 'u': r = readBasic<uint32_t, unsigned long long>(m, 'u', out); break;
            case 'x': r = readBasic<int64_t, long long>(m, 'x', out); break;
            case 't': r = readBasic<uint64_t, unsigned long long>(m, 't', out); break;
            case 'd': r = readBasic<double, double>(m, 'd', out); break;
            case 's':
            case 'o':
            case 'g': {
                const char* v = nullptr;
                r = sd_bus_message_read_basic(m, signature[0], &v);
                out = Any(std::string(v ? v : ""));
                break;
            }
            default:
                // The value must still be consumed, because sd-bus refuses to exit a container
                // with unread contents.
                r = sd_bus_message_skip(m, signature.c_str());
                result = 0;
        }
    } else if (signature == "ay") {
        const void* bytes = nullptr;
        size_t size = 0;
        r = sd_bus_message_read_array(m, 'y', &bytes, &size);
        if (r >= 0) out = Any(NSData(bytes, size));
    } else if (signature == "(sd)") {
        const char* tag = nullptr;
        double seconds = 0;
        r = sd_bus_message_read(m, "(sd)", &tag, &seconds);
        // The struct has been read in full by now, so a foreign tag only drops the value. A failed
        // read also lands in the else branch, but the check of r below reports it.
        if (r >= 0 && tag && std::strcmp(tag, kDateTag) == 0)
            out = Any(NSDate::dateWithTimeIntervalSinceReferenceDate(seconds));
        else
            result = 0;
    } else if (signature == "av" && depth < kDBusPropertyListMaxDepth) {
        Any::Array array;
        r = sd_bus_message_enter_container(m, 'a', "v");
        // The loop ends with r positive at the end of the array or negative on an error. A skipped
        // element gives 0 and reading goes on with the next.
        while (r >= 0 && (r = sd_bus_message_at_end(m, 0)) == 0) {
            Any element;
            r = readVariant(m, element, depth + 1);
            if (r > 0) array.push_back(std::move(element));
        }
        if (r >= 0) r = sd_bus_message_exit_container(m);
        out = Any(std::move(array));
    } else if (signature == "a{sv}" && depth < kDBusPropertyListMaxDepth) {
        Any::Dictionary dictionary;
        r = readDictionaryBody(m, dictionary, depth + 1);
        out = Any(std::move(dictionary));
    } else {
        // Containers at the depth limit come here too, so nesting that is too deep loses that
        // branch and not the whole message.
        r = sd_bus_message_skip(m, signature.c_str());
        result = 0;
    }
    if (r < 0) return r;
    if ((r = sd_bus_message_exit_container(m)) < 0) return r;
    return result;
}

// `depth` is that of the values in this dictionary; the caller has already counted the dictionary
// itself.
int readDictionaryBody(sd_bus_message* m, Any::Dictionary& dictionary, int depth) {
    int r = sd_bus_message_enter_container(m, 'a', "{sv}");
    if (r < 0) return r;
    // Entering gives 0 once no entry is left, which ends the loop without an error.
    while ((r = sd_bus_message_enter_container(m, 'e', "sv")) > 0) {
        const char* key = nullptr;
        if ((r = sd_bus_message_read_basic(m, 's', &key)) < 0) return r;
        std::string name = key ? key : "";
        Any value;
        if ((r = readVariant(m, value, depth)) < 0) return r;
        // The last readable value of a repeated key wins; a skipped one leaves an earlier value in
        // place.
        if (r > 0) dictionary.insert_or_assign(std::move(name), std::move(value));
        if ((r = sd_bus_message_exit_container(m)) < 0) return r;
    }
    if (r < 0) return r;
    return sd_bus_message_exit_container(m);
}

}  // namespace

bool DBusIsValidString(const std::string& text) {
    // U8_NEXT works with 32-bit signed indexes, so longer texts are refused before the size is
    // narrowed.
    if (text.size() > static_cast<std::size_t>(std::numeric_limits<int32_t>::max())) return false;
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
    int32_t length = static_cast<int32_t>(text.size());
    for (int32_t i = 0; i < length;) {
        UChar32 c = 0;
        U8_NEXT(bytes, i, length, c);
        // U8_NEXT gives a negative code point for malformed bytes, so one comparison covers these
        // and NUL. For "a" followed by a lone 0xC3 the first round gives 0x61 and the second a
        // negative value. An empty text is valid.
        if (c <= 0 || U_IS_UNICODE_NONCHAR(c)) return false;
    }
    return true;
}

// After a failure the message may be partly written, with containers still open.
int DBusAppendPropertyListDictionary(sd_bus_message* message, const Any::Dictionary& dictionary) {
    return appendDictionaryBody(message, dictionary, 0);
}

// Entries go straight into the caller's dictionary: what it held before stays unless a key is
// repeated, and a failed read can leave the entries read so far.
int DBusReadPropertyListDictionary(sd_bus_message* message, Any::Dictionary& dictionary) {
    return readDictionaryBody(message, dictionary, 0);
}
