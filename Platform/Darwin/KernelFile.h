#pragma once
// Reading the kernel's text files (/proc, /sys) the way a sampler called
// every two seconds must: one read into a buffer the caller keeps (from a
// descriptor kept open where the file lives as long as the machine runs),
// then scanning the bytes in place without regular expressions or
// allocations. A buffer belongs to one thread at a time. Inside a
// SamplingScope a file read again gives the bytes of its first read there.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Foundation/KeptFile.h"

class KernelFileBuffer {
public:
    // The whole file at `machinePath` (as on the real machine: "/proc/stat"),
    // read under the platform root; none when it cannot be opened or read.
    // The view stays valid until the next read into this buffer.
    std::optional<std::string_view> read(std::string_view machinePath);
    // The same for a path that is already under the platform root.
    std::optional<std::string_view> readPlatformPath(const std::string& path);
    // The whole of a kept file, read again from its start.
    std::optional<std::string_view> read(KeptFile& file) { return file.read(bytes_); }

private:
    std::vector<char> bytes_ = std::vector<char>(16384);
};

namespace kernel_text {

// Iterates over the lines of a text without copying; the last line needs
// no line end.
class Lines {
public:
    explicit Lines(std::string_view text) : rest_(text) {}
    bool next(std::string_view& line);

private:
    std::string_view rest_;
};

// Blank-separated fields (blanks and tabs): `fields.next(f)` in order.
class Fields {
public:
    explicit Fields(std::string_view line) : rest_(line) {}
    bool next(std::string_view& field);
    // Skips `count` fields; false when fewer remain.
    bool skip(int count);

private:
    std::string_view rest_;
};

std::string_view trim(std::string_view text);
// A decimal unsigned number filling the whole text (after trimming); none
// for empty, signed, fractional, non-numeric or out-of-range text.
std::optional<std::uint64_t> unsignedNumber(std::string_view text);
std::optional<std::int64_t> signedNumber(std::string_view text);
// A decimal number with an optional fraction ("0.25"), as kernels print
// load averages and pressure figures; none otherwise.
std::optional<double> decimalNumber(std::string_view text);

// The value of "Key: value [kB]" in a /proc/meminfo-style text, in the
// file's unit; none when the key is missing or its value not a number.
std::optional<std::uint64_t> keyedNumber(std::string_view text, std::string_view key);

}  // namespace kernel_text
