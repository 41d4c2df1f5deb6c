// Posts one request of the main application the way it does (to all
// sessions, at once), then "AgentTestPosterDone", and stays on the bus until
// told to quit, so the receiver can still ask the bus who posted.

#include "Foundation/NSDate.h"
#include "Foundation/NSDistributedNotificationCenter.h"
#include "Foundation/NSRunLoop.h"

int main(int argc, char** argv) {
    if (argc != 2) return 2;
    constexpr auto kAll = NSDistributedNotificationDeliverImmediately | NSDistributedNotificationPostToAllSessions;
    auto center = NSDistributedNotificationCenter::defaultCenter();
    bool quit = false;
    auto token = center->addObserverForName(std::string("AgentTestPosterQuit"), {},
                                            NSNotificationSuspensionBehaviorDeliverImmediately,
                                            [&](const NSNotificationPtr&) { quit = true; });
    center->postNotificationName(argv[1], {}, {}, kAll);
    center->postNotificationName("AgentTestPosterDone", {}, {}, kAll);
    auto deadline = NSDate::dateWithTimeIntervalSinceNow(30);
    while (!quit && NSDate::now().timeIntervalSinceDate(deadline) < 0)
        NSRunLoop::mainRunLoop()->runModeBeforeDate(NSDefaultRunLoopMode, NSDate::dateWithTimeIntervalSinceNow(0.1));
    return quit ? 0 : 1;
}
