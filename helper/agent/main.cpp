// The helper com.Quarnix.Velmora.Agent: started as root on demand of its
// service, it serves the main application's notification requests and the
// XPC connections of admitted callers until an uninstall ends it.

#include <malloc.h>

#include <memory>

#include "Dispatch/DispatchQueue.h"
#include "XPC/NSXPCListener.h"
#include "helper/AgentConnectionLimits.h"
#include "helper/AgentDelegate.h"
#include "helper/AgentPaths.h"
#include "helper/AppManager.h"

int main() {
    // Large blocks (a big message's decoded text or data) go back to the
    // system when freed. Left to itself, malloc raises this threshold after
    // the first such block and keeps the later ones in the heaps of the
    // connections' threads for good; any caller can send one.
    mallopt(M_MMAP_THRESHOLD, 4 << 20);
    // Its observers are in place before any connection can arrive.
    AppManager::shared()->start();
    auto agentDelegate = std::make_shared<AgentDelegate>();
    auto agentListener = NSXPCListener::initWithMachServiceName(agent::kLabel);
    agentListener->setDelegate(agentDelegate);
    agentListener->setConnectionLimits(agent::connectionLimits());
    agentListener->resume();
    DispatchQueue::dispatchMain();
}
