// A path holding a NUL character names no file: the kernel would see only
// what comes before it, another file than the one asked for.

#include <gtest/gtest.h>

#include <fcntl.h>

#include <functional>

#include "Foundation/FileStat.h"
#include "Foundation/NSDataFile.h"
#include "Foundation/NSFileManager.h"
#include "Support/TestSupport.h"

namespace {

using namespace std::string_literals;

TEST(NulPaths, NoFileOperationReachesThePartBeforeTheNul) {
    zrtest::TempDir dir;
    const std::string victim = dir / "victim";
    const std::string path = victim + "\0.keep"s;
    const auto files = NSFileManager::defaultManager();
    struct Case {
        const char* name;
        std::function<bool()> refused;
    } cases[] = {
        {"status", [&] {
             FileStat info;
             return fileStatAt(AT_FDCWD, path, false, info) == EINVAL;
         }},
        {"folder and name", [&] {
             ParentAndName item;
             return openParent(path, item) == EINVAL;
         }},
        {"existence", [&] { return !files->fileExistsAtPath(path); }},
        {"contents", [&] { return !files->contentsAtPath(path); }},
        {"write in place", [&] { return !NSDataFile::writeToFile(NSData::fromString("changed"), path, false); }},
        {"write atomically", [&] { return !NSDataFile::writeToFile(NSData::fromString("changed"), path, true); }},
        {"removal", [&] { return !files->removeItemAtPath(path); }},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(zrtest::writeFile(victim, "kept"));
        EXPECT_TRUE(c.refused()) << c.name;
        EXPECT_EQ(zrtest::readFile(victim), "kept") << c.name;
    }
}

}  // namespace
