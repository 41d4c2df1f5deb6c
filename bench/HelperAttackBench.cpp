// The helper program under attack: four signed clients send 100,000 hostile
// messages (malformed, truncated, oversize, mistyped, unknown, large and
// many-valued), each on a connection of its own, while a well-behaved
// signed client keeps calling. Then a signed client opens 64 connections
// and on each leaves a large message unfinished: once the largest message
// the helper takes, less a byte, and once 16 MiB less a byte. Prints, one
// line each:
//
//   helper rss growth kB: N        (the most resident memory beyond the
//                                   start: after the hostile messages, and
//                                   while the unfinished ones are held)
//   helper p99 ms under attack: N  (the well-behaved client's calls)
//
// Needs root, as the helper and its caller check do. The clients are
// copies of this program, signed with a key made for the run, which the
// helper is told to trust, and installed set-group-id to a group of the
// run's own, which the helper is told to admit; everything lives under a
// temporary platform root.
//
//   HelperAttackBench [messages]

#include <fcntl.h>
#include <grp.h>
#include <linux/sockios.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "Foundation/MachServicePath.h"
#include "Foundation/PlatformSettings.h"
#include "Security/CodeSignature.h"
#include "Security/ProcessIntegrity.h"
#include "XPC/NSXPCConnection.h"
#include "XPC/XPCSocket.h"
#include "helper/XPCProtocolInterface.h"

extern char** environ;

// Signed clients must not be open to tracing by their own user.
SEC_PROTECT_PROCESS_AT_START();

namespace {

const std::string kService = "com.Quarnix.Velmora.Agent";
constexpr int kAttackers = 4;
constexpr int kHeldConnections = 64;

std::string servicePath() { return machServiceSocketPath(kService, true); }

std::vector<std::uint8_t> frameWithLength(std::uint32_t length, std::vector<std::uint8_t> body) {
    std::vector<std::uint8_t> frame = {static_cast<std::uint8_t>(length >> 24), static_cast<std::uint8_t>(length >> 16),
                                       static_cast<std::uint8_t>(length >> 8), static_cast<std::uint8_t>(length)};
    frame.insert(frame.end(), body.begin(), body.end());
    return frame;
}

std::vector<std::uint8_t> callFrame(const std::string& selector, AnyArray arguments) {
    return *encodeXPCFrame({XPCMessage::Kind::call, 1, selector, std::move(arguments)});
}

// The hostile messages, in turn; the last two kinds are rarer, being large.
std::vector<std::vector<std::uint8_t>> hostileMessages() {
    std::vector<std::uint8_t> garbage(48);
    for (std::size_t i = 0; i < garbage.size(); ++i) garbage[i] = static_cast<std::uint8_t>(i * 37 + 11);
    std::vector<std::uint8_t> truncated = frameWithLength(4096, std::vector<std::uint8_t>(100, 1));
    return {
        frameWithLength(static_cast<std::uint32_t>(garbage.size()), garbage),
        truncated,
        frameWithLength(0xfffffff0u, {}),
        callFrame("removeWithFilePath:completion:", {Any(42)}),
        callFrame("removeEverything:", {Any("/")}),
        callFrame("removeWifiRecords:reply:", {Any(AnyArray(kXPCMaximumValues - 2, Any()))}),
        callFrame("removeWithFilePath:completion:",
                  {Any(NSData(std::string(kXPCDefaultMaximumMessageSize - 64, 'x').data(), kXPCDefaultMaximumMessageSize - 64))}),
    };
}

// One attacker: `count` messages, each on a new connection that the helper
// is waited on to close.
int attack(int count, int seed) {
    auto messages = hostileMessages();
    for (int i = 0; i < count; ++i) {
        int n = i + seed;
        std::size_t kind = n % 400 == 0 ? 6 : n % 40 == 0 ? 5 : static_cast<std::size_t>(n % 5);
        const auto& message = messages[kind];
        UniqueFd fd = connectXPCSocket(servicePath(), nullptr);
        if (!fd) return 1;
        timeval patience{30, 0};
        setsockopt(fd.get(), SOL_SOCKET, SO_RCVTIMEO, &patience, sizeof patience);
        // Sent before the helper's ready marker, a message would not be
        // read at all; the attack is on what the helper reads.
        if (!awaitXPCReady(fd.get(), 30000)) continue;
        sendAllBytes(fd.get(), message.data(), message.size());
        // Truncated: the rest of the announced body never comes.
        if (kind == 1) shutdown(fd.get(), SHUT_WR);
        char chunk[256];
        while (recv(fd.get(), chunk, sizeof chunk, 0) > 0) {
        }
    }
    return 0;
}

// One client holding `count` connections, each with a message announcing
// `announced` bytes of which `sent` went: prints "held <open>" once the
// helper has taken in or refused everything, and holds on until its
// standard input ends.
int hold(int count, std::uint32_t announced, std::size_t sent) {
    std::vector<std::uint8_t> frame = frameWithLength(announced, {});
    frame.resize(kXPCFrameHeaderSize + sent, 'x');
    std::vector<UniqueFd> sockets;
    int open = 0;
    for (int i = 0; i < count; ++i) {
        UniqueFd fd = connectXPCSocket(servicePath(), nullptr);
        if (!fd || !awaitXPCReady(fd.get(), 30000)) return 1;
        std::size_t done = 0;
        while (done < frame.size()) {
            ssize_t n = send(fd.get(), frame.data() + done, frame.size() - done, MSG_DONTWAIT | MSG_NOSIGNAL);
            if (n > 0) {
                done += static_cast<std::size_t>(n);
                continue;
            }
            if (n < 0 && errno != EAGAIN && errno != EINTR) break;
            pollfd entry{fd.get(), POLLOUT, 0};
            if (poll(&entry, 1, 30000) <= 0 || (entry.revents & (POLLHUP | POLLERR))) break;
        }
        // Taken in (nothing left unread in the socket) or refused.
        for (int wait = 0; wait < 30000; ++wait) {
            pollfd entry{fd.get(), POLLRDHUP, 0};
            int unread = 0;
            if (poll(&entry, 1, 0) > 0 || ioctl(fd.get(), SIOCOUTQ, &unread) != 0 || unread == 0) break;
            usleep(1000);
        }
        pollfd entry{fd.get(), POLLRDHUP, 0};
        if (poll(&entry, 1, 50) == 0) ++open;
        sockets.push_back(std::move(fd));
    }
    std::printf("held %d\n", open);
    std::fflush(stdout);
    char byte;
    while (read(0, &byte, 1) > 0) {
    }
    return 0;
}

// The well-behaved client: one connection, one call after another, until
// its standard input ends; then the 99th percentile of the calls' times.
int probe() {
    auto connection = NSXPCConnection::initWithMachServiceName(kService, NSXPCConnectionPrivileged);
    connection->setRemoteObjectInterface(XPCProtocolInterface());
    connection->resume();
    std::mutex mutex;
    std::condition_variable answered;
    int answers = 0, failures = 0;
    auto proxy = connection->remoteObjectProxyWithErrorHandler([&](NSErrorPtr) {
        std::lock_guard lock(mutex);
        ++failures;
        ++answers;
        answered.notify_all();
    });
    std::vector<double> milliseconds;
    for (;;) {
        pollfd input{0, POLLIN, 0};
        if (poll(&input, 1, 0) > 0) break;
        int before = answers;
        auto start = std::chrono::steady_clock::now();
        proxy->invoke("startWithReply:", {}, [&](AnyArray) {
            std::lock_guard lock(mutex);
            ++answers;
            answered.notify_all();
        });
        std::unique_lock lock(mutex);
        if (!answered.wait_for(lock, std::chrono::seconds(30), [&] { return answers > before; }) || failures > 0) {
            std::printf("failed after %zu calls\n", milliseconds.size());
            return 1;
        }
        milliseconds.push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    if (milliseconds.empty()) return 1;
    std::sort(milliseconds.begin(), milliseconds.end());
    std::printf("%zu %.3f\n", milliseconds.size(), milliseconds[milliseconds.size() * 99 / 100]);
    return 0;
}

pid_t spawn(const std::string& program, std::vector<std::string> arguments, int input = -1, int output = -1) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (input >= 0) posix_spawn_file_actions_adddup2(&actions, input, 0);
    if (output >= 0) posix_spawn_file_actions_adddup2(&actions, output, 1);
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (auto& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    if (posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

long residentKilobytes(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
    return -1;
}

std::size_t threadsOf(pid_t pid) {
    std::error_code ec;
    auto entries = std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task", ec);
    return ec ? 0 : static_cast<std::size_t>(std::distance(begin(entries), end(entries)));
}

// A group nobody on this machine has: the run's clients are installed
// set-group-id to it, and the helper admits that group.
gid_t unusedGroup() {
    for (gid_t gid = 39000; gid < 60000; ++gid)
        if (!getgrgid(gid)) return gid;
    return 0;
}

// Resident memory of the helper while a client holds `announced`-byte
// messages, `sent` bytes of each sent, on kHeldConnections connections;
// -1 when the client failed.
long residentWhileHeld(const std::string& client, pid_t helper, std::uint32_t announced, std::size_t sent,
                       int* open) {
    int input[2], output[2];
    if (pipe2(input, O_CLOEXEC) != 0 || pipe2(output, O_CLOEXEC) != 0) return -1;
    pid_t pid = spawn(client, {"hold", std::to_string(kHeldConnections), std::to_string(announced), std::to_string(sent)},
                      input[0], output[1]);
    close(input[0]);
    close(output[1]);
    std::string line;
    char byte;
    while (read(output[0], &byte, 1) == 1 && byte != '\n') line.push_back(byte);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    long resident = residentKilobytes(helper);
    close(input[1]);
    close(output[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    if (std::sscanf(line.c_str(), "held %d", open) != 1) return -1;
    return resident;
}

// A probe run while `during` runs; its "calls p99" line, or empty.
template <class During>
std::string runProbe(const std::string& client, During during) {
    int input[2], output[2];
    if (pipe2(input, O_CLOEXEC) != 0 || pipe2(output, O_CLOEXEC) != 0) return {};
    pid_t pid = spawn(client, {"probe"}, input[0], output[1]);
    close(input[0]);
    close(output[1]);
    during();
    close(input[1]);
    std::string line;
    char chunk[256];
    for (ssize_t got; (got = read(output[0], chunk, sizeof chunk)) > 0;) line.append(chunk, static_cast<std::size_t>(got));
    close(output[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? line : std::string();
}

int orchestrate(const char* self, int messages) {
    if (geteuid() != 0) {
        std::fprintf(stderr, "the helper and its caller check need root\n");
        return 1;
    }
    char folder[] = "/tmp/helper-attack-XXXXXX";
    if (!mkdtemp(folder)) return 1;
    chmod(folder, 0755);
    const std::string root = folder;
    setenv(kPlatformRootVariable, root.c_str(), 1);
    setenv(kMacOSVersionVariable, "26.0.0", 1);
    setenv(kTrustAnchorVariable, (root + "/anchor.pub").c_str(), 1);
    PlatformSettings::reload();

    std::string error;
    auto copy = [&](const std::string& from, const std::string& to, mode_t mode) {
        std::filesystem::create_directories(std::filesystem::path(to).parent_path());
        std::filesystem::copy_file(from, to, std::filesystem::copy_options::overwrite_existing);
        chmod(to.c_str(), mode);
    };
    if (!writeNewKeyPair(root + "/anchor.key", root + "/anchor.pub", &error)) {
        std::fprintf(stderr, "keys: %s\n", error.c_str());
        return 1;
    }
    const std::string helperPath = root + "/Library/PrivilegedHelperTools/" + kService;
    copy(ZR_AGENT_PROGRAM, helperPath, 0755);
    copy(ZR_AGENT_JOB, root + "/Library/LaunchDaemons/" + kService + ".plist", 0644);
    // This program, signed as the authorised client.
    std::ifstream in(self, std::ios::binary);
    std::vector<std::uint8_t> image((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    auto secret = readSecretKeyFile(root + "/anchor.key");
    if (!secret || !signCodeImage(image, "com.Quarnix.VelmoraOffline", "K5W2N8R1T6",
                                  "Developer ID Application: Quarnix (K5W2N8R1T6)", *secret, &error)) {
        std::fprintf(stderr, "signing: %s\n", error.c_str());
        return 1;
    }
    const std::string client = root + "/client";
    {
        std::ofstream out(client, std::ios::binary);
        out.write(reinterpret_cast<const char*>(image.data()), static_cast<std::streamsize>(image.size()));
    }
    const gid_t group = unusedGroup();
    if (group == 0 || chown(client.c_str(), 0, group) != 0 || chmod(client.c_str(), 02755) != 0) {
        std::fprintf(stderr, "no group of the run's own for the clients\n");
        return 1;
    }
    setenv("ZR_AGENT_GROUP", std::to_string(group).c_str(), 1);

    int quiet = open("/dev/null", O_WRONLY | O_CLOEXEC);
    pid_t helper = spawn(helperPath, {}, -1, quiet);
    for (int i = 0; i < 500 && access(servicePath().c_str(), F_OK) != 0; ++i) usleep(10000);
    int status = 0;
    auto stop = [&] {
        kill(helper, SIGKILL);
        waitpid(helper, &status, 0);
        std::filesystem::remove_all(root);
    };
    if (access(servicePath().c_str(), F_OK) != 0) {
        std::fprintf(stderr, "the helper did not start listening\n");
        stop();
        return 1;
    }

    // What the helper holds once it has served: the baseline.
    std::string warm = runProbe(client, [] { std::this_thread::sleep_for(std::chrono::milliseconds(500)); });
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    const std::size_t threads = threadsOf(helper);
    const long before = residentKilobytes(helper);

    auto began = std::chrono::steady_clock::now();
    std::string probed = runProbe(client, [&] {
        std::vector<pid_t> attackers;
        for (int i = 0; i < kAttackers; ++i)
            attackers.push_back(
                spawn(client, {"attack", std::to_string(messages / kAttackers), std::to_string(i * 7919)}));
        for (pid_t attacker : attackers) waitpid(attacker, nullptr, 0);
    });
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
    // Connections wound down before the count.
    for (int i = 0; i < 100 && threadsOf(helper) > threads; ++i) usleep(100000);
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    const long after = residentKilobytes(helper);

    // Unfinished messages held on admitted connections: the largest the
    // helper takes, and one far beyond it.
    struct Held {
        const char* name;
        std::uint32_t announced;
        std::size_t sent;
        long resident = -1;
        int open = -1;
    } held[] = {
        {"largest accepted less a byte", static_cast<std::uint32_t>(xpcprotocol::kLargestCall),
         xpcprotocol::kLargestCall - 1},
        {"16 MiB less a byte", kXPCDefaultMaximumMessageSize - 1, kXPCDefaultMaximumMessageSize - 2},
    };
    long most = after;
    for (auto& h : held) {
        h.resident = residentWhileHeld(client, helper, h.announced, h.sent, &h.open);
        most = std::max(most, h.resident);
    }
    const bool alive = waitpid(helper, &status, WNOHANG) == 0;
    stop();

    std::size_t calls = 0;
    double p99 = -1;
    if (std::sscanf(probed.c_str(), "%zu %lf", &calls, &p99) != 2) std::fprintf(stderr, "the probe failed: %s\n", probed.c_str());
    std::printf("attack: %d messages in %.1f s; probe: %zu calls; helper %s\n", messages, seconds, calls,
                alive ? "alive" : "gone");
    std::printf("helper rss kB before: %ld, after the hostile messages: %ld\n", before, after);
    bool heldAll = true;
    for (const auto& h : held) {
        std::printf("held %d x %s (%u announced): %d left open, helper rss kB %ld\n", kHeldConnections, h.name,
                    h.announced, h.open, h.resident);
        heldAll = heldAll && h.resident > 0;
    }
    std::printf("helper rss growth kB: %ld\n", most - before);
    std::printf("helper p99 ms under attack: %.3f\n", p99);
    return alive && heldAll && p99 >= 0 && !warm.empty() ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "attack" && argc > 3) return attack(std::atoi(argv[2]), std::atoi(argv[3]));
    if (mode == "probe") return probe();
    if (mode == "hold" && argc > 4)
        return hold(std::atoi(argv[2]), static_cast<std::uint32_t>(std::stoul(argv[3])), std::stoul(argv[4]));
    signal(SIGPIPE, SIG_IGN);
    return orchestrate("/proc/self/exe", argc > 1 ? std::atoi(argv[1]) : 100000);
}
