/*
 * Reads an application's launch data from a key file and turns its Exec line into an argument
 * vector. load() only copies keys, with defaults for missing ones; whether the entry can start is
 * judged later by isUsable(). splitExec() undoes the quoting first, then commandLine() expands
 * field codes inside each finished argument, so a substituted name with spaces stays one argument.
 * program() and isUsable() look programs up through FindProgram().
 */
#include "AppKit/DesktopEntry.h"

#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

#include "AppKit/KeyFile.h"

namespace {
constexpr const char* kGroup = "Desktop Entry";

bool isExecutableFile(const std::string& path) {
    // Directories usually carry the execute bit too, so access() alone would accept them.
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && ::access(path.c_str(), X_OK) == 0;
}
}  // namespace

std::optional<std::string> FindProgram(const std::string& name) {
    if (name.empty()) return std::nullopt;
    if (name.find('/') != std::string::npos) {
        if (isExecutableFile(name)) return name;
        return std::nullopt;
    }
    const char* pathVariable = std::getenv("PATH");
    std::string path = pathVariable ? pathVariable : "/usr/local/bin:/usr/bin:/bin";
    std::size_t start = 0;
    // The <= lets a trailing colon count: for PATH "/bin:" (size 5) the second round starts at 5,
    // finds an empty element and tries "./name", as an empty element means the current directory.
    // After the last element start becomes size + 1, which ends the loop.
    while (start <= path.size()) {
        auto end = path.find(':', start);
        if (end == std::string::npos) end = path.size();
        std::string candidate = end > start ? path.substr(start, end - start) : std::string(".");
        candidate.append(1, '/').append(name);
        if (isExecutableFile(candidate)) return candidate;
        start = end + 1;
    }
    return std::nullopt;
}

std::optional<DesktopEntry> DesktopEntry::load(const std::string& path, std::string id) {
    auto file = KeyFile::load(path);
    if (!file || !file->hasGroup(kGroup)) return std::nullopt;
    DesktopEntry entry;
    entry.path_ = path;
    entry.id_ = std::move(id);
    entry.type_ = file->string(kGroup, "Type").value_or("");
    entry.name_ = file->string(kGroup, "Name").value_or("");
    entry.exec_ = file->string(kGroup, "Exec").value_or("");
    entry.tryExec_ = file->string(kGroup, "TryExec").value_or("");
    entry.icon_ = file->string(kGroup, "Icon").value_or("");
    entry.bundleIdentifier_ = file->string(kGroup, "X-Bundle-Identifier").value_or("");
    entry.bundleVersion_ = file->string(kGroup, "X-Bundle-Version").value_or("");
    entry.mimeTypes_ = file->list(kGroup, "MimeType");
    entry.hidden_ = file->boolean(kGroup, "Hidden").value_or(false);
    entry.noDisplay_ = file->boolean(kGroup, "NoDisplay").value_or(false);
    return entry;
}

bool DesktopEntry::isUsable() const {
    // The cheap checks come first; FindProgram() below touches the file system.
    if (type_ != "Application" || hidden_ || exec_.empty()) return false;
    auto arguments = splitExec(exec_);
    if (!arguments || arguments->empty()) return false;
    return tryExec_.empty() || FindProgram(tryExec_).has_value();
}

std::optional<std::vector<std::string>> DesktopEntry::splitExec(const std::string& exec) {
    std::vector<std::string> arguments;
    std::string current;
    // inArgument is kept apart from `current` being empty so that "" yields an empty argument.
    // Quotes may sit inside a word: a"b c"d becomes the single argument ab cd.
    bool inArgument = false, quoted = false;
    for (std::size_t i = 0; i < exec.size(); ++i) {
        char c = exec[i];
        if (quoted) {
            if (c == '"') {
                quoted = false;
            } else if (c == '\\' && i + 1 < exec.size() && std::string("\"`$\\").find(exec[i + 1]) != std::string::npos) {
                // Inside quotes a backslash escapes only these four characters; before another it
                // is kept, so "\n" stays two characters.
                current += exec[++i];
            } else {
                current += c;
            }
        } else if (c == '"') {
            quoted = inArgument = true;
        } else if (c == ' ' || c == '\t' || c == '\n') {
            if (inArgument) arguments.push_back(current);
            current.clear();
            inArgument = false;
        } else {
            current += c;
            inArgument = true;
        }
    }
    if (quoted) return std::nullopt;
    if (inArgument) arguments.push_back(current);
    return arguments;
}

std::optional<std::vector<std::string>> DesktopEntry::commandLine(const std::vector<std::string>& arguments) const {
    auto split = splitExec(exec_);
    if (!split || split->empty()) return std::nullopt;
    std::vector<std::string> command;
    for (const auto& argument : *split) {
        // %i can grow into two arguments, so it counts only as a whole argument; without an icon
        // it yields none.
        if (argument == "%i") {
            if (!icon_.empty()) {
                command.push_back("--icon");
                command.push_back(icon_);
            }
            continue;
        }
        std::string expanded;
        bool dropped = false;
        for (std::size_t i = 0; i < argument.size(); ++i) {
            // A lone % at the end has no code after it and is kept as text.
            if (argument[i] != '%' || i + 1 == argument.size()) {
                expanded += argument[i];
                continue;
            }
            char code = argument[++i];
            switch (code) {
                case '%': expanded += '%'; break;
                case 'c': expanded += name_; break;
                case 'k': expanded += path_; break;
                // Files and URLs: the workspace passes none through Exec.
                case 'f': case 'F': case 'u': case 'U':
                    // A bare %f disappears, while --file=%u leaves --file= in place.
                    dropped = argument.size() == 2;
                    break;
                default:
                    break;  // deprecated codes are removed
            }
        }
        if (!dropped) command.push_back(expanded);
    }
    // Checked before appending, or the caller's first argument would become the program.
    if (command.empty()) return std::nullopt;
    command.insert(command.end(), arguments.begin(), arguments.end());
    return command;
}

std::optional<std::string> DesktopEntry::program() const {
    auto command = commandLine();
    if (!command) return std::nullopt;
    return FindProgram(command->front());
}
