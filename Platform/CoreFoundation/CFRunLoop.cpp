/*
 * Tracks which run loops and modes a source is placed in. The list lives on the source itself, and
 * adding, querying and removing all work through it. Each new placement runs schedule, while
 * cancel waits until the last placement is gone.
 */
#include "CoreFoundation/CFRunLoop.h"

#include <algorithm>

const CFRunLoopMode kCFRunLoopDefaultMode = NSDefaultRunLoopMode;
const CFRunLoopMode kCFRunLoopCommonModes = NSRunLoopCommonModes;

CFRunLoopSource::~CFRunLoopSource() {
    // A source destroyed while still placed has not been cancelled yet. After a last removal the
    // list is empty, so cancel does not run twice.
    if (!placements.empty() && cancel) cancel();
}

CFRunLoopRef CFRunLoopGetCurrent() { return NSRunLoop::currentRunLoop(); }
CFRunLoopRef CFRunLoopGetMain() { return NSRunLoop::mainRunLoop(); }

bool CFRunLoopContainsSource(const CFRunLoopRef& runLoop, const CFRunLoopSourceRef& source, const CFRunLoopMode& mode) {
    if (!runLoop || !source) return false;
    return std::any_of(source->placements.begin(), source->placements.end(), [&](const auto& p) {
        // A run loop that no longer exists locks to null and matches nothing.
        return p.runLoop.lock() == runLoop && p.mode == mode;
    });
}

void CFRunLoopAddSource(const CFRunLoopRef& runLoop, const CFRunLoopSourceRef& source, const CFRunLoopMode& mode) {
    if (!runLoop || !source || CFRunLoopContainsSource(runLoop, source, mode)) return;
    source->placements.push_back({runLoop, mode});
    if (source->schedule) source->schedule(runLoop, mode);
}

void CFRunLoopRemoveSource(const CFRunLoopRef& runLoop, const CFRunLoopSourceRef& source, const CFRunLoopMode& mode) {
    if (!runLoop || !source) return;
    auto before = source->placements.size();
    std::erase_if(source->placements, [&](const auto& p) { return p.runLoop.lock() == runLoop && p.mode == mode; });
    // The size check keeps a removal that matched nothing from cancelling a source that was never
    // added.
    if (before != source->placements.size() && source->placements.empty() && source->cancel) source->cancel();
}

CFRunLoopSourceRef CFMachPortCreateRunLoopSource(CFAllocatorRef, const CFMachPortRef& port, CFIndex) {
    return port ? port->makeRunLoopSource() : nullptr;
}
