// The signed client of the helper's end-to-end tests: it connects to the
// helper's service, makes one call and prints its reply as one line, or
// "error <code>" when the connection fails before the reply.
//
//   AgentTestClient [--dumpable] [--nul] <operation> [arguments...]
//
// With --nul, each backslash followed by "0" in the arguments is sent as a
// NUL character, which no command line can carry.
//
// Like the programs the helper serves, it makes itself non-dumpable before
// its own code runs; --dumpable undoes that, as a program that does not
// protect itself would be. Installed set-group-id, it gives the group up
// once the helper has judged its connection. The operation "groups" prints
// the real and effective group at start and after that. The operation "wait" prints "waiting" and does
// nothing more: a signed process for the tests to use from outside.

#include <sys/prctl.h>
#include <unistd.h>

#include <cstdio>
#include <future>
#include <iostream>
#include <sstream>

#include "Security/ProcessIntegrity.h"
#include "XPC/NSXPCConnection.h"
#include "helper/XPCProtocolProxy.h"

SEC_PROTECT_PROCESS_AT_START();

namespace {

std::string text(const std::optional<std::string>& value) { return value ? *value : "nil"; }

std::string describe(const Any& value) {
    if (auto b = value.asBool()) return *b ? "true" : "false";
    if (auto s = value.asString()) return *s;
    if (auto i = value.asInteger()) return std::to_string(*i);
    if (auto u = value.asUnsigned()) return std::to_string(*u);
    return "?";
}

std::string describe(const std::vector<AnyDictionary>& records) {
    std::ostringstream line;
    line << "records " << records.size();
    for (const auto& record : records) {
        line << " {";
        for (const auto& [key, value] : record) line << key << "=" << describe(value) << ";";
        line << "}";
    }
    return line.str();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 1 && std::string(argv[1]) == "--dumpable") {
        prctl(PR_SET_DUMPABLE, 1, 0, 0, 0);
        --argc;
        ++argv;
    }
    bool nul = argc > 1 && std::string(argv[1]) == "--nul";
    if (nul) {
        --argc;
        ++argv;
    }
    if (argc < 2) return 2;
    const std::pair<gid_t, gid_t> started{getgid(), getegid()};
    std::string operation = argv[1];
    std::vector<std::string> arguments(argv + 2, argv + argc);
    for (std::string& argument : arguments)
        for (std::size_t at; nul && (at = argument.find("\\0")) != std::string::npos;) argument.replace(at, 2, 1, '\0');
    if (operation == "wait") {
        std::cout << "waiting" << std::endl;
        for (;;) pause();
    }
    auto argument = [&](std::size_t i) { return i < arguments.size() ? arguments[i] : std::string(); };

    auto connection = NSXPCConnection::initWithMachServiceName("com.Quarnix.Velmora.Agent", NSXPCConnectionPrivileged);
    connection->setRemoteObjectInterface(XPCProtocolInterface());
    std::promise<std::string> outcome;
    auto answered = std::make_shared<std::once_flag>();
    auto answer = [&outcome, answered](std::string line) {
        std::call_once(*answered, [&] { outcome.set_value(std::move(line)); });
    };
    connection->resume();
    // Admitted (or refused) while it held the group of its set-group-id
    // exec; like the menu program, it needs the group no longer.
    SecDropSetGroupID();
    XPCProtocolProxy helper(connection->remoteObjectProxyWithErrorHandler(
        [answer](NSErrorPtr error) { answer("error " + std::to_string(error ? error->code() : 0)); }));
    auto records = [answer](const std::vector<AnyDictionary>& list) { answer(describe(list)); };
    auto flag = [answer](bool value) { answer(std::string("bool ") + (value ? "true" : "false")); };

    if (operation == "groups") {
        std::cout << "groups " << started.first << " " << started.second << " " << getgid() << " " << getegid()
                  << std::endl;
        std::fflush(stdout);
        _exit(0);
    }
    if (operation == "start")
        helper.startWithReply([answer](const auto& s, const auto& v) { answer("version " + text(s) + " " + text(v)); });
    else if (operation == "uninstall")
        helper.uninstallWithReply([answer] { answer("uninstalling"); });
    else if (operation == "remove")
        helper.removeWithFilePath(argument(0), [answer](bool success, const std::string& message) {
            answer(std::string("removed ") + (success ? "true" : "false") + " " + message);
        });
    else if (operation == "scanCache")
        helper.scanSystemCacheWithReply(records);
    else if (operation == "spotlight")
        helper.repairSpotlightWithReply(flag);
    else if (operation == "setService")
        helper.setAppServiceWithPlistPath(argument(0), argument(1) == "true", flag);
    else if (operation == "removeService")
        helper.removeAppServiceWithPlistPath(argument(0), arguments.size() > 1 ? std::optional(argument(1)) : std::nullopt,
                                             flag);
    else if (operation == "wifi")
        helper.getWifiRecordsWithReply(records);
    else if (operation == "forgetWifi")
        helper.removeWifiRecords(arguments, [answer] { answer("forgotten"); });
    else if (operation == "pids")
        helper.getPidsOfBundleId(argument(0), [answer](const std::vector<std::int32_t>& pids) {
            std::string line = "pids";
            for (auto pid : pids) line += " " + std::to_string(pid);
            answer(line);
        });
    else if (operation == "thin")
        helper.appThinWithPath(argument(0), flag);
    else if (operation == "loginItems")
        helper.getAppLoginItemsWithReply(records);
    else
        return 2;

    std::cout << outcome.get_future().get() << std::endl;
    // The helper may be gone by now (uninstall); leave without waiting on it.
    std::fflush(stdout);
    _exit(0);
}
