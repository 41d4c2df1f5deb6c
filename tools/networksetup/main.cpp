// networksetup -removepreferredwirelessnetwork <interface> <name>: forgets a
// saved Wi-Fi network through NetworkManager. Its saved networks belong to
// the machine rather than to one device, so the interface only has to be
// named; every saved Wi-Fi connection with that name goes.

#include <cstdio>
#include <string>
#include <vector>

#include "ServiceManagement/LinuxProgram.h"

namespace {

constexpr const char* kWifiType = "802-11-wireless";

// One line of nmcli's terse output: fields split at ":", with "\:" and "\\"
// standing for the characters themselves.
std::vector<std::string> terseFields(const std::string& line) {
    std::vector<std::string> fields(1);
    for (std::size_t i = 0; i < line.size(); ++i) {
        if (line[i] == '\\' && i + 1 < line.size()) {
            fields.back() += line[++i];
        } else if (line[i] == ':') {
            fields.emplace_back();
        } else {
            fields.back() += line[i];
        }
    }
    return fields;
}

int removePreferredWirelessNetwork(const std::string& interface, const std::string& name) {
    auto listed = RunLinuxProgram({"nmcli", "--terse", "--fields", "UUID,TYPE,NAME", "connection", "show"}, true);
    if (listed.status != 0) {
        std::fprintf(stderr, "** Error: NetworkManager is not available, so no wireless network can be removed from %s.\n",
                     interface.c_str());
        return 1;
    }
    std::vector<std::string> uuids;
    std::size_t start = 0;
    while (start < listed.output.size()) {
        std::size_t end = listed.output.find('\n', start);
        if (end == std::string::npos) end = listed.output.size();
        auto fields = terseFields(listed.output.substr(start, end - start));
        if (fields.size() == 3 && fields[1] == kWifiType && fields[2] == name) uuids.push_back(fields[0]);
        start = end + 1;
    }
    if (uuids.empty()) {
        std::fprintf(stderr, "** Error: The preferred network \"%s\" was not found on %s.\n", name.c_str(),
                     interface.c_str());
        return 1;
    }
    for (const auto& uuid : uuids) {
        if (RunLinuxProgram({"nmcli", "connection", "delete", "uuid", uuid}, true).status != 0) {
            std::fprintf(stderr, "** Error: Could not remove the preferred network \"%s\".\n", name.c_str());
            return 1;
        }
    }
    std::printf("Removed %s from the preferred networks list\n", name.c_str());
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    if (args.size() == 3 && args[0] == "-removepreferredwirelessnetwork")
        return removePreferredWirelessNetwork(args[1], args[2]);
    std::fputs("Usage: networksetup -removepreferredwirelessnetwork <device name> <network>\n", stderr);
    return 64;
}
