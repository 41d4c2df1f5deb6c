// Path methods of the platform string class.

#include <algorithm>
#include <cerrno>
#include <climits>
#include <sys/stat.h>
#include <unistd.h>

#include "Foundation/NSPathUtilities.h"
#include "Foundation/NSString.h"

namespace {

// The path without its trailing separators; the root (or a path made of
// separators only) stays "/".
std::string_view withoutTrailingSlashes(std::string_view path) {
    std::size_t end = path.size();
    while (end > 1 && path[end - 1] == '/') --end;
    return path.substr(0, end);
}

// Runs of separators reduced to one.
std::string collapseSlashes(std::string_view path) {
    std::string out;
    out.reserve(path.size());
    for (char c : path) {
        if (c == '/' && !out.empty() && out.back() == '/') continue;
        out += c;
    }
    return out;
}

std::vector<std::string_view> splitComponents(std::string_view path) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    while (start <= path.size()) {
        std::size_t end = path.find('/', start);
        if (end == std::string_view::npos) end = path.size();
        if (end > start) parts.push_back(path.substr(start, end - start));
        start = end + 1;
    }
    return parts;
}

std::string joinComponents(bool absolute, const std::vector<std::string>& parts) {
    std::string out = absolute ? "/" : "";
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i) out += '/';
        out += parts[i];
    }
    return out;
}

}  // namespace

namespace NSString {

std::string lastPathComponent(std::string_view path) {
    std::string_view trimmed = withoutTrailingSlashes(path);
    if (trimmed == "/") return "/";
    auto slash = trimmed.rfind('/');
    return std::string(slash == std::string_view::npos ? trimmed : trimmed.substr(slash + 1));
}

std::string pathExtension(std::string_view path) {
    std::string name = lastPathComponent(path);
    auto dot = name.rfind('.');
    if (dot == std::string::npos || dot == 0 || name == "/") return {};
    return name.substr(dot + 1);
}

std::string stringByDeletingPathExtension(std::string_view path) {
    std::string_view trimmed = withoutTrailingSlashes(path);
    auto slash = trimmed.rfind('/');
    std::size_t nameStart = slash == std::string_view::npos ? 0 : slash + 1;
    auto dot = trimmed.rfind('.');
    if (dot == std::string_view::npos || dot <= nameStart) return std::string(trimmed);
    return std::string(trimmed.substr(0, dot));
}

std::string stringByDeletingLastPathComponent(std::string_view path) {
    std::string_view trimmed = withoutTrailingSlashes(path);
    auto slash = trimmed.rfind('/');
    if (slash == std::string_view::npos) return {};
    if (trimmed == "/") return "/";
    std::string_view parent = withoutTrailingSlashes(trimmed.substr(0, slash));
    return parent.empty() ? "/" : std::string(parent);
}

std::vector<std::string> pathComponents(std::string_view path) {
    std::vector<std::string> out;
    if (path.empty()) return out;
    if (path.front() == '/') out.emplace_back("/");
    for (auto part : splitComponents(path)) out.emplace_back(part);
    if (path.back() == '/' && out.size() > 1) out.emplace_back("/");
    return out;
}

std::string pathWithComponents(const std::vector<std::string>& components) {
    std::string joined;
    for (const auto& component : components) {
        if (!joined.empty() && joined.back() != '/') joined += '/';
        joined += component;
    }
    return collapseSlashes(joined);
}

std::string stringByAppendingPathComponent(std::string_view path, std::string_view component) {
    std::string joined = path.empty() ? std::string(component) : std::string(path) + "/" + std::string(component);
    return std::string(withoutTrailingSlashes(collapseSlashes(joined)));
}

std::optional<std::string> stringByAppendingPathExtension(std::string_view path, std::string_view extension) {
    if (extension.find('/') != std::string_view::npos) return std::nullopt;
    std::string_view trimmed = withoutTrailingSlashes(path);
    if (trimmed.empty() || trimmed == "/" || lastPathComponent(trimmed) == "~") return std::nullopt;
    return std::string(trimmed) + "." + std::string(extension);
}

std::string stringByExpandingTildeInPath(std::string_view path) {
    if (path.empty() || path.front() != '~') return std::string(path);
    auto slash = path.find('/');
    std::string user(path.substr(1, slash == std::string_view::npos ? std::string_view::npos : slash - 1));
    std::optional<std::string> home = user.empty() ? std::optional(NSHomeDirectory()) : NSHomeDirectoryForUser(user);
    if (!home || home->empty()) return std::string(path);
    std::string rest(slash == std::string_view::npos ? std::string_view() : path.substr(slash));
    std::string base(withoutTrailingSlashes(*home));
    std::string expanded = base == "/" && !rest.empty() ? rest : base + rest;
    return std::string(withoutTrailingSlashes(expanded));
}

std::string stringByAbbreviatingWithTildeInPath(std::string_view path) {
    std::string home(withoutTrailingSlashes(NSHomeDirectory()));
    std::string_view trimmed = withoutTrailingSlashes(path);
    if (home.empty() || home == "/") return std::string(path);
    if (trimmed == home) return "~";
    if (trimmed.size() > home.size() && trimmed.substr(0, home.size()) == home && trimmed[home.size()] == '/')
        return "~" + std::string(trimmed.substr(home.size()));
    return std::string(path);
}

std::string stringByStandardizingPath(std::string_view path) {
    std::string expanded = stringByExpandingTildeInPath(path);
    if (expanded.empty()) return expanded;
    const bool absolute = expanded.front() == '/';
    std::vector<std::string> parts;
    for (auto part : splitComponents(expanded)) {
        if (part == ".") continue;
        if (part == ".." && absolute) {
            if (!parts.empty()) parts.pop_back();
            continue;
        }
        parts.emplace_back(part);
    }
    if (!absolute && parts.empty()) return ".";
    return joinComponents(absolute, parts);
}

std::string stringByResolvingSymlinksInPath(std::string_view path) {
    std::string expanded = stringByExpandingTildeInPath(path);
    if (expanded.empty() || expanded.front() != '/') return stringByStandardizingPath(expanded);

    // Walk the components, replacing each existing link by its target and
    // going on from there; ".." after a link climbs from the link's target,
    // as the file system would.
    std::vector<std::string> resolved;
    std::vector<std::string> pending;
    for (auto part : splitComponents(expanded)) pending.emplace_back(part);
    std::reverse(pending.begin(), pending.end());
    int linksFollowed = 0;
    bool exists = true;
    while (!pending.empty()) {
        std::string part = std::move(pending.back());
        pending.pop_back();
        if (part == ".") continue;
        if (part == "..") {
            if (!resolved.empty()) resolved.pop_back();
            continue;
        }
        resolved.push_back(part);
        if (!exists) continue;
        std::string current = joinComponents(true, resolved);
        struct stat info {};
        if (::lstat(current.c_str(), &info) != 0) {
            // Nothing exists from here on: the rest is only standardized.
            exists = false;
            continue;
        }
        if (!S_ISLNK(info.st_mode)) continue;
        if (++linksFollowed > 40) return stringByStandardizingPath(expanded);  // a link loop
        char target[PATH_MAX];
        ssize_t length = ::readlink(current.c_str(), target, sizeof target - 1);
        if (length < 0) continue;
        std::string_view link(target, static_cast<std::size_t>(length));
        resolved.pop_back();
        if (!link.empty() && link.front() == '/') resolved.clear();
        auto linkParts = splitComponents(link);
        for (auto it = linkParts.rbegin(); it != linkParts.rend(); ++it) pending.emplace_back(*it);
    }
    return joinComponents(true, resolved);
}

bool isAbsolutePath(std::string_view path) { return !path.empty() && (path.front() == '/' || path.front() == '~'); }

}  // namespace NSString
