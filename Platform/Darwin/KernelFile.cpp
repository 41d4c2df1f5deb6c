/*
 * Reads a small kernel text file whole into a reusable buffer and picks numbers out of the bytes
 * without copying them. A read hands back a view, Lines cuts that view into lines, Fields cuts a
 * line into words, and the number functions turn a word into a value or none. Everything cut out
 * still points into the original bytes, so it must be used or copied before the same buffer is
 * read again.
 */
#include "Darwin/KernelFile.h"

#include <cerrno>
#include <charconv>
#include <fcntl.h>
#include <unistd.h>

#include "Foundation/PlatformSettings.h"
#include "Foundation/SamplingScope.h"

// Maps the machine's path under the platform root first; a path that is already there must go to
// readPlatformPath, or it would be mapped twice.
std::optional<std::string_view> KernelFileBuffer::read(std::string_view machinePath) {
    return readPlatformPath(PlatformPath(machinePath));
}

std::optional<std::string_view> KernelFileBuffer::readPlatformPath(const std::string& path) {
    // The scope is asked before the file is opened, so a repeated path costs no system call.
    // Failures return before the keep at the end, so a file that could not be read is tried again
    // next time.
    if (auto kept = SamplingScope::find(path)) return kept;
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return std::nullopt;
    std::size_t used = 0;
    // Reads until the kernel reports the end, since files in /proc state no useful size and one
    // read may return only part. An empty file gives an empty view, not none.
    for (;;) {
        // A full buffer may mean more is waiting: grow once and go on. The
        // files read here are small, so this settles after the first call.
        if (used == bytes_.size()) bytes_.resize(bytes_.size() * 2);
        ssize_t got = ::read(fd, bytes_.data() + used, bytes_.size() - used);
        if (got < 0) {
            // A signal interrupted the read before any byte arrived; nothing is lost by asking
            // again.
            if (errno == EINTR) continue;
            ::close(fd);
            return std::nullopt;
        }
        if (got == 0) break;
        used += static_cast<std::size_t>(got);
    }
    ::close(fd);
    return SamplingScope::keep(path, std::string_view(bytes_.data(), used));
}

namespace kernel_text {

namespace {
bool isBlank(char c) { return c == ' ' || c == '\t'; }
}  // namespace

// The line end is dropped and empty lines are returned as such: "a\n\nb" gives "a", "" and "b",
// while "a\n" gives only "a".
bool Lines::next(std::string_view& line) {
    if (rest_.empty()) return false;
    std::size_t end = rest_.find('\n');
    if (end == std::string_view::npos) {
        line = rest_;
        rest_ = {};
    } else {
        line = rest_.substr(0, end);
        rest_.remove_prefix(end + 1);
    }
    return true;
}

bool Fields::next(std::string_view& field) {
    std::size_t start = 0;
    while (start < rest_.size() && isBlank(rest_[start])) ++start;
    // Only blanks were left, so they are dropped and later calls fail at once. A newline is not a
    // blank here and would stay part of a field.
    if (start == rest_.size()) {
        rest_ = {};
        return false;
    }
    std::size_t end = start;
    while (end < rest_.size() && !isBlank(rest_[end])) ++end;
    field = rest_.substr(start, end - start);
    rest_.remove_prefix(end);
    return true;
}

bool Fields::skip(int count) {
    std::string_view ignored;
    for (int i = 0; i < count; ++i)
        if (!next(ignored)) return false;
    return true;
}

std::string_view trim(std::string_view text) {
    auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\0'; };
    while (!text.empty() && blank(text.front())) text.remove_prefix(1);
    while (!text.empty() && blank(text.back())) text.remove_suffix(1);
    return text;
}

std::optional<std::uint64_t> unsignedNumber(std::string_view text) {
    text = trim(text);
    if (text.empty() || text.front() == '-' || text.front() == '+') return std::nullopt;
    std::uint64_t value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The number must reach the end of the text, so "12kB" and "1.5" give none rather than 12 and
    // 1.
    if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

std::optional<std::int64_t> signedNumber(std::string_view text) {
    text = trim(text);
    if (!text.empty() && text.front() == '+') return std::nullopt;
    std::int64_t value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

std::optional<double> decimalNumber(std::string_view text) {
    text = trim(text);
    // Demanding a leading digit keeps out signs, ".5" and the words "inf" and "nan", which
    // from_chars would otherwise accept.
    if (text.empty() || !(text.front() >= '0' && text.front() <= '9')) return std::nullopt;
    double value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, std::chars_format::fixed);
    if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

std::optional<std::uint64_t> keyedNumber(std::string_view text, std::string_view key) {
    Lines lines(text);
    std::string_view line;
    while (lines.next(line)) {
        // The colon must follow the key directly, so "Active" does not match "Active(anon):". The
        // length test comes first because it keeps the index inside the line.
        if (line.size() <= key.size() || line.compare(0, key.size(), key) != 0 || line[key.size()] != ':') continue;
        Fields fields(line.substr(key.size() + 1));
        std::string_view value;
        if (!fields.next(value)) return std::nullopt;
        return unsignedNumber(value);
    }
    return std::nullopt;
}

}  // namespace kernel_text
