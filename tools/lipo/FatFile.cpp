/*
 * Classifies a file by its first bytes and, for a universal Mach-O file, lists its slices; it
 * works on memory and does no reading of its own. A caller passes the first eight bytes to
 * fatHeaderSize, reads as many bytes as that returns, and hands them to readFatHeader. The slices
 * found can then be compared with a named architecture. A header is reported as fat only after
 * each slice was found to lie inside the file.
 */
#include "FatFile.h"

#include <cstring>

namespace {

constexpr std::uint32_t kFatMagic = 0xcafebabe;
constexpr std::uint32_t kFatMagic64 = 0xcafebabf;
constexpr std::uint32_t kCpuSubtypeMask = 0xff000000;
constexpr std::size_t kFatArchSize = 20;
constexpr std::size_t kFatArch64Size = 32;
// Far more than any universal file holds; a larger count is not a fat header
// (a Java class file shares the magic number).
constexpr std::uint32_t kMostSlices = 64;

// Some names share a CPU type and differ only in the subtype, such as x86_64 (3) and x86_64h (8),
// so a match needs both numbers.
constexpr ArchitectureName kArchitectures[] = {
    {"i386", 7, 3},          {"x86_64", 0x01000007, 3}, {"x86_64h", 0x01000007, 8}, {"arm64", 0x0100000c, 0},
    {"arm64e", 0x0100000c, 2}, {"armv7", 12, 9},        {"armv7s", 12, 11},        {"ppc", 18, 0},
    {"ppc64", 0x01000012, 0},
};

// Fat headers are big-endian on every machine. Each byte is widened before the shift, since a byte
// of 0x80 or more shifted by 24 would not fit a signed int.
std::uint32_t big32(const std::uint8_t* p) {
    return std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 | std::uint32_t(p[3]);
}
std::uint64_t big64(const std::uint8_t* p) { return std::uint64_t(big32(p)) << 32 | big32(p + 4); }
// Copies the bit pattern, so values with the top bit set become negative without relying on a
// narrowing conversion.
std::int32_t signed32(std::uint32_t value) {
    std::int32_t out;
    std::memcpy(&out, &value, sizeof out);
    return out;
}

}  // namespace

std::optional<ArchitectureName> architectureNamed(const std::string& name) {
    for (const auto& architecture : kArchitectures)
        if (name == architecture.name) return architecture;
    return std::nullopt;
}

bool sliceMatches(const FatSlice& slice, const ArchitectureName& architecture) {
    // Clears the top byte on both sides: a slice with subtype 0x80000002 still matches arm64e,
    // whose subtype is 2.
    auto subtype = [](std::int32_t value) { return static_cast<std::uint32_t>(value) & ~kCpuSubtypeMask; };
    return slice.cpuType == architecture.cpuType && subtype(slice.cpuSubtype) == subtype(architecture.cpuSubtype);
}

std::uint64_t fatHeaderSize(const std::vector<std::uint8_t>& head) {
    // Eight bytes cover the magic number and the count, the least needed to tell the full size.
    // Anything that is not a plausible fat header also gets 8.
    if (head.size() < 8) return 8;
    const std::uint32_t magic = big32(head.data());
    const std::uint32_t count = big32(head.data() + 4);
    if ((magic != kFatMagic && magic != kFatMagic64) || count > kMostSlices) return 8;
    // Two slices need 8 + 2 * 20 = 48 bytes, or 8 + 2 * 32 = 72 in the 64-bit form.
    return 8 + std::uint64_t(count) * (magic == kFatMagic64 ? kFatArch64Size : kFatArchSize);
}

FatFileHeader readFatHeader(const std::vector<std::uint8_t>& head, std::uint64_t fileSize) {
    FatFileHeader header;
    if (head.size() < 4) return header;
    const std::uint32_t magic = big32(head.data());
    if (std::memcmp(head.data(), "\x7f" "ELF", 4) == 0) {
        header.kind = FatFileKind::elf;
        return header;
    }
    // The 32-bit and 64-bit thin magic numbers, each in both byte orders, because a thin file is
    // written in its own CPU's order.
    for (std::uint32_t thin : {0xfeedfaceu, 0xfeedfacfu, 0xcefaedfeu, 0xcffaedfeu})
        if (magic == thin) header.kind = FatFileKind::thinMachO;
    if (header.kind == FatFileKind::thinMachO || (magic != kFatMagic && magic != kFatMagic64)) return header;

    // Set before the checks so that each early return below reports damage; only the end of the
    // function changes it to fat.
    header.kind = FatFileKind::damaged;
    if (head.size() < 8) {
        header.problem = "truncated fat header";
        return header;
    }
    const std::uint32_t count = big32(head.data() + 4);
    if (count == 0 || count > kMostSlices) {
        header.problem = "bad number of architectures in the fat header (" + std::to_string(count) + ")";
        return header;
    }
    const std::uint64_t needed = fatHeaderSize(head);
    if (head.size() < needed || fileSize < needed) {
        header.problem = "the fat header extends past the end of the file";
        return header;
    }
    const bool wide = magic == kFatMagic64;
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::uint8_t* entry = head.data() + 8 + std::size_t(i) * (wide ? kFatArch64Size : kFatArchSize);
        FatSlice slice;
        slice.cpuType = signed32(big32(entry));
        slice.cpuSubtype = signed32(big32(entry + 4));
        slice.offset = wide ? big64(entry + 8) : big32(entry + 8);
        // The wide form has 8-byte offset and size fields, which moves the size from byte 12 to
        // byte 16 of the entry.
        slice.size = wide ? big64(entry + 16) : big32(entry + 12);
        // Written so that no sum can wrap.
        if (slice.offset < needed || slice.offset > fileSize || slice.size > fileSize - slice.offset) {
            // In a 1000-byte file, offset 900 with size 200 ends up here, as only 100 bytes
            // remain. Slices accepted earlier stay in the list, so callers must look at the kind
            // first.
            header.problem = "architecture " + std::to_string(i) + " lies outside the file";
            return header;
        }
        header.slices.push_back(slice);
    }
    header.kind = FatFileKind::fat;
    return header;
}
