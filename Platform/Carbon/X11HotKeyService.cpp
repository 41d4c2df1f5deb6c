/*
 * Implements the hot-key service on X key grabs and holds the slot for the service in force. A
 * claim translates the Carbon key and modifiers into an X combination, grabs it under a fresh grab
 * owner and remembers which Carbon owner that stands for. A press comes back through the grab's
 * callback to HotKeyService::deliverPress, and release uses the remembered owner to undo the grab.
 */
#include "Carbon/X11HotKeyService.h"

#include <X11/X.h>

#include <map>
#include <utility>

#include "AppKit/X11/X11KeyCodes.h"
#include "AppKit/X11/X11KeyGrabs.h"

namespace {

// Allocated once and not destroyed, so it stays usable while other statics are torn down at exit.
std::shared_ptr<HotKeyService>& installed() {
    static auto* service = new std::shared_ptr<HotKeyService>;
    return *service;
}

// Carbon owners and the grab owners that stand for them.
std::map<std::uint64_t, std::uint64_t>& grabOwners() {
    static auto* owners = new std::map<std::uint64_t, std::uint64_t>;
    return *owners;
}

}  // namespace

// Command with shift gives Mod4Mask | ShiftMask, 0x41. Carbon bits without a case here are
// dropped.
unsigned x11ModifiersFromCarbon(UInt32 modifiers) {
    unsigned mask = 0;
    if (modifiers & shiftKey) mask |= ShiftMask;
    if (modifiers & controlKey) mask |= ControlMask;
    if (modifiers & optionKey) mask |= Mod1Mask;
    if (modifiers & cmdKey) mask |= Mod4Mask;
    return mask;
}

OSStatus X11HotKeyService::claim(std::uint16_t keyCode, UInt32 modifiers, std::uint64_t owner) {
    auto evdev = evdevForPlatformKeyCode(keyCode);
    if (!evdev) return eventHotKeyInvalidErr;
    X11KeyGrabs::Combination combination{*evdev + 8, x11ModifiersFromCarbon(modifiers)};
    std::uint64_t grabOwner = X11KeyGrabs::newOwner();
    auto& grabs = X11KeyGrabs::shared();
    auto result = grabs.add(combination, grabOwner, X11KeyGrabs::Mode::asynchronous,
                        [owner](const X11KeyGrabs::Combination&, bool isRepeat) {
                            if (!isRepeat) HotKeyService::deliverPress(owner);
                            return true;
                        });
    switch (result) {
        case X11KeyGrabs::Result::added: break;
        case X11KeyGrabs::Result::invalid: return eventHotKeyInvalidErr;
        case X11KeyGrabs::Result::noDisplay: return eventInternalErr;
        case X11KeyGrabs::Result::refused: return eventHotKeyExistsErr;
    }
    // Recorded only after the grab succeeded, so releasing a refused claim finds nothing to undo.
    grabOwners()[owner] = grabOwner;
    return noErr;
}

// Must be given the combination that was claimed, because the grab is removed by combination and
// owner together.
void X11HotKeyService::release(std::uint16_t keyCode, UInt32 modifiers, std::uint64_t owner) {
    auto it = grabOwners().find(owner);
    if (it == grabOwners().end()) return;
    auto evdev = evdevForPlatformKeyCode(keyCode);
    if (evdev) X11KeyGrabs::shared().remove({*evdev + 8, x11ModifiersFromCarbon(modifiers)}, it->second);
    grabOwners().erase(it);
}

std::shared_ptr<HotKeyService> HotKeyService::current() {
    auto& service = installed();
    // Made on demand, also after install(nullptr) has emptied the slot.
    if (!service) service = std::make_shared<X11HotKeyService>();
    return service;
}

void HotKeyService::install(std::shared_ptr<HotKeyService> service) { installed() = std::move(service); }
