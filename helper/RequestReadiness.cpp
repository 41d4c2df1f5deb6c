/*
 * Looks for the system bus until it is there, and logs why requests go unserved without repeating
 * itself. The search is a chain of calls, each scheduling the next on the main queue. The two note
 * functions keep process-wide memories of what was said, an atomic flag and a set under a mutex,
 * so threads may call them at the same time.
 */
#include "helper/RequestReadiness.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <set>
#include <string>

#include "Dispatch/DispatchQueue.h"
#include "Foundation/NSDistributedNotificationCenter.h"
#include "Foundation/PlatformSettings.h"
#include "ZrKit/ZrLog.h"

namespace agent {

namespace {

// The pause before the next look for a bus doubles up to this.
constexpr double kFirstBusPause = 0.5;
constexpr double kLongestBusPause = 10;

std::atomic<bool> consoleUserMissingSaid{false};

// The senders whose refusal was said: a request from each says it once.
std::mutex refusedMutex;
std::set<std::optional<uid_t>> refusedSaid;
bool moreRefusedSaid = false;

void say(const std::string& line, bool failure, int sourceLine) {
    std::fprintf(stderr, "%s\n", line.c_str());
    std::fflush(stderr);
    ZrLog({line}, failure ? ZrLogStyle::failure() : ZrLogStyle::default_(), __FILE__, "agent", sourceLine);
}

std::string systemBusAddress() {
    const char* address = std::getenv("DBUS_SYSTEM_BUS_ADDRESS");
    return address && *address ? address : "unix:path=/run/dbus/system_bus_socket";
}

void lookForBus(double pause, bool saidMissing) {
    auto transport = NSDistributedNotificationCenter::defaultCenter()->reconnect();
    if (transport == NSDistributedNotificationCenter::Transport::systemBus) {
        // Said only after the bus was reported missing; one found at the first look logs nothing.
        if (saidMissing) say("com.Quarnix.Velmora.Agent: the system bus is there now; requests are taken", false, __LINE__);
        return;
    }
    if (!saidMissing)
        say("com.Quarnix.Velmora.Agent: no system bus at " + systemBusAddress() +
                ": the main application's requests cannot reach the helper until the bus runs (dbus); "
                "it keeps looking",
            true, __LINE__);
    // The waits run 0.5, 1, 2, 4, 8 and then 10 each time. Passing true keeps the missing bus from
    // being reported again.
    DispatchQueue::main()->asyncAfter(pause, [pause] { lookForBus(std::min(2 * pause, kLongestBusPause), true); });
}

}  // namespace

void watchRequestBus() { lookForBus(kFirstBusPause, false); }

void noteConsoleUser(std::optional<uid_t> consoleUser) {
    if (consoleUser) {
        consoleUserMissingSaid = false;
        return;
    }
    // The exchange tests and sets in one step, so of several threads arriving together just one
    // logs.
    if (consoleUserMissingSaid.exchange(true)) return;
    say("com.Quarnix.Velmora.Agent: no console user (no active session on seat0 in " +
            PlatformPath("/run/systemd/seats") +
            ", which logind or elogind keeps): requests of the main application are refused until someone logs in "
            "at the console",
        true, __LINE__);
}

void noteRefusedSender(std::optional<uid_t> sender, std::optional<uid_t> consoleUser) {
    // Nothing is recorded here, so this sender can still be named once there is a console user.
    if (!consoleUser) return;
    std::string who = sender ? "user " + std::to_string(*sender) : "a sender the bus could not name";
    {
        // Held for the bookkeeping alone and released before the line is written.
        std::lock_guard lock(refusedMutex);
        if (refusedSaid.count(sender)) return;
        // The limit bounds both the set and the log; past it, one last line speaks for all further
        // senders. Senders without an id share a single entry.
        if (refusedSaid.size() < kNamedRefusedSenders) {
            refusedSaid.insert(sender);
        } else if (moreRefusedSaid) {
            return;
        } else {
            moreRefusedSaid = true;
            who = "more users (no longer named each)";
        }
    }
    say("com.Quarnix.Velmora.Agent: requests of " + who + " are refused: only the console user (" +
            std::to_string(*consoleUser) + ") and root are served",
        true, __LINE__);
}

}  // namespace agent
