#pragma once
// A private dbus-daemon for one test: it listens on a socket in a temporary
// folder, allows everything, and the environment's system and session bus
// addresses point at it for as long as the object lives.

#include <memory>
#include <string>
#include <sys/types.h>

#include "Support/TestSupport.h"

namespace zrtest {

class PrivateBus {
public:
    // `exportAsSystemBus` / `exportAsSessionBus`: which addresses to set.
    // `policy`: the <policy> and <include> elements of the bus configuration;
    // empty for one that allows everything.
    explicit PrivateBus(bool exportAsSystemBus = true, bool exportAsSessionBus = true, const std::string& policy = {});
    ~PrivateBus();
    PrivateBus(const PrivateBus&) = delete;
    PrivateBus& operator=(const PrivateBus&) = delete;

    // False when the daemon did not come up (the reason is in error()).
    bool running() const { return pid_ > 0 && !address_.empty(); }
    const std::string& error() const { return error_; }
    const std::string& address() const { return address_; }
    // The folder holding the socket; readable by every user, so that a test
    // can connect from a process running as another user.
    const std::string& folder() const { return dir_.path(); }

private:
    TempDir dir_;
    pid_t pid_ = -1;
    std::string address_;
    std::string error_;
    std::unique_ptr<ScopedEnv> systemAddress_;
    std::unique_ptr<ScopedEnv> sessionAddress_;
};

// An address where no bus listens (for the fall-back paths).
std::string unreachableBusAddress(const TempDir& dir);

}  // namespace zrtest
