#include "Support/X11/ProcessWindows.h"

#include <X11/Xatom.h>

namespace zrtest {

std::vector<::Window> shownWindowsOf(Display* dpy, pid_t pid) {
    std::vector<::Window> found;
    ::Window root = DefaultRootWindow(dpy), parent = 0, *children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(dpy, root, &root, &parent, &children, &count)) return found;
    Atom pidAtom = XInternAtom(dpy, "_NET_WM_PID", False);
    for (unsigned i = 0; i < count; ++i) {
        Atom type = 0;
        int format = 0;
        unsigned long items = 0, after = 0;
        unsigned char* data = nullptr;
        if (XGetWindowProperty(dpy, children[i], pidAtom, 0, 1, False, XA_CARDINAL, &type, &format, &items, &after,
                               &data) == Success &&
            data && items == 1 && format == 32 && static_cast<pid_t>(*reinterpret_cast<long*>(data)) == pid) {
            XWindowAttributes attributes;
            if (XGetWindowAttributes(dpy, children[i], &attributes) && attributes.map_state == IsViewable)
                found.push_back(children[i]);
        }
        if (data) XFree(data);
    }
    if (children) XFree(children);
    return found;
}

}  // namespace zrtest
