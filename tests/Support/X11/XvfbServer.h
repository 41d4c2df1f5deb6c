#pragma once
// A private X server for the window-system tests: Xvfb on the first free
// display of :40-:49 (or of the ten from $ZR_XVFB_FIRST_DISPLAY) with a
// fixed screen, DISPLAY pointing at it for the test process, stopped at the
// end, or when the test process dies however it dies. A second client connection with XTest stands in for the user and
// for other applications, and windows can be captured as images.

#include <X11/Xlib.h>
#include <sys/types.h>

#include <memory>
#include <string>

#include "CoreGraphics/CGImage.h"
#include "Foundation/FileStat.h"

namespace zrtest {

inline constexpr int kXvfbWidth = 1280;
inline constexpr int kXvfbHeight = 800;

class XvfbServer {
public:
    // True when the Xvfb program is installed.
    static bool available();
    // The server of this test process, started on first use; null (with the
    // reason in `error`) when it cannot start.
    static XvfbServer* shared(std::string* error = nullptr);
    ~XvfbServer();

    const std::string& displayName() const { return name_; }

private:
    XvfbServer(int reaper, UniqueFd lifeline, std::string name)
        : reaper_(reaper), lifeline_(std::move(lifeline)), name_(std::move(name)) {}
    int reaper_;
    UniqueFd lifeline_;
    std::string name_;
};

// The Xvfb serving `display` (":41") as this test support starts servers,
// of whichever process; 0 when there is none.
pid_t xvfbServerOf(const std::string& display);

// The window manager on the shared server: none, xfwm4 with or without its
// compositor (on a private session bus for its settings, with its settings
// folder in a private directory), or openbox. One at a time; choosing
// another stops the one running, but for one xfwm4 after the other, which
// replaces it as `xfwm4 --replace` does. Stopped when the test program
// ends. useWindowManager may run on another thread while the test serves
// its run loop.
enum class WindowManager { none, xfwm4Compositing, xfwm4, openbox };
// For test names: "none", "xfwm4Compositing", "xfwm4", "openbox".
const char* windowManagerName(WindowManager wm);
// True when the window manager's program (and what it needs) is installed.
bool windowManagerAvailable(WindowManager wm);
// Runs `wm` on the shared server and waits (10 seconds at most) until it
// manages the screen (and, for the compositing one, composites); false with
// the reason in `error` otherwise.
bool useWindowManager(WindowManager wm, std::string* error = nullptr);
// Stops the running window manager where it is, or lets it go on: a slow
// window manager, for what the program does before it is served. False
// when none runs.
bool pauseWindowManager(bool paused);
// The private session bus that xfwm4 runs with; empty under the others.
std::string windowManagerBus();
// Starts xfce4-panel along the top of the screen with its status tray (a
// StatusNotifierItem host) on xfwm4's private bus, and waits (10 seconds at
// most) until it holds its strip of the screen; false with the reason when
// it cannot. It goes with the window manager.
bool startDesktopPanel(std::string* error = nullptr);

// True when setxkbmap (x11-xkb-utils) is installed.
bool keyboardLayoutsAvailable();
// Gives the shared server's keyboard the XKB layouts ("us", "us,ru") with
// the options (none: "") in place of any before, as a user's setxkbmap
// does while programs run; false when setxkbmap failed.
bool setKeyboardLayout(const std::string& layouts, const std::string& options = "");

// Another client of the server: the user's hands (XTest) and other
// applications' windows.
class XClient {
public:
    XClient();
    ~XClient();
    XClient(const XClient&) = delete;
    XClient& operator=(const XClient&) = delete;
    Display* display() const { return dpy_; }
    ::Window root() const { return DefaultRootWindow(dpy_); }

    // Pointer and keys through XTest; coordinates are root pixels.
    void moveTo(int x, int y);
    void press(unsigned button);
    void release(unsigned button);
    void click(unsigned button) { press(button), release(button); }
    void keyDown(unsigned keycode);
    void keyUp(unsigned keycode);
    // A plain mapped window of this client.
    ::Window makeWindow(int x, int y, int width, int height);
    // Waits until the server handled everything this client sent.
    void sync() { XSync(dpy_, False); }

private:
    Display* dpy_;
};

// The window's pixels as the server shows them (alpha set opaque for
// windows without it).
CGImageRef captureWindow(Display* dpy, ::Window window);
// Saves the capture as "<dir>/x11-<name>.png" when ZR_DRAW_PNG_DIR is set;
// true when saved or not asked for.
bool saveWindowPNG(Display* dpy, ::Window window, const std::string& name);

}  // namespace zrtest
