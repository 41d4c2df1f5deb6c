/*
 * Answers from a process-wide atomic override when one is set, and otherwise opens a short
 * connection of its own on each call and checks that the server offers both extensions.
 */
#include "ApplicationServices/AXIsProcessTrusted.h"

#include <X11/Xlib.h>

#include <atomic>

namespace {

// 0: ask the server; 1: not trusted; 2: trusted.
std::atomic<int>& fixedAnswer() {
    static std::atomic<int> answer{0};
    return answer;
}

}  // namespace

bool AXIsProcessTrusted() {
    if (int fixed = fixedAnswer().load()) return fixed == 2;
    Display* dpy = XOpenDisplay(nullptr);
    // No reachable display counts as not trusted.
    if (!dpy) return false;
    int opcode = 0, event = 0, error = 0;
    bool trusted = XQueryExtension(dpy, "XTEST", &opcode, &event, &error) &&
                   XQueryExtension(dpy, "XInputExtension", &opcode, &event, &error);
    XCloseDisplay(dpy);
    return trusted;
}

void AXSetProcessTrustedForTesting(std::optional<bool> trusted) { fixedAnswer() = trusted ? (*trusted ? 2 : 1) : 0; }
