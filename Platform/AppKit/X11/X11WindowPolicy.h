#pragma once
// What the window manager is told and left to do, in one place: which
// windows it manages (the ones with a title bar) and which the program
// places itself (borderless windows, pop-ups: override-redirect, stacked by
// us), their type, decorations and state hints, the stacking of our windows
// around each other, and the requests that hand a move, a resize,
// miniaturising or full screen to the window manager. Main thread only.

#include <X11/Xlib.h>

#include <vector>

class NSWindow;
class X11Display;
class X11WindowPeer;

namespace X11WindowPolicy {

// Whether the program places the window itself, out of the window manager's
// hands (no frame, no focus of its own, stacked explicitly).
bool placedByProgram(const NSWindow& window);
// The _NET_WM_WINDOW_TYPE atom name for the window.
const char* windowType(const NSWindow& window);
// Whether the window manager draws a frame around the window: titled windows
// whose title bar is not drawn by the window itself.
bool decorated(const NSWindow& window);
// Whether the window draws its own title area with the standard buttons.
bool drawsOwnTitlebar(const NSWindow& window);

// Stacks our mapped windows as `stack` (back to front) says: managed ones
// through the window manager, the program's own around their parents and
// above the windows of lower levels.
void restack(X11Display& display, const std::vector<X11WindowPeer*>& stack);
// Places only the program's own windows around the rest as `stack` says,
// leaving the window manager's stacking of managed windows alone.
void placeProgramWindows(Display* dpy, const std::vector<X11WindowPeer*>& stack);
// Whether the server's stacking of our program-placed windows has drifted
// from `stack` (a window manager raised a frame over them).
bool programPlacedOutOfOrder(X11Display& display, const std::vector<X11WindowPeer*>& stack);

// _NET_WM_MOVERESIZE directions.
enum class Drag : long {
    topLeft = 0,
    top = 1,
    topRight = 2,
    right = 3,
    bottomRight = 4,
    bottom = 5,
    bottomLeft = 6,
    left = 7,
    move = 8,
};
// Hands the drag that `button` started at root pixel (x, y) to the window
// manager; false without one.
bool beginDrag(X11Display& display, ::Window window, Drag drag, int rootX, int rootY, unsigned button);
// Asks the window manager to turn _NET_WM_STATE `state` on or off.
void requestState(X11Display& display, ::Window window, const char* state, bool on);

}  // namespace X11WindowPolicy
