#include "ApplicationServices/ServerConnection.h"

namespace {

int reportAsFailure(Display*, XErrorEvent*) { return 0; }

}  // namespace

ServerConnection::ServerConnection() {
    // Xlib's own handler ends the process on any error; the window system
    // layer installs the same quiet handler for its connection.
    static const bool installed = [] {
        XSetErrorHandler(reportAsFailure);
        return true;
    }();
    (void)installed;
    dpy_ = XOpenDisplay(nullptr);
}

ServerConnection::~ServerConnection() {
    if (dpy_) XCloseDisplay(dpy_);
}
