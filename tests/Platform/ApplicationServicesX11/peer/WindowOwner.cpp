// Another application's window for the window-list tests: a mapped
// top-level window with the name given ("-" for none), this process's id
// and, with "desktop", the desktop window type. Says "ready" on standard
// output once the server has it, then waits to be ended.

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

int main(int argc, char** argv) {
    if (argc != 3) return 2;
    Display* dpy = XOpenDisplay(nullptr);
    if (!dpy) return 1;
    ::Window window = XCreateSimpleWindow(dpy, DefaultRootWindow(dpy), 10, 10, 100, 100, 0, 0, 0xFFFFFF);
    if (std::strcmp(argv[1], "-") != 0) {
        XStoreName(dpy, window, argv[1]);
        XChangeProperty(dpy, window, XInternAtom(dpy, "_NET_WM_NAME", False), XInternAtom(dpy, "UTF8_STRING", False), 8,
                        PropModeReplace, reinterpret_cast<const unsigned char*>(argv[1]),
                        static_cast<int>(std::strlen(argv[1])));
    }
    long pid = ::getpid();
    XChangeProperty(dpy, window, XInternAtom(dpy, "_NET_WM_PID", False), XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&pid), 1);
    if (std::strcmp(argv[2], "desktop") == 0) {
        Atom type = XInternAtom(dpy, "_NET_WM_WINDOW_TYPE_DESKTOP", False);
        XChangeProperty(dpy, window, XInternAtom(dpy, "_NET_WM_WINDOW_TYPE", False), XA_ATOM, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(&type), 1);
    }
    XMapWindow(dpy, window);
    XSync(dpy, False);
    std::printf("ready\n");
    std::fflush(stdout);
    for (;;) ::pause();
}
