#include "AppKit/X11/X11Keymap.h"

#include <X11/XKBlib.h>
#include <X11/Xlib-xcb.h>
#include <xkbcommon/xkbcommon-x11.h>
#include <xkbcommon/xkbcommon.h>

#include <cstring>

#include "AppKit/X11/X11KeyCodes.h"

X11Keymap::X11Keymap(Display* dpy) : dpy_(dpy) {
    int opcode = 0, error = 0, major = XkbMajorVersion, minor = XkbMinorVersion;
    if (XkbQueryExtension(dpy_, &opcode, &xkbEvent_, &error, &major, &minor)) {
        // Only changes of the map: state notifications would wake the
        // program at every modifier pressed anywhere on the desktop.
        constexpr unsigned long kChanges = XkbNewKeyboardNotifyMask | XkbMapNotifyMask;
        XkbSelectEvents(dpy_, XkbUseCoreKbd, kChanges, kChanges);
    } else {
        xkbEvent_ = -1;
    }
    load();
}

X11Keymap::~X11Keymap() {
    if (state_) xkb_state_unref(state_);
    if (keymap_) xkb_keymap_unref(keymap_);
    if (context_) xkb_context_unref(context_);
}

bool X11Keymap::handle(XEvent& ev) {
    if (ev.type == MappingNotify) {
        XRefreshKeyboardMapping(&ev.xmapping);
        stale_ = true;
        return true;
    }
    if (xkbEvent_ < 0 || ev.type != xkbEvent_) return false;
    // A new map or a new keyboard behind the core one (whose map the core
    // keyboard takes on); read once, when a key next needs it.
    XkbAnyEvent any;
    static_assert(sizeof any <= sizeof ev);
    std::memcpy(&any, &ev, sizeof any);
    if (any.xkb_type == XkbNewKeyboardNotify || any.xkb_type == XkbMapNotify) stale_ = true;
    return true;
}

void X11Keymap::load() {
    stale_ = false;
    xcb_connection_t* xcb = XGetXCBConnection(dpy_);
    if (!xcb) return;
    if (!context_) {
        if (!xkb_x11_setup_xkb_extension(xcb, XKB_X11_MIN_MAJOR_XKB_VERSION, XKB_X11_MIN_MINOR_XKB_VERSION,
                                         XKB_X11_SETUP_XKB_EXTENSION_NO_FLAGS, nullptr, nullptr, nullptr, nullptr))
            return;
        context_ = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
        if (!context_) return;
    }
    std::int32_t device = xkb_x11_get_core_keyboard_device_id(xcb);
    if (device < 0) return;
    xkb_keymap* keymap = xkb_x11_keymap_new_from_device(context_, xcb, device, XKB_KEYMAP_COMPILE_NO_FLAGS);
    if (!keymap) return;
    xkb_state* state = xkb_state_new(keymap);
    if (!state) {
        xkb_keymap_unref(keymap);
        return;
    }
    if (state_) xkb_state_unref(state_);
    if (keymap_) xkb_keymap_unref(keymap_);
    keymap_ = keymap;
    state_ = state;
}

X11Keymap::Key X11Keymap::translate(unsigned keycode, unsigned state) {
    if (stale_) load();
    Key key;
    if (keycode >= 8)
        if (auto code = platformKeyCodeForEvdev(keycode - 8)) {
            key.keyCode = *code;
            key.known = true;
        }
    if (state_) {
        // The event's state carries the modifiers (low byte; the first eight
        // modifiers of an X keymap are the core ones) and the group.
        xkb_layout_index_t group = (state >> 13) & 3;
        char buffer[64];
        xkb_state_update_mask(state_, state & 0xFF, 0, 0, 0, 0, group);
        xkb_state_key_get_utf8(state_, keycode, buffer, sizeof buffer);
        key.characters = buffer;
        xkb_state_update_mask(state_, state & (ShiftMask | LockMask), 0, 0, 0, 0, group);
        xkb_state_key_get_utf8(state_, keycode, buffer, sizeof buffer);
        key.charactersIgnoringModifiers = buffer;
    }
    if (key.known)
        if (auto special = platformCharactersForKeyCode(key.keyCode)) {
            key.characters = *special;
            key.charactersIgnoringModifiers = *special;
        }
    return key;
}
