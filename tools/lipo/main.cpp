// lipo -thin <arch> <input> -output <output>: writes the one slice of a
// universal Mach-O file. ELF has no universal form, so anything but a fat
// Mach-O file is refused with the reason.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "FatFile.h"
#include "Foundation/NSDataFile.h"
#include "Foundation/NSError.h"

namespace {

int fail(const std::string& message) {
    std::fprintf(stderr, "lipo: %s\n", message.c_str());
    return 1;
}

// Reads exactly `size` bytes or fails. It uses pread, so calls do not depend on a shared file
// position, and a size of 0 succeeds without touching `into`.
bool readAt(int fd, std::uint8_t* into, std::uint64_t size, std::uint64_t offset) {
    while (size > 0) {
        ssize_t n = ::pread(fd, into, size, static_cast<off_t>(offset));
        if (n < 0 && errno == EINTR) continue;
        // Zero means the file ended early, for instance because it shrank after its size was
        // taken; a short read just goes round again.
        if (n <= 0) return false;
        into += n;
        size -= static_cast<std::uint64_t>(n);
        offset += static_cast<std::uint64_t>(n);
    }
    return true;
}

// Checks the header and loads the whole slice into memory before the output is written, so a bad
// input or a missing architecture never reaches the output path.
int thin(const std::string& input, const std::string& archName, const std::string& output) {
    auto architecture = architectureNamed(archName);
    if (!architecture) return fail("unknown architecture flag: " + archName + " in specifying -thin option");

    // Non-blocking, so that a FIFO at the path cannot hold the tool; only a
    // regular file is read.
    int fd = ::open(input.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return fail("can't open input file: " + input + " (" + std::strerror(errno) + ")");
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return fail("input file (" + input + ") is not a regular file");
    }
    const auto fileSize = static_cast<std::uint64_t>(st.st_size);

    // The header is read in two steps: eight bytes tell how long it is, then all of it is read
    // again from the start. The minimum keeps a shorter file from counting as a read error.
    std::vector<std::uint8_t> head(std::min<std::uint64_t>(fileSize, 8));
    bool read = readAt(fd, head.data(), head.size(), 0);
    // Capped at the file's size so that a truncated header is still parsed and gets its own
    // message: a 30-byte file that claims two slices needs 48 bytes, is read to 30, and comes back
    // as damaged.
    const std::uint64_t headerSize = std::min<std::uint64_t>(fatHeaderSize(head), fileSize);
    if (read && headerSize > head.size()) {
        head.resize(headerSize);
        read = readAt(fd, head.data(), head.size(), 0);
    }
    if (!read) {
        ::close(fd);
        return fail("can't read input file: " + input);
    }

    const FatFileHeader header = readFatHeader(head, fileSize);
    // Collects the reason instead of returning at once, so that the descriptor is closed in one
    // place for all outcomes below.
    std::string problem;
    switch (header.kind) {
    case FatFileKind::elf:
        problem = input + " is an ELF file; ELF has no universal form to thin";
        break;
    case FatFileKind::thinMachO:
        problem = "input file (" + input + ") must be a fat file when the -thin option is specified";
        break;
    case FatFileKind::other:
        problem = "can't figure out the architecture type of: " + input;
        break;
    case FatFileKind::damaged:
        problem = "truncated or malformed fat file (" + header.problem + "): " + input;
        break;
    case FatFileKind::fat:
        break;
    }
    const FatSlice* chosen = nullptr;
    // The first match wins. The pointer refers into header.slices, which has to stay unchanged
    // until the slice is read. A damaged header may yield a match too, but its problem text
    // prevents any use of it.
    for (const auto& slice : header.slices)
        if (!chosen && sliceMatches(slice, *architecture)) chosen = &slice;
    if (problem.empty() && !chosen)
        problem = "fat input file (" + input + ") does not contain the specified architecture (" + archName +
                  ") to thin it to";

    NSData slice;
    if (problem.empty()) {
        // readFatHeader has bounded this size by the file's size, so a forged header cannot ask
        // for more memory than the file is long.
        slice.mutableVector().resize(chosen->size);
        if (!readAt(fd, slice.mutableVector().data(), chosen->size, chosen->offset))
            problem = "can't read input file: " + input;
    }
    ::close(fd);
    if (!problem.empty()) return fail(problem);

    // A new file renamed into place: a link or file planted at the output
    // path is replaced, never written through.
    NSErrorPtr error;
    // The output takes the input's permission bits, so an executable stays executable; the 0777
    // mask drops set-user-id, set-group-id and sticky bits.
    if (!NSDataFile::writeToFileWithMode(slice, output, st.st_mode & 0777, &error))
        return fail("can't create output file: " + output + " (" + (error ? error->localizedDescription() : "") + ")");
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    std::string arch, output;
    std::vector<std::string> inputs;
    for (std::size_t i = 0; i < args.size(); ++i) {
        // An option counts only when a word follows it, so a trailing "-thin" is reported as an
        // unknown flag. The following word is taken as it is, even if it begins with a dash, and a
        // repeated option replaces the earlier value.
        if (args[i] == "-thin" && i + 1 < args.size())
            arch = args[++i];
        else if (args[i] == "-output" && i + 1 < args.size())
            output = args[++i];
        else if (!args[i].empty() && args[i][0] == '-')
            return fail("unknown flag: " + args[i]);
        else
            inputs.push_back(args[i]);
    }
    // An empty value given for an option is treated like a missing one, and exactly one input is
    // accepted.
    if (arch.empty() || output.empty() || inputs.size() != 1) {
        std::fputs("Usage: lipo -thin <arch_type> <input_file> -output <output_file>\n", stderr);
        return 64;
    }
    return thin(inputs.front(), arch, output);
}
