/*
 * Parses key-file text into groups of raw values and interprets them only when asked. load reads a
 * file and hands its text to parse; string, boolean and list all go through raw and then apply
 * their own rules, so escapes stay unresolved in what is stored.
 */
#include "AppKit/KeyFile.h"

#include <fstream>
#include <sstream>

namespace {
// Carriage returns are stripped too, so files with CRLF line ends parse alike.
std::string trim(const std::string& text) {
    auto begin = text.find_first_not_of(" \t\r");
    if (begin == std::string::npos) return {};
    auto end = text.find_last_not_of(" \t\r");
    return text.substr(begin, end - begin + 1);
}
}  // namespace

std::optional<KeyFile> KeyFile::load(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream text;
    text << in.rdbuf();
    // Only a read error gives none; an empty file is a valid KeyFile without groups.
    if (in.bad()) return std::nullopt;
    return parse(text.str());
}

KeyFile KeyFile::parse(const std::string& text) {
    KeyFile file;
    Group* current = nullptr;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        std::string content = trim(line);
        if (content.empty() || content[0] == '#') continue;
        if (content.front() == '[') {
            auto close = content.find(']');
            // A header without "]" drops the lines below it instead of adding them to the previous
            // group. A repeated header continues the existing group, and the pointer stays valid
            // because std::map does not move its elements on insertion.
            current = close == std::string::npos ? nullptr : &file.groups_[content.substr(1, close - 1)];
            continue;
        }
        if (!current) continue;
        // The first "=" splits the line, so "Exec=a b=c" has the value "a b=c".
        auto equals = content.find('=');
        if (equals == std::string::npos) continue;
        std::string key = trim(content.substr(0, equals));
        // Skipping repeats here also keeps order free of duplicates.
        if (key.empty() || current->values.count(key)) continue;
        current->values.emplace(key, trim(content.substr(equals + 1)));
        current->order.push_back(key);
    }
    return file;
}

std::optional<std::string> KeyFile::raw(const std::string& group, const std::string& key) const {
    auto g = groups_.find(group);
    if (g == groups_.end()) return std::nullopt;
    auto v = g->second.values.find(key);
    if (v == g->second.values.end()) return std::nullopt;
    return v->second;
}

std::string KeyFile::unescape(const std::string& value) {
    std::string out;
    for (std::size_t i = 0; i < value.size(); ++i) {
        // A lone backslash at the end has nothing to escape and is kept.
        if (value[i] != '\\' || i + 1 == value.size()) {
            out += value[i];
            continue;
        }
        switch (value[++i]) {
            case 's': out += ' '; break;
            case 'n': out += '\n'; break;
            case 't': out += '\t'; break;
            case 'r': out += '\r'; break;
            case '\\': out += '\\'; break;
            // Unknown escapes keep their backslash, so "\q" stays as it is.
            default:
                out += '\\';
                out += value[i];
        }
    }
    return out;
}

std::optional<std::string> KeyFile::string(const std::string& group, const std::string& key) const {
    auto value = raw(group, key);
    if (!value) return std::nullopt;
    return unescape(*value);
}

std::optional<bool> KeyFile::boolean(const std::string& group, const std::string& key) const {
    auto value = raw(group, key);
    // An absent key compares unequal to both texts and so gives none.
    if (value == "true") return true;
    if (value == "false") return false;
    return std::nullopt;
}

std::vector<std::string> KeyFile::list(const std::string& group, const std::string& key) const {
    std::vector<std::string> items;
    auto value = raw(group, key);
    if (!value) return items;
    std::string item;
    // Splits first and unescapes each item afterwards: "a\;b;c;" gives "a;b" and "c", and the
    // final ";" adds no empty item.
    for (std::size_t i = 0; i < value->size(); ++i) {
        char c = (*value)[i];
        if (c == '\\' && i + 1 < value->size() && (*value)[i + 1] == ';') {
            item += ';';
            ++i;
        } else if (c == ';') {
            if (!item.empty()) items.push_back(unescape(item));
            item.clear();
        } else {
            item += c;
        }
    }
    if (!item.empty()) items.push_back(unescape(item));
    return items;
}

// Returned from the separate order list because the value map is sorted by key. An unknown group
// gives an empty list.
std::vector<std::string> KeyFile::keys(const std::string& group) const {
    auto g = groups_.find(group);
    return g == groups_.end() ? std::vector<std::string>{} : g->second.order;
}
