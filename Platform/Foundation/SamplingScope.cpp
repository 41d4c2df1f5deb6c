#include "Foundation/SamplingScope.h"

#include <atomic>
#include <memory>
#include <string>
#include <vector>

namespace {

struct KeptText {
    std::string path;
    std::string text;
};

struct ThreadScope {
    int depth = 0;
    std::uint64_t number = 0;
    // The first `used` entries belong to the scope in force; the rest keep
    // their storage for the next one. Entries are held by pointer so that
    // a text handed out stays put while later files are kept.
    std::vector<std::unique_ptr<KeptText>> entries;
    std::size_t used = 0;
};

ThreadScope& threadScope() {
    thread_local ThreadScope scope;
    return scope;
}

std::atomic<std::uint64_t> lastNumber{0};

}  // namespace

SamplingScope::SamplingScope() {
    ThreadScope& scope = threadScope();
    if (scope.depth++ == 0) scope.number = ++lastNumber;
}

SamplingScope::~SamplingScope() {
    ThreadScope& scope = threadScope();
    if (--scope.depth > 0) return;
    scope.number = 0;
    scope.used = 0;
}

std::uint64_t SamplingScope::current() { return threadScope().number; }

std::optional<std::string_view> SamplingScope::find(std::string_view path) {
    const ThreadScope& scope = threadScope();
    if (scope.depth == 0) return std::nullopt;
    for (std::size_t i = 0; i < scope.used; ++i)
        if (scope.entries[i]->path == path) return std::string_view(scope.entries[i]->text);
    return std::nullopt;
}

std::string_view SamplingScope::keep(std::string_view path, std::string_view text) {
    ThreadScope& scope = threadScope();
    if (scope.depth == 0) return text;
    if (scope.used == scope.entries.size()) scope.entries.push_back(std::make_unique<KeptText>());
    KeptText& entry = *scope.entries[scope.used++];
    entry.path.assign(path);
    entry.text.assign(text);
    return entry.text;
}
