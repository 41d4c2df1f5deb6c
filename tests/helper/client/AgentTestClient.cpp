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
//
// Two operations misbehave on the wire, as any admitted program could:
//   flood <calls>    sends that many startWithReply: calls on one
//                    connection and never reads a reply; prints "sent <n>"
//                    once it sent them all or could send no more, then
//                    "closed" when the helper ends the connection (or
//                    "open" if it has not after a long while).
//   hold <connections> <announced> <sent>
//                    opens that many connections and on each starts a
//                    message announcing <announced> bytes, of which it
//                    sends <sent>; prints "closed <n> open <n>" once the
//                    helper has taken in or refused it all, then holds the
//                    open ones until its standard input ends.
//   idle <connections>
//                    opens that many connections and sends nothing on
//                    them; prints "idle <n>" with the number the helper
//                    admitted, then holds them until it is ended. For
//                    each line on its standard input it prints "open <n>"
//                    with the number of them the helper has not ended.

#include <linux/sockios.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>

#include <cstdio>
#include <future>
#include <iostream>
#include <sstream>

#include "Foundation/MachServicePath.h"
#include "Security/ProcessIntegrity.h"
#include "XPC/NSXPCConnection.h"
#include "XPC/XPCSocket.h"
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

// Long enough that only a helper that hangs runs into it.
constexpr int kPatienceMilliseconds = 30000;

// A connection the helper admitted, read no further than its ready marker.
UniqueFd admittedSocket() {
    UniqueFd fd = connectXPCSocket(machServiceSocketPath("com.Quarnix.Velmora.Agent", true), nullptr);
    if (fd && !awaitXPCReady(fd.get(), kPatienceMilliseconds)) fd = UniqueFd();
    return fd;
}

// True when the helper has ended the connection: it hung up, reset it, or
// refuses what is sent.
bool ended(int fd, int milliseconds) {
    pollfd entry{fd, POLLRDHUP, 0};
    return poll(&entry, 1, milliseconds) > 0 && (entry.revents & (POLLRDHUP | POLLHUP | POLLERR)) != 0;
}

// Sends all of `bytes` unless the helper stops taking them for a long
// while or ends the connection; false then.
bool sendPatiently(int fd, const std::uint8_t* bytes, std::size_t length) {
    while (length > 0) {
        ssize_t sent = send(fd, bytes, length, MSG_DONTWAIT | MSG_NOSIGNAL);
        if (sent > 0) {
            bytes += sent;
            length -= static_cast<std::size_t>(sent);
            continue;
        }
        if (sent < 0 && errno != EAGAIN && errno != EINTR) return false;
        pollfd entry{fd, POLLOUT, 0};
        if (poll(&entry, 1, kPatienceMilliseconds) <= 0 || (entry.revents & (POLLHUP | POLLERR))) return false;
    }
    return true;
}

int flood(long calls) {
    UniqueFd fd = admittedSocket();
    if (!fd) return 1;
    long sent = 0;
    for (; sent < calls; ++sent) {
        auto frame = encodeXPCFrame({XPCMessage::Kind::call, static_cast<std::uint64_t>(sent + 1), "startWithReply:", {}});
        if (!sendPatiently(fd.get(), frame->data(), frame->size())) break;
    }
    std::cout << "sent " << sent << std::endl;
    std::cout << (ended(fd.get(), 2 * kPatienceMilliseconds) ? "closed" : "open") << std::endl;
    return 0;
}

int hold(int count, std::uint32_t announced, std::size_t length) {
    std::vector<UniqueFd> sockets;
    std::vector<std::uint8_t> frame = {static_cast<std::uint8_t>(announced >> 24), static_cast<std::uint8_t>(announced >> 16),
                                       static_cast<std::uint8_t>(announced >> 8), static_cast<std::uint8_t>(announced)};
    frame.resize(kXPCFrameHeaderSize + length, 'x');
    for (int i = 0; i < count; ++i) {
        sockets.push_back(admittedSocket());
        if (!sockets.back()) return 1;
        sendPatiently(sockets.back().get(), frame.data(), frame.size());
    }
    // Settled once the helper has read everything it was sent, or ended
    // the connection.
    int closed = 0;
    for (const auto& fd : sockets) {
        auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(kPatienceMilliseconds);
        int unread = 1;
        bool gone = false;
        while (!(gone = ended(fd.get(), 0)) && ioctl(fd.get(), SIOCOUTQ, &unread) == 0 && unread > 0 &&
               std::chrono::steady_clock::now() < end)
            usleep(1000);
        // A helper that takes the bytes in and then refuses them ends the
        // connection a moment later.
        if (gone || ended(fd.get(), 200)) ++closed;
    }
    std::cout << "closed " << closed << " open " << count - closed << std::endl;
    char byte;
    while (read(0, &byte, 1) > 0) {
    }
    return 0;
}

int idle(int count) {
    std::vector<UniqueFd> sockets;
    for (int i = 0; i < count; ++i)
        if (UniqueFd fd = admittedSocket()) sockets.push_back(std::move(fd));
    std::cout << "idle " << sockets.size() << std::endl;
    for (std::string line; std::getline(std::cin, line);)
        std::cout << "open "
                  << std::count_if(sockets.begin(), sockets.end(), [](const UniqueFd& fd) { return !ended(fd.get(), 0); })
                  << std::endl;
    for (;;) pause();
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
    if (operation == "flood") return flood(std::stol(argument(0)));
    if (operation == "idle") return idle(std::stoi(argument(0)));
    if (operation == "hold")
        return hold(std::stoi(argument(0)), static_cast<std::uint32_t>(std::stoul(argument(1))), std::stoul(argument(2)));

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
