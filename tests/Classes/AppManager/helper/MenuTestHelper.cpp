// The helper as the menu program's end-to-end test runs it: it serves the
// helper's service (under the platform root the environment names),
// answers every version request with "1.2.3" and "45", prints "ready" once
// it listens and "start" for each request, and runs until it is ended.

#include <unistd.h>

#include <cstdio>

#include "FakeAgent.h"

int main() {
    auto agent = std::make_shared<shelltest::FakeAgent>();
    agent->answerAtOnce("1.2.3", "45");
    agent->onStart = [] {
        std::printf("start\n");
        std::fflush(stdout);
    };
    auto service = shelltest::AgentService::start(agent);
    if (!service) return 1;
    std::printf("ready\n");
    std::fflush(stdout);
    for (;;) ::pause();
}
