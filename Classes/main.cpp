// Velmora Menu: the application's delegate is an AppDelegate; the
// application main function runs the program until it terminates.

#include <cstdlib>
#include <memory>

#include "AppKit/NSApplication.h"
#include "AppManager/AppDelegate.h"

int main(int argc, char** argv) {
    // The application holds its delegate weakly; this one lives as long as
    // the process.
    static const auto delegate = std::make_shared<AppDelegate>();
    NSApp()->setDelegate(delegate);
    std::exit(NSApplicationMain(argc, argv));
}
