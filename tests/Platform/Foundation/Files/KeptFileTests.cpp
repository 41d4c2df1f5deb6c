/*
 * Checks that a KeptFile keeps its descriptor between reads and still returns what its path names
 * now, and that a SamplingScope freezes those reads for a while. Tests change a file, folder,
 * process name or machine root between reads, then compare the text and often the count of
 * openings, which tells a reused descriptor from a new one. Inside a scope, repeated reads on one
 * thread share the first result, whichever KeptFile asks.
 */
#include <gtest/gtest.h>

#include <sys/prctl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "Foundation/KeptFile.h"
#include "Foundation/SamplingScope.h"
#include "Support/MachineFixture.h"
#include "Support/TestSupport.h"

namespace {

using zrtest::ScopedMachine;

std::string readText(KeptFile& file, std::vector<char>& bytes) {
    auto text = file.read(bytes);
    return text ? std::string(*text) : std::string("<none>");
}

std::vector<std::string> entries(KeptFile& folder) {
    std::vector<char> bytes;
    std::vector<std::string> names;
    if (!folder.forEachEntry(bytes, [&](std::string_view name) { names.emplace_back(name); })) return {"<none>"};
    // The system lists entries in no fixed order, so they are sorted for comparison.
    std::sort(names.begin(), names.end());
    return names;
}

// Replaces a file the way installers and editors do: a new file renamed
// over the old one.
void replace(const std::string& path, const std::string& contents) {
    ASSERT_TRUE(zrtest::writeFile(path + ".new", contents));
    ASSERT_EQ(std::rename((path + ".new").c_str(), path.c_str()), 0);
}

TEST(KeptFile, ReadsWhatThePathNamesAtEachRead) {
    zrtest::TempDir dir;
    const std::string path = dir / "counters";
    ASSERT_TRUE(zrtest::writeFile(path, "first version\n"));
    KeptFile file(path, KeptFile::Naming::platform);
    std::vector<char> bytes;

    EXPECT_EQ(readText(file, bytes), "first version\n");
    EXPECT_EQ(file.openings(), 1u);

    // The steps build on one another, and the opening count runs on from the 1 above. Rewriting
    // keeps the same file, so the descriptor still serves; a rename puts another file at the path
    // and costs a second opening. Removal gives no text and adds none, and the file made again
    // brings the count to 3.
    struct Step {
        const char* what;
        std::function<void()> change;
        std::string expected;
        std::uint64_t openings;
    } steps[] = {
        {"rewritten in place, shorter", [&] { zrtest::writeFile(path, "short"); }, "short", 1},
        {"rewritten in place, longer", [&] { zrtest::writeFile(path, std::string(40000, 'x')); },
         std::string(40000, 'x'), 1},
        {"replaced by another file", [&] { replace(path, "replacement"); }, "replacement", 2},
        {"removed", [&] { ::unlink(path.c_str()); }, "<none>", 2},
        {"made again", [&] { zrtest::writeFile(path, "back"); }, "back", 3},
    };
    for (const auto& step : steps) {
        step.change();
        EXPECT_EQ(readText(file, bytes), step.expected) << step.what;
        EXPECT_EQ(file.openings(), step.openings) << step.what;
    }
}

TEST(KeptFile, AKernelFileGivesItsCurrentContentFromTheSameDescriptor) {
    // The main thread's name is the process's /proc/self/comm.
    char original[16] = {};
    // The kernel keeps at most 15 characters and a zero, so 16 bytes hold any name and neither
    // test name below is cut.
    ASSERT_EQ(::prctl(PR_GET_NAME, original), 0);
    KeptFile comm("/proc/self/comm", KeptFile::Naming::platform);
    std::vector<char> bytes;
    for (const char* name : {"kept-first", "kept-second"}) {
        ASSERT_EQ(::prctl(PR_SET_NAME, name), 0);
        // The kernel adds the line break when it serves comm.
        EXPECT_EQ(readText(comm, bytes), std::string(name) + "\n");
    }
    ::prctl(PR_SET_NAME, original);
    EXPECT_EQ(comm.openings(), 1u);
}

TEST(KeptFile, MachineNamesFollowThePlatformRoot) {
    // Made before either machine exists and used with both, so the path has to be resolved against
    // the current root at each read. The second root makes a second opening necessary.
    KeptFile file("/etc/os-release");
    std::vector<char> bytes;
    std::string first, second;
    {
        ScopedMachine machine("laptop");
        machine.write("/etc/os-release", "NAME=\"First\"\n");
        first = readText(file, bytes);
    }
    {
        ScopedMachine machine("laptop");
        machine.write("/etc/os-release", "NAME=\"Second\"\n");
        second = readText(file, bytes);
    }
    EXPECT_EQ(first, "NAME=\"First\"\n");
    EXPECT_EQ(second, "NAME=\"Second\"\n");
    EXPECT_EQ(file.openings(), 2u);
}

TEST(KeptFile, FolderEntriesAreListedAgainAtEachCall) {
    zrtest::TempDir dir;
    const std::string folder = dir / "devices";
    ASSERT_TRUE(zrtest::writeFile(folder + "/a/stat", "1"));
    KeptFile kept(folder, KeptFile::Naming::platform);
    EXPECT_EQ(entries(kept), (std::vector<std::string>{"a"}));
    ASSERT_TRUE(zrtest::writeFile(folder + "/b/stat", "2"));
    EXPECT_EQ(entries(kept), (std::vector<std::string>{"a", "b"}));
    // Deleting and remaking the folder leaves a kept descriptor on the old one, so the last
    // listing shows that the path is looked up again.
    std::filesystem::remove_all(folder);
    EXPECT_EQ(entries(kept), (std::vector<std::string>{"<none>"}));
    ASSERT_TRUE(zrtest::writeFile(folder + "/c/stat", "3"));
    EXPECT_EQ(entries(kept), (std::vector<std::string>{"c"}));

    KeptFile processes("/proc", KeptFile::Naming::platform);
    auto names = entries(processes);
    // The process's own id must be among the entries of /proc, whatever else is running.
    EXPECT_NE(std::find(names.begin(), names.end(), std::to_string(::getpid())), names.end());
}

TEST(SamplingScope, RepeatedReadsShareTheFirstReadOfTheScope) {
    zrtest::TempDir dir;
    const std::string path = dir / "meminfo";
    ASSERT_TRUE(zrtest::writeFile(path, "before"));
    KeptFile file(path, KeptFile::Naming::platform);
    // A second object on the same path shows that the scope shares reads by path and not by
    // object.
    KeptFile other(path, KeptFile::Naming::platform);
    std::vector<char> bytes;

    EXPECT_EQ(SamplingScope::current(), 0u);
    {
        SamplingScope scope;
        const std::uint64_t number = SamplingScope::current();
        EXPECT_NE(number, 0u);
        EXPECT_EQ(readText(file, bytes), "before");
        zrtest::writeFile(path, "after");
        // Another reader of the same file, a nested scope: the same instant.
        {
            SamplingScope nested;
            // A nested scope joins the outer one: it keeps its number, so "other" gets the text
            // that "file" read first.
            EXPECT_EQ(SamplingScope::current(), number);
            EXPECT_EQ(readText(other, bytes), "before");
        }
        EXPECT_EQ(readText(file, bytes), "before");
        // Other threads keep reading the machine as it is.
        std::thread elsewhere([&] {
            std::vector<char> own;
            EXPECT_EQ(SamplingScope::current(), 0u);
            // The scope holds for its own thread only. Using "other" here does not race with the
            // main thread, which waits in join.
            EXPECT_EQ(readText(other, own), "after");
        });
        elsewhere.join();
    }
    EXPECT_EQ(SamplingScope::current(), 0u);
    EXPECT_EQ(readText(file, bytes), "after");
    {
        SamplingScope next;
        // A new scope starts with a fresh read and does not bring back "before".
        EXPECT_EQ(readText(file, bytes), "after");
        zrtest::writeFile(path, "later");
        EXPECT_EQ(readText(file, bytes), "after");
    }
    EXPECT_EQ(readText(file, bytes), "later");
}

TEST(SamplingScope, NumbersAreNeverReused) {
    std::uint64_t first = 0, second = 0;
    {
        SamplingScope scope;
        first = SamplingScope::current();
    }
    {
        SamplingScope scope;
        second = SamplingScope::current();
    }
    EXPECT_NE(first, 0u);
    // Increasing numbers keep text saved under one scope from passing for that of a later one.
    EXPECT_GT(second, first);
    // Outside a scope, keep hands the text back but stores nothing, so the lookup after it finds
    // none.
    EXPECT_EQ(SamplingScope::keep("/x", "outside"), "outside");
    EXPECT_FALSE(SamplingScope::find("/x"));
}

}  // namespace
