/*
 * Builds systemctl command lines for one manager and runs them through RunLinuxProgram. An empty
 * userName_ marks the system's manager, so user() refuses a record without a name; otherwise the
 * commands meant for that user would reach the system.
 */
#include "ServiceManagement/Systemctl.h"

#include "Foundation/UserDatabase.h"

Systemctl Systemctl::system() { return Systemctl(); }

std::optional<Systemctl> Systemctl::user(uid_t uid) {
    auto record = userRecordForID(uid);
    if (!record || record->name.empty()) return std::nullopt;
    Systemctl manager;
    manager.userName_ = record->name;
    return manager;
}

std::vector<std::string> Systemctl::commandLine(const std::vector<std::string>& arguments) const {
    std::vector<std::string> line = {"systemctl"};
    if (isUser()) {
        line.push_back("--user");
        line.push_back("--machine=" + userName_ + "@.host");
    }
    line.push_back("--quiet");
    line.insert(line.end(), arguments.begin(), arguments.end());
    return line;
}

int Systemctl::run(const std::vector<std::string>& arguments) const {
    return RunLinuxProgram(commandLine(arguments)).status;
}

// Differs from run only in where standard output goes.
LinuxProgramResult Systemctl::capture(const std::vector<std::string>& arguments) const {
    return RunLinuxProgram(commandLine(arguments), true);
}
