/*
 * Walks the root's children and searches each viewable one, to a small depth, for a window whose
 * _NET_WM_PID matches the process. Each top-level window gives at most one result, so the result
 * keeps the order in which the server lists them.
 */
#include "Support/X11/ProcessWindows.h"

#include <X11/Xatom.h>

namespace zrtest {

namespace {

bool ownedBy(Display* dpy, ::Window window, Atom pidAtom, pid_t pid) {
    Atom type = 0;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char* data = nullptr;
    // Xlib hands over 32-bit property items as an array of long, even where long has 64 bits,
    // hence the cast.
    bool owned = XGetWindowProperty(dpy, window, pidAtom, 0, 1, False, XA_CARDINAL, &type, &format, &items, &after,
                                    &data) == Success &&
                 data && items == 1 && format == 32 && static_cast<pid_t>(*reinterpret_cast<long*>(data)) == pid;
    if (data) XFree(data);
    return owned;
}

// The window of `pid` that is `window` or lies in it, `depth` levels down at
// most (a window manager's frame holds the program's window a level or two
// down); 0 when none.
::Window windowOf(Display* dpy, ::Window window, Atom pidAtom, pid_t pid, int depth) {
    // The outermost match wins; windows inside it are not looked at.
    if (ownedBy(dpy, window, pidAtom, pid)) return window;
    if (depth == 0) return 0;
    ::Window root = 0, parent = 0, *children = nullptr, found = 0;
    unsigned count = 0;
    if (!XQueryTree(dpy, window, &root, &parent, &children, &count)) return 0;
    // With a depth of 2, a frame, its children and its grandchildren are tested; at 0 the search
    // goes no deeper.
    for (unsigned i = 0; i < count && !found; ++i) found = windowOf(dpy, children[i], pidAtom, pid, depth - 1);
    if (children) XFree(children);
    return found;
}

}  // namespace

std::vector<::Window> shownWindowsOf(Display* dpy, pid_t pid) {
    std::vector<::Window> found;
    ::Window root = DefaultRootWindow(dpy), parent = 0, *children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(dpy, root, &root, &parent, &children, &count)) return found;
    Atom pidAtom = XInternAtom(dpy, "_NET_WM_PID", False);
    for (unsigned i = 0; i < count; ++i) {
        XWindowAttributes attributes;
        // An unmapped top-level window is skipped together with all it holds.
        if (!XGetWindowAttributes(dpy, children[i], &attributes) || attributes.map_state != IsViewable) continue;
        // The match is checked again, since a viewable frame can hold a program window that is
        // itself unmapped.
        if (::Window window = windowOf(dpy, children[i], pidAtom, pid, 2);
            window && XGetWindowAttributes(dpy, window, &attributes) && attributes.map_state == IsViewable)
            found.push_back(window);
    }
    if (children) XFree(children);
    return found;
}

}  // namespace zrtest
