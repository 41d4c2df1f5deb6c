#include "ServiceManagement/SystemdUnits.h"

#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "Foundation/MachServicePath.h"
#include "Foundation/NSDataFile.h"
#include "Foundation/NSError.h"

namespace {

bool isUnitNameCharacter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '-' ||
           c == '_' || c == ':';
}

// Mach service names end up in socket paths and unit lines; only names that
// need no quoting anywhere are accepted.
bool isUsableServiceName(const std::string& name) {
    if (name.empty() || name.front() == '.' || name.front() == '-') return false;
    for (char c : name)
        if (!isUnitNameCharacter(c) || c == ':') return false;
    return true;
}

// One word of an Exec line, quoted so that systemd reads it back unchanged:
// C escapes inside double quotes, and its specifier and variable signs doubled.
std::string execWord(const std::string& word) {
    std::string out = "\"";
    for (unsigned char c : word) {
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '%': out += "%%"; break;
        case '$': out += "$$"; break;
        case '\n': out += "\\n"; break;
        case '\t': out += "\\t"; break;
        default:
            if (c < 0x20 || c == 0x7f) {
                char hex[5];
                std::snprintf(hex, sizeof hex, "\\x%02x", c);
                out += hex;
            } else {
                out += static_cast<char>(c);
            }
        }
    }
    return out + "\"";
}

// systemd takes a leading "@", "-", ":", "+" or "!" of the program as a
// command prefix; a relative path with folders has no meaning to it.
bool isStartableProgram(const std::string& program) {
    if (program.empty() || std::strchr("@-:+!", program.front())) return false;
    return program.front() == '/' || program.find('/') == std::string::npos;
}

std::string shellWord(const std::string& word) {
    std::string out = "'";
    for (char c : word) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

// What systemd's system manager gives every service, before any
// Environment= line.
constexpr const char* kServicePath = "/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin";

std::nullopt_t failure(std::string* error, std::string reason) {
    if (error) *error = std::move(reason);
    return std::nullopt;
}

std::string socketText(const LaunchdJob& job, const std::vector<std::string>& paths) {
    std::string text = "[Unit]\nDescription=Sockets of " + job.label + "\n\n[Socket]\n";
    for (const auto& path : paths) text += "ListenStream=" + path + "\n";
    // One program serves every connection, as launchd's on-demand start does.
    text += "Accept=no\nDirectoryMode=0755\n\n[Install]\nWantedBy=sockets.target\n";
    return text;
}

std::string serviceText(const LaunchdJob& job, LaunchdDomain domain, bool listens) {
    std::string text = "[Unit]\nDescription=" + job.label + "\n";
    if (listens) {
        const std::string socket = socketUnitName(job.label);
        text += "Requires=" + socket + "\nAfter=" + socket + "\n";
    }
    text += "\n[Service]\nType=simple\n";
    // "@" lets the argument vector's first element differ from the program,
    // as launchd's Program and ProgramArguments allow.
    text += "ExecStart=@" + execWord(job.program);
    for (const auto& argument : job.arguments) text += " " + execWord(argument);
    text += "\n";
    // launchd does not restart a job that ended unless it is asked to.
    text += "Restart=no\n";
    // A program that serves connections holds a descriptor for each; it
    // caps them below a limit set here, not below whatever the manager's
    // default happens to be.
    if (listens) text += "LimitNOFILE=" + std::to_string(kServiceOpenFileLimit) + "\n";
    if (domain == LaunchdDomain::system) {
        // A root job gains nothing through set-id programs and leaves the
        // operating system's own files alone. Its temporary folder stays the
        // machine's: jobs act on users' files there too.
        text += "NoNewPrivileges=yes\nProtectSystem=yes\n";
    }
    if (job.runAtLoad)
        text += std::string("\n[Install]\nWantedBy=") +
                (domain == LaunchdDomain::system ? "multi-user.target" : "default.target") + "\n";
    return text;
}

}  // namespace

std::vector<SystemdUnit> SystemdJobUnits::all() const {
    std::vector<SystemdUnit> units;
    if (socket) units.push_back(*socket);
    units.push_back(service);
    return units;
}

std::vector<std::string> SystemdJobUnits::activationUnits() const {
    std::vector<std::string> names;
    if (socket) names.push_back(socket->name);
    if (runsAtLoad) names.push_back(service.name);
    return names;
}

std::string serviceUnitName(const std::string& label) { return label + ".service"; }
std::string socketUnitName(const std::string& label) { return label + ".socket"; }

bool isUsableJobLabel(const std::string& label) {
    // Unit names are at most 255 bytes, the longest suffix included.
    if (label.empty() || label.size() > 255 - std::strlen(".service")) return false;
    if (label.front() == '.' || label.front() == '-') return false;
    for (char c : label)
        if (!isUnitNameCharacter(c)) return false;
    return true;
}

std::optional<SystemdJobUnits> systemdUnitsForJob(const LaunchdJob& job, LaunchdDomain domain, std::string* error) {
    if (!isUsableJobLabel(job.label)) return failure(error, "the label \"" + job.label + "\" cannot name a unit");
    if (!isStartableProgram(job.program))
        return failure(error, "the program \"" + job.program + "\" is not an absolute path or a plain name");

    std::vector<std::string> paths;
    for (const auto& name : job.machServices) {
        std::string path = isUsableServiceName(name) ? machServiceSocketPath(name, domain == LaunchdDomain::system) : "";
        if (path.empty()) return failure(error, "the Mach service name \"" + name + "\" cannot name a socket");
        if (path.size() >= sizeof(sockaddr_un{}.sun_path))
            return failure(error, "the socket path " + path + " is too long");
        paths.push_back(std::move(path));
    }

    SystemdJobUnits units;
    units.service = {serviceUnitName(job.label), serviceText(job, domain, !paths.empty())};
    if (!paths.empty()) units.socket = SystemdUnit{socketUnitName(job.label), socketText(job, paths)};
    units.runsAtLoad = job.runAtLoad;
    return units;
}

std::string systemJobLogPath(const std::string& label) { return "/var/log/" + label + ".log"; }

std::string startCommandForSystemJob(const LaunchdJob& job) {
    std::string command = "(cd / && ";
    if (!job.machServices.empty()) command += "ulimit -n " + std::to_string(kServiceOpenFileLimit) + " && ";
    command += "exec setsid -f env -i PATH=" + std::string(kServicePath) + " ";
    command += "setpriv --no-new-privs -- " + shellWord(job.program);
    for (std::size_t i = 1; i < job.arguments.size(); ++i) command += " " + shellWord(job.arguments[i]);
    // The journal's stand-in: what the job says once the terminal that
    // started it has closed must still be there to read.
    return command + " >>" + systemJobLogPath(job.label) + " 2>&1)";
}

bool writeSystemdUnits(const std::string& folder, const SystemdJobUnits& units, std::string* error) {
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    if (ec) {
        if (error) *error = folder + ": " + ec.message();
        return false;
    }
    for (const auto& unit : units.all()) {
        NSErrorPtr writeError;
        if (!NSDataFile::writeToFileWithMode(NSData::fromString(unit.text), folder + "/" + unit.name, 0644,
                                             &writeError)) {
            if (error) *error = writeError ? writeError->localizedDescription() : folder + "/" + unit.name;
            return false;
        }
    }
    return true;
}

bool removeSystemdUnits(const std::string& folder, const std::string& label, std::string* error) {
    for (const auto& name : {socketUnitName(label), serviceUnitName(label)}) {
        const std::string path = folder + "/" + name;
        if (::unlink(path.c_str()) != 0 && errno != ENOENT) {
            if (error) *error = path + ": " + std::strerror(errno);
            return false;
        }
    }
    return true;
}
