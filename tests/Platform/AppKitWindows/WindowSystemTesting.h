#pragma once
// The window-system tests' fixture: the shared Xvfb, the application
// connected to it for one test, a second client (XTest input, other
// applications' windows) and helpers to wait on the main run loop and read
// what the server holds.

// GoogleTest before Xlib: Xlib's macros (None, Bool) clash with its names.
#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "AppKit/NSApplication.h"
#include "AppKit/NSGraphicsContext.h"
#include "AppKit/NSPanel.h"
#include "AppKit/NSScreen.h"
#include "AppKit/X11/X11Display.h"
#include "AppKit/X11/X11WindowPeer.h"
#include "Foundation/NSRunLoop.h"
#include "Support/X11/XvfbServer.h"

namespace x11test {

// A view that fills itself with one colour and counts its drawing.
class FillView : public NSView {
public:
    FillView(CGRect frame, CGColor color) : NSView(frame), color_(color) {}
    void drawRect(CGRect) override {
        auto ctx = NSGraphicsContext::currentContext()->CGContext();
        ctx->setFillColor(color_);
        ctx->fill(bounds());
        ++draws;
    }
    int draws = 0;

private:
    CGColor color_;
};

class WindowSystemTest : public testing::Test {
protected:
    void SetUp() override {
        if (!zrtest::XvfbServer::available()) GTEST_SKIP() << "Xvfb is not installed; the window-system tests need it";
        std::string why;
        ASSERT_NE(zrtest::XvfbServer::shared(&why), nullptr) << why;
        ASSERT_TRUE(NSApp()->connectToDisplay());
        client = std::make_unique<zrtest::XClient>();
    }
    // SetUp with `wm` managing the server's screen.
    void setUpUnder(zrtest::WindowManager wm) {
        if (!zrtest::XvfbServer::available()) GTEST_SKIP() << "Xvfb is not installed; the window-system tests need it";
        if (!zrtest::windowManagerAvailable(wm))
            GTEST_SKIP() << zrtest::windowManagerName(wm) << " is not installed (scripts/setup.sh installs it)";
        std::string why;
        ASSERT_TRUE(zrtest::useWindowManager(wm, &why)) << why;
        WindowSystemTest::SetUp();
    }
    void TearDown() override {
        for (auto& w : windows) w->orderOut();
        windows.clear();
        client.reset();
        NSApp()->disconnectFromDisplay();
    }

    static X11Display& x() { return *X11Display::current(); }
    static Display* dpy() { return X11Display::current()->display(); }

    // Serves the main run loop until `done` holds; false after 5 seconds.
    template <class Predicate>
    static bool waitFor(Predicate done) {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (!done()) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            // What the predicate's requests pulled into Xlib's queue is
            // served on this turn, not left until the server next writes.
            if (auto* display = X11Display::current()) display->flush();
            NSRunLoop::mainRunLoop()->runModeBeforeDate(NSDefaultRunLoopMode,
                                                        NSDate::dateWithTimeIntervalSinceNow(0.02));
        }
        return true;
    }
    // Lets what is in flight arrive: a round trip, then a few turns.
    static void settle() {
        x().sync();
        for (int i = 0; i < 5; ++i)
            NSRunLoop::mainRunLoop()->runModeBeforeDate(NSDefaultRunLoopMode,
                                                        NSDate::dateWithTimeIntervalSinceNow(0.01));
    }

    // A press at root pixel (x, y), a drag by (dx, dy) in steps, a release.
    void drag(int x0, int y0, int dx, int dy) {
        client->moveTo(x0, y0);
        client->press(1);
        settle();
        for (int i = 1; i <= 10; ++i) {
            client->moveTo(x0 + dx * i / 10, y0 + dy * i / 10);
            settle();
        }
        client->release(1);
        settle();
    }

    template <class W = NSWindow>
    std::shared_ptr<W> make(CGRect frame, NSWindowStyleMask style = NSWindowStyleMaskBorderless) {
        auto w = W::create(frame, style);
        windows.push_back(w);
        return w;
    }
    static ::Window xid(const std::shared_ptr<NSWindow>& w) {
        auto* peer = dynamic_cast<X11WindowPeer*>(w->peer());
        return peer ? peer->xwindow() : 0;
    }
    static bool viewable(::Window w) {
        XWindowAttributes a;
        return w && XGetWindowAttributes(dpy(), w, &a) && a.map_state == IsViewable;
    }
    // The window's rectangle on the root window, in pixels.
    static X11Rect rootRect(::Window w) {
        XWindowAttributes a{};
        XGetWindowAttributes(dpy(), w, &a);
        int rx = 0, ry = 0;
        ::Window child;
        XTranslateCoordinates(dpy(), w, DefaultRootWindow(dpy()), 0, 0, &rx, &ry, &child);
        return {rx, ry, a.width, a.height};
    }
    // The middle of a view of a shown window on the root window, in pixels.
    static std::pair<int, int> rootCentre(const std::shared_ptr<NSView>& view) {
        auto window = view->window();
        CGRect onScreen = window->convertRectToScreen(view->convertRectToView(view->bounds(), nullptr));
        X11Rect px = x().geometry().pixelsFromPoints(onScreen);
        return {static_cast<int>(px.x + px.width / 2), static_cast<int>(px.y + px.height / 2)};
    }
    // Index in the root's stacking order (bottom first); -1 when absent.
    static int stackIndex(Display* d, ::Window w) {
        ::Window root, parent, *children = nullptr;
        unsigned n = 0;
        XQueryTree(d, DefaultRootWindow(d), &root, &parent, &children, &n);
        int found = -1;
        for (unsigned i = 0; i < n; ++i)
            if (children[i] == w) found = static_cast<int>(i);
        if (children) XFree(children);
        return found;
    }
    static std::vector<std::string> atomList(::Window w, const char* property) {
        std::vector<std::string> out;
        Atom type;
        int format;
        unsigned long count = 0, after;
        unsigned char* data = nullptr;
        if (XGetWindowProperty(dpy(), w, XInternAtom(dpy(), property, False), 0, 64, False, XA_ATOM, &type, &format,
                               &count, &after, &data) == Success &&
            data) {
            auto* atoms = reinterpret_cast<Atom*>(data);
            for (unsigned long i = 0; i < count; ++i) {
                char* name = XGetAtomName(dpy(), atoms[i]);
                out.emplace_back(name ? name : "");
                if (name) XFree(name);
            }
        }
        if (data) XFree(data);
        return out;
    }

    std::unique_ptr<zrtest::XClient> client;
    std::vector<std::shared_ptr<NSWindow>> windows;
};

}  // namespace x11test
