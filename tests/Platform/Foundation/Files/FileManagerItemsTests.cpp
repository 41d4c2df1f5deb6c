/*
 * Checks that NSFileManager removes, moves, copies, replaces and trashes items without losing data
 * or following links. Most tests build a tree or a few files in a temporary folder, run one
 * operation, and then look at both sides: what arrived with which mode and content, and what had
 * to stay. Refused operations are checked for their error code, often with the message, and for
 * leaving existing files as they were. Moves between file systems need a second volume and are
 * skipped without one, while permission failures run in an unprivileged child.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

#include "FilesTestSupport.h"
#include "Foundation/NSFileManager.h"
#include "Foundation/NSString.h"
#include "Support/TestSupport.h"

using filestest::exists;
using filestest::makeFolder;
using filestest::makeLink;
using filestest::modeOf;

namespace {
using filestest::fm;

// readlink writes no terminating zero, so the string is built from the returned length. A path
// that is missing or not a link gives "", which matches no target used in these tests.
std::string linkTarget(const std::string& path) {
    char buffer[4096];
    ssize_t n = ::readlink(path.c_str(), buffer, sizeof buffer);
    return n < 0 ? "" : std::string(buffer, static_cast<std::size_t>(n));
}

// A small tree: tree/{a.txt, sub/{b.txt (0600), deeper/c.txt}, link -> sub, outside -> <elsewhere>}.
void makeTree(const std::string& root, const std::string& outside) {
    // A failed ASSERT returns from makeTree alone. The failure is recorded, but the calling test
    // goes on.
    ASSERT_TRUE(makeFolder(root));
    ASSERT_TRUE(zrtest::writeFile(root + "/a.txt", "A"));
    // 0750 here and 0600 below differ from the helper's default folder mode and from each other,
    // so a copy that lost its modes would show.
    ASSERT_TRUE(makeFolder(root + "/sub", 0750));
    ASSERT_TRUE(zrtest::writeFile(root + "/sub/b.txt", "B", 0600));
    ASSERT_TRUE(makeFolder(root + "/sub/deeper"));
    ASSERT_TRUE(zrtest::writeFile(root + "/sub/deeper/c.txt", "C"));
    ASSERT_TRUE(makeLink("sub", root + "/link"));
    ASSERT_TRUE(makeLink(outside, root + "/outside"));
}

// A folder on another file system than the temporary folder, when there is one.
std::string otherFileSystem(const std::string& near) {
    // Gives "" when either path cannot be examined, when both have the same device number, or when
    // no folder can be made; the caller then skips its test.
    struct stat a {}, b {};
    if (::stat(near.c_str(), &a) != 0 || ::stat("/dev/shm", &b) != 0 || a.st_dev == b.st_dev) return {};
    std::string pattern = "/dev/shm/zrtest-XXXXXX";
    // mkdtemp replaces the X characters inside the string itself, so afterwards pattern holds the
    // real folder name.
    return ::mkdtemp(pattern.data()) ? pattern : std::string();
}
}  // namespace

TEST(NSFileManagerRemove, FolderGoesWithEverythingButLinkTargetsSurvive) {
    zrtest::TempDir dir;
    ASSERT_TRUE(makeFolder(dir / "elsewhere"));
    ASSERT_TRUE(zrtest::writeFile(dir / "elsewhere/keep.txt", "keep"));
    // The tree holds one link to its own subfolder and one to a folder outside it. Removal that
    // followed the second would delete keep.txt.
    makeTree(dir / "tree", dir / "elsewhere");

    NSErrorPtr error;
    ASSERT_TRUE(fm()->removeItemAtPath(dir / "tree", &error)) << error->description();
    EXPECT_FALSE(exists(dir / "tree"));
    EXPECT_EQ(zrtest::readFile(dir / "elsewhere/keep.txt"), "keep");
}

TEST(NSFileManagerRemove, ALinkToAFolderIsRemovedItself) {
    zrtest::TempDir dir;
    ASSERT_TRUE(makeFolder(dir / "target"));
    ASSERT_TRUE(zrtest::writeFile(dir / "target/inner.txt", "x"));
    ASSERT_TRUE(makeLink(dir / "target", dir / "link"));
    ASSERT_TRUE(fm()->removeItemAtPath(dir / "link"));
    EXPECT_FALSE(exists(dir / "link"));
    EXPECT_EQ(zrtest::readFile(dir / "target/inner.txt"), "x");
    // A trailing separator names the link all the same, not its target.
    ASSERT_TRUE(makeLink(dir / "target", dir / "link2"));
    // The flag marks the URL as a folder, which is how the trailing separator arises.
    ASSERT_TRUE(fm()->removeItemAtURL(NSURL::fileURLWithPath(dir / "link2", true)));
    EXPECT_FALSE(exists(dir / "link2"));
    EXPECT_TRUE(exists(dir / "target/inner.txt"));
}

TEST(NSFileManagerRemove, MissingItemAndUnremovableNames) {
    zrtest::TempDir dir;
    NSErrorPtr error;
    EXPECT_FALSE(fm()->removeItemAtPath(dir / "missing", &error));
    EXPECT_EQ(error->code(), NSFileNoSuchFileError);
    EXPECT_EQ(error->localizedDescription(), "“missing” couldn’t be removed.");
    EXPECT_EQ(filestest::underlyingCode(error), ENOENT);

    ASSERT_TRUE(makeFolder(dir / "sub"));
    // "sub/.." names the temporary folder itself, so recursive removal that accepted it would take
    // everything there; "sub/." would take sub. Both must fail before anything is deleted.
    EXPECT_FALSE(fm()->removeItemAtPath(dir / "sub/..", &error));
    EXPECT_FALSE(fm()->removeItemAtPath(dir / "sub/.", &error));
    EXPECT_TRUE(exists(dir / "sub"));
}

TEST(NSFileManagerRemove, StopsAtAnEntryItMayNotRemoveAndNamesIt) {
    zrtest::TempDir dir;
    filestest::openUp(dir.path());
    // Root may delete entries whatever the folder's mode, so the failure shows only to an
    // unprivileged user. The body builds the tree itself, so that the same user owns it.
    std::string result = filestest::runUnprivileged([&] {
        std::string root = dir / "work";
        // Deleting an entry needs write permission on its folder, not on the file. Mode 0555 on
        // "locked" therefore protects f, although the child owns both.
        if (!makeFolder(root) || !makeFolder(root + "/locked") || !zrtest::writeFile(root + "/locked/f", "x") ||
            ::chmod((root + "/locked").c_str(), 0555) != 0)
            return std::string("setup failed");
        auto manager = NSFileManager::create();
        NSErrorPtr error;
        if (manager->removeItemAtPath(root, &error)) return std::string("removed a locked folder");
        if (error->code() != NSFileWriteNoPermissionError) return "code " + std::to_string(error->code());
        if (filestest::underlyingCode(error) != EACCES) return std::string("underlying not EACCES");
        // The error must name the entry that stopped the removal, not the root that was asked for.
        if (*error->userInfo().at(NSFilePathErrorKey).asString() != root + "/locked/f")
            return "path " + *error->userInfo().at(NSFilePathErrorKey).asString();
        if (error->localizedDescription() != "“f” couldn’t be removed because you don’t have permission to access it.")
            return error->localizedDescription();
        ::chmod((root + "/locked").c_str(), 0755);
        // With write permission restored the same call succeeds, which shows that the mode alone
        // was in the way.
        if (!manager->removeItemAtPath(root, &error)) return "second removal: " + error->description();
        return std::string();
    });
    EXPECT_EQ(result, "");
}

TEST(NSFileManagerMove, RenamesAndRefusesAnExistingDestination) {
    zrtest::TempDir dir;
    ASSERT_TRUE(zrtest::writeFile(dir / "a", "A"));
    ASSERT_TRUE(zrtest::writeFile(dir / "b", "B"));
    NSErrorPtr error;
    // A plain rename would silently replace b. The refusal must come with EEXIST and leave both
    // files with their contents.
    EXPECT_FALSE(fm()->moveItemAtPath(dir / "a", dir / "b", &error));
    EXPECT_EQ(error->code(), NSFileWriteFileExistsError);
    EXPECT_EQ(filestest::underlyingCode(error), EEXIST);
    EXPECT_EQ(*error->userInfo().at(NSDestinationFilePathErrorKey).asString(), dir / "b");
    EXPECT_EQ(zrtest::readFile(dir / "a"), "A");
    EXPECT_EQ(zrtest::readFile(dir / "b"), "B");

    ASSERT_TRUE(fm()->moveItemAtPath(dir / "a", dir / "c", &error));
    EXPECT_FALSE(exists(dir / "a"));
    EXPECT_EQ(zrtest::readFile(dir / "c"), "A");

    EXPECT_FALSE(fm()->moveItemAtPath(dir / "missing", dir / "d", &error));
    EXPECT_EQ(error->code(), NSFileNoSuchFileError);
    // The message names the folder that would hold the destination, not the destination's own name
    // "d".
    const std::string folder = NSString::lastPathComponent(dir.path());
    EXPECT_EQ(error->localizedDescription(),
              "“missing” couldn’t be moved to “" + folder +
                  "” because either the former doesn’t exist, or the folder containing the latter doesn’t exist.");

    // A link moves as a link.
    ASSERT_TRUE(makeLink("c", dir / "link"));
    ASSERT_TRUE(fm()->moveItemAtURL(NSURL::fileURLWithPath(dir / "link", false), NSURL::fileURLWithPath(dir / "moved", false)));
    EXPECT_EQ(linkTarget(dir / "moved"), "c");
}

TEST(NSFileManagerMove, AcrossFileSystemsCopiesThenRemoves) {
    zrtest::TempDir dir;
    std::string other = otherFileSystem(dir.path());
    if (other.empty()) GTEST_SKIP() << "no second file system to move to";
    // The outside link dangles on purpose: a copy that tried to follow it would fail.
    makeTree(dir / "tree", "/nonexistent");
    NSErrorPtr error;
    // rename cannot cross file systems (EXDEV), so the tree has to be copied and the source
    // removed afterwards. The checks below cover both halves.
    bool moved = fm()->moveItemAtPath(dir / "tree", other + "/tree", &error);
    EXPECT_TRUE(moved) << (error ? error->description() : "");
    EXPECT_FALSE(exists(dir / "tree"));
    EXPECT_EQ(zrtest::readFile(other + "/tree/sub/deeper/c.txt"), "C");
    EXPECT_EQ(modeOf(other + "/tree/sub/b.txt"), 0600);
    EXPECT_EQ(modeOf(other + "/tree/sub"), 0750);
    EXPECT_EQ(linkTarget(other + "/tree/outside"), "/nonexistent");

    // An existing destination is refused there too.
    ASSERT_TRUE(zrtest::writeFile(dir / "x", "x"));
    EXPECT_FALSE(fm()->moveItemAtPath(dir / "x", other + "/tree/a.txt", &error));
    EXPECT_EQ(error->code(), NSFileWriteFileExistsError);
    EXPECT_TRUE(exists(dir / "x"));
    // This folder lies outside the temporary folder, so it is removed separately.
    fm()->removeItemAtPath(other);
}

TEST(NSFileManagerCopy, CopiesTreesWithModesTimesAndLinksAsLinks) {
    zrtest::TempDir dir;
    makeTree(dir / "tree", dir / "elsewhere");
    // A date well in the past cannot be confused with the moment of copying. It is a whole second,
    // so the comparison below can be exact.
    ASSERT_TRUE(fm()->setAttributes({{NSFileModificationDate, NSDate::dateWithTimeIntervalSince1970(1600000000)}},
                                    dir / "tree/a.txt"));
    NSErrorPtr error;
    ASSERT_TRUE(fm()->copyItemAtPath(dir / "tree", dir / "copy", &error)) << error->description();
    EXPECT_EQ(zrtest::readFile(dir / "copy/sub/deeper/c.txt"), "C");
    EXPECT_EQ(modeOf(dir / "copy/sub/b.txt"), 0600);
    EXPECT_EQ(modeOf(dir / "copy/sub"), 0750);
    // The relative target is kept as text, so the copied link leads to copy/sub and not back into
    // the original tree.
    EXPECT_EQ(linkTarget(dir / "copy/link"), "sub");
    EXPECT_EQ(linkTarget(dir / "copy/outside"), dir / "elsewhere");
    EXPECT_EQ((*fm()->attributesOfItemAtPath(dir / "copy/a.txt"))[NSFileModificationDate],
              Any(NSDate::dateWithTimeIntervalSince1970(1600000000)));
    // The original is untouched.
    EXPECT_EQ(zrtest::readFile(dir / "tree/a.txt"), "A");
}

TEST(NSFileManagerCopy, RefusesExistingDestinationsMissingSourcesAndCopiesIntoItself) {
    zrtest::TempDir dir;
    makeTree(dir / "tree", "/nonexistent");
    ASSERT_TRUE(zrtest::writeFile(dir / "taken", "T"));
    NSErrorPtr error;
    EXPECT_FALSE(fm()->copyItemAtPath(dir / "tree", dir / "taken", &error));
    EXPECT_EQ(error->code(), NSFileWriteFileExistsError);
    const std::string folder = NSString::lastPathComponent(dir.path());
    EXPECT_EQ(error->localizedDescription(),
              "“tree” couldn’t be copied to “" + folder + "” because an item with the same name already exists.");
    EXPECT_EQ(zrtest::readFile(dir / "taken"), "T");

    EXPECT_FALSE(fm()->copyItemAtPath(dir / "missing", dir / "new", &error));
    // A copy reports a missing source as a read failure, whereas removing or moving one gives
    // NSFileNoSuchFileError.
    EXPECT_EQ(error->code(), NSFileReadNoSuchFileError);
    EXPECT_FALSE(exists(dir / "new"));

    // A folder copied into its own subtree would keep meeting its growing copy, so the request
    // must be refused before the target is made.
    EXPECT_FALSE(fm()->copyItemAtPath(dir / "tree", dir / "tree/sub/inside", &error));
    EXPECT_FALSE(exists(dir / "tree/sub/inside"));
}

TEST(NSFileManagerCopy, AFailedCopyLeavesNothingBehind) {
    zrtest::TempDir dir;
    filestest::openUp(dir.path());
    makeTree(dir / "tree", "/nonexistent");
    ASSERT_EQ(::chmod((dir / "tree/sub/b.txt").c_str(), 0600), 0);
    // As root the unprivileged child cannot read the root-owned 0600 file;
    // as an ordinary user, make it unreadable to its owner.
    if (::geteuid() != 0) {
        // Mode 0 denies reading even to the owner, which is the user running the test in this
        // case.
        ASSERT_EQ(::chmod((dir / "tree/sub/b.txt").c_str(), 0), 0);
    }
    // When started as root, the child is already kept out of tree/sub, since that folder belongs
    // to root and 0750 grants others nothing. Either way the copy fails on reading after it has
    // begun at the top of the tree.
    std::string result = filestest::runUnprivileged([&] {
        NSErrorPtr error;
        if (NSFileManager::create()->copyItemAtPath(dir / "tree", dir / "copy", &error))
            return std::string("copied an unreadable file");
        if (error->code() != NSFileReadNoPermissionError) return "code " + std::to_string(error->code());
        // Whatever was copied before the failure has to be taken away again, including the top
        // folder.
        if (exists(dir / "copy")) return std::string("partial copy left behind");
        return std::string();
    });
    EXPECT_EQ(result, "");
}

TEST(NSFileManagerReplace, SwapsInTheNewItemWithTheOriginalsPermissions) {
    zrtest::TempDir dir;
    ASSERT_TRUE(zrtest::writeFile(dir / "battery.json", "old", 0640));
    ASSERT_TRUE(zrtest::writeFile(dir / "battery.json.tmp", "new", 0600));
    NSURLPtr result;
    NSErrorPtr error;
    // Contents come from the new item and the mode from the original: "new" with 0640, although
    // the temporary file had 0600. The temporary name is gone afterwards.
    ASSERT_TRUE(fm()->replaceItemAtURL(NSURL::fileURLWithPath(dir / "battery.json", false),
                                       NSURL::fileURLWithPath(dir / "battery.json.tmp", false), std::nullopt, 0,
                                       &result, &error))
        << error->description();
    EXPECT_EQ(zrtest::readFile(dir / "battery.json"), "new");
    EXPECT_EQ(modeOf(dir / "battery.json"), 0640);
    EXPECT_FALSE(exists(dir / "battery.json.tmp"));
    EXPECT_EQ(result->path(), dir / "battery.json");

    ASSERT_TRUE(zrtest::writeFile(dir / "next", "newer", 0600));
    // The two options reverse the defaults: the new file keeps its own 0600, and the displaced
    // file stays next to it as "backup". That backup reads "new", the result of the first
    // replacement.
    ASSERT_TRUE(fm()->replaceItemAtURL(NSURL::fileURLWithPath(dir / "battery.json", false),
                                       NSURL::fileURLWithPath(dir / "next", false), std::string("backup"),
                                       NSFileManagerItemReplacementUsingNewMetadataOnly |
                                           NSFileManagerItemReplacementWithoutDeletingBackupItem,
                                       nullptr, &error));
    EXPECT_EQ(zrtest::readFile(dir / "battery.json"), "newer");
    EXPECT_EQ(modeOf(dir / "battery.json"), 0600);
    EXPECT_EQ(zrtest::readFile(dir / "backup"), "new");

    // A missing replacement must be noticed without losing the original.
    EXPECT_FALSE(fm()->replaceItemAtURL(NSURL::fileURLWithPath(dir / "battery.json", false),
                                        NSURL::fileURLWithPath(dir / "missing", false), std::nullopt, 0, nullptr,
                                        &error));
    EXPECT_EQ(zrtest::readFile(dir / "battery.json"), "newer");
}

TEST(NSFileManagerTrash, MovesIntoTheUsersTrashWithARecord) {
    zrtest::TempDir dir;
    // Points the trash at the temporary folder, so the test does not touch the user's real one.
    zrtest::ScopedEnv dataHome("XDG_DATA_HOME", (dir / "data").c_str());
    ASSERT_TRUE(zrtest::writeFile(dir / "one/report.txt", "1"));
    ASSERT_TRUE(zrtest::writeFile(dir / "two/report.txt", "2"));
    NSURLPtr first, second;
    NSErrorPtr error;
    ASSERT_TRUE(fm()->trashItemAtURL(NSURL::fileURLWithPath(dir / "one/report.txt", false), &first, &error))
        << error->description();
    ASSERT_TRUE(fm()->trashItemAtURL(NSURL::fileURLWithPath(dir / "two/report.txt", false), &second, &error));
    EXPECT_EQ(first->path(), dir / "data/Trash/files/report.txt");
    // Both items are called report.txt, so the second gets a number before its extension. Its
    // record must carry the same changed name plus .trashinfo.
    EXPECT_EQ(second->path(), dir / "data/Trash/files/report 2.txt");
    EXPECT_EQ(zrtest::readFile(second->path()), "2");
    EXPECT_FALSE(exists(dir / "one/report.txt"));
    std::string record = zrtest::readFile(dir / "data/Trash/info/report 2.txt.trashinfo");
    // rfind with position 0 can match only at the start, so this is a prefix test. The deletion
    // date after it varies and is left out.
    EXPECT_EQ(record.rfind("[Trash Info]\nPath=" + dir / "two/report.txt" + "\nDeletionDate=", 0), 0u) << record;
    EXPECT_FALSE(fm()->trashItemAtURL(NSURL::fileURLWithPath(dir / "missing", false), nullptr, &error));
}
