/*
 * Parses, orders and prints version triples, treating each field as a 64-bit number.
 */
#include "Foundation/OperatingSystemVersion.h"

#include <charconv>

std::optional<OperatingSystemVersion> OperatingSystemVersionFromString(std::string_view text) {
    std::int64_t fields[3] = {0, 0, 0};
    std::size_t count = 0;
    std::size_t start = 0;
    while (true) {
        std::size_t dot = text.find('.', start);
        std::string_view piece = text.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
        // An empty piece catches "", "14." and "14..2"; a count of 3 here means a fourth field has
        // begun, which also keeps the write below inside the array.
        if (piece.empty() || count == 3) return std::nullopt;
        // Needed because from_chars would accept a leading minus sign.
        for (char c : piece)
            if (c < '0' || c > '9') return std::nullopt;
        auto [end, ec] = std::from_chars(piece.data(), piece.data() + piece.size(), fields[count]);
        // Digits alone can still overflow 64 bits, which ec reports.
        if (ec != std::errc() || end != piece.data() + piece.size()) return std::nullopt;
        ++count;
        if (dot == std::string_view::npos) break;
        start = dot + 1;
    }
    return OperatingSystemVersion{fields[0], fields[1], fields[2]};
}

int OperatingSystemVersionCompare(const OperatingSystemVersion& a, const OperatingSystemVersion& b) {
    const std::int64_t left[3] = {a.majorVersion, a.minorVersion, a.patchVersion};
    const std::int64_t right[3] = {b.majorVersion, b.minorVersion, b.patchVersion};
    // The first differing field decides, and numerically: 14.10.0 comes after 14.9.5, unlike in a
    // text comparison.
    for (int i = 0; i < 3; ++i) {
        if (left[i] < right[i]) return -1;
        if (left[i] > right[i]) return 1;
    }
    return 0;
}

std::string OperatingSystemVersionDescription(const OperatingSystemVersion& version) {
    return std::to_string(version.majorVersion) + "." + std::to_string(version.minorVersion) + "." +
           std::to_string(version.patchVersion);
}
