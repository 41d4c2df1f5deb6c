#include "ApplicationServices/AXIsProcessTrusted.h"

#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>
#include <X11/extensions/XTest.h>

#include <atomic>

#include "ApplicationServices/PrivacyPermissions.h"
#include "ApplicationServices/ServerConnection.h"

namespace {

// 0: ask the server; 1: not trusted; 2: trusted.
std::atomic<int>& fixedAnswer() {
    static std::atomic<int> answer{0};
    return answer;
}

}  // namespace

bool AXIsProcessTrusted() {
    if (PrivacyPermissionIsDenied(PrivacyPermission::accessibility)) return false;
    if (int fixed = fixedAnswer().load()) return fixed == 2;
    // A connection of its own, so that the answer is this client's as the
    // server sees it now, and works from any thread.
    ServerConnection connection;
    Display* dpy = connection.display();
    if (!dpy) return false;
    int event = 0, error = 0, major = 0, minor = 0, opcode = 0;
    bool trusted = XTestQueryExtension(dpy, &event, &error, &major, &minor);
    if (trusted) trusted = XQueryExtension(dpy, "XInputExtension", &opcode, &event, &error);
    if (trusted) {
        int xiMajor = 2, xiMinor = 0;
        trusted = XIQueryVersion(dpy, &xiMajor, &xiMinor) == Success && xiMajor >= 2;
    }
    return trusted;
}

void AXSetProcessTrustedForTesting(std::optional<bool> trusted) { fixedAnswer() = trusted ? (*trusted ? 2 : 1) : 0; }
