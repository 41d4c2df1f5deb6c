#pragma once
// The helper's judge of incoming connections: it admits a connection only
// when the calling process satisfies the stored caller requirement, and
// then exports one new XPCService on it, with only the calls served to the
// caller's verified identity (CallerAccess.h). It keeps no state but
// whether it has said that the helper's group has members or that its
// members cannot be looked up; the requirement is decoded and built anew
// for every connection.

#include <memory>
#include <string>

#include "Foundation/NSObject.h"
#include "XPC/NSXPCListener.h"

class AgentDelegate : public NSObject, public NSXPCListenerDelegate {
public:
    // True when the connection was configured, exported and resumed; false
    // when it is refused (the listener then invalidates it).
    bool listenerShouldAcceptNewConnection(const std::shared_ptr<NSXPCListener>& listener,
                                           const std::shared_ptr<NSXPCConnection>& newConnection) override;
    std::string className() const override { return "AgentDelegate"; }

    // The plain caller requirement: who may connect.
    static std::string callerRequirement();
};
