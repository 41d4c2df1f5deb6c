/*
 * Gathers process and machine facts, mostly by parsing kernel text files on demand. Machine files
 * go through PlatformPath, while the process's own entries under /proc/self are read directly.
 * Processor counts try a CPU list first and fall back to /proc/stat, and unreadable input ends as
 * 0 or an empty text instead of an exception. The state kept between calls is the name override
 * under its mutex, the argument list read once, and the counter behind the unique strings.
 */
#include "Foundation/NSProcessInfo.h"

#include <atomic>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <iterator>
#include <sstream>
#include <sys/random.h>
#include <unistd.h>

#include "Foundation/PlatformSettings.h"

extern char** environ;

namespace {

std::optional<std::string> readWholeFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // A read that breaks off midway counts as no file, so callers never parse a truncated text.
    if (in.bad()) return std::nullopt;
    return text;
}

// Counts the processors of a kernel CPU list such as "0-3,8,10-11".
std::optional<std::size_t> countCpuList(const std::string& text) {
    // "0-3,8,10-11" adds 4, 1 and 2 and gives 7. Malformed text gives none, not a partial count,
    // so that the caller can turn to its other source.
    std::size_t count = 0;
    std::size_t i = 0;
    auto number = [&](unsigned long& value) {
        auto [end, ec] = std::from_chars(text.data() + i, text.data() + text.size(), value);
        if (ec != std::errc()) return false;
        // The position moves only after a successful parse, to the first character behind the
        // digits.
        i = static_cast<std::size_t>(end - text.data());
        return true;
    };
    while (i < text.size() && text[i] != '\n') {
        unsigned long first = 0, last = 0;
        if (!number(first)) return std::nullopt;
        // A single number is a range of one: "8" counts 8 - 8 + 1 = 1.
        last = first;
        if (i < text.size() && text[i] == '-') {
            ++i;
            // A reversed range such as "3-0" must be refused, since the unsigned subtraction below
            // would wrap around.
            if (!number(last) || last < first) return std::nullopt;
        }
        count += last - first + 1;
        if (i < text.size() && text[i] == ',') ++i;
    }
    // An empty list, or one holding just a newline, is treated as unusable rather than as zero
    // processors.
    if (count == 0) return std::nullopt;
    return count;
}

std::size_t cpusInProcStat() {
    auto text = readWholeFile(PlatformPath("/proc/stat"));
    if (!text) return 0;
    std::istringstream lines(*text);
    std::string line;
    std::size_t count = 0;
    // The digit test skips the summary line, whose "cpu" is followed by a space; the length test
    // makes sure that line[3] is a real character.
    while (std::getline(lines, line))
        if (line.size() > 3 && line.compare(0, 3, "cpu") == 0 && line[3] >= '0' && line[3] <= '9') ++count;
    return count;
}

std::size_t cpuCount(const char* listFile) {
    if (auto text = readWholeFile(PlatformPath(std::string("/sys/devices/system/cpu/") + listFile)))
        if (auto count = countCpuList(*text)) return *count;
    // This fallback ignores which list was asked for, so present and online processors then give
    // the same number.
    return cpusInProcStat();
}

}  // namespace

std::shared_ptr<NSProcessInfo> NSProcessInfo::processInfo() {
    // Never destroyed, like what it describes: worker threads may still ask
    // while the process exits.
    static auto* shared = new std::shared_ptr<NSProcessInfo>(std::make_shared<NSProcessInfo>());
    return *shared;
}

std::map<std::string, std::string> NSProcessInfo::environment() const {
    std::map<std::string, std::string> result;
    for (char** entry = environ; entry && *entry; ++entry) {
        std::string_view text(*entry);
        auto equals = text.find('=');
        if (equals == std::string_view::npos) continue;
        // emplace keeps the first entry when a name occurs twice. The split is at the first '=',
        // so a value may itself contain more: "A=b=c" gives "A" and "b=c".
        result.emplace(std::string(text.substr(0, equals)), std::string(text.substr(equals + 1)));
    }
    return result;
}

std::vector<std::string> NSProcessInfo::arguments() const {
    // Read once, on the first call, and never freed, so threads still running during exit can copy
    // it. A failed first read leaves the list empty for good.
    static const auto* arguments = new std::vector<std::string>([] {
        std::vector<std::string> list;
        auto text = readWholeFile("/proc/self/cmdline");
        if (!text) return list;
        std::size_t start = 0;
        while (start < text->size()) {
            std::size_t end = text->find('\0', start);
            if (end == std::string::npos) end = text->size();
            list.push_back(text->substr(start, end - start));
            // Steps over the NUL that ends each argument. After the last one start equals the size
            // and the loop stops, so no extra empty argument appears, while empty arguments in
            // between are kept.
            start = end + 1;
        }
        return list;
    }());
    return *arguments;
}

std::string NSProcessInfo::processName() const {
    {
        std::lock_guard lock(mutex_);
        // A name set to the empty text still counts as set and is returned. The lock ends with
        // this block, before any file is read.
        if (processName_) return *processName_;
    }
    auto args = arguments();
    if (!args.empty() && !args[0].empty()) {
        auto slash = args[0].rfind('/');
        std::string name = slash == std::string::npos ? args[0] : args[0].substr(slash + 1);
        // A first argument ending in a slash leaves nothing after it, so the kernel's name is used
        // instead.
        if (!name.empty()) return name;
    }
    auto comm = readWholeFile("/proc/self/comm").value_or("");
    while (!comm.empty() && comm.back() == '\n') comm.pop_back();
    return comm;
}

void NSProcessInfo::setProcessName(std::string name) {
    std::lock_guard lock(mutex_);
    processName_ = std::move(name);
}

int NSProcessInfo::processIdentifier() const { return static_cast<int>(::getpid()); }

std::string NSProcessInfo::globallyUniqueString() const {
    static std::atomic<std::uint64_t> counter{0};
    unsigned char bytes[16] = {};
    std::size_t filled = 0;
    // getrandom may deliver fewer bytes than asked for or be interrupted by a signal, so the loop
    // continues from what is already filled.
    while (filled < sizeof bytes) {
        ssize_t n = ::getrandom(bytes + filled, sizeof bytes - filled, 0);
        if (n < 0) {
            if (errno == EINTR) continue;
            // No entropy source at all: the time and address still make the
            // text unique together with the pid and counter below.
            auto now = static_cast<std::uint64_t>(std::time(nullptr)) ^ reinterpret_cast<std::uintptr_t>(&filled);
            for (std::size_t i = filled; i < sizeof bytes; ++i) bytes[i] = static_cast<unsigned char>(now >> (8 * (i % 8)));
            break;
        }
        filled += static_cast<std::size_t>(n);
    }
    // Keeps the low four bits and sets the high ones: 0xAB becomes 0x4B, so the third group starts
    // with 4.
    bytes[6] = static_cast<unsigned char>((bytes[6] & 0x0F) | 0x40);  // version 4
    // Keeps the low six bits, so the byte ends up between 0x80 and 0xBF.
    bytes[8] = static_cast<unsigned char>((bytes[8] & 0x3F) | 0x80);  // RFC 4122 variant
    // The longest result is 36 characters of UUID, a dash, 11 for the identifier, a dash and 16
    // hex digits: 65 plus the NUL fits.
    char text[96];
    std::snprintf(text, sizeof text,
                  "%02X%02X%02X%02X-%02X%02X-%02X%02X-%02X%02X-%02X%02X%02X%02X%02X%02X-%d-%016llX", bytes[0],
                  bytes[1], bytes[2], bytes[3], bytes[4], bytes[5], bytes[6], bytes[7], bytes[8], bytes[9], bytes[10],
                  bytes[11], bytes[12], bytes[13], bytes[14], bytes[15], processIdentifier(),
                  static_cast<unsigned long long>(++counter));
    return text;
}

std::string NSProcessInfo::hostName() const {
    char name[256] = {};
    // Passing one byte less keeps the last zero in place, so the name is terminated even if the
    // system cut it short.
    if (::gethostname(name, sizeof name - 1) != 0) return "";
    return name;
}

std::size_t NSProcessInfo::processorCount() const { return cpuCount("present"); }

std::size_t NSProcessInfo::activeProcessorCount() const { return cpuCount("online"); }

std::uint64_t NSProcessInfo::physicalMemory() const {
    auto text = readWholeFile(PlatformPath("/proc/meminfo"));
    if (!text) return 0;
    std::istringstream lines(*text);
    std::string line;
    while (std::getline(lines, line)) {
        // compare clamps to the line's length, so a line shorter than the label is just unequal.
        if (line.compare(0, 9, "MemTotal:") != 0) continue;
        std::size_t i = 9;
        while (i < line.size() && line[i] == ' ') ++i;
        std::uint64_t kibibytes = 0;
        auto [end, ec] = std::from_chars(line.data() + i, line.data() + line.size(), kibibytes);
        // A value whose byte count would not fit in 64 bits gives 0 instead of a wrapped number.
        if (ec != std::errc() || kibibytes > UINT64_MAX / 1024) return 0;
        (void)end;
        // The file counts in units of 1024 bytes: 16384 becomes 16777216.
        return kibibytes * 1024;
    }
    return 0;
}

double NSProcessInfo::systemUptime() const {
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

OperatingSystemVersion NSProcessInfo::operatingSystemVersion() const {
    return PlatformSettings::current()->macOSVersion;
}

std::string NSProcessInfo::operatingSystemVersionString() const {
    auto v = operatingSystemVersion();
    std::string text = "Version " + std::to_string(v.majorVersion) + "." + std::to_string(v.minorVersion);
    if (v.patchVersion != 0) text += "." + std::to_string(v.patchVersion);
    return text;
}

bool NSProcessInfo::isOperatingSystemAtLeastVersion(const OperatingSystemVersion& version) const {
    return OperatingSystemVersionCompare(operatingSystemVersion(), version) >= 0;
}

void NSProcessInfo::reloadSettingsForTesting() { PlatformSettings::reload(); }
