#pragma once
// A freedesktop desktop entry (an application's .desktop file): what the
// workspace needs to find, describe and start the application.

#include <optional>
#include <string>
#include <vector>

class DesktopEntry {
public:
    // None when the file cannot be read or has no [Desktop Entry] group.
    // `id` is the desktop-file id it was found under ("org.example.App.desktop").
    static std::optional<DesktopEntry> load(const std::string& path, std::string id = {});

    const std::string& path() const { return path_; }
    const std::string& id() const { return id_; }
    const std::string& type() const { return type_; }
    const std::string& name() const { return name_; }
    const std::string& exec() const { return exec_; }
    const std::vector<std::string>& mimeTypes() const { return mimeTypes_; }
    // X-Bundle-Identifier=: the bundle identifier the application goes by.
    const std::string& bundleIdentifier() const { return bundleIdentifier_; }
    // X-Bundle-Version= (else none): the version compared between copies.
    const std::string& bundleVersion() const { return bundleVersion_; }
    bool hidden() const { return hidden_; }
    bool noDisplay() const { return noDisplay_; }

    // An application that can be started: Type=Application, not Hidden, an
    // Exec line that parses, and TryExec (when given) found.
    bool isUsable() const;

    // The program and arguments of Exec, with the field codes resolved (file
    // and URL codes dropped, %c the name, %k the file, %i the icon, %% a
    // percent sign) and `arguments` appended. None when Exec does not parse.
    std::optional<std::vector<std::string>> commandLine(const std::vector<std::string>& arguments = {}) const;
    // The absolute path of the program Exec starts; none when not found.
    std::optional<std::string> program() const;

    // Splits an Exec value into arguments by the desktop-entry quoting
    // rules; none on an unterminated quote.
    static std::optional<std::vector<std::string>> splitExec(const std::string& exec);

private:
    std::string path_, id_, type_, name_, exec_, tryExec_, icon_, bundleIdentifier_, bundleVersion_;
    std::vector<std::string> mimeTypes_;
    bool hidden_ = false, noDisplay_ = false;
};

// `name` found the way execvp finds it: a path with "/" as it is (when it is
// an executable file), else the first executable file in $PATH.
std::optional<std::string> FindProgram(const std::string& name);
