/*
 * Reads /proc text through a descriptor and picks values out of its "Name: value" lines. Callers
 * fetch the text once and then query it by line name, so several fields can come from the same
 * reading. Each query scans the text again from the start, and its intermediate views point into
 * the caller's text.
 */
#include "Security/ProcStatus.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <vector>

#include "Foundation/FileStat.h"

namespace {

// The status file of a process is a few kilobytes.
constexpr std::size_t kMaxStatusSize = 64 * 1024;

// The whole text must be decimal digits that fit 64 bits: "12" passes, while "12kB", "-1" and an
// empty text give none.
std::optional<std::uint64_t> number(std::string_view text) {
    std::uint64_t value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
    return value;
}

// The values of the line `name`, split at blanks; none without that line.
std::optional<std::vector<std::string_view>> fieldsOf(std::string_view status, std::string_view name) {
    std::size_t at = 0;
    while (at < status.size()) {
        std::size_t end = status.find('\n', at);
        if (end == std::string_view::npos) end = status.size();
        std::string_view line = status.substr(at, end - at);
        at = end + 1;
        // The name must start the line and be followed directly by the colon, so asking for "Pid"
        // does not match "PPid:" or "TracerPid:".
        if (line.size() <= name.size() || line.substr(0, name.size()) != name || line[name.size()] != ':') continue;
        std::vector<std::string_view> fields;
        std::string_view rest = line.substr(name.size() + 1);
        for (;;) {
            std::size_t start = rest.find_first_not_of(" \t");
            if (start == std::string_view::npos) return fields;
            rest.remove_prefix(start);
            std::size_t stop = rest.find_first_of(" \t");
            fields.push_back(rest.substr(0, stop));
            if (stop == std::string_view::npos) return fields;
            rest.remove_prefix(stop);
        }
    }
    return std::nullopt;
}

}  // namespace

std::optional<std::string> readProcText(int fd, std::size_t limit) {
    std::string text;
    char chunk[16384];
    for (;;) {
        ssize_t got = read(fd, chunk, sizeof chunk);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return std::nullopt;
        if (got == 0) return text;
        text.append(chunk, static_cast<std::size_t>(got));
        // Checked after each chunk, so reading stops at most one chunk past the limit; a text of
        // exactly `limit` bytes is accepted.
        if (text.size() > limit) return std::nullopt;
    }
}

std::optional<std::string> readProcStatus(pid_t pid) {
    std::string path = "/proc/" + std::to_string(pid) + "/status";
    UniqueFd fd(open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd) return std::nullopt;
    return readProcText(fd.get(), kMaxStatusSize);
}

// For "Uid:\t1000\t0\t0\t0", index 0 gives 1000 and index 1 gives 0; an index past the last value
// gives none.
std::optional<std::uint64_t> procStatusField(std::string_view status, std::string_view name, int index) {
    auto fields = fieldsOf(status, name);
    if (!fields || index < 0 || static_cast<std::size_t>(index) >= fields->size()) return std::nullopt;
    return number((*fields)[static_cast<std::size_t>(index)]);
}

// A line present without values counts 0, which differs from none for a missing line.
std::optional<std::size_t> procStatusFieldCount(std::string_view status, std::string_view name) {
    auto fields = fieldsOf(status, name);
    if (!fields) return std::nullopt;
    return fields->size();
}
