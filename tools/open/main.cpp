// open [-n] [-a <application>] [<bundle|URL|path>...]: starts an
// application bundle's program (a further instance with -n), or hands a URL
// or file to the desktop's handler through xdg-open. Returns once the
// program is started; it does not wait for it.

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "AppKit/ApplicationDirectory.h"
#include "AppKit/NSWorkspace.h"
#include "Foundation/WorkingFolder.h"

namespace {

int usage() {
    std::fputs("Usage: open [-n] [-a <application>] [<file|folder|URL>...]\n", stderr);
    return 64;
}

// Tells a URL from a path by its prefix: the text before the first colon must start with a letter
// and go on with letters, digits, '+', '-' or '.'. So "mailto:x" passes, while ":x", "1a:x" and
// "/tmp/a:b" don't. What follows the colon isn't looked at, so a file name such as "notes:1"
// passes as well.
bool hasScheme(const std::string& text) {
    auto colon = text.find(':');
    if (colon == std::string::npos || colon == 0) return false;
    for (std::size_t i = 0; i < colon; ++i) {
        const char c = text[i];
        const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        if (!letter && (i == 0 || !((c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.'))) return false;
    }
    return true;
}

// Joins a relative path to the working folder without normalising it: with "/srv/docs" current,
// "../a" becomes "/srv/docs/../a".
std::string absolute(const std::string& path) {
    return !path.empty() && path[0] == '/' ? path : CurrentWorkingFolder() + "/" + path;
}

// Shared by the -a form and by bundle targets. Returns the exit status, 0 or 1, and prints the
// failure itself; `shown` serves just for that message. The arguments key is left out of the
// configuration when there are none to pass.
int launch(NSWorkspace& workspace, const ApplicationDirectory::Application& app, bool newInstance,
           const std::vector<std::string>& arguments, const std::string& shown) {
    AnyDictionary configuration;
    if (!arguments.empty())
        configuration[NSWorkspaceLaunchConfigurationArguments] = Any(Any::Array(arguments.begin(), arguments.end()));
    NSErrorPtr error;
    auto options = newInstance ? NSWorkspaceLaunchNewInstance : NSWorkspaceLaunchDefault;
    if (workspace.launchApplicationAtURL(NSURL::fileURLWithPath(app.path, app.isBundle), options, configuration, &error))
        return 0;
    std::fprintf(stderr, "The application %s cannot be opened: %s\n", shown.c_str(),
                 error ? error->localizedDescription().c_str() : "unknown error");
    return 1;
}

int openTarget(NSWorkspace& workspace, const std::string& target, bool newInstance) {
    std::error_code ec;
    // An existing file wins over the scheme test, so a file called "notes:1" in the working folder
    // is opened as a file. The error_code overload makes a failed lookup count as "not there"
    // instead of throwing.
    if (hasScheme(target) && !std::filesystem::exists(target, ec)) {
        auto url = NSURL::URLWithString(target);
        if (url && workspace.openURL(url)) return 0;
        std::fprintf(stderr, "No application knows how to open URL %s.\n", target.c_str());
        return 1;
    }
    const std::string path = absolute(target);
    if (!std::filesystem::exists(path, ec)) {
        std::fprintf(stderr, "The file %s does not exist.\n", path.c_str());
        return 1;
    }
    // Both endings are tested because shell completion leaves a slash after a folder. A path that
    // ends this way but isn't a bundle falls through and is opened like any other file.
    if (path.ends_with(".app") || path.ends_with(".app/"))
        if (auto app = ApplicationDirectory::applicationAt(path); app && app->isBundle)
            return launch(workspace, *app, newInstance, {}, path);
    if (workspace.openURL(NSURL::fileURLWithPath(path))) return 0;
    std::fprintf(stderr, "No application knows how to open %s.\n", path.c_str());
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    bool newInstance = false;
    std::string application;
    std::vector<std::string> targets;
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "-n") {
            // Takes effect where launch() runs; targets handed to openURL() don't carry it.
            newInstance = true;
        } else if (args[i] == "-a" && i + 1 < args.size()) {
            // Steps over the name so that it isn't read as a target. A trailing -a has no name,
            // fails the bounds test above and ends in the usage message.
            application = args[++i];
        } else if (args[i] == "--") {
            targets.insert(targets.end(), args.begin() + static_cast<long>(i) + 1, args.end());
            break;
        } else if (!args[i].empty() && args[i][0] == '-') {
            return usage();
        } else {
            targets.push_back(args[i]);
        }
    }
    // The tool starts programs and leaves; it has no sleep to watch.
    auto workspace = std::make_shared<NSWorkspace>();

    if (!application.empty()) {
        // A slash makes the -a value a path, as in "./Foo.app"; without one it is looked up by
        // name.
        auto app = application.find('/') != std::string::npos ? ApplicationDirectory::applicationAt(absolute(application))
                                                               : ApplicationDirectory::applicationNamed(application);
        if (!app) {
            std::fprintf(stderr, "Unable to find application named '%s'\n", application.c_str());
            return 1;
        }
        std::vector<std::string> files;
        // With -a, the targets become the program's arguments. Paths are made absolute here so
        // that they hold whatever folder the program runs in; URLs pass unchanged.
        for (const auto& target : targets) files.push_back(hasScheme(target) ? target : absolute(target));
        return launch(*workspace, *app, newInstance, files, application);
    }
    if (targets.empty()) return usage();
    int result = 0;
    for (const auto& target : targets) {
        int status = openTarget(*workspace, target, newInstance);
        // Keeps the first failure while the remaining targets are still tried: statuses 0, 1, 0
        // give 1.
        if (result == 0) result = status;
    }
    return result;
}
