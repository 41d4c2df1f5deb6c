#include "AppKit/NSBeep.h"

#include "AppKit/X11/X11Display.h"
#include "Foundation/NSDistributedNotificationCenter.h"

namespace {

std::function<void()>& observer() {
    static auto* o = new std::function<void()>;
    return *o;
}

}  // namespace

void NSBeep() {
    if (auto& o = observer()) o();
    if (auto* x = X11Display::current()) {
        XBell(x->display(), 0);
        x->flush();
    }
    NSDistributedNotificationCenter::defaultCenter()->postNotificationName("com.apple.systemBeep", Any(), Any(), true);
}

void NSBeepSetObserver(std::function<void()> o) { observer() = std::move(o); }
