// The helper program under attack: four signed clients send 100,000 hostile
// messages (malformed, truncated, oversize, mistyped, unknown, large and
// many-valued), each on a connection of its own, while a well-behaved
// signed client keeps calling. Prints, one line each:
//
//   helper rss growth kB: N        (resident memory after the attack, less before)
//   helper p99 ms under attack: N  (the well-behaved client's calls)
//
// Needs root, as the helper and its caller check do. The clients are
// copies of this program, signed with a key made for the run, which the
// helper is told to trust; everything lives under a temporary platform root.
//
//   HelperAttackBench [messages]

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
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
    chmod(client.c_str(), 0755);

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
    const bool alive = waitpid(helper, &status, WNOHANG) == 0;
    stop();

    std::size_t calls = 0;
    double p99 = -1;
    if (std::sscanf(probed.c_str(), "%zu %lf", &calls, &p99) != 2) std::fprintf(stderr, "the probe failed: %s\n", probed.c_str());
    std::printf("attack: %d messages in %.1f s; probe: %zu calls; helper %s\n", messages, seconds, calls,
                alive ? "alive" : "gone");
    std::printf("helper rss kB before: %ld, after: %ld\n", before, after);
    std::printf("helper rss growth kB: %ld\n", after - before);
    std::printf("helper p99 ms under attack: %.3f\n", p99);
    return alive && p99 >= 0 && !warm.empty() ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "attack" && argc > 3) return attack(std::atoi(argv[2]), std::atoi(argv[3]));
    if (mode == "probe") return probe();
    signal(SIGPIPE, SIG_IGN);
    return orchestrate("/proc/self/exe", argc > 1 ? std::atoi(argv[1]) : 100000);
}
