/*
 * Turns a settings address into the command that opens the matching page of the running desktop,
 * and starts it. commandForURL checks the scheme and the pane, then takes the first table row
 * whose anchor, desktop and installed program all fit. The environment is read again at each
 * lookup; only the table is kept.
 */
#include "AppKit/SettingsPanes.h"

#include <strings.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "AppKit/DetachedLaunch.h"

namespace SettingsPanes {

namespace {

// Privacy anchors of the security pane and the page each desktop shows for
// them. A desktop without a row for an anchor has no matching page.
struct Page {
    const char* desktop;  // a name of XDG_CURRENT_DESKTOP
    const char* anchor;
    // Program first, then its arguments. It must not be empty, since the lookup reads its first
    // element.
    std::vector<std::string> command;
};

const std::vector<Page>& pages() {
    static const std::vector<Page> table = {
        {"GNOME", "Privacy_Accessibility", {"gnome-control-center", "universal-access"}},
        {"GNOME", "Privacy_ScreenCapture", {"gnome-control-center", "applications"}},
        {"GNOME", "Privacy_AllFiles", {"gnome-control-center", "applications"}},
        {"KDE", "Privacy_Accessibility", {"systemsettings", "kcm_access"}},
    };
    return table;
}

constexpr std::string_view kSecurityPane = "com.apple.preference.security";

bool desktopIs(const char* name) {
    const char* current = std::getenv("XDG_CURRENT_DESKTOP");
    if (!current) return false;
    std::string_view list(current);
    // The variable is a list separated by colons: "ubuntu:GNOME" is tried as "ubuntu" and then as
    // "GNOME". Without a colon the substring runs to the end, which covers the last piece.
    while (!list.empty()) {
        auto colon = list.find(':');
        std::string piece(list.substr(0, colon));
        if (strcasecmp(piece.c_str(), name) == 0) return true;
        if (colon == std::string_view::npos) break;
        list.remove_prefix(colon + 1);
    }
    return false;
}

bool onPath(const std::string& program) {
    const char* path = std::getenv("PATH");
    if (!path) return false;
    std::string_view folders(path);
    while (true) {
        auto colon = folders.find(':');
        std::string folder(folders.substr(0, colon));
        // An empty piece of PATH stands for the working directory to a shell. It is skipped, so a
        // program lying there does not count as installed.
        if (!folder.empty() && ::access((folder + "/" + program).c_str(), X_OK) == 0) return true;
        if (colon == std::string_view::npos) return false;
        folders.remove_prefix(colon + 1);
    }
}

}  // namespace

bool isSettingsURL(const NSURL& url) {
    auto scheme = url.scheme();
    return scheme && strcasecmp(scheme->c_str(), kScheme) == 0;
}

std::optional<std::vector<std::string>> commandForURL(const NSURL& url) {
    if (!isSettingsURL(url)) return std::nullopt;
    // "<scheme>:<pane>?<anchor>": no authority, so the pane is all between.
    std::string_view text = url.absoluteString();
    // Removes the scheme and its colon. The scheme matched above apart from case, so its length is
    // that of kScheme.
    text.remove_prefix(std::string_view(kScheme).size() + 1);
    auto question = text.find('?');
    // An address without an anchor, or for another pane, has no page. Unlike the scheme, pane and
    // anchor are compared with case.
    if (question == std::string_view::npos || text.substr(0, question) != kSecurityPane) return std::nullopt;
    std::string_view anchor = text.substr(question + 1);
    // A row whose program is missing does not end the search; a later row may still fit.
    for (const auto& page : pages())
        if (anchor == page.anchor && desktopIs(page.desktop) && onPath(page.command.front())) return page.command;
    return std::nullopt;
}

bool open(const NSURL& url) {
    auto command = commandForURL(url);
    if (!command) {
        std::fprintf(stderr, "This desktop has no settings page for %s\n", url.absoluteString().c_str());
        return false;
    }
    // Success means only that the program was started, not that it showed the page.
    return LaunchDetached(*command).error == 0;
}

}  // namespace SettingsPanes
