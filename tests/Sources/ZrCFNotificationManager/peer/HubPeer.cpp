// The other process of the hub's round trip: it answers requests through its
// own hub until told to quit.

#include <unistd.h>

#include "Foundation/NSDate.h"
#include "Foundation/NSRunLoop.h"
#include "ZrCFNotificationManager/ZrCFNotificationCenter.h"

// The exit status reports the outcome to the parent: 0 when told to quit, 1 when 30 seconds passed
// first.
int main() {
    using UserInfo = ZrCFNotificationCenter::UserInfo;
    auto hub = ZrCFNotificationCenter::shared();
    auto self = std::make_shared<NSObject>();
    bool quit = false;
    hub->addObserver(self, "ZrHubTestRequest",
                     [](const UserInfo& info, const ZrCFNotificationCenter::Reply& reply, std::optional<uid_t> sender) {
                         AnyDictionary answer{{"peerUID", Any(static_cast<long long>(::geteuid()))}};
                         // Optional parts are added only when present, so a missing value shows as
                         // a missing key.
                         if (info) answer["echo"] = Any(*info);
                         if (sender) answer["requesterUID"] = Any(static_cast<long long>(*sender));
                         reply(answer);
                     });
    hub->addObserver(self, "ZrHubTestQuit", [&](const UserInfo&, std::optional<uid_t>) { quit = true; });
    // Announced only after both observers are registered, so a request sent in response finds its
    // handler.
    hub->postCFNotification("ZrHubTestPeerReady");
    auto deadline = NSDate::dateWithTimeIntervalSinceNow(30);
    // The interval is negative until the deadline. Slices of 0.1 s let the loop notice quit soon
    // after it is set.
    while (!quit && NSDate::now().timeIntervalSinceDate(deadline) < 0)
        NSRunLoop::mainRunLoop()->runModeBeforeDate(NSDefaultRunLoopMode, NSDate::dateWithTimeIntervalSinceNow(0.1));
    return quit ? 0 : 1;
}
