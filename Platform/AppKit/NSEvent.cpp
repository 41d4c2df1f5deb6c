/*
 * Builds event objects and keeps the process-wide input state: monitors, tracking handlers,
 * pointer, buttons and modifier flags. The factories fill a common base through mouseEvent() and
 * add their own fields. Monitors and tracking handlers are registered under a token, which is
 * later used to remove them. Local monitors may replace or swallow an event as it passes, global
 * ones only observe it, and of the tracking handlers just the newest is asked.
 */
#include "AppKit/NSEvent.h"

#include <algorithm>
#include <vector>

#include "AppKit/NSTrackingArea.h"
#include "AppKit/NSWindow.h"

namespace {

// Only one of the two handlers is set, and which one it is tells local monitors from global ones.
struct Monitor {
    NSEventMask mask = 0;
    NSEvent::LocalHandler local;
    NSEvent::GlobalHandler global;
};

// Tokens are opaque objects; the registry keeps token and handler until
// removeMonitor, whether or not the caller keeps the token.
struct MonitorToken : NSObject {
    std::string className() const override { return "_NSEventMonitor"; }
};

// Both lists keep registration order, with the token as the key. Monitors run in that order, while
// tracking uses the last entry.
struct EventState {
    std::vector<std::pair<std::shared_ptr<NSObject>, Monitor>> monitors;
    std::vector<std::pair<std::shared_ptr<NSObject>, NSEvent::TrackingHandler>> tracking;
    CGPoint mouseLocation{};
    unsigned long buttons = 0;
    NSEventModifierFlags flags = 0;
    std::function<void()> globalsChanged;
    NSEvent::PointerQuery pointerQuery;
};

EventState& state() {
    static EventState s;
    return s;
}

std::shared_ptr<NSObject> addMonitor(Monitor m) {
    auto token = std::make_shared<MonitorToken>();
    // Read before the move below, which takes the handler out of m.
    bool global = static_cast<bool>(m.global);
    state().monitors.emplace_back(token, std::move(m));
    // Told after the entry is stored, so a handler that asks globalMonitorMask() sees the new
    // monitor included.
    if (global && state().globalsChanged) state().globalsChanged();
    return token;
}

}  // namespace

std::shared_ptr<NSEvent> NSEvent::mouseEvent(NSEventType type, CGPoint location, NSEventModifierFlags flags,
                                             double timestamp, const std::shared_ptr<NSWindow>& window,
                                             long clickCount) {
    auto e = std::make_shared<NSEvent>();
    e->type_ = type;
    e->location_ = location;
    e->flags_ = flags;
    e->timestamp_ = timestamp;
    e->window_ = window;
    e->clickCount_ = clickCount;
    return e;
}

std::shared_ptr<NSEvent> NSEvent::keyEvent(NSEventType type, CGPoint location, NSEventModifierFlags flags,
                                           double timestamp, const std::shared_ptr<NSWindow>& window,
                                           std::string characters, std::string charactersIgnoringModifiers,
                                           bool isARepeat, std::uint16_t keyCode) {
    // Shares the base fields with mouse events; the click count is 0 for keys, as it is for motion
    // and scrolling.
    auto e = mouseEvent(type, location, flags, timestamp, window, 0);
    e->characters_ = std::move(characters);
    e->charactersIgnoringModifiers_ = std::move(charactersIgnoringModifiers);
    e->isARepeat_ = isARepeat;
    e->keyCode_ = keyCode;
    return e;
}

std::shared_ptr<NSEvent> NSEvent::mouseMotionEvent(NSEventType type, CGPoint location, NSEventModifierFlags flags,
                                                   double timestamp, const std::shared_ptr<NSWindow>& window,
                                                   CGFloat deltaX, CGFloat deltaY) {
    auto e = mouseEvent(type, location, flags, timestamp, window, 0);
    e->deltaX_ = deltaX;
    e->deltaY_ = deltaY;
    return e;
}

std::shared_ptr<NSEvent> NSEvent::scrollEvent(CGPoint location, CGFloat deltaX, CGFloat deltaY, bool precise,
                                              NSEventModifierFlags flags, double timestamp,
                                              const std::shared_ptr<NSWindow>& window) {
    auto e = mouseEvent(NSEventType::scrollWheel, location, flags, timestamp, window, 0);
    e->deltaX_ = deltaX;
    e->deltaY_ = deltaY;
    e->precise_ = precise;
    return e;
}

// Copies field by field, so a field added to the class must be added here or copies lose it. The
// tracking area is not carried over; copyForTrackingArea() sets it.
std::shared_ptr<NSEvent> NSEvent::copyWithType(NSEventType type) const {
    auto e = std::make_shared<NSEvent>();
    e->type_ = type;
    e->location_ = location_;
    e->flags_ = flags_;
    e->timestamp_ = timestamp_;
    e->window_ = window_;
    e->clickCount_ = clickCount_;
    e->keyCode_ = keyCode_;
    e->characters_ = characters_;
    e->charactersIgnoringModifiers_ = charactersIgnoringModifiers_;
    e->isARepeat_ = isARepeat_;
    e->deltaX_ = deltaX_;
    e->deltaY_ = deltaY_;
    e->precise_ = precise_;
    return e;
}

std::shared_ptr<NSEvent> NSEvent::copyForTrackingArea(NSEventType type, std::shared_ptr<NSTrackingArea> area) const {
    auto e = copyWithType(type);
    e->trackingArea_ = std::move(area);
    return e;
}

// A query that answers refreshes the stored location. With no query, or one that has no answer,
// the last stored value is returned.
CGPoint NSEvent::mouseLocation() {
    if (state().pointerQuery)
        if (auto now = state().pointerQuery()) state().mouseLocation = now->location;
    return state().mouseLocation;
}
void NSEvent::setMouseLocation(CGPoint screenPoint) { state().mouseLocation = screenPoint; }
// Works as mouseLocation() does, but updates only the stored buttons, not the location from the
// same answer.
unsigned long NSEvent::pressedMouseButtons() {
    if (state().pointerQuery)
        if (auto now = state().pointerQuery()) state().buttons = now->buttons;
    return state().buttons;
}
void NSEvent::setPointerQuery(PointerQuery query) { state().pointerQuery = std::move(query); }
void NSEvent::setPressedMouseButtons(unsigned long buttons) { state().buttons = buttons; }
NSEventModifierFlags NSEvent::currentModifierFlags() { return state().flags; }
void NSEvent::setCurrentModifierFlags(NSEventModifierFlags flags) { state().flags = flags; }

std::shared_ptr<NSObject> NSEvent::addLocalMonitorForEventsMatchingMask(NSEventMask mask, LocalHandler handler) {
    // An empty handler registers nothing and gives a null token. Stored tokens are never null, so
    // passing that null to removeMonitor() removes nothing.
    if (!handler) return nullptr;
    Monitor m;
    m.mask = mask;
    m.local = std::move(handler);
    return addMonitor(std::move(m));
}

std::shared_ptr<NSObject> NSEvent::addGlobalMonitorForEventsMatchingMask(NSEventMask mask, GlobalHandler handler) {
    if (!handler) return nullptr;
    Monitor m;
    m.mask = mask;
    m.global = std::move(handler);
    return addMonitor(std::move(m));
}

void NSEvent::removeMonitor(const std::shared_ptr<NSObject>& token) {
    auto& monitors = state().monitors;
    bool global = false;
    // Notes whether a global monitor was among those erased, since only that can change the global
    // mask. An unknown token matches nothing, and the handler is not called.
    std::erase_if(monitors, [&](const auto& entry) {
        if (entry.first != token) return false;
        global = global || static_cast<bool>(entry.second.global);
        return true;
    });
    // Called after the erase, so a recomputed mask no longer includes the removed monitor.
    if (global && state().globalsChanged) state().globalsChanged();
}

// The union of the global monitors' masks: masks 2 and 8 give 10. Local monitors do not count, and
// with no global ones the result is 0.
NSEventMask NSEvent::globalMonitorMask() {
    NSEventMask mask = 0;
    for (const auto& [token, monitor] : state().monitors)
        if (monitor.global) mask |= monitor.mask;
    return mask;
}

void NSEvent::setGlobalMonitorsChangedHandler(std::function<void()> handler) {
    state().globalsChanged = std::move(handler);
}

// Passes the event along a chain: each handler gets what the previous one returned, and null ends
// the walk and is returned. The mask is tested against the current event, so a replacement of
// another type can reach different monitors.
std::shared_ptr<NSEvent> NSEvent::runLocalMonitors(std::shared_ptr<NSEvent> event) {
    // A handler may add or remove monitors: walk a snapshot, and skip those
    // removed meanwhile.
    auto snapshot = state().monitors;
    for (const auto& [token, monitor] : snapshot) {
        if (!event) break;
        if (!monitor.local || !(monitor.mask & NSEventMaskFromType(event->type()))) continue;
        auto& live = state().monitors;
        if (std::none_of(live.begin(), live.end(), [&](const auto& e) { return e.first == token; })) continue;
        event = monitor.local(event);
    }
    return event;
}

// Every matching handler gets the same event, and none can stop or replace it. The snapshot and
// the check for removed monitors work as in runLocalMonitors().
void NSEvent::runGlobalMonitors(const std::shared_ptr<NSEvent>& event) {
    if (!event) return;
    auto snapshot = state().monitors;
    for (const auto& [token, monitor] : snapshot) {
        if (!monitor.global || !(monitor.mask & NSEventMaskFromType(event->type()))) continue;
        auto& live = state().monitors;
        if (std::none_of(live.begin(), live.end(), [&](const auto& e) { return e.first == token; })) continue;
        monitor.global(event);
    }
}

std::shared_ptr<NSObject> NSEvent::beginEventTracking(TrackingHandler handler) {
    if (!handler) return nullptr;
    auto token = std::make_shared<MonitorToken>();
    // Appending puts the newest loop on top, where it takes over from earlier ones until its token
    // is ended.
    state().tracking.emplace_back(token, std::move(handler));
    return token;
}

void NSEvent::endEventTracking(const std::shared_ptr<NSObject>& token) {
    // Removal goes by token, so loops may end in any order; ending the top one brings back the one
    // beneath.
    std::erase_if(state().tracking, [&](const auto& entry) { return entry.first == token; });
}

// False means no loop is running or the newest handler declined the event; older handlers are not
// tried after it.
bool NSEvent::offerToEventTracking(const std::shared_ptr<NSEvent>& event) {
    if (!event || state().tracking.empty()) return false;
    // A copy: the handler may end its loop (or begin another) as it goes.
    auto handler = state().tracking.back().second;
    return handler(event);
}
