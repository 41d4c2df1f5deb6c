#include "AppKit/X11/X11KeyGrabs.h"

#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>
#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <optional>
#include <set>
#include <thread>

#include "AppKit/CGEventTap.h"
#include "Dispatch/ClockWait.h"
#include "Dispatch/DispatchQueue.h"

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
std::atomic<bool>& grabRefused() {
    static std::atomic<bool> refused{false};
    return refused;
}
int noteRefusal(Display*, XErrorEvent* error) {
    if (error->error_code == BadAccess) grabRefused() = true;
    return 0;
}

// A lost server (the session ends, a test's server stops) must not end the
// process from the reading thread while the main thread may be exiting:
// the grab connection just goes quiet. Other connections keep the
// library's handling.
std::atomic<Display*>& quietDisplay() {
    static std::atomic<Display*> display{nullptr};
    return display;
}
XIOErrorHandler& loudHandler() {
    static XIOErrorHandler handler = nullptr;
    return handler;
}
int noteLoss(Display* dpy) {
    if (dpy == quietDisplay().load() || !loudHandler()) return 0;
    return loudHandler()(dpy);
}
void installLossHandler() {
    static const bool installed = [] {
        loudHandler() = XSetIOErrorHandler(noteLoss);
        return true;
    }();
    (void)installed;
}

// Holds the connection for the calling thread across several requests, so
// the reading thread reads nothing in between.
class DisplayLock {
public:
    explicit DisplayLock(Display* dpy) : dpy_(dpy) { XLockDisplay(dpy_); }
    ~DisplayLock() { XUnlockDisplay(dpy_); }
    DisplayLock(const DisplayLock&) = delete;
    DisplayLock& operator=(const DisplayLock&) = delete;

private:
    Display* dpy_;
};

}  // namespace

struct X11KeyGrabs::Press {
    Combination combination;
    bool isRepeat = false;
    std::vector<std::uint64_t> owners;  // those that held it when it was read
};

struct X11KeyGrabs::State : std::enable_shared_from_this<State> {
    Display* dpy = nullptr;
    ::Window root = 0;
    int xiOpcode = -1;
    std::vector<int> keyboards;  // master keyboards: the devices grabbed
    std::set<Combination> grabbed;
    // Wakes the reading thread: to stop, or to serve what a round trip of
    // the main thread read into Xlib's queue, where the descriptor no
    // longer shows it.
    int wake = -1;
    // The answer to a filtered press, stopping and the reader's end are
    // waited for here.
    std::shared_ptr<WaitPoint> point = WaitPoint::create();
    bool reading = false;  // under point's mutex
    std::atomic<bool> stopping{false};
    std::atomic<bool> lost{false};  // the server went away

    void wakeReader() const {
        if (wake < 0) return;
        const std::uint64_t one = 1;
        [[maybe_unused]] auto n = write(wake, &one, sizeof one);
    }
    ~State() {
        {
            std::unique_lock lock(point->mutex);
            stopping = true;
            point->condition.notify_all();
            wakeReader();
            point->condition.wait(lock, [this] { return !reading; });
        }
        if (wake >= 0) close(wake);
        if (dpy && quietDisplay().load() == dpy) quietDisplay() = nullptr;
        // A lost connection is not touched again: the library may still
        // hold it locked for the thread that found it lost.
        if (dpy && !lost) XCloseDisplay(dpy);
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
    // Two threads share the connection (the library usually has done this
    // on loading already).
    XInitThreads();
    Display* dpy = XOpenDisplay(nullptr);
    if (!dpy) return false;
    auto state = std::make_shared<State>();
    state->dpy = dpy;
    state->root = DefaultRootWindow(dpy);
    // Presses come as input-extension events, which tell an auto-repeat from
    // a press of the key.
    int opcode = -1, event = 0, error = 0, major = 2, minor = 0;
    if (!XQueryExtension(dpy, "XInputExtension", &opcode, &event, &error) ||
        XIQueryVersion(dpy, &major, &minor) != Success)
        return false;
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
    state->wake = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (state->wake < 0) return false;
    installLossHandler();
    quietDisplay() = dpy;
    XSetIOErrorExitHandler(
        dpy, [](Display*, void* data) { static_cast<State*>(data)->lost = true; }, state.get());
    // The state is destroyed on the main thread only, which first stops
    // the reader and waits for its end. The reader is detached: it may
    // also end by itself, when the server goes away.
    state->reading = true;
    std::thread([this, raw = state.get(), point = state->point] {
        pthread_setname_np(pthread_self(), "zr.keygrabs");
        serve(*raw);
        std::lock_guard guard(point->mutex);
        raw->reading = false;
        point->condition.notify_all();
    }).detach();
    state_ = state;
    return true;
}

void X11KeyGrabs::reset() {
    {
        std::lock_guard guard(ownersMutex_);
        owners_.clear();
    }
    state_.reset();
}

bool X11KeyGrabs::grab(const Combination& c) {
    Display* dpy = state_->dpy;
    DisplayLock locked(dpy);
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
    state_->wakeReader();
    return true;
}

void X11KeyGrabs::ungrab(const Combination& c) {
    if (!state_) return;
    Display* dpy = state_->dpy;
    DisplayLock locked(dpy);
    const int keycode = static_cast<int>(c.keycode);
    auto variants = lockVariantsOf(c.modifiers);
    for (int keyboard : state_->keyboards)
        XIUngrabKeycode(dpy, keyboard, keycode, state_->root, static_cast<int>(variants.size()), variants.data());
    for (unsigned lock : kLockVariants) XUngrabKey(dpy, keycode, c.modifiers | lock, state_->root);
    XSync(dpy, False);
    state_->grabbed.erase(c);
    state_->wakeReader();
}

X11KeyGrabs::Result X11KeyGrabs::add(const Combination& c, std::uint64_t owner, Mode mode, Handler handler,
                                     Late late) {
    if (c.keycode < 8 || c.keycode > 255 || (c.modifiers & ~kCombinationMask)) return Result::invalid;
    if (!connect()) return Result::noDisplay;
    if (!state_->grabbed.count(c) && !grab(c)) return Result::refused;
    std::lock_guard guard(ownersMutex_);
    auto& list = owners_[c];
    std::erase_if(list, [owner](const Owner& o) { return o.id == owner; });
    list.push_back({owner, mode, std::move(handler), std::move(late)});
    return Result::added;
}

void X11KeyGrabs::remove(const Combination& c, std::uint64_t owner) {
    {
        std::lock_guard guard(ownersMutex_);
        auto it = owners_.find(c);
        if (it == owners_.end()) return;
        std::erase_if(it->second, [owner](const Owner& o) { return o.id == owner; });
        if (!it->second.empty()) return;
        owners_.erase(it);
    }
    ungrab(c);
}

std::vector<X11KeyGrabs::Combination> X11KeyGrabs::grabbed() const {
    if (!state_) return {};
    return {state_->grabbed.begin(), state_->grabbed.end()};
}

void X11KeyGrabs::serve(State& state) {
    Display* dpy = state.dpy;
    pollfd fds[] = {{ConnectionNumber(dpy), POLLIN | POLLRDHUP, 0}, {state.wake, POLLIN, 0}};
    for (;;) {
        for (;;) {
            std::optional<Press> press;
            int device = 0;
            Time time = 0;
            {
                DisplayLock locked(dpy);
                if (state.stopping || XPending(dpy) == 0 || state.lost) break;
                XEvent ev;
                XNextEvent(dpy, &ev);
                if (ev.type != GenericEvent || ev.xcookie.extension != state.xiOpcode ||
                    !XGetEventData(dpy, &ev.xcookie))
                    continue;
                const auto* key = static_cast<const XIDeviceEvent*>(ev.xcookie.data);
                if (key->evtype == XI_KeyPress) {
                    press = Press{{static_cast<unsigned>(key->detail),
                                   static_cast<unsigned>(key->mods.effective) & kCombinationMask},
                                  (key->flags & XIKeyRepeat) != 0,
                                  {}};
                    device = key->deviceid;
                    time = key->time;
                }
                XFreeEventData(dpy, &ev.xcookie);
            }
            if (!press) continue;
            // The press froze the keyboard, which waits for this answer
            // whoever owns the combination now. A taken press ends the grab
            // with it, so what is typed while the key is held reaches the
            // focused window; a press nobody takes goes there as if never
            // grabbed.
            const bool take = answer(state, *press);
            DisplayLock locked(dpy);
            if (take)
                XIUngrabDevice(dpy, device, time);
            else
                XIAllowEvents(dpy, device, XIReplayDevice, time);
            XFlush(dpy);
        }
        if (state.stopping || state.lost) return;
        if (poll(fds, std::size(fds), -1) < 0 && errno != EINTR) return;
        // A server that went away is left alone: the library's reading of
        // a broken connection is not made for a second thread.
        if (fds[0].revents & (POLLHUP | POLLERR | POLLRDHUP)) {
            state.lost = true;
            return;
        }
        if (fds[1].revents & POLLIN) {
            std::uint64_t count = 0;
            [[maybe_unused]] auto n = read(state.wake, &count, sizeof count);
        }
    }
}

// On the reading thread: whether to take the press.
bool X11KeyGrabs::answer(State& state, const Press& read) {
    Press press = read;
    bool asynchronous = false;
    {
        std::lock_guard guard(ownersMutex_);
        if (auto it = owners_.find(press.combination); it != owners_.end())
            for (auto& o : it->second) {
                press.owners.push_back(o.id);
                asynchronous = asynchronous || o.mode == Mode::asynchronous;
            }
    }
    if (press.owners.empty()) return false;
    std::weak_ptr<State> weak = state.weak_from_this();
    auto current = [this, weak] {
        auto alive = weak.lock();
        return alive && alive == state_;
    };
    if (asynchronous) {
        DispatchQueue::main()->async([this, current, press] {
            if (current()) tell(press, false);
        });
        return true;
    }
    // Filters only: their answer decides, for as long as the system would
    // wait for an event tap.
    struct Verdict {
        bool late = false;
        bool answered = false;
        bool take = false;
    };
    auto verdict = std::make_shared<Verdict>();
    auto point = state.point;
    DispatchQueue::main()->async([this, current, press, verdict, point] {
        bool late = false;
        {
            std::lock_guard guard(point->mutex);
            late = verdict->late;
        }
        const bool take = current() && tell(press, late);
        std::lock_guard guard(point->mutex);
        verdict->answered = true;
        verdict->take = take;
        point->condition.notify_all();
    });
    std::unique_lock lock(point->mutex);
    waitOnClock(point, lock, kCGEventTapCallbackTimeLimit,
                [&] { return verdict->answered || state.stopping; });
    verdict->late = !verdict->answered;
    return verdict->answered && verdict->take;
}

// On the main thread.
bool X11KeyGrabs::tell(const Press& press, bool late) {
    auto it = owners_.find(press.combination);
    if (it == owners_.end()) return false;
    std::vector<Owner> owners;  // a handler may add or remove owners
    for (auto& o : it->second)
        if (std::find(press.owners.begin(), press.owners.end(), o.id) != press.owners.end()) owners.push_back(o);
    bool take = false;
    for (auto& o : owners) {
        if (late) {
            if (o.late) o.late();
            continue;
        }
        bool answer = o.handler ? o.handler(press.combination, press.isRepeat) : false;
        if (o.mode == Mode::asynchronous || answer) take = true;
    }
    return take;
}
