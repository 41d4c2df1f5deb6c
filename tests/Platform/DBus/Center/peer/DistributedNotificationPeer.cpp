// A second process for the distributed-notification tests. It joins the bus
// the environment names, says "PeerReady" and then:
//   echo  answers every "Ping" with "Pong": the ping's object, and user info
//         {"payload": the ping's user info, "pingSenderUID": the user id the
//         bus reported for the ping's sender (-1 when unknown), "peerUID": its
//         own user id}; ends on "Quit".
//   scoped  posts "Scoped" for its own user only, then "Broadcast" to all
//         sessions, and ends on "Quit".
// Everything it posts, apart from "Scoped", goes to all sessions, so that a
// test running as another user sees it.

#include <cstdlib>
#include <iostream>
#include <string>
#include <unistd.h>

#include "Foundation/NSDistributedNotificationCenter.h"
#include "Foundation/NSRunLoop.h"

namespace {
constexpr auto kAll = NSDistributedNotificationDeliverImmediately | NSDistributedNotificationPostToAllSessions;
}

int main(int argc, char** argv) {
    std::string mode = argc > 1 ? argv[1] : "echo";
    auto center = NSDistributedNotificationCenter::defaultCenter();
    auto quit = center->addObserverForName(std::string("Quit"), {}, NSNotificationSuspensionBehaviorDeliverImmediately,
                                           [](const NSNotificationPtr&) { std::exit(0); });
    std::shared_ptr<NSObject> echo;
    if (mode == "echo") {
        echo = center->addObserverForName(
            std::string("Ping"), {}, NSNotificationSuspensionBehaviorDeliverImmediately,
            [center](const NSNotificationPtr& ping) {
                auto sender = ping->senderUID();
                Any::Dictionary reply{
                    {"payload", ping->userInfo()},
                    {"pingSenderUID", sender ? static_cast<long long>(*sender) : -1LL},
                    {"peerUID", static_cast<long long>(geteuid())},
                };
                if (ping->userInfo().isNull()) reply.erase("payload");
                center->postNotificationName("Pong", ping->object(), Any(reply), kAll);
            });
    }
    if (center->transport() != NSDistributedNotificationCenter::Transport::systemBus) {
        std::cerr << "peer: no system bus\n";
        return 2;
    }
    center->postNotificationName("PeerReady", Any(mode), {}, kAll);
    if (mode == "scoped") {
        center->postNotificationName("Scoped", {}, {}, NSDistributedNotificationDeliverImmediately);
        center->postNotificationName("Broadcast", {}, {}, kAll);
    }
    NSRunLoop::mainRunLoop()->run();
    return 0;
}
