#pragma once
// The header of a Mach-O universal ("fat") file: which architectures it
// holds and where each slice lies, read with every offset checked against
// the file's size.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct FatSlice {
    std::int32_t cpuType = 0;
    std::int32_t cpuSubtype = 0;
    std::uint64_t offset = 0;
    std::uint64_t size = 0;
};

// A known architecture name ("x86_64", "arm64", ...) and its CPU type pair.
struct ArchitectureName {
    const char* name;
    std::int32_t cpuType;
    std::int32_t cpuSubtype;
};
std::optional<ArchitectureName> architectureNamed(const std::string& name);
// Whether `slice` is of `architecture` (capability bits of the subtype aside).
bool sliceMatches(const FatSlice& slice, const ArchitectureName& architecture);

enum class FatFileKind { fat, thinMachO, elf, other, damaged };

struct FatFileHeader {
    FatFileKind kind = FatFileKind::other;
    std::vector<FatSlice> slices;  // for a fat file
    std::string problem;           // for a damaged one
};

// `head` holds the file's first bytes (at least its whole header for a fat
// file, when the file is that long); `fileSize` is the whole file's size.
FatFileHeader readFatHeader(const std::vector<std::uint8_t>& head, std::uint64_t fileSize);
// How many bytes of the file readFatHeader needs for a header of `head`.
std::uint64_t fatHeaderSize(const std::vector<std::uint8_t>& head);
