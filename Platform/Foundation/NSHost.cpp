#include "Foundation/NSHost.h"

#include <fstream>
#include <sstream>

#include "Foundation/PlatformSettings.h"

namespace {

std::optional<std::string> readMachineFile(std::string_view path) {
    std::ifstream in(PlatformPath(path), std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream contents;
    contents << in.rdbuf();
    if (in.bad()) return std::nullopt;
    return contents.str();
}

std::string trimmed(const std::string& text) {
    const char* blanks = " \t\r\n\v\f";
    auto first = text.find_first_not_of(blanks);
    if (first == std::string::npos) return "";
    return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

// A value of an environment-style file: bare, or in double or single quotes;
// a backslash takes the next character literally (outside single quotes).
std::string unquoted(std::string_view value) {
    std::string out;
    char quote = 0;
    for (std::size_t i = 0; i < value.size(); ++i) {
        char c = value[i];
        if (quote == '\'') {
            if (c == '\'')
                quote = 0;
            else
                out += c;
        } else if (c == '\\' && i + 1 < value.size()) {
            out += value[++i];
        } else if (c == '"' && (quote == '"' || quote == 0)) {
            quote = quote ? 0 : '"';
        } else if (c == '\'' && quote == 0) {
            quote = '\'';
        } else {
            out += c;
        }
    }
    return out;
}

// The name the owner gave the machine (hostnamectl's "pretty" name).
std::optional<std::string> prettyHostName() {
    auto contents = readMachineFile("/etc/machine-info");
    if (!contents) return std::nullopt;
    std::istringstream lines(*contents);
    std::string line;
    std::optional<std::string> name;
    while (std::getline(lines, line)) {
        constexpr std::string_view key = "PRETTY_HOSTNAME=";
        if (line.starts_with(key)) name = unquoted(std::string_view(line).substr(key.size()));
    }
    if (name) name = trimmed(*name);
    return name && !name->empty() ? name : std::nullopt;
}

std::optional<std::string> staticHostName() {
    auto contents = readMachineFile("/etc/hostname");
    if (!contents) return std::nullopt;
    std::string name = trimmed(*contents);
    return name.empty() ? std::nullopt : std::optional<std::string>(name);
}

}  // namespace

std::shared_ptr<NSHost> NSHost::currentHost() {
    // Never destroyed: a worker may still ask for the name while the process exits.
    static const auto& host = *new std::shared_ptr<NSHost>(std::make_shared<NSHost>());
    return host;
}

std::optional<std::string> NSHost::localizedName() const {
    if (auto name = prettyHostName()) return name;
    return staticHostName();
}
