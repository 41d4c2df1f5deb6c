#pragma once
// The application's connection to the X server: a descriptor source of the
// main run loop that reads what the server sends and hands it to the window
// peers, the screens (XRandR monitors, the work area, Xft.dpi), the
// keyboard map (xkbcommon), and the global event monitors (XInput2 raw
// events on the root window). One connection per process, made and used on
// the main thread only.

#include <X11/Xlib.h>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "AppKit/NSEvent.h"
#include "AppKit/NSScreen.h"
#include "AppKit/X11/X11Geometry.h"
#include "AppKit/X11/X11Keymap.h"

class X11Clipboard;
class X11WindowPeer;

class X11Display {
public:
    // Opens the display (null name: DISPLAY); null when it cannot.
    static std::unique_ptr<X11Display> open(const char* name);
    ~X11Display();
    X11Display(const X11Display&) = delete;
    X11Display& operator=(const X11Display&) = delete;

    // The connection the application made, or null.
    static X11Display* current();
    static void setCurrent(X11Display* display);

    Display* display() const { return dpy_; }
    ::Window root() const { return root_; }
    int screenNumber() const { return screen_; }
    Atom atom(const char* name);

    const X11Geometry& geometry() const { return geometry_; }
    double scale() const { return geometry_.scale(); }
    std::vector<NSScreen::Description> screens() const { return screens_; }
    bool hasWindowManager() const;
    // A compositing manager owns _NET_WM_CM_S<screen>; followed through
    // XFixes selection events, so windows change visual as one comes or goes.
    bool hasCompositor() const { return compositor_; }
    // The 32-bit visual with alpha, if the server has one.
    Visual* argbVisual() const { return argbVisual_; }
    Colormap argbColormap() const { return argbColormap_; }

    // Reads what is queued or ready and hands it out.
    void serve();
    // Sends what is buffered; events read meanwhile are served on the next
    // turn of the main run loop.
    void flush();
    // Waits for the server to have handled everything sent so far.
    void sync();

    void addPeer(::Window window, X11WindowPeer* peer);
    void removePeer(::Window window);
    X11WindowPeer* peerFor(::Window window) const;
    // Whether `topLevel` (a child of the root) is one of ours or a frame
    // the window manager put around one of ours.
    bool isOwnTopLevel(::Window topLevel) const;
    // Restacks our mapped windows as the window list says.
    void restack();
    // Listens for the raw input the global monitors ask for.
    void updateGlobalMonitoring();

    // Key translation with the server's keymap.
    using Key = X11Keymap::Key;
    Key translateKey(unsigned keycode, unsigned state) { return keymap_->translate(keycode, state); }

    // The pointer on the root window now, in screen points.
    std::optional<NSEvent::PointerState> queryPointer();

    // Time of the last event from the server (for focus requests).
    Time lastTime() const { return lastTime_; }

    // The desktop's clipboard, made on first use.
    X11Clipboard& clipboard();

private:
    X11Display(Display* dpy);
    void handle(XEvent& ev);
    void handleGeneric(XEvent& ev);
    void refreshScreens();
    void refreshCompositor();
    // Puts our own windows back where they belong after the window manager
    // restacked its frames (once per turn of the run loop).
    void keepOrderLater();
    std::vector<X11WindowPeer*> mappedStack() const;
    // Every peer once (a copy: handling may add or remove some).
    std::vector<X11WindowPeer*> allPeers() const;
    void refreshScale();

    Display* dpy_;
    int screen_;
    ::Window root_;
    int fdToken_ = -1;
    bool drainPosted_ = false;
    std::map<std::string, Atom> atoms_;
    std::map<::Window, X11WindowPeer*> peers_;
    X11Geometry geometry_;
    std::vector<NSScreen::Description> screens_;
    int randrEvent_ = -1;
    bool randr_ = false;
    int xiOpcode_ = -1;
    int fixesEvent_ = -1;
    bool compositor_ = false;
    bool keepOrderPosted_ = false;
    Visual* argbVisual_ = nullptr;
    Colormap argbColormap_ = 0;
    std::unique_ptr<X11Keymap> keymap_;
    Time lastTime_ = CurrentTime;
    std::unique_ptr<X11Clipboard> clipboard_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};
