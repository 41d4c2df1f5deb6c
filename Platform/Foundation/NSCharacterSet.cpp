/*
 * Implements character sets on top of ICU's UnicodeSet. Each set is built in a local, changeable
 * UnicodeSet, then passed through frozen() into const storage that copies of the NSCharacterSet
 * share. Operations that derive a set thaw a copy, edit it and freeze the result, so the operands
 * never change. The named sets are built on first use, either from ASCII lists for URL components
 * or from ICU patterns over Unicode categories.
 */
#include "Foundation/NSCharacterSet.h"

#include <unicode/uniset.h>
#include <unicode/unistr.h>

// Wraps the ICU set so that the header needs no ICU types.
struct NSCharacterSet::Storage {
    icu::UnicodeSet set;
};

namespace {

// Freezing has to come last, because a frozen set ignores assignment as well as edits. Once
// frozen, the set can be read from several threads without a lock.
std::shared_ptr<const NSCharacterSet::Storage> frozen(icu::UnicodeSet set) {
    auto storage = std::make_shared<NSCharacterSet::Storage>();
    storage->set = std::move(set);
    storage->set.freeze();
    return storage;
}

// ASCII characters that URL components allow unescaped, beside letters and
// digits. Paths leave ";" out (it once started a parameter part); hosts
// take the brackets of IP literals.
constexpr const char* kUnreserved = "-._~";
constexpr const char* kSubDelims = "!$&'()*+,;=";

// A frozen set's copies stay frozen (and ignore changes): edit a thawed clone.
icu::UnicodeSet thawed(const icu::UnicodeSet& set) {
    std::unique_ptr<icu::UnicodeSet> clone(set.cloneAsThawed());
    return *clone;
}

}  // namespace

NSCharacterSet::NSCharacterSet() : storage_(frozen(icu::UnicodeSet())) {}

NSCharacterSet NSCharacterSet::fromPattern(const char* pattern) {
    UErrorCode status = U_ZERO_ERROR;
    icu::UnicodeSet set(icu::UnicodeString(pattern, -1, US_INV), status);
    if (U_FAILURE(status)) set.clear();
    return NSCharacterSet(frozen(std::move(set)));
}

NSCharacterSet NSCharacterSet::characterSetWithCharactersInString(std::string_view utf8) {
    icu::UnicodeSet set;
    // addAll adds each code point of the text on its own, where add would take a longer text as
    // one multi-character element. Malformed UTF-8 turns into U+FFFD, which then becomes a member.
    set.addAll(icu::UnicodeString::fromUTF8(icu::StringPiece(utf8.data(), static_cast<int32_t>(utf8.size()))));
    return NSCharacterSet(frozen(std::move(set)));
}

NSCharacterSet NSCharacterSet::characterSetWithRange(char32_t location, char32_t length) {
    icu::UnicodeSet set;
    if (length > 0 && location <= 0x10FFFF) {
        // The comparison is arranged so that no sum can wrap. Location 0x41 with length 26 ends at
        // 0x5A; location 0x10FFFE with length 5 compares 4 with 1 and is cut off at 0x10FFFF.
        char32_t last = length - 1 > 0x10FFFF - location ? 0x10FFFF : location + length - 1;
        set.add(static_cast<UChar32>(location), static_cast<UChar32>(last));
    }
    return NSCharacterSet(frozen(std::move(set)));
}

namespace {
// Joins the ASCII letters and digits with the given extra characters. "%" is in none of the lists
// passed here, so it is outside all the URL sets.
NSCharacterSet asciiSet(const std::string& extra) {
    return NSCharacterSet::characterSetWithCharactersInString(
               "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789")
        .setByFormingUnionWithCharacterSet(NSCharacterSet::characterSetWithCharactersInString(extra));
}
}  // namespace

// The standard sets are made once and never destroyed: worker threads may
// still trim and split text while the process exits.

const NSCharacterSet& NSCharacterSet::URLFragmentAllowedCharacterSet() {
    static const NSCharacterSet& set = *new NSCharacterSet(asciiSet(std::string(kUnreserved) + kSubDelims + ":@/?"));
    return set;
}
const NSCharacterSet& NSCharacterSet::URLHostAllowedCharacterSet() {
    static const NSCharacterSet& set = *new NSCharacterSet(asciiSet(std::string(kUnreserved) + kSubDelims + ":[]"));
    return set;
}
const NSCharacterSet& NSCharacterSet::URLPasswordAllowedCharacterSet() {
    // ":", "@" and "/" stay out, since they would end the password or user part of a URL.
    static const NSCharacterSet& set = *new NSCharacterSet(asciiSet(std::string(kUnreserved) + kSubDelims));
    return set;
}
const NSCharacterSet& NSCharacterSet::URLPathAllowedCharacterSet() {
    static const NSCharacterSet& set = *new NSCharacterSet(asciiSet(std::string(kUnreserved) + "!$&'()*+,=" + ":@/"));
    return set;
}
const NSCharacterSet& NSCharacterSet::URLQueryAllowedCharacterSet() {
    // "&", "=" and "+" are members, so text escaped with this set keeps them: "a&b" comes through
    // unchanged.
    static const NSCharacterSet& set = *new NSCharacterSet(asciiSet(std::string(kUnreserved) + kSubDelims + ":@/?"));
    return set;
}
const NSCharacterSet& NSCharacterSet::URLUserAllowedCharacterSet() {
    static const NSCharacterSet& set = *new NSCharacterSet(asciiSet(std::string(kUnreserved) + kSubDelims));
    return set;
}

const NSCharacterSet& NSCharacterSet::alphanumericCharacterSet() {
    // Combining marks count as members, so a letter written as base plus accent stays whole;
    // numbers include forms such as fractions and Roman numerals, not just digits.
    static const NSCharacterSet& set = *new NSCharacterSet(fromPattern("[\\p{L}\\p{M}\\p{N}]"));
    return set;
}
const NSCharacterSet& NSCharacterSet::decimalDigitCharacterSet() {
    // Covers the decimal digits of all scripts, not just 0 to 9.
    static const NSCharacterSet& set = *new NSCharacterSet(fromPattern("[\\p{Nd}]"));
    return set;
}
const NSCharacterSet& NSCharacterSet::letterCharacterSet() {
    static const NSCharacterSet& set = *new NSCharacterSet(fromPattern("[\\p{L}\\p{M}]"));
    return set;
}
const NSCharacterSet& NSCharacterSet::lowercaseLetterCharacterSet() {
    static const NSCharacterSet& set = *new NSCharacterSet(fromPattern("[\\p{Ll}]"));
    return set;
}
const NSCharacterSet& NSCharacterSet::uppercaseLetterCharacterSet() {
    // Titlecase letters, such as U+01C5, count as uppercase here.
    static const NSCharacterSet& set = *new NSCharacterSet(fromPattern("[\\p{Lu}\\p{Lt}]"));
    return set;
}
const NSCharacterSet& NSCharacterSet::punctuationCharacterSet() {
    // "$" and "+" are not members: Unicode classes them as symbols.
    static const NSCharacterSet& set = *new NSCharacterSet(fromPattern("[\\p{P}]"));
    return set;
}
const NSCharacterSet& NSCharacterSet::symbolCharacterSet() {
    static const NSCharacterSet& set = *new NSCharacterSet(fromPattern("[\\p{S}]"));
    return set;
}
const NSCharacterSet& NSCharacterSet::controlCharacterSet() {
    // Format characters (Cf), such as the zero-width joiner U+200D, are members beside the control
    // codes.
    static const NSCharacterSet& set = *new NSCharacterSet(fromPattern("[\\p{Cc}\\p{Cf}]"));
    return set;
}
const NSCharacterSet& NSCharacterSet::whitespaceCharacterSet() {
    // Holds spaces and the tab but no line breaks; the no-break space U+00A0 is a member through
    // Zs.
    static const NSCharacterSet& set = *new NSCharacterSet(fromPattern("[\\p{Zs}\\u0009]"));
    return set;
}
const NSCharacterSet& NSCharacterSet::whitespaceAndNewlineCharacterSet() {
    // Equals the whitespace and newline sets together: Z brings in U+2028 and U+2029 as well as
    // the spaces.
    static const NSCharacterSet& set = *new NSCharacterSet(fromPattern("[\\p{Z}\\u0009-\\u000D\\u0085]"));
    return set;
}
const NSCharacterSet& NSCharacterSet::newlineCharacterSet() {
    static const NSCharacterSet& set = *new NSCharacterSet(fromPattern("[\\u000A-\\u000D\\u0085\\u2028\\u2029]"));
    return set;
}

bool NSCharacterSet::characterIsMember(char32_t character) const {
    // The range test comes before the cast, since a large char32_t could turn negative as a
    // UChar32.
    return character <= 0x10FFFF && storage_->set.contains(static_cast<UChar32>(character));
}

NSCharacterSet NSCharacterSet::invertedSet() const {
    icu::UnicodeSet set = thawed(storage_->set);
    // The complement is taken over U+0000 to U+10FFFF, so inverting the empty set gives every code
    // point.
    set.complement();
    return NSCharacterSet(frozen(std::move(set)));
}

NSCharacterSet NSCharacterSet::setByFormingUnionWithCharacterSet(const NSCharacterSet& other) const {
    icu::UnicodeSet set = thawed(storage_->set);
    set.addAll(other.storage_->set);
    return NSCharacterSet(frozen(std::move(set)));
}

NSCharacterSet NSCharacterSet::setBySubtractingCharacterSet(const NSCharacterSet& other) const {
    icu::UnicodeSet set = thawed(storage_->set);
    set.removeAll(other.storage_->set);
    return NSCharacterSet(frozen(std::move(set)));
}

bool NSCharacterSet::operator==(const NSCharacterSet& other) const { return storage_->set == other.storage_->set; }
