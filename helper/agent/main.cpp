// The helper com.Quarnix.Velmora.Agent: started as root on demand of its
// service, it serves the main application's notification requests and the
// XPC connections of admitted callers until an uninstall ends it.

#include <memory>

#include "Dispatch/DispatchQueue.h"
#include "XPC/NSXPCListener.h"
#include "helper/AgentDelegate.h"
#include "helper/AgentPaths.h"
#include "helper/AppManager.h"

int main() {
    // Its observers are in place before any connection can arrive.
    AppManager::shared()->start();
    auto agentDelegate = std::make_shared<AgentDelegate>();
    auto agentListener = NSXPCListener::initWithMachServiceName(agent::kLabel);
    agentListener->setDelegate(agentDelegate);
    agentListener->resume();
    DispatchQueue::dispatchMain();
}
