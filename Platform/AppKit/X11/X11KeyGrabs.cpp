#include "AppKit/X11/X11KeyGrabs.h"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <poll.h>

#include <algorithm>
#include <atomic>
#include <set>

#include "Foundation/NSRunLoop.h"

namespace {

// The lock keys that must not keep a combination from firing.
constexpr unsigned kLockVariants[] = {0, LockMask, Mod2Mask, LockMask | Mod2Mask};
constexpr unsigned kCombinationMask = ShiftMask | ControlMask | Mod1Mask | Mod4Mask;

// The server answers a grab held by another client with BadAccess, after
// the request; the grab is checked with a round trip under this handler.
bool& grabRefused() {
    static bool refused = false;
    return refused;
}
int noteRefusal(Display*, XErrorEvent* error) {
    if (error->error_code == BadAccess) grabRefused() = true;
    return 0;
}

}  // namespace

struct X11KeyGrabs::State {
    Display* dpy = nullptr;
    ::Window root = 0;
    int fdToken = -1;
    std::set<unsigned> down;
    std::map<Combination, bool> filters;  // grabbed combinations: filter mode or not
    ~State() {
        if (fdToken >= 0) NSRunLoop::mainRunLoop()->removeFileDescriptor(fdToken);
        if (dpy) XCloseDisplay(dpy);
    }
};

X11KeyGrabs& X11KeyGrabs::shared() {
    static auto* grabs = new X11KeyGrabs;
    return *grabs;
}

std::uint64_t X11KeyGrabs::newOwner() {
    static std::atomic<std::uint64_t> next{0};
    return ++next;
}

bool X11KeyGrabs::connect() {
    if (state_) return true;
    Display* dpy = XOpenDisplay(nullptr);
    if (!dpy) return false;
    auto state = std::make_shared<State>();
    state->dpy = dpy;
    state->root = DefaultRootWindow(dpy);
    // A held key repeats as presses alone, so a repeat is told from a press.
    XkbSetDetectableAutoRepeat(dpy, True, nullptr);
    std::weak_ptr<State> weak = state;
    state->fdToken = NSRunLoop::mainRunLoop()->addFileDescriptor(ConnectionNumber(dpy), POLLIN, [this, weak](int, short) {
        if (auto alive = weak.lock()) serve();
    });
    state_ = state;
    return true;
}

void X11KeyGrabs::reset() {
    owners_.clear();
    state_.reset();
}

bool X11KeyGrabs::grab(const Combination& c, bool filter) {
    Display* dpy = state_->dpy;
    grabRefused() = false;
    auto previous = XSetErrorHandler(noteRefusal);
    for (unsigned lock : kLockVariants)
        XGrabKey(dpy, static_cast<int>(c.keycode), c.modifiers | lock, state_->root, False, GrabModeAsync,
                 filter ? GrabModeSync : GrabModeAsync);
    XSync(dpy, False);
    XSetErrorHandler(previous);
    if (grabRefused()) {
        // Our own variants that did succeed go again; another client's stay.
        for (unsigned lock : kLockVariants) XUngrabKey(dpy, static_cast<int>(c.keycode), c.modifiers | lock, state_->root);
        XSync(dpy, False);
        return false;
    }
    state_->filters[c] = filter;
    return true;
}

void X11KeyGrabs::ungrab(const Combination& c) {
    if (!state_) return;
    for (unsigned lock : kLockVariants) XUngrabKey(state_->dpy, static_cast<int>(c.keycode), c.modifiers | lock, state_->root);
    XSync(state_->dpy, False);
    state_->filters.erase(c);
}

X11KeyGrabs::Result X11KeyGrabs::add(const Combination& c, std::uint64_t owner, Mode mode, Handler handler) {
    if (c.keycode < 8 || c.keycode > 255 || (c.modifiers & ~kCombinationMask)) return Result::invalid;
    if (!connect()) return Result::noDisplay;
    auto& list = owners_[c];
    bool filter = mode == Mode::filter;
    for (auto& o : list) filter = filter || o.mode == Mode::filter;
    auto grabbed = state_->filters.find(c);
    if (grabbed == state_->filters.end() || grabbed->second != filter) {
        if (!grab(c, filter)) {
            if (list.empty()) owners_.erase(c);
            return Result::refused;
        }
    }
    std::erase_if(list, [owner](const Owner& o) { return o.id == owner; });
    list.push_back({owner, mode, std::move(handler)});
    return Result::added;
}

void X11KeyGrabs::remove(const Combination& c, std::uint64_t owner) {
    auto it = owners_.find(c);
    if (it == owners_.end()) return;
    std::erase_if(it->second, [owner](const Owner& o) { return o.id == owner; });
    if (it->second.empty()) {
        owners_.erase(it);
        ungrab(c);
        return;
    }
    bool filter = std::any_of(it->second.begin(), it->second.end(), [](const Owner& o) { return o.mode == Mode::filter; });
    if (state_ && state_->filters[c] != filter) grab(c, filter);
}

std::vector<X11KeyGrabs::Combination> X11KeyGrabs::grabbed() const {
    std::vector<Combination> out;
    if (state_)
        for (auto& [c, filter] : state_->filters) out.push_back(c);
    return out;
}

void X11KeyGrabs::serve() {
    auto keep = state_;
    if (!keep) return;
    Display* dpy = keep->dpy;
    while (XPending(dpy) > 0) {
        XEvent ev;
        XNextEvent(dpy, &ev);
        if (ev.type == KeyRelease) {
            keep->down.erase(ev.xkey.keycode);
            continue;
        }
        if (ev.type != KeyPress) continue;
        Combination c{ev.xkey.keycode, ev.xkey.state & kCombinationMask};
        bool repeat = !keep->down.insert(ev.xkey.keycode).second;
        auto grabbed = keep->filters.find(c);
        bool frozen = grabbed != keep->filters.end() && grabbed->second;
        bool take = false;
        auto it = owners_.find(c);
        if (it != owners_.end()) {
            auto owners = it->second;  // a handler may add or remove owners
            for (auto& o : owners) {
                bool answer = o.handler ? o.handler(c, repeat) : false;
                if (o.mode == Mode::asynchronous || answer) take = true;
            }
        }
        if (frozen) {
            // A released key goes on to the focused window as if never grabbed.
            XAllowEvents(dpy, take ? AsyncKeyboard : ReplayKeyboard, ev.xkey.time);
            if (!take) keep->down.erase(ev.xkey.keycode);
            XFlush(dpy);
        }
        if (state_ != keep) return;
    }
}
