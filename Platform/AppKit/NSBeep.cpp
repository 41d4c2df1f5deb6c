/*
 * Calls the observer hook, then plays the alert; the hook is never destroyed, so even a late beep
 * finds it.
 */
#include "AppKit/NSBeep.h"

#include "AudioToolbox/AudioServices.h"

namespace {

std::function<void()>& observer() {
    static auto* o = new std::function<void()>;
    return *o;
}

}  // namespace

void NSBeep() {
    if (auto& o = observer()) o();
    AudioServicesPlayAlertSound(kSystemSoundID_UserPreferredAlert);
}

void NSBeepSetObserver(std::function<void()> o) { observer() = std::move(o); }
