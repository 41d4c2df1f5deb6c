/*
 * Compares a requested version with the one in ZR_MACOS_VERSION, which is parsed once and cached
 * under a mutex until a reload clears it. An unset or malformed variable counts as 26.0.0.
 */
#include "ZrKit/SystemVersionCheck.h"

#include <array>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <string>

namespace zr::detail {
namespace {

using Version = std::array<long, 3>;
constexpr Version kDefaultVersion{26, 0, 0};

// "major[.minor[.patch]]" in plain decimal; anything else is refused.
std::optional<Version> parseVersion(const std::string& text) {
    Version version{0, 0, 0};
    std::size_t field = 0, pos = 0;
    while (true) {
        std::size_t start = pos;
        long value = 0;
        while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') {
            // Checked before the multiplication, so a value never exceeds 1000009 and cannot
            // overflow a long.
            if (value > 100000) return std::nullopt;
            value = value * 10 + (text[pos++] - '0');
        }
        // A field without digits is refused, as in "", "26." or "26..1".
        if (pos == start) return std::nullopt;
        version[field++] = value;
        if (pos == text.size()) return version;
        if (text[pos] != '.' || field == version.size()) return std::nullopt;
        ++pos;
    }
}

std::mutex mutex;
std::optional<Version> cached;

Version emulatedVersion() {
    std::lock_guard lock(mutex);
    if (!cached) {
        const char* text = std::getenv("ZR_MACOS_VERSION");
        cached = text ? parseVersion(text).value_or(kDefaultVersion) : kDefaultVersion;
    }
    return *cached;
}

}  // namespace

bool systemVersionAtLeast(int major, int minor, int patch) {
    // Arrays compare field by field from the left, so 26.1.0 is later than 26.0.5.
    return emulatedVersion() >= Version{major, minor, patch};
}

void reloadSystemVersionForTesting() {
    std::lock_guard lock(mutex);
    cached.reset();
}

}  // namespace zr::detail
