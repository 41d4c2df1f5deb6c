/*
 * Loads an XKB keymap, picks a layout in it that types ASCII letters, and answers questions about
 * its keys. loadKeymap is the common source: it asks the X server, or builds a map from layout
 * names, and hands its caller a reference to release. A TISInputSource keeps that reference, and
 * UCKeyTranslate and TISVirtualKeyCodeForKeysymName read symbols through it. Keymaps are not
 * cached, so a new source or an LMGetKbdType call sees the keyboard as it is then, while an
 * existing source keeps its old map. Platform key codes become evdev codes first, and evdev plus 8
 * is the XKB keycode.
 */
#include "Carbon/TextInputSources.h"

#include <X11/Xlib-xcb.h>
#include <X11/Xlib.h>
#include <xkbcommon/xkbcommon-keysyms.h>
#include <xkbcommon/xkbcommon-x11.h>
#include <xkbcommon/xkbcommon.h>

#include <utility>

#include "AppKit/X11/X11KeyCodes.h"

// A borrowed view: the keymap reference belongs to the TISInputSource around it.
struct UCKeyboardLayout {
    xkb_keymap* keymap = nullptr;
    xkb_layout_index_t layout = 0;
};

// Owns one keymap reference and drops it on destruction. Share it through TISInputSourceRef and do
// not copy the struct, because each copy would drop the same reference again.
struct TISInputSource {
    UCKeyboardLayout data;
    std::string name;
    ~TISInputSource() {
        if (data.keymap) xkb_keymap_unref(data.keymap);
    }
};

namespace {

// Without a layout the X server is asked, and a variant given alone has no effect.
struct Names {
    std::optional<std::string> layout, variant;
};
Names& testNames() {
    static Names names;
    return names;
}

// Created on first use and kept for the life of the process. It is null when creation failed,
// which loadKeymap checks for.
xkb_context* context() {
    static xkb_context* ctx = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
    return ctx;
}

// The keyboard map and the group in use: the X server's, else from names.
std::pair<xkb_keymap*, xkb_layout_index_t> loadKeymap() {
    if (!context()) return {nullptr, 0};
    auto& names = testNames();
    // A layout named by a test skips the display altogether, so the result does not depend on the
    // machine's keyboard.
    if (!names.layout) {
        if (Display* dpy = XOpenDisplay(nullptr)) {
            xkb_keymap* keymap = nullptr;
            xkb_layout_index_t group = 0;
            xcb_connection_t* xcb = XGetXCBConnection(dpy);
            // The XKB extension has to be set up on the connection before the other xkb_x11 calls
            // can be used on it.
            if (xcb && xkb_x11_setup_xkb_extension(xcb, XKB_X11_MIN_MAJOR_XKB_VERSION, XKB_X11_MIN_MINOR_XKB_VERSION,
                                                   XKB_X11_SETUP_XKB_EXTENSION_NO_FLAGS, nullptr, nullptr, nullptr,
                                                   nullptr)) {
                std::int32_t device = xkb_x11_get_core_keyboard_device_id(xcb);
                if (device >= 0) keymap = xkb_x11_keymap_new_from_device(context(), xcb, device, XKB_KEYMAP_COMPILE_NO_FLAGS);
                if (keymap)
                    if (xkb_state* state = xkb_x11_state_new_from_device(keymap, xcb, device)) {
                        group = xkb_state_serialize_layout(state, XKB_STATE_LAYOUT_EFFECTIVE);
                        xkb_state_unref(state);
                    }
            }
            // The compiled keymap does not depend on the connection, so the display can be closed
            // before the map is returned. With no keymap, control falls through to the names
            // below.
            XCloseDisplay(dpy);
            if (keymap) return {keymap, group};
        }
    }
    xkb_rule_names rules{};
    rules.layout = names.layout ? names.layout->c_str() : nullptr;
    rules.variant = names.variant ? names.variant->c_str() : nullptr;
    // Null rules make xkbcommon use its own defaults. The map can still be null here, for instance
    // for an unknown layout name, so callers must check it.
    return {xkb_keymap_new_from_names(context(), names.layout ? &rules : nullptr, XKB_KEYMAP_COMPILE_NO_FLAGS), 0};
}

// A level that carries several symbols at once counts as having none, because the callers work
// with a single symbol.
xkb_keysym_t keysymAt(xkb_keymap* keymap, xkb_keycode_t keycode, xkb_layout_index_t layout, xkb_level_index_t level) {
    const xkb_keysym_t* syms = nullptr;
    int n = xkb_keymap_key_get_syms_by_level(keymap, keycode, layout, level, &syms);
    return n == 1 ? syms[0] : XKB_KEY_NoSymbol;
}

// Both keys must give a letter on the unshifted level. A Cyrillic or Greek layout yields
// characters outside ASCII there and is turned down.
bool typesASCIILetters(xkb_keymap* keymap, xkb_layout_index_t layout) {
    // The keys where the Latin layouts put A and Q (or Q and A).
    for (unsigned evdev : {30u, 16u}) {
        char32_t c = xkb_keysym_to_utf32(keysymAt(keymap, evdev + 8, layout, 0));
        bool letter = (c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z');
        if (!letter) return false;
    }
    return true;
}

// The spacing form of a dead key, as typed when nothing follows it.
char32_t spacingCharacter(xkb_keysym_t sym) {
    switch (sym) {
        case XKB_KEY_dead_grave: return U'`';
        case XKB_KEY_dead_acute: return U'\u00B4';
        case XKB_KEY_dead_circumflex: return U'^';
        case XKB_KEY_dead_tilde: return U'~';
        case XKB_KEY_dead_macron: return U'\u00AF';
        case XKB_KEY_dead_breve: return U'\u02D8';
        case XKB_KEY_dead_abovedot: return U'\u02D9';
        case XKB_KEY_dead_diaeresis: return U'\u00A8';
        case XKB_KEY_dead_abovering: return U'\u02DA';
        case XKB_KEY_dead_doubleacute: return U'\u02DD';
        case XKB_KEY_dead_caron: return U'\u02C7';
        case XKB_KEY_dead_cedilla: return U'\u00B8';
        case XKB_KEY_dead_ogonek: return U'\u02DB';
        // Dead keys without an entry give 0, which UCKeyTranslate treats as no character and no
        // pending state.
        default: return 0;
    }
}

// Relies on the dead key symbols lying in one numeric range, which is wider than the list in
// spacingCharacter.
bool isDeadKey(xkb_keysym_t sym) { return sym >= XKB_KEY_dead_grave && sym <= XKB_KEY_dead_greek; }

// Characters above U+FFFF become a surrogate pair: U+1F600 less 0x10000 is 0xF600, whose upper
// bits 0x3D give 0xD83D and lower ten bits 0x200 give 0xDE00.
void appendUTF16(std::u16string& out, char32_t c) {
    if (c >= 0x10000) {
        c -= 0x10000;
        out += static_cast<char16_t>(0xD800 + (c >> 10));
        out += static_cast<char16_t>(0xDC00 + (c & 0x3FF));
    } else {
        out += static_cast<char16_t>(c);
    }
}

bool keyHasSymbol(xkb_keymap* keymap, unsigned evdev) {
    const xkb_keysym_t* syms = nullptr;
    return xkb_keymap_key_get_syms_by_level(keymap, evdev + 8, 0, 0, &syms) > 0;
}

}  // namespace

TISInputSourceRef TISCopyCurrentASCIICapableKeyboardLayoutInputSource() {
    auto [keymap, group] = loadKeymap();
    if (!keymap) return nullptr;
    auto source = std::make_shared<TISInputSource>();
    // The source takes over the reference at once, so the null return further down also releases
    // the keymap.
    source->data.keymap = keymap;
    xkb_layout_index_t count = xkb_keymap_num_layouts(keymap);
    std::optional<xkb_layout_index_t> chosen;
    // The active group is tried first, so a user with two Latin layouts gets the one in use and
    // not the first one.
    if (group < count && typesASCIILetters(keymap, group)) chosen = group;
    for (xkb_layout_index_t i = 0; !chosen && i < count; ++i)
        if (typesASCIILetters(keymap, i)) chosen = i;
    if (!chosen) return nullptr;
    source->data.layout = *chosen;
    if (const char* name = xkb_keymap_layout_get_name(keymap, *chosen)) source->name = name;
    return source;
}

const UCKeyboardLayout* TISGetInputSourceProperty(const TISInputSourceRef& source, const std::string& property) {
    if (!source || property != kTISPropertyUnicodeKeyLayoutData) return nullptr;
    return &source->data;
}

std::string TISInputSourceName(const TISInputSourceRef& source) { return source ? source->name : std::string(); }

OSStatus UCKeyTranslate(const UCKeyboardLayout* layout, UInt16 virtualKeyCode, UInt16 keyAction,
                        UInt32 modifierKeyState, UInt32, OptionBits keyTranslateOptions, UInt32* deadKeyState,
                        UniCharCount maxStringLength, UniCharCount* actualStringLength, UniChar unicodeString[]) {
    if (!layout || !layout->keymap || !deadKeyState || !actualStringLength || keyAction > kUCKeyActionDisplay)
        return paramErr;
    *actualStringLength = 0;
    // Releasing a key types nothing and leaves a pending dead key as it was.
    if (keyAction == kUCKeyActionUp) return noErr;
    auto evdev = evdevForPlatformKeyCode(virtualKeyCode);
    // A code without a key here is not an error: the call succeeds with length 0.
    if (!evdev) return noErr;
    xkb_keycode_t keycode = *evdev + 8;
    // Shift selects the second level, option the third, both the fourth;
    // keys with fewer levels give their highest.
    xkb_level_index_t level = ((modifierKeyState & (shiftKey >> 8)) ? 1 : 0) + ((modifierKeyState & (optionKey >> 8)) ? 2 : 0);
    xkb_level_index_t levels = xkb_keymap_num_levels_for_key(layout->keymap, keycode, layout->layout);
    if (levels == 0) return noErr;
    // Shift and option together ask for level 3; on a key with two levels that becomes 1, the
    // shifted symbol. The zero check above keeps the subtraction from wrapping around.
    if (level >= levels) level = levels - 1;
    xkb_keysym_t sym = keysymAt(layout->keymap, keycode, layout->layout, level);
    std::u16string out;
    // The state holds the code point of the spacing character itself. It is written ahead of this
    // key's own character and cleared, so a pending U+00B4 followed by "e" gives two units.
    if (*deadKeyState) {
        appendUTF16(out, static_cast<char32_t>(*deadKeyState));
        *deadKeyState = 0;
    }
    if (isDeadKey(sym)) {
        char32_t spacing = spacingCharacter(sym);
        // Display requests describe what is on the key, so they show the accent and leave no state
        // behind, like the no-dead-keys option.
        if (keyTranslateOptions & kUCKeyTranslateNoDeadKeysMask || keyAction == kUCKeyActionDisplay) {
            if (spacing) appendUTF16(out, spacing);
        } else {
            *deadKeyState = spacing;
        }
    } else if (char32_t c = xkb_keysym_to_utf32(sym)) {
        appendUTF16(out, c);
    }
    // The limit counts UTF-16 units, so a character above U+FFFF needs room for two. When it does
    // not fit, nothing is written and the length stays 0.
    if (out.size() > maxStringLength) return kUCOutputBufferTooSmall;
    // No terminator is added. A null buffer gives the length alone, still subject to the limit
    // above.
    if (unicodeString) out.copy(unicodeString, out.size());
    *actualStringLength = out.size();
    return noErr;
}

UInt8 LMGetKbdType() {
    auto [keymap, group] = loadKeymap();
    (void)group;
    if (!keymap) return 40;
    // The order decides: a map with symbols on key 124 or 89 is 42 even when key 86 has one too.
    UInt8 type = keyHasSymbol(keymap, 124) || keyHasSymbol(keymap, 89) ? 42 : keyHasSymbol(keymap, 86) ? 41 : 40;
    xkb_keymap_unref(keymap);
    return type;
}

void TISSetKeyboardLayoutNamesForTesting(std::optional<std::string> layout, std::optional<std::string> variant) {
    testNames() = {std::move(layout), std::move(variant)};
}

// Both sides are lowered before comparing, so "A" and "a" find the same key.
std::optional<UInt16> TISVirtualKeyCodeForKeysymName(const TISInputSourceRef& source, const std::string& keysymName) {
    if (!source || !source->data.keymap) return std::nullopt;
    xkb_keysym_t wanted = xkb_keysym_from_name(keysymName.c_str(), XKB_KEYSYM_CASE_INSENSITIVE);
    if (wanted == XKB_KEY_NoSymbol) return std::nullopt;
    wanted = xkb_keysym_to_lower(wanted);
    xkb_keymap* keymap = source->data.keymap;
    // The first match in table order wins, and both levels of one key are tried before the next
    // key.
    for (std::size_t i = 0; i < platformKeyCodeCount(); ++i) {
        auto [evdev, code] = platformKeyCodeRow(i);
        for (xkb_level_index_t level = 0; level < 2; ++level) {
            xkb_keysym_t sym = keysymAt(keymap, evdev + 8, source->data.layout, level);
            if (sym != XKB_KEY_NoSymbol && xkb_keysym_to_lower(sym) == wanted) return code;
        }
    }
    return std::nullopt;
}
