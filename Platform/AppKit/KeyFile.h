#pragma once
// The freedesktop key-file format of desktop entries and mimeapps.list:
// [Group] headers, Key=Value lines, "#" comments.

#include <map>
#include <optional>
#include <string>
#include <vector>

class KeyFile {
public:
    // None when the file cannot be read.
    static std::optional<KeyFile> load(const std::string& path);
    static KeyFile parse(const std::string& text);

    bool hasGroup(const std::string& group) const { return groups_.count(group) != 0; }
    // The raw value; none when absent. The first of duplicate keys counts.
    std::optional<std::string> raw(const std::string& group, const std::string& key) const;
    // A string value with the escapes \s \n \t \r \\ resolved.
    std::optional<std::string> string(const std::string& group, const std::string& key) const;
    // A boolean value: "true" or "false"; anything else is none.
    std::optional<bool> boolean(const std::string& group, const std::string& key) const;
    // A ";"-separated list (escaped \; kept as ";"), empty items dropped.
    std::vector<std::string> list(const std::string& group, const std::string& key) const;
    // The keys of a group in file order.
    std::vector<std::string> keys(const std::string& group) const;

    // Resolves the string escapes of a key-file value.
    static std::string unescape(const std::string& value);

private:
    struct Group {
        std::vector<std::string> order;
        std::map<std::string, std::string> values;
    };
    std::map<std::string, Group> groups_;
};
