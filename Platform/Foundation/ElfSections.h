#pragma once
// Named sections of 64-bit little-endian ELF files: where the embedded
// property lists and the code identity live in our executables. Every
// offset, size and name read from the file is checked against the file.

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string_view>

struct ElfSection {
    std::uint64_t offset = 0;  // in the file
    std::uint64_t size = 0;
};

// Reads `length` bytes at `offset` into `buffer`; false when they are not there.
using ElfByteReader = std::function<bool(std::uint64_t offset, void* buffer, std::size_t length)>;

// The file range of the section named `name` in an image of `fileSize` bytes,
// or none when the image is no ELF64 little-endian file, is malformed, or has
// no such section. A section without file contents (SHT_NOBITS) counts as absent.
std::optional<ElfSection> findElfSection(const ElfByteReader& read, std::uint64_t fileSize, std::string_view name);
std::optional<ElfSection> findElfSection(std::span<const std::uint8_t> image, std::string_view name);
// Through an open descriptor (pread; the file offset is left alone).
std::optional<ElfSection> findElfSection(int fd, std::string_view name);
