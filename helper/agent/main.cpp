// The helper com.Quarnix.Velmora.Agent: started as root on demand of its
// service, it serves the main application's notification requests and the
// XPC connections of admitted callers until an uninstall ends it.

#include <malloc.h>
#include <unistd.h>

#include <cstdio>
#include <memory>

#include "Dispatch/DispatchQueue.h"
#include "XPC/NSXPCListener.h"
#include "helper/AgentConnectionLimits.h"
#include "helper/AgentDelegate.h"
#include "helper/AgentPaths.h"
#include "helper/AgentProcess.h"
#include "helper/AppManager.h"
#include "helper/RequestReadiness.h"
#include "helper/XPCService.h"

int main() {
    // Started by hand, it would otherwise keep what the starting shell had
    // open for as long as it runs, and pass it on to every tool it runs.
    agent::closeInheritedDescriptors();
    const bool activated = agent::startedBySocketActivation();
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
    if (!agentListener->isListening()) {
        // Most often a helper that already runs answers on the socket: two
        // would take turns at every request.
        std::fprintf(stderr, "com.Quarnix.Velmora.Agent: not started: it cannot listen on its socket (see above)\n");
        std::fflush(stderr);
        ::_exit(1);
    }
    // Only a helper started by hand has a process that the tools must find;
    // the service manager knows its own.
    if (!activated) agent::recordProcessID();
    agent::watchRequestBus();
    agent::noteConsoleUser(XPCService::consoleUserUID());
    DispatchQueue::dispatchMain();
}
