#pragma once
// A short-lived connection to the X server named by DISPLAY for one
// question about the session. Errors the server reports (a window that went
// away mid-walk, a property this client may not read) come back as failed
// requests instead of ending the process.

#include <X11/Xlib.h>

class ServerConnection {
public:
    ServerConnection();
    ~ServerConnection();
    ServerConnection(const ServerConnection&) = delete;
    ServerConnection& operator=(const ServerConnection&) = delete;

    // Null when there is no display to talk to.
    Display* display() const { return dpy_; }
    explicit operator bool() const { return dpy_ != nullptr; }

private:
    Display* dpy_;
};
