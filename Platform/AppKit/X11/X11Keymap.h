#pragma once
// The server's keyboard map as text input reads it (xkbcommon), kept
// current while the program runs: a new layout (setxkbmap, the desktop's
// keyboard settings) or a new keyboard comes as an XKB notification, not
// as a core MappingNotify, and the map is read again before the next key
// is translated. The group a key was typed in travels with the key's own
// state, so switching between the layouts of one map needs no reading.
// Main thread only, on the application's connection.

#include <X11/Xlib.h>

#include <cstdint>
#include <string>

struct xkb_context;
struct xkb_keymap;
struct xkb_state;

class X11Keymap {
public:
    explicit X11Keymap(Display* dpy);
    ~X11Keymap();
    X11Keymap(const X11Keymap&) = delete;
    X11Keymap& operator=(const X11Keymap&) = delete;

    // Notes a change of the keyboard map; true when `ev` was about one.
    bool handle(XEvent& ev);

    struct Key {
        std::uint16_t keyCode = 0;
        std::string characters, charactersIgnoringModifiers;
        bool known = false;
    };
    // The key of X key code `keycode` typed with the core state `state`
    // (modifiers and group) of its event.
    Key translate(unsigned keycode, unsigned state);

private:
    void load();

    Display* dpy_;
    int xkbEvent_ = -1;
    bool stale_ = true;
    xkb_context* context_ = nullptr;
    xkb_keymap* keymap_ = nullptr;
    xkb_state* state_ = nullptr;
};
