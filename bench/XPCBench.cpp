// One XPC call with a small reply between two processes, against a bare
// Unix-socket ping-pong that moves the same bytes each way, in the same run.
// The last line is "xpc/socket ratio: X.XX".
//
// A call's round trip ends when its reply block runs on the connection's
// queue; each reply block makes the next call, so the benchmark thread's own
// wake-up is paid once per batch, not once per call. Each figure is the best
// of several repetitions, which keeps other load on the machine out of it.

#include <benchmark/benchmark.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>

#include "Foundation/PlatformSettings.h"
#include "XPC/NSXPCListener.h"
#include "XPC/XPCSocket.h"

namespace {

const std::string kService = "com.Quarnix.Velmora.Bench";
const std::string kSelector = "echoText:reply:";
const std::string kPayload(16, 'p');

XPCProtocolDescription benchProtocol() {
    return {"BenchProtocol",
            {{kSelector, {XPCType::string()}, std::vector<XPCType>{XPCType::string()},
              [](NSObject&, const AnyArray& arguments, XPCReplyBlock reply) { reply({arguments[0]}); }}}};
}

std::size_t callBytes() { return encodeXPCFrame({XPCMessage::Kind::call, 1, kSelector, {Any(kPayload)}})->size(); }
std::size_t replyBytes() { return encodeXPCFrame({XPCMessage::Kind::reply, 1, {}, {Any(kPayload)}})->size(); }

class Echo : public NSXPCListenerDelegate {
public:
    bool listenerShouldAcceptNewConnection(const std::shared_ptr<NSXPCListener>&,
                                           const std::shared_ptr<NSXPCConnection>& connection) override {
        connection->setExportedInterface(NSXPCInterface::interfaceWithProtocol(benchProtocol()));
        connection->setExportedObject(std::make_shared<NSObject>());
        connection->resume();
        return true;
    }
};

// The other process: an XPC listener, and a bare echo on `bare`.
[[noreturn]] void serve(int bare, int readyFd) {
    auto delegate = std::make_shared<Echo>();
    auto listener = NSXPCListener::initWithMachServiceName(kService);
    listener->setDelegate(delegate);
    listener->resume();
    char ready = listener->isListening() ? 'y' : 'n';
    if (write(readyFd, &ready, 1) != 1) _exit(1);
    std::vector<std::uint8_t> in(callBytes()), out(replyBytes(), 'r');
    while (readAllBytes(bare, in.data(), in.size()) && sendAllBytes(bare, out.data(), out.size())) {
    }
    _exit(0);
}

constexpr int kBatch = 100;
int bareSocket = -1;
double socketNanos = 0, xpcNanos = 0;

// Keeps the best per-round-trip time over the repetitions.
void recordBest(benchmark::State& state, std::chrono::steady_clock::duration total, double& best) {
    if (state.iterations() == 0) return;
    double mean = static_cast<double>(std::chrono::duration_cast<std::chrono::nanoseconds>(total).count()) /
                  static_cast<double>(state.iterations() * kBatch);
    if (best == 0 || mean < best) best = mean;
}

void BM_SocketPingPong(benchmark::State& state) {
    std::vector<std::uint8_t> out(callBytes(), 'c'), in(replyBytes());
    auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        for (int i = 0; i < kBatch; ++i)
            if (!sendAllBytes(bareSocket, out.data(), out.size()) || !readAllBytes(bareSocket, in.data(), in.size())) {
                state.SkipWithError("the echo process is gone");
                break;
            }
    }
    recordBest(state, std::chrono::steady_clock::now() - start, socketNanos);
    state.SetItemsProcessed(state.iterations() * kBatch);
}
BENCHMARK(BM_SocketPingPong)->UseRealTime()->Repetitions(5)->ReportAggregatesOnly(true);

void BM_XPCCall(benchmark::State& state) {
    // The listener runs in the system domain as root and in the user's otherwise.
    auto connection =
        NSXPCConnection::initWithMachServiceName(kService, geteuid() == 0 ? NSXPCConnectionPrivileged : 0);
    connection->setRemoteObjectInterface(NSXPCInterface::interfaceWithProtocol(benchProtocol()));
    connection->resume();
    std::mutex mutex;
    std::condition_variable answered;
    bool done = false, failed = false;
    auto proxy = connection->remoteObjectProxyWithErrorHandler([&](NSErrorPtr) {
        std::lock_guard lock(mutex);
        failed = done = true;
        answered.notify_one();
    });
    // Each reply makes the next call; the last one wakes the benchmark thread.
    std::function<void(int)> call = [&](int left) {
        proxy->invoke(kSelector, {Any(kPayload)}, [&, left](AnyArray) {
            if (left > 1) return call(left - 1);
            std::lock_guard lock(mutex);
            done = true;
            answered.notify_one();
        });
    };
    auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        call(kBatch);
        std::unique_lock lock(mutex);
        answered.wait(lock, [&] { return done; });
        done = false;
        if (failed) {
            state.SkipWithError("the call failed");
            break;
        }
    }
    recordBest(state, std::chrono::steady_clock::now() - start, xpcNanos);
    state.SetItemsProcessed(state.iterations() * kBatch);
    connection->invalidate();
}
BENCHMARK(BM_XPCCall)->UseRealTime()->Repetitions(5)->ReportAggregatesOnly(true);

}  // namespace

int main(int argc, char** argv) {
    // The service's socket goes into a folder of its own.
    char folder[] = "/tmp/xpc-bench-XXXXXX";
    if (!mkdtemp(folder)) return 1;
    setenv(kPlatformRootVariable, folder, 1);
    int pair[2], ready[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0 || pipe(ready) != 0) return 1;
    // Forked before this process has any thread.
    pid_t child = fork();
    if (child == 0) {
        close(pair[0]);
        serve(pair[1], ready[1]);
    }
    close(pair[1]);
    bareSocket = pair[0];
    char status = 'n';
    if (read(ready[0], &status, 1) != 1 || status != 'y') {
        std::fprintf(stderr, "the bench service did not start\n");
        return 1;
    }

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    // The folder goes whole, with whatever the listener made in it (its
    // socket, the lock listeners take).
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);

    std::printf("xpc round trip: %.0f ns\n", xpcNanos);
    std::printf("socket round trip: %.0f ns\n", socketNanos);
    std::printf("xpc/socket ratio: %.2f\n", socketNanos > 0 ? xpcNanos / socketNanos : 0.0);
    return 0;
}
