#pragma once
// What starts with a user's session on this system, as background-task
// records: XDG autostart entries as login items, and the user's enabled
// systemd units as agents.

#include <string>
#include <vector>

struct LoginItem {
    std::string name;
    std::string type;  // "login item (0x4)" or "agent (0x8)"
    std::string url;   // a file URL
    std::string bundleIdentifier;
    // The application that carries the item: the bundle that holds it in
    // its Contents/Library/LoginItems folder; empty when none does.
    std::string parentIdentifier;
    bool enabled = false;
};

// The autostart entries of `folders` (most important first): an entry file
// name found in several folders counts once, from the first. In file-name
// order.
std::vector<LoginItem> AutostartLoginItems(const std::vector<std::string>& folders);
// The services enabled in the "*.wants" folders of the user unit folders.
std::vector<LoginItem> EnabledUserUnits(const std::vector<std::string>& unitFolders);
// The records in the platform's dump layout: one block per item, blocks
// separated by an empty line.
std::string DumpBackgroundItems(const std::vector<LoginItem>& items);
