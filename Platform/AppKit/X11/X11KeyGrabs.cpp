#include "AppKit/X11/X11KeyGrabs.h"

#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>
#include <poll.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <set>

#include "Dispatch/DispatchQueue.h"
#include "Foundation/NSRunLoop.h"

namespace {

// The lock keys that must not keep a combination from firing.
constexpr unsigned kLockVariants[] = {0, LockMask, Mod2Mask, LockMask | Mod2Mask};
constexpr unsigned kCombinationMask = ShiftMask | ControlMask | Mod1Mask | Mod4Mask;

std::array<XIGrabModifiers, std::size(kLockVariants)> lockVariantsOf(unsigned modifiers) {
    std::array<XIGrabModifiers, std::size(kLockVariants)> out{};
    for (std::size_t i = 0; i < out.size(); ++i) out[i] = {static_cast<int>(modifiers | kLockVariants[i]), 0};
    return out;
}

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
    int xiOpcode = -1;
    std::vector<int> keyboards;  // master keyboards: the devices grabbed
    int fdToken = -1;
    bool drainPosted = false;
    std::set<Combination> grabbed;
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
    // Presses come as input-extension events, which tell an auto-repeat from
    // a press of the key.
    int opcode = -1, event = 0, error = 0, major = 2, minor = 0;
    if (!XQueryExtension(dpy, "XInputExtension", &opcode, &event, &error) ||
        XIQueryVersion(dpy, &major, &minor) != Success) {
        XCloseDisplay(dpy);
        return false;
    }
    auto state = std::make_shared<State>();
    state->dpy = dpy;
    state->root = DefaultRootWindow(dpy);
    state->xiOpcode = opcode;
    // Grabs name each master keyboard: a grab of all master devices at once
    // would freeze the pointer at a press instead of the keyboard.
    int count = 0;
    if (XIDeviceInfo* devices = XIQueryDevice(dpy, XIAllMasterDevices, &count)) {
        for (int i = 0; i < count; ++i)
            if (devices[i].use == XIMasterKeyboard) state->keyboards.push_back(devices[i].deviceid);
        XIFreeDeviceInfo(devices);
    }
    if (state->keyboards.empty()) return false;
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

bool X11KeyGrabs::grab(const Combination& c) {
    Display* dpy = state_->dpy;
    const int keycode = static_cast<int>(c.keycode);
    auto variants = lockVariantsOf(c.modifiers);
    // The grab that delivers is the input extension's. The server does not
    // weigh it against other clients' core grabs, so a core grab of the
    // combination goes first: refused where another client holds the
    // combination, it also keeps others from grabbing it later. The server
    // tries a window's grabs newest first, so this core grab never delivers.
    grabRefused() = false;
    auto previous = XSetErrorHandler(noteRefusal);
    for (unsigned lock : kLockVariants)
        XGrabKey(dpy, keycode, c.modifiers | lock, state_->root, False, GrabModeAsync, GrabModeAsync);
    XSync(dpy, False);
    XSetErrorHandler(previous);
    bool refused = grabRefused();
    for (int keyboard : state_->keyboards) {
        if (refused) break;
        unsigned char bits[XIMaskLen(XI_LASTEVENT)] = {};
        XISetMask(bits, XI_KeyPress);
        XIEventMask mask{keyboard, sizeof bits, bits};
        // Synchronous: the keyboard waits at the press for the owners' answer.
        refused = XIGrabKeycode(dpy, keyboard, keycode, state_->root, XIGrabModeSync, XIGrabModeAsync, False, &mask,
                                static_cast<int>(variants.size()), variants.data()) != 0;
    }
    if (refused) {
        // Our own grabs that did succeed go again; another client's stay.
        ungrab(c);
        return false;
    }
    state_->grabbed.insert(c);
    serveQueued();
    return true;
}

void X11KeyGrabs::ungrab(const Combination& c) {
    if (!state_) return;
    const int keycode = static_cast<int>(c.keycode);
    auto variants = lockVariantsOf(c.modifiers);
    for (int keyboard : state_->keyboards)
        XIUngrabKeycode(state_->dpy, keyboard, keycode, state_->root, static_cast<int>(variants.size()),
                        variants.data());
    for (unsigned lock : kLockVariants) XUngrabKey(state_->dpy, keycode, c.modifiers | lock, state_->root);
    XSync(state_->dpy, False);
    state_->grabbed.erase(c);
    serveQueued();
}

X11KeyGrabs::Result X11KeyGrabs::add(const Combination& c, std::uint64_t owner, Mode mode, Handler handler) {
    if (c.keycode < 8 || c.keycode > 255 || (c.modifiers & ~kCombinationMask)) return Result::invalid;
    if (!connect()) return Result::noDisplay;
    auto& list = owners_[c];
    if (!state_->grabbed.count(c) && !grab(c)) {
        if (list.empty()) owners_.erase(c);
        return Result::refused;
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
    }
}

std::vector<X11KeyGrabs::Combination> X11KeyGrabs::grabbed() const {
    if (!state_) return {};
    return {state_->grabbed.begin(), state_->grabbed.end()};
}

// A round trip reads what has arrived into Xlib's queue, where the
// descriptor no longer shows it; a press left there would keep the keyboard
// frozen, so the queue is served from the main queue.
void X11KeyGrabs::serveQueued() {
    if (!state_ || state_->drainPosted || XEventsQueued(state_->dpy, QueuedAlready) == 0) return;
    state_->drainPosted = true;
    std::weak_ptr<State> weak = state_;
    DispatchQueue::main()->async([this, weak] {
        if (auto alive = weak.lock(); alive && alive == state_) serve();
    });
}

void X11KeyGrabs::serve() {
    auto keep = state_;
    if (!keep) return;
    keep->drainPosted = false;
    Display* dpy = keep->dpy;
    while (XPending(dpy) > 0) {
        XEvent ev;
        XNextEvent(dpy, &ev);
        if (ev.type != GenericEvent || ev.xcookie.extension != keep->xiOpcode || !XGetEventData(dpy, &ev.xcookie))
            continue;
        const auto* key = static_cast<const XIDeviceEvent*>(ev.xcookie.data);
        const bool press = key->evtype == XI_KeyPress;
        const int device = key->deviceid;
        const Time time = key->time;
        const bool repeat = (key->flags & XIKeyRepeat) != 0;
        Combination c{static_cast<unsigned>(key->detail), static_cast<unsigned>(key->mods.effective) & kCombinationMask};
        XFreeEventData(dpy, &ev.xcookie);
        if (!press) continue;
        bool take = false;
        auto it = owners_.find(c);
        if (it != owners_.end()) {
            auto owners = it->second;  // a handler may add or remove owners
            for (auto& o : owners) {
                bool answer = o.handler ? o.handler(c, repeat) : false;
                if (o.mode == Mode::asynchronous || answer) take = true;
            }
        }
        // The press froze the keyboard, which waits for this answer whoever
        // owns the combination now. A taken press ends the grab with it, so
        // what is typed while the key is held reaches the focused window; a
        // press nobody takes goes there as if never grabbed.
        if (take)
            XIUngrabDevice(dpy, device, time);
        else
            XIAllowEvents(dpy, device, XIReplayDevice, time);
        XFlush(dpy);
        if (state_ != keep) return;
    }
}
