// sfltool dumpbtm: the session's background items (autostart entries and
// enabled user units). Run by root, it reports the user at the console, whose
// session these items start with.

#include <unistd.h>

#include <cstdio>
#include <string>

#include "AppKit/XDGFolders.h"
#include "Foundation/PlatformSettings.h"
#include "Foundation/UserDatabase.h"
#include "Foundation/XDGDirectories.h"
#include "LoginItems.h"
#include "SystemConfiguration/ConsoleSession.h"

namespace {

std::string userConfigFolder() {
    if (::geteuid() == 0) {
        auto session = ReadConsoleSession(PlatformPath("/run/systemd"));
        if (session && !session->isGreeter && session->uid != 0)
            if (auto user = userRecordForID(session->uid)) return user->home + "/.config";
    }
    return XDG::configHome();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2 || std::string(argv[1]) != "dumpbtm") {
        std::fputs("Usage: sfltool dumpbtm\n", stderr);
        return 64;
    }
    const std::string config = userConfigFolder();
    std::vector<std::string> autostart = {config + "/autostart"};
    for (const auto& folder : XDGFolders::configDirs()) autostart.push_back(folder + "/autostart");

    auto items = AutostartLoginItems(autostart);
    auto units = EnabledUserUnits({config + "/systemd/user", PlatformPath("/etc/systemd/user")});
    items.insert(items.end(), units.begin(), units.end());
    std::fputs(DumpBackgroundItems(items).c_str(), stdout);
    return 0;
}
