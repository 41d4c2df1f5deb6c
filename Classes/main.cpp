// Velmora Menu: the application's delegate is an AppDelegate; the
// application main function runs the program until it terminates.

#include <cstdlib>
#include <memory>

#include "AppKit/NSApplication.h"
#include "AppManager/AppDelegate.h"
#include "Security/ProcessIntegrity.h"

// The helper serves only a program whose code nobody else can have changed
// in memory: from before its first own instruction, processes of the same
// user can no longer trace it.
SEC_PROTECT_PROCESS_AT_START();

int main(int argc, char** argv) {
    // The application holds its delegate weakly; this one lives as long as
    // the process.
    static const auto delegate = std::make_shared<AppDelegate>();
    NSApp()->setDelegate(delegate);
    std::exit(NSApplicationMain(argc, argv));
}
