/*
 * Collects what starts with a session into LoginItem records and prints them. Desktop entries are
 * gathered by file name across the autostart folders, loaded, and then completed from the program
 * they start, which may lie inside an application bundle. Units come from the "*.wants" folders
 * and are described by file name alone, without being read. Both collectors return plain lists
 * that share no state, so a caller can join them before DumpBackgroundItems numbers the result. A
 * folder that can't be opened adds nothing.
 */
#include "LoginItems.h"

#include <algorithm>
#include <filesystem>
#include <map>
#include <set>

#include "AppKit/DesktopEntry.h"
#include "AppKit/KeyFile.h"
#include "Foundation/NSBundle.h"
#include "Foundation/NSURL.h"

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kLoginItemsFolder = "/Contents/Library/LoginItems/";

// Leaves a name that consists of the suffix alone as it is, so the result is empty only for an
// empty name.
std::string withoutSuffix(const std::string& name, std::string_view suffix) {
    return name.size() > suffix.size() && name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0
               ? name.substr(0, name.size() - suffix.size())
               : name;
}

std::optional<std::string> bundleIdentifierAt(const std::string& bundlePath) {
    auto bundle = NSBundle::bundleWithPath(bundlePath);
    return bundle ? bundle->bundleIdentifier() : std::nullopt;
}

// Fills the URL and the two identifiers of an item whose program is
// `program`: a program inside "<Y>.app" names that bundle, and a bundle kept
// in "<X>.app/Contents/Library/LoginItems/" belongs to <X>.
void describeProgram(LoginItem& item, const std::string& program) {
    std::string path = program;
    // The last match picks the innermost bundle.
    // "/opt/X.app/Contents/Library/LoginItems/Y.app/Contents/MacOS/Y" is cut to end in "Y.app";
    // the + 4 keeps ".app". An identifier the caller has already set stays.
    auto inner = program.rfind(".app/Contents/MacOS/");
    if (inner != std::string::npos) {
        path = program.substr(0, inner + 4);
        if (item.bundleIdentifier.empty()) item.bundleIdentifier = bundleIdentifierAt(path).value_or("");
    }
    // Searches the shortened path, so for the example above the parent is "/opt/X.app". The parent
    // counts only if it ends in ".app" with something before it.
    auto nested = path.rfind(kLoginItemsFolder);
    if (nested != std::string::npos) {
        std::string parent = path.substr(0, nested);
        if (parent.size() > 4 && parent.compare(parent.size() - 4, 4, ".app") == 0)
            item.parentIdentifier = bundleIdentifierAt(parent).value_or("");
    }
    // The path differs from the program exactly when it was cut back to a bundle, which is a
    // folder; that is what the second argument says.
    item.url = NSURL::fileURLWithPath(path, path != program)->absoluteString();
}

}  // namespace

std::vector<LoginItem> AutostartLoginItems(const std::vector<std::string>& folders) {
    std::map<std::string, std::string> files;  // entry file name -> path, first folder wins
    for (const auto& folder : folders) {
        std::error_code ec;
        for (const auto& entry : fs::directory_iterator(folder, ec)) {
            const std::string name = entry.path().filename().string();
            // emplace keeps the entry already there, so a user's file hides a system file of the
            // same name, even when the user's one marks the item hidden. The length test drops a
            // file called just ".desktop".
            if (name.size() > 8 && name.ends_with(".desktop")) files.emplace(name, entry.path().string());
        }
    }
    std::vector<LoginItem> items;
    for (const auto& [name, path] : files) {
        auto entry = DesktopEntry::load(path, name);
        auto keys = KeyFile::load(path);
        if (!entry || !keys) continue;
        LoginItem item;
        item.type = "login item (0x4)";
        item.name = entry->name().empty() ? withoutSuffix(name, ".desktop") : entry->name();
        item.bundleIdentifier = entry->bundleIdentifier();
        // A hidden entry is still listed, as disabled. A missing autostart key counts as true.
        item.enabled = !entry->hidden() &&
                       keys->boolean("Desktop Entry", "X-GNOME-Autostart-enabled").value_or(true);
        auto program = entry->program();
        // Without a program, the URL names the entry file itself.
        describeProgram(item, program ? *program : path);
        // Last resort, and so it must follow describeProgram(), which looks up the bundle's
        // identifier only while this field is empty.
        if (item.bundleIdentifier.empty()) item.bundleIdentifier = withoutSuffix(name, ".desktop");
        items.push_back(std::move(item));
    }
    return items;
}

std::vector<LoginItem> EnabledUserUnits(const std::vector<std::string>& unitFolders) {
    // Spans all the folders: a service wanted by two targets, or found again in a later unit
    // folder, is listed once, from where it was first met.
    std::set<std::string> seen;
    std::vector<LoginItem> items;
    for (const auto& folder : unitFolders) {
        std::error_code ec;
        std::vector<fs::path> wants;
        for (const auto& entry : fs::directory_iterator(folder, ec))
            if (entry.path().filename().string().ends_with(".wants")) wants.push_back(entry.path());
        // Directory iteration has no fixed order; sorting here and below keeps the output stable
        // and decides which duplicate comes first.
        std::sort(wants.begin(), wants.end());
        for (const auto& want : wants) {
            std::vector<fs::path> units;
            for (const auto& entry : fs::directory_iterator(want, ec)) units.push_back(entry.path());
            std::sort(units.begin(), units.end());
            for (const auto& unit : units) {
                const std::string name = unit.filename().string();
                // The suffix is tested first, so names of other unit kinds never enter `seen`.
                if (!name.ends_with(".service") || !seen.insert(name).second) continue;
                LoginItem item;
                item.type = "agent (0x8)";
                item.name = withoutSuffix(name, ".service");
                item.bundleIdentifier = item.name;
                item.enabled = true;
                item.url = NSURL::fileURLWithPath(unit.string(), false)->absoluteString();
                items.push_back(std::move(item));
            }
        }
    }
    return items;
}

std::string DumpBackgroundItems(const std::vector<LoginItem>& items) {
    std::string out = " Items:\n\n";
    int number = 0;
    for (const auto& item : items) {
        out += " #" + std::to_string(++number) + ":\n";
        out += "                 Name: " + item.name + "\n";
        out += "                 Type: " + item.type + "\n";
        // The word and the number must agree: 0xb and 0xa differ in the lowest bit, which is set
        // for enabled items.
        out += std::string("          Disposition: [") + (item.enabled ? "enabled" : "disabled") +
               ", allowed, visible, notified] (" + (item.enabled ? "0xb" : "0xa") + ")\n";
        out += "                  URL: " + item.url + "\n";
        out += "    Bundle Identifier: " + item.bundleIdentifier + "\n";
        if (!item.parentIdentifier.empty()) out += "    Parent Identifier: " + item.parentIdentifier + "\n";
        out += "\n";
    }
    return out;
}
