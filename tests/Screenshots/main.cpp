// Takes the pictures of the README: Velmora Menu on a private X server, its
// panel opened by a click on the status item's stand-in window, and the
// detail window opened by a click on a tile's more button.
//
//   VelmoraScreenshots <program> <folder> [--more X,Y]
//
// <program> is Velmora Menu's executable (in a build or installed); the
// pictures are written as <folder>/panel.png and, with --more, as
// <folder>/detail.png. X,Y is the more button of the tile to open, in pixels
// from the panel's top left corner. The program runs without a session bus,
// so no tray takes its item and the stand-in window shows.

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "Platform/XPC/PeerProcess.h"
#include "Support/TestSupport.h"
#include "Support/X11/ProcessWindows.h"
#include "Support/X11/XvfbServer.h"

namespace {

int usage() {
    std::fputs("usage: VelmoraScreenshots <program> <folder> [--more X,Y]\n", stderr);
    return 2;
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
    const std::uint32_t first = image->pixel(0, 0);
    for (std::size_t y = 0; y < image->height(); ++y)
        for (std::size_t x = 0; x < image->width(); ++x)
            if (image->pixel(x, y) != first) return true;
    return false;
}

// Saves the window once it is drawn and two captures a quarter second apart
// agree (opening animations have ended), or after 10 seconds.
bool saveSettled(Display* dpy, ::Window window, const std::string& path) {
    std::string previous;
    for (int i = 0; i < 40; ++i) {
        ::usleep(250000);
        auto image = zrtest::captureWindow(dpy, window);
        if (!image || !image->writePNG(path)) return false;
        if (!drawn(image)) continue;
        std::string now = zrtest::readFile(path);
        if (now == previous) return true;
        previous = std::move(now);
    }
    return true;
}

void clickAt(zrtest::XClient& x, int rootX, int rootY) {
    x.moveTo(rootX, rootY);
    x.click(1);
    x.sync();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3 && argc != 5) return usage();
    const std::string program = argv[1], folder = argv[2];
    int moreX = -1, moreY = -1;
    if (argc == 5) {
        if (std::string(argv[3]) != "--more" || std::sscanf(argv[4], "%d,%d", &moreX, &moreY) != 2) return usage();
    }

    std::string why;
    if (!zrtest::XvfbServer::shared(&why)) {
        std::fprintf(stderr, "no X server: %s\n", why.c_str());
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
    XWindowAttributes itemPlace;
    XGetWindowAttributes(dpy, item, &itemPlace);
    clickAt(x, itemPlace.x + itemPlace.width / 2, itemPlace.y + itemPlace.height / 2);

    ::Window panel = 0;
    if (!waitUntil([&] { return (panel = newWindow(dpy, menu.pid(), {item})) != 0; }, 10)) {
        std::fputs("a click on the status item opened no panel\n", stderr);
        return 1;
    }
    if (!saveSettled(dpy, panel, folder + "/panel.png")) {
        std::fprintf(stderr, "could not write %s/panel.png\n", folder.c_str());
        return 1;
    }
    std::printf("panel: %s/panel.png\n", folder.c_str());
    if (moreX < 0) return 0;

    XWindowAttributes panelPlace;
    XGetWindowAttributes(dpy, panel, &panelPlace);
    // The panel comes with the window of boxes behind it: everything shown
    // now is known.
    const auto known = zrtest::shownWindowsOf(dpy, menu.pid());
    clickAt(x, panelPlace.x + moreX, panelPlace.y + moreY);
    ::Window detail = 0;
    if (!waitUntil([&] { return (detail = newWindow(dpy, menu.pid(), known)) != 0; }, 10)) {
        std::fprintf(stderr, "a click at %d,%d of the panel opened no window\n", moreX, moreY);
        return 1;
    }
    // A click in the detail window closes the panel, which may overlap it;
    // the charts then gather some history before the picture.
    XWindowAttributes detailPlace;
    XGetWindowAttributes(dpy, detail, &detailPlace);
    clickAt(x, detailPlace.x + detailPlace.width / 2, detailPlace.y + 10);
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
