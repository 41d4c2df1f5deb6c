#pragma once
// One refresh's view of the machine's files. While a scope lives on a
// thread, the stand-ins that read the machine answer a file asked for a
// second time on that thread with the bytes of its first read in the
// scope, so that readers that each need the same kernel file (the memory
// counts for the statistics, the swap usage and the pressure level) share
// one read and see one instant. A stand-in may also keep something it
// built from such reads for the rest of the scope, tagged with current().
//
// Scopes nest; the outermost one ends the sharing. They touch nothing of
// other threads. What a scope kept stays allocated on the thread for the
// next scope, so a sampler that refreshes every few seconds reuses it.

#include <cstdint>
#include <optional>
#include <string_view>

class SamplingScope {
public:
    SamplingScope();
    ~SamplingScope();
    SamplingScope(const SamplingScope&) = delete;
    SamplingScope& operator=(const SamplingScope&) = delete;

    // A number for the scope in force on this thread that no other scope of
    // the process had; 0 outside a scope.
    static std::uint64_t current();
    // The bytes kept for the file at `path` (a path under the platform
    // root) in this thread's scope; none outside a scope or before the
    // first read of the file in it.
    static std::optional<std::string_view> find(std::string_view path);
    // Inside a scope: keeps a copy of `text` as the bytes of `path` until
    // the scope ends and returns the copy. Outside one: returns `text`.
    static std::string_view keep(std::string_view path, std::string_view text);
};
