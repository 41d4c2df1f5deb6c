// An application started the ordinary way, through NSApplicationMain, that
// records what reaches it in the file named by LAUNCH_PEER_RECORD, one line
// each: "launched <pid>", "reopen <pid>", "url <url> <pid>". A URL whose
// path is /quit terminates it.

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "AppKit/NSApplication.h"

namespace {

void record(const std::string& what) {
    const char* file = std::getenv("LAUNCH_PEER_RECORD");
    if (!file) return;
    int fd = ::open(file, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) return;
    const std::string line = what + " " + std::to_string(::getpid()) + "\n";
    if (::write(fd, line.data(), line.size()) < 0) std::_Exit(5);
    ::close(fd);
}

struct Delegate : NSApplicationDelegate {
    void applicationDidFinishLaunching(const std::shared_ptr<NSNotification>&) override { record("launched"); }
    void applicationOpenURLs(const std::shared_ptr<NSApplication>& app, const std::vector<NSURLPtr>& urls) override {
        for (const auto& url : urls) {
            record("url " + url->absoluteString());
            if (url->path() == "/quit") app->terminate();
        }
    }
    bool applicationShouldHandleReopen(const std::shared_ptr<NSApplication>&, bool) override {
        record("reopen");
        return true;
    }
};

}  // namespace

int main(int argc, char** argv) {
    auto delegate = std::make_shared<Delegate>();
    NSApp()->setDelegate(delegate);
    return NSApplicationMain(argc, argv);
}
