#pragma once
// The windows another program shows on the test server, found by the
// process id it puts on them.

#include <X11/Xlib.h>
#include <sys/types.h>

#include <vector>

namespace zrtest {

// The top-level windows of process `pid` that the server shows, in stacking
// order (bottom first); a window that a window manager framed is found in
// its frame.
std::vector<::Window> shownWindowsOf(Display* dpy, pid_t pid);

}  // namespace zrtest
