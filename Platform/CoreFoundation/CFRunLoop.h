#pragma once
// Core Foundation's view of run loops: the run loops themselves are the
// Foundation ones; a source is something that serves its run loop while it
// is added there in a mode (a Mach port's source delivers that port's
// messages). Sources are added and removed on the run loop's own thread.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "CoreFoundation/CFBase.h"
#include "Foundation/NSRunLoop.h"

using CFRunLoopRef = std::shared_ptr<NSRunLoop>;
using CFRunLoopMode = std::string;
extern const CFRunLoopMode kCFRunLoopDefaultMode;
extern const CFRunLoopMode kCFRunLoopCommonModes;

// A run-loop source: `schedule` runs when it is added to a run loop in a
// mode, `cancel` when it is removed from the last one.
struct CFRunLoopSource {
    std::function<void(const CFRunLoopRef&, const CFRunLoopMode&)> schedule;
    std::function<void()> cancel;
    struct Placement {
        std::weak_ptr<NSRunLoop> runLoop;
        CFRunLoopMode mode;
    };
    std::vector<Placement> placements;
    ~CFRunLoopSource();
};
using CFRunLoopSourceRef = std::shared_ptr<CFRunLoopSource>;

CFRunLoopRef CFRunLoopGetCurrent();
CFRunLoopRef CFRunLoopGetMain();
// Adding a source twice in one mode changes nothing.
void CFRunLoopAddSource(const CFRunLoopRef& runLoop, const CFRunLoopSourceRef& source, const CFRunLoopMode& mode);
void CFRunLoopRemoveSource(const CFRunLoopRef& runLoop, const CFRunLoopSourceRef& source, const CFRunLoopMode& mode);
bool CFRunLoopContainsSource(const CFRunLoopRef& runLoop, const CFRunLoopSourceRef& source, const CFRunLoopMode& mode);

// A port that makes run-loop sources for its messages (event taps are such
// ports).
struct CFMachPort {
    virtual ~CFMachPort() = default;
    virtual CFRunLoopSourceRef makeRunLoopSource() = 0;
};
using CFMachPortRef = std::shared_ptr<CFMachPort>;
CFRunLoopSourceRef CFMachPortCreateRunLoopSource(CFAllocatorRef allocator, const CFMachPortRef& port, CFIndex order);
