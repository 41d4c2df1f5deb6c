/*
 * Finds a named section by reading the ELF header, then the section table, then the table of
 * section names, and comparing names in table order. The two convenience overloads only supply a
 * reader and a size, for memory or for a descriptor, and share the search. Each range is checked
 * against the size before it is read, and the first failure ends the search with no result.
 */
#include "Foundation/ElfSections.h"

#include <elf.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// Section names longer than this are not ours; it also bounds what is read.
constexpr std::size_t kMaxNameTable = 1 << 20;
// Keeps the section table at 4 MiB or less, with 64 bytes for each header.
constexpr std::size_t kMaxSections = 1 << 16;

// Subtracts instead of adding, so huge values can't wrap around: offset 100 with length 2^64 - 1
// would add up to 99, but fails here against a 200-byte file. An empty range at the very end is
// inside.
bool inside(std::uint64_t offset, std::uint64_t length, std::uint64_t fileSize) {
    return offset <= fileSize && length <= fileSize - offset;
}

}  // namespace

std::optional<ElfSection> findElfSection(const ElfByteReader& read, std::uint64_t fileSize, std::string_view name) {
    Elf64_Ehdr header;
    if (!inside(0, sizeof header, fileSize) || !read(0, &header, sizeof header)) return std::nullopt;
    if (std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 || header.e_ident[EI_CLASS] != ELFCLASS64 ||
        header.e_ident[EI_DATA] != ELFDATA2LSB || header.e_shentsize != sizeof(Elf64_Shdr))
        return std::nullopt;
    std::uint64_t count = header.e_shnum;
    // The name table's index is checked here because it is used to index `sections` below.
    if (count == 0 || count > kMaxSections || header.e_shstrndx >= count) return std::nullopt;
    if (!inside(header.e_shoff, count * sizeof(Elf64_Shdr), fileSize)) return std::nullopt;
    std::vector<Elf64_Shdr> sections(count);
    if (!read(header.e_shoff, sections.data(), count * sizeof(Elf64_Shdr))) return std::nullopt;

    const Elf64_Shdr& names = sections[header.e_shstrndx];
    if (names.sh_type != SHT_STRTAB || names.sh_size > kMaxNameTable || !inside(names.sh_offset, names.sh_size, fileSize))
        return std::nullopt;
    std::string table(names.sh_size, '\0');
    if (!read(names.sh_offset, table.data(), table.size())) return std::nullopt;

    for (const Elf64_Shdr& section : sections) {
        if (section.sh_name >= table.size()) continue;
        // A name may start inside another: offset 5 of ".rela.text" is ".text". It must end within
        // the table, or the section is passed over.
        std::size_t end = table.find('\0', section.sh_name);
        if (end == std::string::npos) continue;
        if (std::string_view(table).substr(section.sh_name, end - section.sh_name) != name) continue;
        // The first section with the name decides; later ones with the same name are not tried.
        if (section.sh_type == SHT_NOBITS || !inside(section.sh_offset, section.sh_size, fileSize)) return std::nullopt;
        return ElfSection{section.sh_offset, section.sh_size};
    }
    return std::nullopt;
}

std::optional<ElfSection> findElfSection(std::span<const std::uint8_t> image, std::string_view name) {
    auto read = [image](std::uint64_t offset, void* buffer, std::size_t length) {
        if (!inside(offset, length, image.size())) return false;
        std::memcpy(buffer, image.data() + offset, length);
        return true;
    };
    return findElfSection(read, image.size(), name);
}

std::optional<ElfSection> findElfSection(int fd, std::string_view name) {
    struct stat info;
    // Only a regular file has a size that can serve as the bound for the checks.
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
    auto read = [fd](std::uint64_t offset, void* buffer, std::size_t length) {
        auto* out = static_cast<char*>(buffer);
        while (length > 0) {
            // pread may deliver less than asked, so the loop goes on behind what arrived. End of
            // file counts as failure, which covers a file that shrank after fstat.
            ssize_t got = pread(fd, out, length, static_cast<off_t>(offset));
            if (got <= 0) return false;
            out += got;
            offset += static_cast<std::uint64_t>(got);
            length -= static_cast<std::size_t>(got);
        }
        return true;
    };
    return findElfSection(read, static_cast<std::uint64_t>(info.st_size), name);
}
