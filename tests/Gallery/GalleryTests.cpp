// The gallery on a private Xvfb: it starts, shows its windows and draws
// them; the screen taken then is far from blank.
#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <set>
#include <string>
#include <thread>

#include "Support/Drawing/ImageTesting.h"
#include "Support/X11/XvfbServer.h"

extern char** environ;

namespace {

std::string windowName(Display* dpy, ::Window w) {
    Atom type;
    int format;
    unsigned long count = 0, after;
    unsigned char* data = nullptr;
    std::string name;
    if (XGetWindowProperty(dpy, w, XInternAtom(dpy, "_NET_WM_NAME", False), 0, 256, False, AnyPropertyType, &type,
                           &format, &count, &after, &data) == Success &&
        data)
        name.assign(reinterpret_cast<char*>(data), count);
    if (data) XFree(data);
    return name;
}

// The mapped top-level window of that title; 0 when there is none.
::Window findWindow(Display* dpy, const std::string& title) {
    ::Window root, parent, *children = nullptr;
    unsigned n = 0;
    XQueryTree(dpy, DefaultRootWindow(dpy), &root, &parent, &children, &n);
    ::Window found = 0;
    for (unsigned i = 0; i < n && !found; ++i) {
        XWindowAttributes a;
        if (XGetWindowAttributes(dpy, children[i], &a) && a.map_state == IsViewable &&
            windowName(dpy, children[i]) == title)
            found = children[i];
    }
    if (children) XFree(children);
    return found;
}

// Distinct colours (quantised to 4 bits a channel) in the image.
std::size_t colourCount(const CGImageRef& image) {
    std::set<int> colours;
    for (std::size_t y = 0; y < image->height(); y += 2)
        for (std::size_t x = 0; x < image->width(); x += 2) {
            auto p = zrtest::pixelAt(image, static_cast<int>(x), static_cast<int>(y));
            colours.insert((p.r >> 4) << 8 | (p.g >> 4) << 4 | (p.b >> 4));
        }
    return colours.size();
}

class Gallery : public ::testing::Test {
protected:
    void SetUp() override {
        if (!zrtest::XvfbServer::available()) GTEST_SKIP() << "Xvfb is not installed";
        std::string why;
        ASSERT_NE(zrtest::XvfbServer::shared(&why), nullptr) << why;
        client = std::make_unique<zrtest::XClient>();
    }
    void TearDown() override {
        if (pid > 0) {
            kill(pid, SIGTERM);
            int status = 0;
            waitpid(pid, &status, 0);
        }
    }
    // Waits (serving nothing of ours: the gallery is another process) until
    // `done` holds; false after 20 seconds.
    template <class Predicate>
    static bool waitFor(Predicate done) {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!done()) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return true;
    }

    std::unique_ptr<zrtest::XClient> client;
    pid_t pid = 0;
};

TEST_F(Gallery, ShowsEveryComponentAndTheScreenIsNotBlank) {
    // The user's hand rests on the tip button (the components window's
    // top-left corner is at (80, 130) on the screen, the button 262 points
    // in and 50 down, 24 wide), so its tip shows under it.
    client->moveTo(80 + 262 + 12, 130 + 50 + 12);
    client->sync();
    char* argv[] = {const_cast<char*>(ZR_GALLERY_PATH), nullptr};
    ASSERT_EQ(posix_spawn(&pid, ZR_GALLERY_PATH, nullptr, nullptr, argv, environ), 0);
    Display* dpy = client->display();
    ::Window components = 0, hud = 0;
    ASSERT_TRUE(waitFor([&] {
        components = findWindow(dpy, "Component Gallery");
        hud = findWindow(dpy, "Heads-up display");
        return components && hud;
    })) << "the gallery's windows did not appear";

    // Drawn once the components window holds many colours: text, the
    // control's face, the window buttons and the swatches.
    CGImageRef shot;
    ASSERT_TRUE(waitFor([&] {
        shot = zrtest::captureWindow(dpy, components);
        return shot && colourCount(shot) > 40;
    })) << "colours: " << (shot ? colourCount(shot) : 0);
    EXPECT_TRUE(zrtest::saveWindowPNG(dpy, client->root(), "gallery"));
    auto screen = zrtest::captureWindow(dpy, client->root());
    ASSERT_TRUE(screen);
    EXPECT_GT(colourCount(screen), 60u);

    // The process is still running: nothing it showed made it fail.
    int status = 0;
    EXPECT_EQ(waitpid(pid, &status, WNOHANG), 0);
}

}  // namespace
