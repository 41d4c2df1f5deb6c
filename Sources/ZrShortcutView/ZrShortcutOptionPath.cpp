// The manager's path for option-only shortcuts on the systems whose hot-key
// service refuses them: an event tap kept while the process is trusted for
// accessibility, the alerts that ask for that trust, and the alert volume
// lowered while a tap action runs (typing option with a key that has no
// menu item would otherwise beep in the front application).

#include <cmath>
#include <cstdio>

#include "AppKit/NSAlert.h"
#include "AppKit/NSApplication.h"
#include "AppKit/NSWorkspace.h"
#include "ApplicationServices/AXIsProcessTrusted.h"
#include "AudioToolbox/AudioServices.h"
#include "Dispatch/DispatchQueue.h"
#include "Foundation/NSDistributedNotificationCenter.h"
#include "Foundation/NSProcessInfo.h"
#include "Foundation/NSURL.h"
#include "ZrKit/FourCharCode.h"
#include "ZrShortcutView/ZrShortcutManager.h"
#include "ZrShortcutView/ZrShortcutModuleState.h"
#include "ZrShortcutView/ZrShortcutResources.h"

namespace {

constexpr const char* kSettingsURL = "x-apple.systempreferences:com.apple.preference.security?Privacy_Accessibility";
constexpr const char* kSystemBeep = "com.apple.systemBeep";
// A lowered alert volume goes back after this long even when no alert
// sound reports in, so the user's setting is never left at 0.
constexpr double kAlertVolumeRestoreDelay = 1.0;

// The last number handed out; 0 until the first registration, because nextHotKeyID raises it
// before returning it.
std::uint32_t hotKeyIDCounter = 0;
bool alertVolumeMuted = false;
// Holds a volume worth restoring only while alertVolumeMuted is true; a reading of 0 or a failed
// one is stored here too, but then nothing is lowered.
float savedAlertVolume = 0;
// Counts the lowerings, so that a delayed restore can tell whether the lowering it was made for is
// still the latest one.
std::uint64_t muteGeneration = 0;

AudioServicesPropertyID alertVolumeProperty() {
    static const AudioServicesPropertyID id = zr::fourCharCode("ssvl");
    return id;
}

void setAlertVolume(float volume) {
    AudioServicesSetProperty(alertVolumeProperty(), 0, nullptr, sizeof volume, &volume);
}

// Called both by the beep notification and by the delayed block. The flag lets whichever comes
// first restore the volume and turns the other into a no-op, so a volume the user sets afterwards
// is not overwritten.
void restoreAlertVolume() {
    if (!alertVolumeMuted) return;
    setAlertVolume(savedAlertVolume);
    alertVolumeMuted = false;
}

std::shared_ptr<NSAlert> makeAlert(const char* informative, const char* first, const char* second) {
    auto alert = NSAlert::create();
    alert->setAlertStyle(NSAlertStyle::warning);
    alert->setMessageText(zr::shortcutLocalized("Kind tips"));
    alert->setInformativeText(zr::shortcutLocalized(informative));
    alert->addButtonWithTitle(zr::shortcutLocalized(first));
    alert->addButtonWithTitle(zr::shortcutLocalized(second));
    return alert;
}

// Returning the event passes the key on to the front application; returning null swallows it. The
// user info is the bare manager pointer given by createEventTap, so the tap has to be removed
// before the manager goes away.
CGEventRef tapCallback(CGEventTapProxy, CGEventType type, CGEventRef event, void* userInfo) {
    if (!userInfo) return event;
    auto* manager = static_cast<ZrShortcutManager*>(userInfo);
    if (type == CGEventType::tapDisabledByTimeout) {
        // The tap is gone for good; the polling makes a new one while trust lasts.
        manager->removeEventTap();
        return event;
    }
    if (type != CGEventType::keyDown) return event;
    CGEventFlags flags = CGEventGetFlags(event);
    auto keyCode = static_cast<std::uint16_t>(CGEventGetIntegerValueField(event, kCGKeyboardEventKeycode));
    if (flags & kCGEventFlagMaskAlternate)
        if (manager->handleOptionKeyDown(flags & ~CGEventFlags{0x120}, keyCode)) return nullptr;
    return event;
}

}  // namespace

namespace zr {
std::uint32_t nextHotKeyID() { return ++hotKeyIDCounter; }
}  // namespace zr

std::uint32_t ZrShortcutHotKeyIDCounter() { return hotKeyIDCounter; }
bool ZrShortcutAlertVolumeMuted() { return alertVolumeMuted; }
float ZrShortcutSavedAlertVolume() { return savedAlertVolume; }

// Gives NaN when the volume can't be read. NaN > 0 is false, so handleOptionKeyDown then leaves
// the volume alone instead of saving a wrong value.
float currentAlertVolume() {
    float volume = 0;
    UInt32 size = sizeof volume;
    OSStatus status = AudioServicesGetProperty(alertVolumeProperty(), 0, nullptr, &size, &volume);
    if (status != 0) {
        std::printf("Error getting alert volume: %d\n", static_cast<int>(status));
        std::fflush(stdout);
        return std::nanf("");
    }
    return volume;
}

void openAccessibilitySettings() {
    // An event made from no source carries the current pointer position, which places the mouse-up
    // where the pointer already is.
    if (auto here = CGEventCreate(nullptr))
        if (auto up = CGEventCreateMouseEvent(nullptr, CGEventType::leftMouseUp, CGEventGetLocation(here),
                                              kCGMouseButtonLeft))
            CGEventPost(kCGHIDEventTap, up);
    if (auto url = NSURL::URLWithString(kSettingsURL)) NSWorkspace::sharedWorkspace()->openURL(url);
}

// True from 15.0.0 up to but not including 15.3.0: 15.2.1 needs the workaround, 15.3.0 does not.
bool ZrShortcutManager::needsOptionWorkaround() {
    OperatingSystemVersion v = NSProcessInfo::processInfo()->operatingSystemVersion();
    return OperatingSystemVersionCompare(v, {15, 0, 0}) >= 0 && OperatingSystemVersionCompare(v, {15, 3, 0}) < 0;
}

// The shift bit (0x20000) and the low 16 bits are dropped before comparing, so option with shift
// counts too: 0xA0000 becomes 0x80000 and matches. Option with command, 0x180000, keeps its
// command bit and does not. Null gives false.
bool ZrShortcutManager::isOptionOnly(const ZrShortcutPtr& shortcut) {
    return shortcut && (shortcut->modifierFlags() & ~NSEventModifierFlags{0x2FFFF}) == NSEventModifierFlagOption;
}

bool ZrShortcutManager::canUse(const ZrShortcutPtr& shortcut) {
    // The order matters: isOptionOnly is false for null, so keyCode() is reached only with a real
    // shortcut, and null counts as usable. Key code 49 is let through without the trust.
    return !(needsOptionWorkaround() && isOptionOnly(shortcut) && shortcut->keyCode() != 49 &&
             !isAccessibilityTrusted());
}

bool ZrShortcutManager::canUse(const std::vector<ZrShortcutPtr>& shortcuts) {
    for (auto& s : shortcuts)
        if (!canUse(s)) return false;
    return true;
}

bool ZrShortcutManager::isAccessibilityTrusted() { return AXIsProcessTrusted(); }

// Both callbacks hold weak pointers taken from weak_from_this, so a shared_ptr must already own
// the manager. Called from a constructor, they would be empty and the callbacks would do nothing.
void ZrShortcutManager::startOptionPath() {
    if (!needsOptionWorkaround()) return;
    startAccessibilityPolling();
    std::weak_ptr<ZrShortcutManager> weak = weak_from_this();
    beepObserver_ = NSDistributedNotificationCenter::defaultCenter()->addObserverForName(
        kSystemBeep, Any(), nullptr, [weak](const NSNotificationPtr&) {
            if (auto self = weak.lock()) self->systemBeepNotification();
        });
}

void ZrShortcutManager::stopOptionPath() {
    if (timer_) {
        timer_->cancel();
        // startAccessibilityPolling returns early while timer_ is set, so without the reset the
        // polling could not be started again.
        timer_.reset();
    }
    // A tap made by hand on another system goes too: its callback would
    // otherwise outlive the manager it reports to.
    if (needsOptionWorkaround() || tap_ || runloopSource_) removeEventTap();
    if (beepObserver_) {
        NSDistributedNotificationCenter::defaultCenter()->removeObserver(beepObserver_.get());
        beepObserver_.reset();
    }
}

// True means the entry is in place. False covers a shortcut that doesn't belong on this path, a
// tap that could not be made, and missing trust; in the last case the user is asked first, and the
// shortcut stays unregistered whatever the answer.
bool ZrShortcutManager::registerOptionOnly(const ZrShortcutPtr& shortcut, Action action) {
    if (!isOptionOnly(shortcut) || !needsOptionWorkaround()) return false;
    if (isAccessibilityTrusted()) {
        // The tap comes before any change to hotKeys_, so a failure leaves an earlier entry for
        // the same shortcut as it was.
        if (!createEventTap()) return false;
        auto hotKey = std::make_unique<ZrHotKey>(zr::nextHotKeyID());
        hotKey->action = std::move(action);
        // An emplace does not replace an existing key, so the old entry has to go first or the new
        // action would be lost.
        hotKeys_.erase(shortcut);
        hotKeys_.emplace(zr::keptShortcut(shortcut), std::move(hotKey));
        // Only now is the entry in hotKeys_; without this call a tap that already existed would
        // not read its key.
        updateTapScope();
        return true;
    }
    NSApp()->activateIgnoringOtherApps(true);
    if (makeAlert("Accessibility Tips", "To Authorize", "Cancel")->runModal() == NSAlertFirstButtonReturn)
        openAccessibilitySettings();
    return false;
}

// Any answer but the first button runs `clear`, if there is one. The first button opens the
// settings and ends the application a second later.
void ZrShortcutManager::showOptionShortcutAlert(std::function<void()> clear) {
    auto answer = makeAlert("Option Modifier Tips", "Auth Accessibility", "Clear Option Shortcuts")->runModal();
    if (answer != NSAlertFirstButtonReturn) {
        if (clear) clear();
        return;
    }
    DispatchQueue::main()->asyncAfter(1.0, [] { NSApp()->terminate(); });
    openAccessibilitySettings();
}

void ZrShortcutManager::startAccessibilityPolling() {
    if (!needsOptionWorkaround() || timer_) return;
    // The timer fires on a background queue, but the tap and the trust check belong to the main
    // thread, so the handler only passes the work on. The manager is locked again there because it
    // may have gone in between.
    timer_ = DispatchSourceTimer::create(DispatchQueue::global());
    timer_->schedule(0, 1.0, 1.0);
    std::weak_ptr<ZrShortcutManager> weak = weak_from_this();
    timer_->setEventHandler([weak] {
        if (!weak.lock()) return;
        DispatchQueue::main()->async([weak] {
            auto self = weak.lock();
            if (!self) return;
            if (isAccessibilityTrusted())
                self->createEventTap();
            else
                self->removeEventTap();
        });
    });
    timer_->resume();
}

// Does nothing once the run loop source exists, so the polling and registerOptionOnly can both
// call it freely. The source joins the current thread's run loop, and removeEventTap takes it from
// the current one as well, so both must run on the same thread.
bool ZrShortcutManager::createEventTap() {
    if (runloopSource_) return true;
    tap_ = CGEventTapCreate(kCGHIDEventTap, kCGHeadInsertEventTap, kCGEventTapOptionDefault,
                            CGEventMask{1} << static_cast<unsigned>(CGEventType::keyDown), tapCallback, this);
    if (!tap_) return false;
    runloopSource_ = CFMachPortCreateRunLoopSource(kCFAllocatorDefault, tap_, 0);
    if (runloopSource_) CFRunLoopAddSource(CFRunLoopGetCurrent(), runloopSource_, kCFRunLoopDefaultMode);
    // A new tap has to learn the entries registered before it, for example after trust was
    // withdrawn and given back.
    updateTapScope();
    return static_cast<bool>(runloopSource_);
}

// Each part is checked on its own, so repeated calls do no harm; the polling makes one at every
// tick without trust.
void ZrShortcutManager::removeEventTap() {
    if (runloopSource_) {
        CFRunLoopRemoveSource(CFRunLoopGetCurrent(), runloopSource_, kCFRunLoopDefaultMode);
        runloopSource_.reset();
    }
    if (tap_) {
        CGEventTapEnable(tap_, false);
        tap_.reset();
    }
}

// Has to run after a tap entry is added, since the tap keeps the list it was last given. Without a
// tap there is nothing to do: createEventTap calls this again once it has one.
void ZrShortcutManager::updateTapScope() {
    if (!tap_) return;
    // The tap reads the keys of its own entries and nothing else.
    std::vector<CGEventTapKey> keys;
    for (auto& [shortcut, hotKey] : hotKeys_)
        if (!hotKey->hotKeyRef) keys.push_back({shortcut->keyCode(), shortcut->modifierFlags()});
    CGEventTapSetKeyScope(tap_, std::move(keys));
}

// Returns true when at least one action was queued, which makes tapCallback swallow the key.
// Ignored entries don't count, so a shortcut being recorded again still reaches the recorder.
bool ZrShortcutManager::handleOptionKeyDown(CGEventFlags flags, std::uint16_t keyCode) {
    bool handled = false;
    for (auto& [shortcut, hotKey] : hotKeys_) {
        // Entries of the hot-key service fire through it; the tap serves its own.
        if (hotKey->hotKeyRef) continue;
        if (shortcut->keyCode() != keyCode) continue;
        // Only the bits in 0x1E0000 take part, and they must match exactly: 0x90000 is cut to
        // 0x80000 and fires an entry stored as 0x80000, while 0xA0000 does not.
        if (shortcut->modifierFlags() != (flags & 0x1E0000)) continue;
        if (std::any_of(ignoreHotKeys_.begin(), ignoreHotKeys_.end(),
                        [&](const ZrShortcutPtr& s) { return s->isEqual(shortcut.get()); }) ||
            !hotKey->action)
            continue;
        // A second press while the volume is lowered must not read it again, or 0 would replace
        // the user's saved value.
        if (!alertVolumeMuted) {
            savedAlertVolume = currentAlertVolume();
            if (savedAlertVolume > 0) {
                setAlertVolume(0.0f);
                alertVolumeMuted = true;
                std::uint64_t generation = ++muteGeneration;
                DispatchQueue::main()->asyncAfter(kAlertVolumeRestoreDelay, [generation] {
                    // Suppose a press at 0.0 s lowers the volume as generation 1, a beep restores
                    // it at 0.2 s, and a press at 0.5 s lowers it as generation 2. The first
                    // block, at 1.0 s, sees 2 and does nothing; the second restores at 1.5 s.
                    if (generation == muteGeneration) restoreAlertVolume();
                });
            }
        }
        // The block keeps its own copy, so the entry may be unregistered before it runs. Running
        // later also keeps the callback short and lets an action change hotKeys_ without
        // disturbing this loop.
        auto action = hotKey->action;
        DispatchQueue::main()->async([action] { action(); });
        handled = true;
    }
    return handled;
}

void ZrShortcutManager::systemBeepNotification() { restoreAlertVolume(); }
