#pragma once
// The service behind hot-key registrations: it claims a key combination on
// behalf of one registration and reports presses of claimed combinations.
// The default service grabs the keys on the X server (X11HotKeyService.h);
// tests install a service of their own. Main thread only.

#include <cstdint>
#include <memory>

#include "Carbon/CarbonEvents.h"

class HotKeyService {
public:
    virtual ~HotKeyService() = default;
    // Claims the combination (platform key code, Carbon modifiers) for
    // `owner`; noErr or the reason it is refused.
    virtual OSStatus claim(std::uint16_t keyCode, UInt32 modifiers, std::uint64_t owner) = 0;
    virtual void release(std::uint16_t keyCode, UInt32 modifiers, std::uint64_t owner) = 0;

    // The service in force: the installed one, else the X server's.
    static std::shared_ptr<HotKeyService> current();
    // Null goes back to the X server's service.
    static void install(std::shared_ptr<HotKeyService> service);

    // A service reports a press for the owner of a claim: that registration
    // sends its hot-key event to the dispatcher's handlers. Unknown owners
    // are ignored.
    static void deliverPress(std::uint64_t owner);
};
