#pragma once
// One keyboard shortcut: a virtual key code (a key position, not a
// character) and the shift, control, option, command and function flags.
// It knows its display texts, the key text compared with menu key
// equivalents, its form for the system hot-key service, a dictionary form
// and a keyed archive; equal shortcuts hash alike, so they serve as
// dictionary keys. Key names come from the current keyboard layout, which
// is asked on the main thread.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "AppKit/NSEvent.h"
#include "Foundation/Any.h"
#include "Foundation/NSKeyedArchiver.h"
#include "Foundation/NSObject.h"

class ZrShortcut : public NSObject, public NSCoding {
public:
    // Shift, control, option, command and function.
    static constexpr NSEventModifierFlags kMask = 0x9E0000;

    // init(keyCode:modifierFlags:) — the flags are masked.
    static std::shared_ptr<ZrShortcut> create(std::uint16_t keyCode, NSEventModifierFlags modifierFlags);
    // init(event:) — the event's key code and masked flags.
    static std::shared_ptr<ZrShortcut> create(const NSEvent& event);
    // init(dictionary:) — none without "keyCode" fitting 16 unsigned bits or
    // without "modifierFlags" fitting an unsigned word.
    static std::shared_ptr<ZrShortcut> create(const std::optional<Any::Dictionary>& dictionary);

    std::string className() const override { return "ZrShortcut"; }
    static std::string codingName() { return "ZrShortcut"; }
    std::string codingClassName() const override { return codingName(); }
    static bool supportsSecureCoding() { return true; }

    std::uint16_t keyCode() const { return keyCode_; }
    void setKeyCode(std::uint16_t keyCode) { keyCode_ = keyCode; }
    NSEventModifierFlags modifierFlags() const { return modifierFlags_; }
    void setModifierFlags(NSEventModifierFlags flags) { modifierFlags_ = flags; }

    // The key's display name: a fixed name for special keys, else the
    // character the current ASCII-capable layout puts there, upper-cased;
    // "" when the layout has no printable character for it.
    std::string keyCodeString() const;
    // "⌃", "⌥", "⇧", "⌘" for the flags that are set, in that order.
    std::string modifierFlagsString() const;
    // The key as a menu item's key equivalent is compared with it.
    std::string keyEquivalent() const;
    std::uint32_t carbonKeyCode() const { return keyCode_; }
    // Command 0x100, shift 0x200, option 0x800, control 0x1000.
    std::uint32_t carbonModifiers() const;

    // "keyCode", "modifierFlags", "keyCodeString", "modifierFlagsString".
    Any::Dictionary dictionary() const;
    void encodeWithCoder(NSCoder& coder) const override;
    // Fails on a key code outside 0...65535 or negative flags; the flags are
    // kept as decoded, unmasked.
    static std::shared_ptr<ZrShortcut> initWithCoder(const NSCoder& coder);
    std::shared_ptr<ZrShortcut> copy() const;

    // Another shortcut (of this class or a subclass) with equal fields.
    bool isEqual(const NSObject* other) const override;
    std::size_t hash() const override;

    ZrShortcut(std::uint16_t keyCode, NSEventModifierFlags modifierFlags)
        : keyCode_(keyCode), modifierFlags_(modifierFlags) {}

private:
    std::uint16_t keyCode_;
    NSEventModifierFlags modifierFlags_;
};
using ZrShortcutPtr = std::shared_ptr<ZrShortcut>;

// Hashing and equality of shared shortcuts by value, for unordered maps.
struct ZrShortcutHash {
    std::size_t operator()(const ZrShortcutPtr& s) const { return s ? s->hash() : 0; }
};
struct ZrShortcutEqual {
    bool operator()(const ZrShortcutPtr& a, const ZrShortcutPtr& b) const { return a && a->isEqual(b.get()); }
};

// The display name of a key from the current keyboard layout alone ("" when
// it has none).
std::string ZrShortcutLayoutKeyName(std::uint16_t keyCode);
