// Takes the pictures of the README: Velmora Menu on a private X server with
// a desktop background under xfwm4 and its compositor, as users see it; its
// panel opened by a click on the status item's stand-in window, and the
// detail window opened by a click on a tile's more button.
//
//   VelmoraScreenshots <program> <folder> [--more X,Y] [--window-manager NAME]
//
// <program> is Velmora Menu's executable (in a build or installed); the
// pictures are written as <folder>/panel.png and, with --more, as
// <folder>/detail.png: the screen around each window, so see-through
// corners show the background. X,Y is the more button of the tile to open,
// in pixels from the panel's top left corner. NAME is the window manager
// (xfwm4Compositing, the default, xfwm4, openbox or none). The program runs
// without a session bus, so no tray takes its item and the stand-in window
// shows.

#include <signal.h>
#include <unistd.h>

#include <X11/Xatom.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

#include "Platform/XPC/PeerProcess.h"
#include "Support/TestSupport.h"
#include "Support/X11/ProcessWindows.h"
#include "Support/X11/XvfbServer.h"

namespace {

int usage() {
    std::fputs("usage: VelmoraScreenshots <program> <folder> [--more X,Y] [--window-manager NAME]\n", stderr);
    return 2;
}

std::optional<zrtest::WindowManager> windowManagerNamed(const std::string& name) {
    for (auto wm : {zrtest::WindowManager::xfwm4Compositing, zrtest::WindowManager::xfwm4,
                    zrtest::WindowManager::openbox, zrtest::WindowManager::none})
        if (name == zrtest::windowManagerName(wm)) return wm;
    return std::nullopt;
}

// A desktop background: the root window's own background and the pixmap a
// compositor paints behind the windows, a gradient from a deep blue at the
// top left to a soft violet at the bottom right. The pixmap lives as long as
// the client's connection.
void paintDesktop(Display* dpy) {
    const int screen = DefaultScreen(dpy);
    const ::Window root = RootWindow(dpy, screen);
    const int width = DisplayWidth(dpy, screen), height = DisplayHeight(dpy, screen);
    const auto depth = static_cast<unsigned>(DefaultDepth(dpy, screen));
    Pixmap pixmap = XCreatePixmap(dpy, root, static_cast<unsigned>(width), static_cast<unsigned>(height), depth);
    XImage* image = XCreateImage(dpy, DefaultVisual(dpy, screen), depth, ZPixmap, 0, nullptr,
                                 static_cast<unsigned>(width), static_cast<unsigned>(height), 32, 0);
    if (!image) return;
    const auto bytes = static_cast<std::size_t>(image->bytes_per_line) * static_cast<std::size_t>(height);
    image->data = static_cast<char*>(std::malloc(bytes));
    if (!image->data) {
        XDestroyImage(image);
        return;
    }
    const double from[3] = {38, 70, 120}, to[3] = {150, 120, 180};
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            double t = (static_cast<double>(x) / width + static_cast<double>(y) / height) / 2;
            unsigned long c = 0;
            for (int i = 0; i < 3; ++i) c = (c << 8) | static_cast<unsigned long>(from[i] + (to[i] - from[i]) * t);
            XPutPixel(image, x, y, c);
        }
    GC gc = XCreateGC(dpy, pixmap, 0, nullptr);
    XPutImage(dpy, pixmap, gc, image, 0, 0, 0, 0, static_cast<unsigned>(width), static_cast<unsigned>(height));
    XFreeGC(dpy, gc);
    XDestroyImage(image);
    XSetWindowBackgroundPixmap(dpy, root, pixmap);
    XClearWindow(dpy, root);
    for (const char* name : {"_XROOTPMAP_ID", "ESETROOT_PMAP_ID"})
        XChangeProperty(dpy, root, XInternAtom(dpy, name, False), XA_PIXMAP, 32, PropModeReplace,
                        reinterpret_cast<unsigned char*>(&pixmap), 1);
    XSync(dpy, False);
}

// Waits for another program, in steps of 10 ms, at most `seconds`.
template <typename Done>
bool waitUntil(Done done, int seconds) {
    for (int i = 0; i < seconds * 100; ++i) {
        if (done()) return true;
        ::usleep(10000);
    }
    return done();
}

// A shown window of the program that is not among `known`, the newest first.
::Window newWindow(Display* dpy, pid_t pid, const std::vector<::Window>& known) {
    auto shown = zrtest::shownWindowsOf(dpy, pid);
    for (auto it = shown.rbegin(); it != shown.rend(); ++it)
        if (std::find(known.begin(), known.end(), *it) == known.end()) return *it;
    return 0;
}

// True when the capture holds more than one colour: a window that is mapped
// but not drawn yet is one flat colour.
bool drawn(const CGImageRef& image) {
    if (!image) return false;
    const std::uint32_t first = image->pixel(0, 0);
    for (std::size_t y = 0; y < image->height(); ++y)
        for (std::size_t x = 0; x < image->width(); ++x)
            if (image->pixel(x, y) != first) return true;
    return false;
}

// The window's rectangle on the root window, in pixels.
CGRect rootRect(Display* dpy, ::Window window) {
    XWindowAttributes a{};
    XGetWindowAttributes(dpy, window, &a);
    int x = 0, y = 0;
    ::Window child = 0;
    XTranslateCoordinates(dpy, window, DefaultRootWindow(dpy), 0, 0, &x, &y, &child);
    return {{static_cast<CGFloat>(x), static_cast<CGFloat>(y)},
            {static_cast<CGFloat>(a.width), static_cast<CGFloat>(a.height)}};
}

// What the screen shows of the window and a margin of desktop around it.
CGImageRef captureAround(Display* dpy, ::Window window) {
    constexpr CGFloat kMargin = 24;
    auto screen = zrtest::captureWindow(dpy, DefaultRootWindow(dpy));
    if (!screen) return nullptr;
    CGRect around = CGRectIntersection(
        CGRectInset(rootRect(dpy, window), -kMargin, -kMargin),
        {{0, 0}, {static_cast<CGFloat>(screen->width()), static_cast<CGFloat>(screen->height())}});
    return screen->cropped(around);
}

// Saves the window as the screen shows it once it is drawn and two
// captures a quarter second apart agree (opening animations have ended), or
// after 10 seconds.
bool saveSettled(Display* dpy, ::Window window, const std::string& path) {
    std::string previous;
    for (int i = 0; i < 40; ++i) {
        ::usleep(250000);
        if (!drawn(zrtest::captureWindow(dpy, window))) continue;
        auto image = captureAround(dpy, window);
        if (!image || !image->writePNG(path)) return false;
        std::string now = zrtest::readFile(path);
        if (now == previous) return true;
        previous = std::move(now);
    }
    return true;
}

void clickAt(zrtest::XClient& x, CGFloat rootX, CGFloat rootY) {
    x.moveTo(static_cast<int>(rootX), static_cast<int>(rootY));
    x.click(1);
    x.sync();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3 || argc % 2 == 0) return usage();
    const std::string program = argv[1], folder = argv[2];
    int moreX = -1, moreY = -1;
    auto wm = zrtest::WindowManager::xfwm4Compositing;
    for (int i = 3; i + 1 < argc; i += 2) {
        const std::string option = argv[i];
        if (option == "--more") {
            if (std::sscanf(argv[i + 1], "%d,%d", &moreX, &moreY) != 2) return usage();
        } else if (option == "--window-manager") {
            auto named = windowManagerNamed(argv[i + 1]);
            if (!named) return usage();
            wm = *named;
        } else {
            return usage();
        }
    }

    std::string why;
    if (!zrtest::XvfbServer::shared(&why)) {
        std::fprintf(stderr, "no X server: %s\n", why.c_str());
        return 1;
    }
    // The program's windows come and go while they are looked at: a window
    // gone between two requests is no reason to stop.
    XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
    zrtest::XClient desktop;
    paintDesktop(desktop.display());
    if (!zrtest::useWindowManager(wm, &why)) {
        std::fprintf(stderr, "no window manager: %s\n", why.c_str());
        return 1;
    }
    ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
    xpctest::PeerProcess menu(program, {});
    if (menu.pid() <= 0) {
        std::fprintf(stderr, "%s did not start\n", program.c_str());
        return 1;
    }
    zrtest::XClient x;
    Display* dpy = x.display();

    // Without a helper the program waits 10 seconds for it before the item shows.
    ::Window item = 0;
    if (!waitUntil([&] { return (item = newWindow(dpy, menu.pid(), {})) != 0; }, 30)) {
        std::fputs("the status item did not show\n", stderr);
        return 1;
    }
    clickAt(x, CGRectGetMidX(rootRect(dpy, item)), CGRectGetMidY(rootRect(dpy, item)));

    ::Window panel = 0;
    if (!waitUntil([&] { return (panel = newWindow(dpy, menu.pid(), {item})) != 0; }, 10)) {
        std::fputs("a click on the status item opened no panel\n", stderr);
        return 1;
    }
    // The first readings come with the samplers' first ticks.
    ::sleep(3);
    if (!saveSettled(dpy, panel, folder + "/panel.png")) {
        std::fprintf(stderr, "could not write %s/panel.png\n", folder.c_str());
        return 1;
    }
    std::printf("panel: %s/panel.png\n", folder.c_str());
    if (moreX < 0) return 0;

    CGRect panelPlace = rootRect(dpy, panel);
    // The panel comes with the window of boxes behind it: everything shown
    // now is known.
    const auto known = zrtest::shownWindowsOf(dpy, menu.pid());
    clickAt(x, panelPlace.origin.x + moreX, panelPlace.origin.y + moreY);
    ::Window detail = 0;
    if (!waitUntil([&] { return (detail = newWindow(dpy, menu.pid(), known)) != 0; }, 10)) {
        std::fprintf(stderr, "a click at %d,%d of the panel opened no window\n", moreX, moreY);
        return 1;
    }
    // A click on the desktop, at its bottom left corner, closes the panel,
    // which may overlap the detail window; the charts then gather some
    // history before the picture.
    clickAt(x, 4, DisplayHeight(dpy, DefaultScreen(dpy)) - 4);
    waitUntil([&] {
        auto shown = zrtest::shownWindowsOf(dpy, menu.pid());
        return std::find(shown.begin(), shown.end(), panel) == shown.end();
    }, 5);
    ::sleep(20);
    if (!saveSettled(dpy, detail, folder + "/detail.png")) {
        std::fprintf(stderr, "could not write %s/detail.png\n", folder.c_str());
        return 1;
    }
    std::printf("detail: %s/detail.png\n", folder.c_str());
    return 0;
}
