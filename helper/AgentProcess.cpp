#include "helper/AgentProcess.h"

#include <signal.h>
#include <sys/syscall.h>
#include <systemd/sd-daemon.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstring>

#include "Foundation/ProcessIDFile.h"
#include "helper/AgentPaths.h"

namespace agent {

namespace {

// The file's path where a signal handler can reach it without allocating.
char recordedPath[PATH_MAX];

void endOnSignal(int) {
    // Only calls that are safe in a handler. As at a clean exit, the file
    // goes only while it names this process: another helper may have
    // recorded itself since this one started, and its record must stay.
    if (recordedPath[0]) removeProcessIDFile(recordedPath);
    ::_exit(0);
}

}  // namespace

bool startedBySocketActivation() { return sd_listen_fds(0) > 0; }

void closeInheritedDescriptors() {
    int listening = sd_listen_fds(0);
    unsigned first = SD_LISTEN_FDS_START + static_cast<unsigned>(listening > 0 ? listening : 0);
    ::syscall(SYS_close_range, first, ~0U, 0);
}

std::string processIDFilePath() { return jobProcessIDFilePath(kLabel); }

bool recordProcessID() {
    const std::string path = processIDFilePath();
    std::string error;
    if (path.size() >= sizeof recordedPath || !writeProcessIDFile(path, &error)) {
        std::fprintf(stderr, "com.Quarnix.Velmora.Agent: no process-id file: %s\n",
                     error.empty() ? path.c_str() : error.c_str());
        return false;
    }
    std::memcpy(recordedPath, path.c_str(), path.size() + 1);
    struct sigaction action {};
    action.sa_handler = endOnSignal;
    sigemptyset(&action.sa_mask);
    for (int signal : {SIGTERM, SIGINT, SIGHUP}) ::sigaction(signal, &action, nullptr);
    return true;
}

void removeProcessIDFileOnExit() {
    if (recordedPath[0]) removeProcessIDFile(recordedPath);
}

}  // namespace agent
