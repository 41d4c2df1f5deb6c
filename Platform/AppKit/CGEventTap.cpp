/*
 * Lets a callback see and swallow chosen key presses by holding filtering X key grabs for them.
 * Changes to the enabled flag, the count of scheduled sources or the scope all end in refresh,
 * which brings the held grabs into line with the three. A grabbed key comes back through the
 * grab's handler to deliver, which builds the event, runs the callback and times it. A callback
 * that takes too long, or a key that waits too long, leads to timeOut. The public functions reach
 * the tap through its port.
 */
#include "AppKit/CGEventTap.h"

#include <X11/X.h>

#include <algorithm>
#include <memory>
#include <set>

#include "AppKit/X11/X11KeyCodes.h"
#include "AppKit/X11/X11KeyGrabs.h"
#include "Dispatch/Clock.h"

namespace {

constexpr CGEventFlags kHeldFlags = kCGEventFlagMaskShift | kCGEventFlagMaskControl | kCGEventFlagMaskAlternate |
                                    kCGEventFlagMaskCommand;

unsigned x11Modifiers(CGEventFlags flags) {
    unsigned mask = 0;
    if (flags & kCGEventFlagMaskShift) mask |= ShiftMask;
    if (flags & kCGEventFlagMaskControl) mask |= ControlMask;
    if (flags & kCGEventFlagMaskAlternate) mask |= Mod1Mask;
    if (flags & kCGEventFlagMaskCommand) mask |= Mod4Mask;
    return mask;
}

// The run-loop source and the grab handlers hold only weak pointers, so they do not keep the tap
// alive and do nothing once it is gone. userInfo_ is passed on as it came and never freed here; it
// must stay valid as long as the callback can run.
class EventTap : public CFMachPort, public std::enable_shared_from_this<EventTap> {
public:
    EventTap(CGEventTapCallBack callback, void* userInfo, bool listenOnly)
        : callback_(callback), userInfo_(userInfo), listenOnly_(listenOnly), owner_(X11KeyGrabs::newOwner()) {}
    ~EventTap() override {
        for (auto& c : grabbed_) X11KeyGrabs::shared().remove(c, owner_);
    }

    CFRunLoopSourceRef makeRunLoopSource() override {
        auto source = std::make_shared<CFRunLoopSource>();
        std::weak_ptr<EventTap> weak = shared_from_this();
        source->schedule = [weak](const CFRunLoopRef&, const CFRunLoopMode&) {
            if (auto tap = weak.lock()) tap->setScheduled(+1);
        };
        source->cancel = [weak] {
            if (auto tap = weak.lock()) tap->setScheduled(-1);
        };
        return source;
    }

    void setEnabled(bool on) {
        enabled_ = on;
        refresh();
    }
    bool enabled() const { return enabled_; }
    void setScope(std::vector<CGEventTapKey> keys) {
        scope_.clear();
        for (auto& k : keys) {
            // Other flags are dropped before the comparison, so keys that differ only in those
            // become one entry.
            CGEventTapKey key{k.keyCode, k.flags & kHeldFlags};
            // Leaving out codes without a key here is what allows refresh to dereference the
            // lookup unchecked.
            if (evdevForPlatformKeyCode(key.keyCode) && std::find(scope_.begin(), scope_.end(), key) == scope_.end())
                scope_.push_back(key);
        }
        refresh();
    }
    const std::vector<CGEventTapKey>& scope() const { return scope_; }

    void timeOut() {
        // Off comes before the call, so a callback that enables the tap again in answer has the
        // last word.
        enabled_ = false;
        refresh();
        auto event = std::make_shared<CGEvent>();
        event->type = CGEventType::tapDisabledByTimeout;
        callback_(nullptr, CGEventType::tapDisabledByTimeout, event, userInfo_);
    }

private:
    void setScheduled(int delta) {
        sources_ += delta;
        refresh();
    }
    // Holds exactly the grabs of the scope while the tap can deliver.
    void refresh() {
        std::set<X11KeyGrabs::Combination> want;
        // X key codes are evdev codes plus 8: evdev 42 is grabbed as 50. deliver takes the 8 off
        // again.
        if (enabled_ && sources_ > 0)
            for (auto& k : scope_) want.insert({*evdevForPlatformKeyCode(k.keyCode) + 8, x11Modifiers(k.flags)});
        auto& grabs = X11KeyGrabs::shared();
        // Grabs no longer wanted are given back first; those still wanted stay untouched, without
        // a gap.
        for (auto it = grabbed_.begin(); it != grabbed_.end();) {
            if (want.count(*it)) {
                ++it;
            } else {
                grabs.remove(*it, owner_);
                it = grabbed_.erase(it);
            }
        }
        std::weak_ptr<EventTap> weak = weak_from_this();
        for (auto& c : want) {
            if (grabbed_.count(c)) continue;
            auto result = grabs.add(
                c, owner_, X11KeyGrabs::Mode::filter,
                [weak](const X11KeyGrabs::Combination& c, bool) {
                    auto tap = weak.lock();
                    // False lets the key pass, also when the tap no longer exists.
                    return tap && tap->deliver(c);
                },
                // The key could not wait for this run loop: as when the
                // callback runs too long, the tap goes off.
                [weak] {
                    // A tap that is already off or unscheduled is not told of a timeout.
                    if (auto tap = weak.lock(); tap && tap->enabled_ && tap->sources_ > 0) tap->timeOut();
                });
            // A grab that was refused is not recorded, so the next refresh tries it again.
            if (result == X11KeyGrabs::Result::added) grabbed_.insert(c);
        }
    }
    // True when the callback swallowed the key.
    bool deliver(const X11KeyGrabs::Combination& c) {
        if (!enabled_ || sources_ <= 0) return false;
        // The callback may let go of the last other reference to the tap; this one keeps the
        // members valid until the return.
        auto keep = shared_from_this();
        auto code = platformKeyCodeForEvdev(c.keycode - 8);
        if (!code) return false;
        auto event = std::make_shared<CGEvent>();
        event->type = CGEventType::keyDown;
        event->keyCode = *code;
        event->flags = modifierFlagsFromX11State(c.modifiers) | keyEventFlagsForKeyCode(*code);
        const double start = Clock::current().monotonic();
        CGEventRef answer = callback_(nullptr, CGEventType::keyDown, event, userInfo_);
        if (Clock::current().monotonic() - start > kCGEventTapCallbackTimeLimit) timeOut();
        // The first answer decides, even after a timeout, whose own call to the callback has its
        // answer ignored. A listen-only tap never swallows.
        return !listenOnly_ && !answer;
    }

    CGEventTapCallBack callback_;
    void* userInfo_;
    bool listenOnly_;
    // Grabs are added and removed under this number, which ties them to this tap.
    std::uint64_t owner_;
    bool enabled_ = true;
    // Goes up when a source is scheduled and down when it is cancelled; keys are delivered only
    // while it is above 0.
    int sources_ = 0;
    std::vector<CGEventTapKey> scope_;
    std::set<X11KeyGrabs::Combination> grabbed_;
};

// Null for a null port or one of another kind, which turns the calls below into no-ops or empty
// answers.
std::shared_ptr<EventTap> asTap(const CFMachPortRef& port) { return std::dynamic_pointer_cast<EventTap>(port); }

}  // namespace

CFMachPortRef CGEventTapCreate(CGEventTapLocation tap, CGEventTapPlacement, CGEventTapOptions options,
                               CGEventMask eventsOfInterest, CGEventTapCallBack callback, void* userInfo) {
    // The mask must be exactly the key-down bit, 1 << 10 or 1024; adding key-up to it gives null
    // as well.
    if (!callback || eventsOfInterest != (CGEventMask{1} << static_cast<unsigned>(CGEventType::keyDown))) return nullptr;
    if (tap != kCGHIDEventTap && tap != kCGSessionEventTap) return nullptr;
    if (!X11KeyGrabs::shared().isConnected()) return nullptr;
    return std::make_shared<EventTap>(callback, userInfo, options == kCGEventTapOptionListenOnly);
}

void CGEventTapEnable(const CFMachPortRef& tap, bool enable) {
    if (auto t = asTap(tap)) t->setEnabled(enable);
}

bool CGEventTapIsEnabled(const CFMachPortRef& tap) {
    auto t = asTap(tap);
    return t && t->enabled();
}

void CGEventTapSetKeyScope(const CFMachPortRef& tap, std::vector<CGEventTapKey> keys) {
    if (auto t = asTap(tap)) t->setScope(std::move(keys));
}

std::vector<CGEventTapKey> CGEventTapGetKeyScope(const CFMachPortRef& tap) {
    auto t = asTap(tap);
    return t ? t->scope() : std::vector<CGEventTapKey>{};
}

void CGEventTapDisableForTimeout(const CFMachPortRef& tap) {
    if (auto t = asTap(tap)) t->timeOut();
}
