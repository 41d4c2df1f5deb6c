// A program started the ordinary way, through NSApplicationMain, for the
// URL hand-over between instances. A start that finds another instance
// hands its URL arguments over and ends with 0; one that finishes launching
// itself ends with 3 (it was meant to find the other).

#include <cstdlib>

#include "AppKit/NSApplication.h"

namespace {

struct Delegate : NSApplicationDelegate {
    void applicationDidFinishLaunching(const std::shared_ptr<NSNotification>&) override { std::_Exit(3); }
};

}  // namespace

int main(int argc, char** argv) {
    auto delegate = std::make_shared<Delegate>();
    NSApp()->setDelegate(delegate);
    return NSApplicationMain(argc, argv);
}
