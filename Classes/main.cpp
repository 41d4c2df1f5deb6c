// Velmora Menu: the application's delegate is an AppDelegate; the
// application main function runs the program until it terminates.

#include <cstdlib>
#include <memory>

#include "AppKit/NSApplication.h"
#include "AppManager/AppDelegate.h"
#include "AppManager/AppManager.h"
#include "Security/ProcessIntegrity.h"
#include "Security/SecureEnvironment.h"
#include "XPC/NSXPCConnection.h"

// The helper serves only a program whose code nobody else can have changed
// in memory: from before its first own instruction, processes of the same
// user can no longer trace it. (Installed set-group-id, the kernel has done
// so already at exec; this is the second layer.) Started set-group-id, it
// also keeps only the part of its environment that loads no code and names
// no program, before any library reads it: the libraries below load
// modules that variables name, and they run in the process that holds the
// helper's connection long after the group is given up.
SEC_PROTECT_PROCESS_AND_ENVIRONMENT_AT_START();

int main(int argc, char** argv) {
    // Installed, the program runs set-group-id to the helper's group, which
    // the helper requires when it admits a caller; the session bus (its
    // address is read through secure_getenv) and the toolkit refuse to work
    // in such a process. So the helper connection is made first, while the
    // group is held, and the group is given up before anything else starts;
    // the connection the application makes at launch takes that socket. A
    // build run as it is holds no such group and connects at launch.
    if (SecRunsSetGroupID()) {
        NSXPCConnection::connectEarly(kAgentServiceName, NSXPCConnectionPrivileged);
        SecDropSetGroupID();
    }
    // The application holds its delegate weakly; this one lives as long as
    // the process.
    static const auto delegate = std::make_shared<AppDelegate>();
    NSApp()->setDelegate(delegate);
    std::exit(NSApplicationMain(argc, argv));
}
