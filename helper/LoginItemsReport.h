#pragma once
// Reading the background-task management tool's report of login items: one
// block of "Key: value" lines per item, blocks separated by an empty line.
// Only the fields named here are read; everything else is ignored.

#include <functional>
#include <string>
#include <string_view>
#include <vector>

struct LoginItemBlock {
    std::string name;
    std::string bundleIdentifier;
    std::string parentIdentifier;  // without a leading "<number>."
    std::string url;               // percent escapes decoded
    std::string type;
    bool enabled = false;  // the disposition lists both "enabled" and "allowed"

    // An enabled login item inside an application's LoginItems folder, of an
    // application other than the system's own, whose owner is installed.
    bool qualifies(const std::function<bool(const std::string& bundleId)>& isInstalled) const;
};

// Every non-empty block of the report, in order.
std::vector<LoginItemBlock> parseLoginItemReport(std::string_view report);
