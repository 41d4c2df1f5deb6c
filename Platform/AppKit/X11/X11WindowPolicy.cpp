#include "AppKit/X11/X11WindowPolicy.h"

#include <X11/Xatom.h>

#include <algorithm>
#include <map>

#include "AppKit/NSPanel.h"
#include "AppKit/NSWindow.h"
#include "AppKit/X11/X11Display.h"
#include "AppKit/X11/X11WindowPeer.h"

namespace X11WindowPolicy {

bool placedByProgram(const NSWindow& w) {
    // A window without a title bar has nothing the user could move it by:
    // the program decides where it is, as it does for pop-ups at any style.
    return w.level() >= NSPopUpMenuWindowLevel || !(w.styleMask() & NSWindowStyleMaskTitled);
}

const char* windowType(const NSWindow& w) {
    if (w.level() >= NSPopUpMenuWindowLevel) return "_NET_WM_WINDOW_TYPE_POPUP_MENU";
    if (dynamic_cast<const NSPanel*>(&w)) return "_NET_WM_WINDOW_TYPE_UTILITY";
    return "_NET_WM_WINDOW_TYPE_NORMAL";
}

bool drawsOwnTitlebar(const NSWindow& w) {
    return (w.styleMask() & NSWindowStyleMaskTitled) && (w.styleMask() & NSWindowStyleMaskFullSizeContentView);
}

bool decorated(const NSWindow& w) {
    return (w.styleMask() & NSWindowStyleMaskTitled) && !drawsOwnTitlebar(w) && !placedByProgram(w);
}

namespace {

std::map<::Window, int> rootOrder(Display* dpy, ::Window rootWindow, std::vector<::Window>* all = nullptr) {
    std::map<::Window, int> index;
    ::Window root = 0, parent = 0, *children = nullptr;
    unsigned n = 0;
    if (!XQueryTree(dpy, rootWindow, &root, &parent, &children, &n)) return index;
    for (unsigned i = 0; i < n; ++i) {
        index[children[i]] = static_cast<int>(i);
        if (all) all->push_back(children[i]);
    }
    if (children) XFree(children);
    return index;
}

void stackAgainst(Display* dpy, ::Window window, ::Window sibling, int mode) {
    XWindowChanges changes{};
    changes.sibling = sibling;
    changes.stack_mode = mode;
    XConfigureWindow(dpy, window, CWSibling | CWStackMode, &changes);
}

}  // namespace

// Places the program's own windows: those without a parent on top in the
// list's order, children right above or below their neighbour in the list
// (their parent or a sibling of theirs).
void placeProgramWindows(Display* dpy, const std::vector<X11WindowPeer*>& stack) {
    for (auto* peer : stack)
        if (peer->isOverrideRedirect() && !peer->nsWindow().parentWindow()) XRaiseWindow(dpy, peer->topLevel());
    for (std::size_t i = 1; i < stack.size(); ++i) {
        auto* peer = stack[i];
        auto parent = peer->nsWindow().parentWindow();
        if (!peer->isOverrideRedirect() || !parent || peer->nsWindow().childPlacement() == NSWindowOrderingMode::below)
            continue;
        stackAgainst(dpy, peer->topLevel(), stack[i - 1]->topLevel(), Above);
    }
    for (std::size_t i = stack.size(); i-- > 0;) {
        auto* peer = stack[i];
        if (!peer->isOverrideRedirect() || !peer->nsWindow().parentWindow() ||
            peer->nsWindow().childPlacement() != NSWindowOrderingMode::below || i + 1 >= stack.size())
            continue;
        stackAgainst(dpy, peer->topLevel(), stack[i + 1]->topLevel(), Below);
    }
}

void restack(X11Display& display, const std::vector<X11WindowPeer*>& stack) {
    if (stack.empty()) return;
    Display* dpy = display.display();
    if (!display.hasWindowManager()) {
        // Nobody else stacks: the whole list in one request, front first.
        std::vector<::Window> order;
        for (auto it = stack.rbegin(); it != stack.rend(); ++it) order.push_back((*it)->topLevel());
        XRaiseWindow(dpy, order.front());
        if (order.size() > 1) XRestackWindows(dpy, order.data(), static_cast<int>(order.size()));
        return;
    }
    // The window manager stacks frames; asking each to go on top, back to
    // front, leaves them in the list's order. Our own windows follow.
    for (auto* peer : stack)
        if (!peer->isOverrideRedirect()) XRaiseWindow(dpy, peer->topLevel());
    placeProgramWindows(dpy, stack);
}

bool programPlacedOutOfOrder(X11Display& display, const std::vector<X11WindowPeer*>& stack) {
    Display* dpy = display.display();
    std::vector<::Window> all;
    auto index = rootOrder(dpy, display.root(), &all);
    auto at = [&](X11WindowPeer* p) {
        auto it = index.find(p->topLevel());
        return it == index.end() ? -1 : it->second;
    };
    // Children of ours keep to their neighbours in the list.
    auto placedChild = [](X11WindowPeer* p) { return p->isOverrideRedirect() && p->nsWindow().parentWindow(); };
    for (std::size_t i = 1; i < stack.size(); ++i) {
        if (!placedChild(stack[i]) && !placedChild(stack[i - 1])) continue;
        if (at(stack[i]) < at(stack[i - 1])) return true;
    }
    // The others stay above every managed window.
    int lowest = -1;
    for (auto* peer : stack)
        if (peer->isOverrideRedirect() && !peer->nsWindow().parentWindow()) {
            lowest = at(peer);
            break;
        }
    if (lowest < 0) return false;
    for (std::size_t i = static_cast<std::size_t>(lowest) + 1; i < all.size(); ++i) {
        XWindowAttributes a{};
        if (XGetWindowAttributes(dpy, all[i], &a) && a.map_state == IsViewable && !a.override_redirect) return true;
    }
    return false;
}

bool beginDrag(X11Display& display, ::Window window, Drag drag, int rootX, int rootY, unsigned button) {
    if (!display.hasWindowManager()) return false;
    Display* dpy = display.display();
    // The press's implicit grab would keep the pointer from the window
    // manager.
    XUngrabPointer(dpy, CurrentTime);
    XEvent ev{};
    ev.xclient.type = ClientMessage;
    ev.xclient.window = window;
    ev.xclient.message_type = display.atom("_NET_WM_MOVERESIZE");
    ev.xclient.format = 32;
    ev.xclient.data.l[0] = rootX;
    ev.xclient.data.l[1] = rootY;
    ev.xclient.data.l[2] = static_cast<long>(drag);
    ev.xclient.data.l[3] = static_cast<long>(button);
    ev.xclient.data.l[4] = 1;  // from an application
    XSendEvent(dpy, display.root(), False, SubstructureRedirectMask | SubstructureNotifyMask, &ev);
    display.flush();
    return true;
}

void requestState(X11Display& display, ::Window window, const char* state, bool on) {
    XEvent ev{};
    ev.xclient.type = ClientMessage;
    ev.xclient.window = window;
    ev.xclient.message_type = display.atom("_NET_WM_STATE");
    ev.xclient.format = 32;
    ev.xclient.data.l[0] = on ? 1 : 0;
    ev.xclient.data.l[1] = static_cast<long>(display.atom(state));
    ev.xclient.data.l[3] = 1;
    XSendEvent(display.display(), display.root(), False, SubstructureRedirectMask | SubstructureNotifyMask, &ev);
}

}  // namespace X11WindowPolicy
