/*
 * Lets a key combination flip the log switches for a limited time. addKeyMonitor installs a local
 * and a global event monitor that share one test, and a delayed block on the main queue removes
 * both.
 */
#include "AppKit/NSEvent.h"
#include "Dispatch/DispatchQueue.h"
#include "ZrKit/ZrLog.h"

namespace {

constexpr NSEventMask kKeyEvents = NSEventMaskKeyDown | NSEventMaskFlagsChanged;  // 5120
constexpr NSEventModifierFlags kAllFour = NSEventModifierFlagShift | NSEventModifierFlagControl |
                                          NSEventModifierFlagOption | NSEventModifierFlagCommand;
constexpr std::uint16_t kKeyP = 35, kKeyM = 46;
constexpr double kListeningSeconds = 30;

void flip(std::atomic<bool>& flag) { flag.store(!flag.load(std::memory_order_relaxed), std::memory_order_relaxed); }

// Further modifiers (caps lock, function) do not prevent a match.
void testHotKeys(const std::shared_ptr<NSEvent>& event) {
    // All four modifiers must be down together; masking first is what lets additional ones pass.
    if (!event || (event->modifierFlags() & kAllFour) != kAllFour) return;
    if (event->keyCode() == kKeyP) flip(Zr_LOG_RELEASE);
    if (event->keyCode() == kKeyM) flip(Zr_LOG_MORE);
}

}  // namespace

void ZrLogger::addKeyMonitor() {
    if (!localMonitor_) {
        localMonitor_ = NSEvent::addLocalMonitorForEventsMatchingMask(kKeyEvents, [](const std::shared_ptr<NSEvent>& e) {
            testHotKeys(e);
            // Returning the event passes it on to the application; returning null would swallow
            // it.
            return e;
        });
    }
    if (!globalMonitor_) globalMonitor_ = NSEvent::addGlobalMonitorForEventsMatchingMask(kKeyEvents, &testHotKeys);
    // A repeated call does not extend the time: after calls at 0 and 20 seconds the monitors go at
    // 30, and the block at 50 finds nothing to remove. The capture keeps the logger alive until
    // then.
    DispatchQueue::main()->asyncAfter(kListeningSeconds, [self = self<ZrLogger>()] { self->removeKeyMonitor(); });
}

void ZrLogger::removeKeyMonitor() {
    if (localMonitor_) {
        NSEvent::removeMonitor(localMonitor_);
        localMonitor_ = nullptr;
    }
    if (globalMonitor_) {
        NSEvent::removeMonitor(globalMonitor_);
        globalMonitor_ = nullptr;
    }
}
