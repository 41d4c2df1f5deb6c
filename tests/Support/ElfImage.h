/*
 * Builds the image in one growing byte vector: space for the file header, the name table, the
 * section contents and last the section header table. Offsets are noted as the parts are appended,
 * so the file header is filled in at the end, over the space kept for it.
 */
#pragma once
// Minimal ELF64 images for the tests of the section readers: a header, a
// section-name table and the named sections with the given contents.

#include <elf.h>

#include <cstring>
#include <string>
#include <vector>

namespace zrtest {

struct ElfImageSection {
    std::string name;
    std::vector<std::uint8_t> contents;
};

struct ElfImage {
    std::vector<std::uint8_t> bytes;
    std::vector<std::size_t> offsets;  // of each section's contents, in order
    std::size_t headersAt = 0;         // of the section header table
};

inline ElfImage elfImage(const std::vector<ElfImageSection>& sections) {
    ElfImage image;
    // The leading zero byte makes offset 0 the empty name, which the null section uses. With ".a"
    // and ".b", the names start at 1 and 4.
    std::string names(1, '\0');
    std::vector<std::size_t> nameAt;
    for (const auto& section : sections) {
        nameAt.push_back(names.size());
        names += section.name + '\0';
    }
    std::size_t tableName = names.size();
    names += std::string(".shstrtab") + '\0';

    image.bytes.resize(sizeof(Elf64_Ehdr));
    std::size_t namesAt = image.bytes.size();
    image.bytes.insert(image.bytes.end(), names.begin(), names.end());
    for (const auto& section : sections) {
        image.offsets.push_back(image.bytes.size());
        image.bytes.insert(image.bytes.end(), section.contents.begin(), section.contents.end());
    }
    // Two more than the given sections: the zeroed null entry at index 0 and the name table at the
    // end. Two sections thus give four headers, with e_shstrndx 3.
    std::vector<Elf64_Shdr> headers(sections.size() + 2);
    for (std::size_t i = 0; i < sections.size(); ++i) {
        headers[i + 1].sh_name = static_cast<Elf64_Word>(nameAt[i]);
        headers[i + 1].sh_type = SHT_PROGBITS;
        headers[i + 1].sh_offset = image.offsets[i];
        headers[i + 1].sh_size = sections[i].contents.size();
    }
    Elf64_Shdr& table = headers.back();
    table.sh_name = static_cast<Elf64_Word>(tableName);
    table.sh_type = SHT_STRTAB;
    table.sh_offset = namesAt;
    table.sh_size = names.size();
    image.headersAt = image.bytes.size();
    image.bytes.resize(image.headersAt + headers.size() * sizeof(Elf64_Shdr));
    // The address is taken after the resize, which may have moved the bytes.
    std::memcpy(image.bytes.data() + image.headersAt, headers.data(), headers.size() * sizeof(Elf64_Shdr));

    Elf64_Ehdr header = {};
    std::memcpy(header.e_ident, ELFMAG, SELFMAG);
    header.e_ident[EI_CLASS] = ELFCLASS64;
    header.e_ident[EI_DATA] = ELFDATA2LSB;
    header.e_shoff = image.headersAt;
    header.e_shentsize = sizeof(Elf64_Shdr);
    header.e_shnum = static_cast<Elf64_Half>(headers.size());
    header.e_shstrndx = static_cast<Elf64_Half>(headers.size() - 1);
    std::memcpy(image.bytes.data(), &header, sizeof header);
    return image;
}

}  // namespace zrtest
