// A later start of an application: hands its URL arguments to the running
// instance as the application object does, and ends with status 0 when they
// went over (3 when it would serve itself, 4 when alone, 2 without a bus).

#include <string>
#include <vector>

#include "AppKit/URLForwarding.h"
#include "Foundation/DBusConnection.h"

int main(int argc, char** argv) {
    if (argc < 2) return 64;
    auto connection = DBusConnection::open(DBusConnection::Bus::session);
    if (!connection) return 2;
    std::vector<std::string> arguments(argv + 2, argv + argc);
    auto forwarding = URLForwarding::start(connection, argv[1], URLForwarding::URLArguments(arguments),
                                           [](const std::vector<NSURLPtr>&) {});
    switch (forwarding->outcome()) {
    case URLForwarding::Outcome::forwarded: return 0;
    case URLForwarding::Outcome::serving: return 3;
    case URLForwarding::Outcome::alone: return 4;
    case URLForwarding::Outcome::waiting: return 6;
    }
    return 5;
}
