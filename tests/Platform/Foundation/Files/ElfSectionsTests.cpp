/*
 * Checks findElfSection() on small ELF images built in memory by elfImage(). One case looks
 * sections up by name, both in a byte buffer and through a file descriptor, and compares the
 * result with the offsets the builder recorded. The other damages one field of a valid image at a
 * time and expects the lookup to find nothing.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstddef>
#include <functional>

#include "Foundation/ElfSections.h"
#include "Support/ElfImage.h"
#include "Support/TestSupport.h"

namespace {

using zrtest::elfImage;

// Copies the bytes instead of writing through a cast pointer, so the offset need not be aligned.
// There is no bounds check: offset plus the size of T must fit in the vector.
template <class T>
void put(std::vector<std::uint8_t>& bytes, std::size_t offset, T value) {
    std::memcpy(bytes.data() + offset, &value, sizeof value);
}

TEST(ElfSections, FindsNamedSectionsInImagesAndFiles) {
    auto image = elfImage({{".one", {1, 2, 3}}, {".velmora.info_plist", {4, 5}}});
    auto found = findElfSection(image.bytes, ".velmora.info_plist");
    ASSERT_TRUE(found.has_value());
    EXPECT_EQ(found->offset, image.offsets[1]);
    EXPECT_EQ(found->size, 2u);
    // The name must match in full; being the beginning of an existing name is not enough.
    EXPECT_FALSE(findElfSection(image.bytes, ".velmora").has_value());
    EXPECT_FALSE(findElfSection(image.bytes, ".missing").has_value());

    zrtest::TempDir dir;
    zrtest::writeFile(dir / "image", std::string(image.bytes.begin(), image.bytes.end()));
    int fd = open((dir / "image").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    auto inFile = findElfSection(fd, ".one");
    close(fd);
    ASSERT_TRUE(inFile.has_value());
    EXPECT_EQ(inFile->offset, image.offsets[0]);
    EXPECT_EQ(inFile->size, 3u);
}

TEST(ElfSections, MalformedImagesHaveNoSections) {
    const auto good = elfImage({{".one", {1, 2, 3}}});
    // Header 0 of an ELF file is the reserved null entry, so .one is header 1 and the name table
    // header 2. At 64 bytes each, they start 64 and 128 bytes after headersAt.
    const std::size_t firstHeader = good.headersAt + sizeof(Elf64_Shdr);
    const std::size_t tableHeader = good.headersAt + 2 * sizeof(Elf64_Shdr);
    // Each case breaks a single rule. The overflowing one sets the table offset to 2^64 - 9:
    // adding one 64-byte header wraps round to 55, which would pass a simple comparison with the
    // file size.
    struct Case {
        const char* name;
        std::function<void(std::vector<std::uint8_t>&)> damage;
    } cases[] = {
        {"truncated header", [](auto& b) { b.resize(20); }},
        {"not ELF", [](auto& b) { b[1] = 'X'; }},
        {"32-bit", [](auto& b) { b[EI_CLASS] = ELFCLASS32; }},
        {"big-endian", [](auto& b) { b[EI_DATA] = ELFDATA2MSB; }},
        {"header table beyond the file", [](auto& b) { put<Elf64_Off>(b, offsetof(Elf64_Ehdr, e_shoff), b.size()); }},
        {"header table overflowing", [](auto& b) { put<Elf64_Off>(b, offsetof(Elf64_Ehdr, e_shoff), ~Elf64_Off(0) - 8); }},
        {"name table index out of range", [](auto& b) { put<Elf64_Half>(b, offsetof(Elf64_Ehdr, e_shstrndx), 9); }},
        {"no sections", [](auto& b) { put<Elf64_Half>(b, offsetof(Elf64_Ehdr, e_shnum), 0); }},
        {"odd header size", [](auto& b) { put<Elf64_Half>(b, offsetof(Elf64_Ehdr, e_shentsize), 32); }},
        {"name table beyond the file",
         [=](auto& b) { put<Elf64_Xword>(b, tableHeader + offsetof(Elf64_Shdr, sh_size), 1 << 20); }},
        {"name table not a string table", [=](auto& b) { put<Elf64_Word>(b, tableHeader + offsetof(Elf64_Shdr, sh_type), SHT_PROGBITS); }},
        {"section beyond the file",
         [=](auto& b) { put<Elf64_Off>(b, firstHeader + offsetof(Elf64_Shdr, sh_offset), ~Elf64_Off(0)); }},
        {"section without contents", [=](auto& b) { put<Elf64_Word>(b, firstHeader + offsetof(Elf64_Shdr, sh_type), SHT_NOBITS); }},
        {"name beyond the table", [=](auto& b) { put<Elf64_Word>(b, firstHeader + offsetof(Elf64_Shdr, sh_name), 4000); }},
    };
    // The undamaged image must succeed first, otherwise the failures below would prove nothing.
    ASSERT_TRUE(findElfSection(good.bytes, ".one").has_value());
    for (const auto& c : cases) {
        // A fresh copy for each case keeps one kind of damage from hiding another.
        auto bytes = good.bytes;
        c.damage(bytes);
        EXPECT_FALSE(findElfSection(bytes, ".one").has_value()) << c.name;
    }
}

}  // namespace
