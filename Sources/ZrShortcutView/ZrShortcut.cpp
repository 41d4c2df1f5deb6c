/*
 * Turns a key code with modifier flags into display texts, hot-key numbers and stored forms, and
 * reads stored forms back. The create overloads all end in the one that masks the flags, while
 * initWithCoder builds its object directly. Key names come from a fixed table first, and the
 * keyboard layout is asked just for keys the table lacks. It is asked again on each call, so a
 * shortcut's text can change when the user switches layouts. Equality and hashing therefore rest
 * on the key code and flags alone, and reading back ignores the stored texts.
 */
#include "ZrShortcutView/ZrShortcut.h"

#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/locid.h>

#include <cmath>
#include <limits>
#include <utility>

#include "Carbon/CarbonEvents.h"
#include "Carbon/TextInputSources.h"

namespace {

struct KeyName {
    std::uint16_t keyCode;
    const char* name;
    // Set for names that keyEquivalent sends on through lower-casing instead of returning as they
    // stand.
    bool keypad;
};

// Keys named by the shortcut itself rather than by the layout.
constexpr KeyName kKeyNames[] = {
    {36, "\u21A9\uFE0E", false}, {48, "\u21E5", false}, {49, "Space", false}, {51, "\u232B", false},
    {53, "\u238B", false},       {114, "Help", false},  {115, "Home", false}, {116, "PageUp", false},
    {117, "\u2326", false},      {119, "End", false},   {121, "PageDown", false}, {123, "\u2190", false},
    {124, "\u2192", false},      {125, "\u2193", false}, {126, "\u2191", false},
    {65, ".", true},  {67, "*", true},  {69, "+", true},  {71, "\u2327", true}, {75, "/", true},
    {76, "\u23CE", true}, {78, "-", true}, {81, "=", true},
    {82, "0", true},  {83, "1", true},  {84, "2", true},  {85, "3", true},  {86, "4", true},
    {87, "5", true},  {88, "6", true},  {89, "7", true},  {91, "8", true},  {92, "9", true},
    {122, "F1", false}, {120, "F2", false}, {99, "F3", false},   {118, "F4", false},  {96, "F5", false},
    {97, "F6", false},  {98, "F7", false},  {100, "F8", false},  {101, "F9", false},  {109, "F10", false},
    {103, "F11", false}, {111, "F12", false}, {105, "F13", false}, {107, "F14", false}, {113, "F15", false},
    {106, "F16", false}, {64, "F17", false},  {79, "F18", false},  {80, "F19", false},
    // F20 types no character on any layout; without a name of its own it
    // could never be recorded, though it is a valid shortcut alone.
    {90, "F20", false},
};

// Null sends the caller on to the keyboard layout. The table has static storage, so a returned
// pointer stays valid.
const KeyName* tableEntry(std::uint16_t keyCode) {
    for (auto& entry : kKeyNames)
        if (entry.keyCode == keyCode) return &entry;
    return nullptr;
}

// Letters, marks, digits, punctuation and symbols: the characters a key
// name may consist of.
bool isNameCharacter(UChar32 c) {
    switch (u_charType(c)) {
        case U_UPPERCASE_LETTER: case U_LOWERCASE_LETTER: case U_TITLECASE_LETTER: case U_MODIFIER_LETTER:
        case U_OTHER_LETTER: case U_NON_SPACING_MARK: case U_ENCLOSING_MARK: case U_COMBINING_SPACING_MARK:
        case U_DECIMAL_DIGIT_NUMBER: case U_LETTER_NUMBER: case U_OTHER_NUMBER:
        case U_DASH_PUNCTUATION: case U_START_PUNCTUATION: case U_END_PUNCTUATION:
        case U_CONNECTOR_PUNCTUATION: case U_OTHER_PUNCTUATION: case U_INITIAL_PUNCTUATION:
        case U_FINAL_PUNCTUATION: case U_MATH_SYMBOL: case U_CURRENCY_SYMBOL: case U_MODIFIER_SYMBOL:
        case U_OTHER_SYMBOL:
            return true;
        // Separators, control and format characters, unassigned code points and lone surrogates
        // end here, so a key that types a plain space gets no name from the layout.
        default:
            return false;
    }
}

std::string toUTF8(const icu::UnicodeString& text) {
    std::string out;
    text.toUTF8String(out);
    return out;
}

}  // namespace

std::string ZrShortcutLayoutKeyName(std::uint16_t keyCode) {
    auto source = TISCopyCurrentASCIICapableKeyboardLayoutInputSource();
    if (!source) return "";
    const UCKeyboardLayout* layout = TISGetInputSourceProperty(source, kTISPropertyUnicodeKeyLayoutData);
    if (!layout) return "";
    UInt32 deadKeyState = 0;
    UniChar chars[256];
    UniCharCount length = 0;
    // Modifier state 0 asks for the key's unshifted character. The no-dead-keys option makes an
    // accent key yield its character at once instead of waiting for the next key.
    OSStatus status = UCKeyTranslate(layout, keyCode, kUCKeyActionDisplay, 0, LMGetKbdType(),
                                     kUCKeyTranslateNoDeadKeysMask, &deadKeyState, 256, &length, chars);
    if (status != noErr || length == 0) return "";
    icu::UnicodeString text(reinterpret_cast<const UChar*>(chars), static_cast<int32_t>(length));
    // Every character (a scalar with what combines with it) is judged by
    // its first scalar.
    for (int32_t i = 0; i < text.length();) {
        UChar32 c = text.char32At(i);
        // One unsuitable character rejects the whole text; it is not cut out of it.
        if (!isNameCharacter(c)) return "";
        // Steps in UTF-16 units: 1 for a scalar up to U+FFFF, 2 for a surrogate pair.
        i += U16_LENGTH(c);
        while (i < text.length()) {
            UChar32 next = text.char32At(i);
            int8_t type = u_charType(next);
            // The joiner U+200D is a format character and would be rejected if judged by itself,
            // so it is skipped with the marks. For "e" followed by U+0301, "e" is judged, the
            // accent is skipped and i ends at 2.
            if (type != U_NON_SPACING_MARK && type != U_ENCLOSING_MARK && type != U_COMBINING_SPACING_MARK &&
                next != 0x200D && !(next >= 0xFE00 && next <= 0xFE0F))
                break;
            i += U16_LENGTH(next);
        }
    }
    // The root locale keeps the result independent of the user's language: "i" becomes "I" even
    // under Turkish rules.
    return toUTF8(text.toUpper(icu::Locale::getRoot()));
}

std::shared_ptr<ZrShortcut> ZrShortcut::create(std::uint16_t keyCode, NSEventModifierFlags modifierFlags) {
    return std::make_shared<ZrShortcut>(keyCode, modifierFlags & kMask);
}

std::shared_ptr<ZrShortcut> ZrShortcut::create(const NSEvent& event) {
    return create(event.keyCode(), event.modifierFlags());
}

std::shared_ptr<ZrShortcut> ZrShortcut::create(const std::optional<Any::Dictionary>& dictionary) {
    if (!dictionary) return nullptr;
    auto keyIt = dictionary->find("keyCode");
    auto flagsIt = dictionary->find("modifierFlags");
    if (keyIt == dictionary->end() || flagsIt == dictionary->end()) return nullptr;
    // Exact conversions only: a real must be whole, and within range.
    auto exactUnsigned = [](const Any& v, std::uint64_t max) -> std::optional<std::uint64_t> {
        if (auto i = v.asInteger()) {
            // The sign is tested before the cast, which would turn -1 into a huge positive number.
            if (*i < 0 || static_cast<std::uint64_t>(*i) > max) return std::nullopt;
            return static_cast<std::uint64_t>(*i);
        }
        if (auto u = v.asUnsigned()) {
            if (*u > max) return std::nullopt;
            return *u;
        }
        if (auto r = v.asReal()) {
            // The bound is 2 to the 64th, the first real too large for the cast below, whose
            // result would otherwise be undefined. It is written out because the largest 64-bit
            // integer has no exact double. So 36.0 gives 36, while 36.5, -1.0 and infinity give
            // nothing.
            if (!std::isfinite(*r) || *r < 0 || *r != std::floor(*r) || *r >= 18446744073709551616.0) return std::nullopt;
            auto u = static_cast<std::uint64_t>(*r);
            if (u > max) return std::nullopt;
            return u;
        }
        return std::nullopt;
    };
    // A key code of 65535 passes and 65536 yields no shortcut. Flags may use all 64 bits here,
    // since create then drops those outside kMask instead of failing.
    auto key = exactUnsigned(keyIt->second, 0xFFFF);
    auto flags = exactUnsigned(flagsIt->second, std::numeric_limits<std::uint64_t>::max());
    if (!key || !flags) return nullptr;
    return create(static_cast<std::uint16_t>(*key), *flags);
}

std::string ZrShortcut::keyCodeString() const {
    if (auto* entry = tableEntry(keyCode_)) return entry->name;
    return ZrShortcutLayoutKeyName(keyCode_);
}

std::string ZrShortcut::modifierFlagsString() const {
    std::string text;
    if (modifierFlags_ & NSEventModifierFlagControl) text += "\u2303";
    if (modifierFlags_ & NSEventModifierFlagOption) text += "\u2325";
    if (modifierFlags_ & NSEventModifierFlagShift) text += "\u21E7";
    if (modifierFlags_ & NSEventModifierFlagCommand) text += "\u2318";
    return text;
}

std::string ZrShortcut::keyEquivalent() const {
    // Names of non-keypad table keys are returned unchanged. Layout characters are lower-cased, so
    // "A" becomes "a"; keypad names contain no letters and come through the same.
    if (auto* entry = tableEntry(keyCode_); entry && !entry->keypad) return entry->name;
    icu::UnicodeString name = icu::UnicodeString::fromUTF8(keyCodeString());
    return toUTF8(name.toLower(icu::Locale::getRoot()));
}

// Each constant is a separate bit, so adding works like a bitwise or: command with shift gives
// 0x100 + 0x200 = 0x300. The function flag has no counterpart here and is left out.
std::uint32_t ZrShortcut::carbonModifiers() const {
    std::uint32_t mods = 0;
    if (modifierFlags_ & NSEventModifierFlagCommand) mods += cmdKey;
    if (modifierFlags_ & NSEventModifierFlagOption) mods += optionKey;
    if (modifierFlags_ & NSEventModifierFlagControl) mods += controlKey;
    if (modifierFlags_ & NSEventModifierFlagShift) mods += shiftKey;
    return mods;
}

// The two numbers are what create reads back; the two texts are extras for display and reflect the
// layout at the time of the call.
Any::Dictionary ZrShortcut::dictionary() const {
    return {
        {"keyCode", Any(static_cast<unsigned>(keyCode_))},
        {"modifierFlags", Any(static_cast<unsigned long long>(modifierFlags_))},
        {"keyCodeString", Any(keyCodeString())},
        {"modifierFlagsString", Any(modifierFlagsString())},
    };
}

void ZrShortcut::encodeWithCoder(NSCoder& coder) const {
    coder.encodeObject(Any(static_cast<unsigned>(keyCode_)), "keyCode");
    coder.encodeObject(Any(static_cast<unsigned long long>(modifierFlags_)), "modifierFlags");
}

std::shared_ptr<ZrShortcut> ZrShortcut::initWithCoder(const NSCoder& coder) {
    std::int64_t key = coder.decodeIntegerForKey("keyCode");
    if (key < 0 || key > 65535) return nullptr;
    std::int64_t flags = coder.decodeInt64ForKey("modifierFlags");
    // The flags are decoded as a signed number, so a value with the top bit set appears negative
    // and is refused.
    if (flags < 0) return nullptr;
    return std::make_shared<ZrShortcut>(static_cast<std::uint16_t>(key), static_cast<NSEventModifierFlags>(flags));
}

std::shared_ptr<ZrShortcut> ZrShortcut::copy() const { return create(keyCode_, modifierFlags_); }

// A null or an object of another class fails the cast and compares unequal. All flag bits count,
// so the same key with and without the function flag makes two different shortcuts.
bool ZrShortcut::isEqual(const NSObject* other) const {
    auto* shortcut = dynamic_cast<const ZrShortcut*>(other);
    return shortcut && shortcut->keyCode_ == keyCode_ && shortcut->modifierFlags_ == modifierFlags_;
}

// Uses exactly the fields isEqual compares, as unordered maps require. Changing the key code or
// flags of a shortcut while it is a map key would leave its entry in the wrong bucket, where
// lookups miss it.
std::size_t ZrShortcut::hash() const {
    // Unsigned arithmetic wraps around.
    return std::hash<std::uint64_t>{}(modifierFlags_) + static_cast<std::size_t>(keyCode_);
}
