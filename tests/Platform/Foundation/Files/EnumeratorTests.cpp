/*
 * Checks folder listings and deep walks of NSFileManager against a small sample tree with hidden
 * entries, a package, nested folders and a link. makeSample() builds the tree, and the cases then
 * walk it by path or by URL and compare the entries found. Results are mostly collected into sets,
 * because the order among siblings is not fixed; only a folder coming before its contents is
 * checked as an order. Other cases cover skipping, resource values and how errors reach the
 * handler or the error argument.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <sys/stat.h>

#include "FilesTestSupport.h"
#include "Foundation/NSFileManager.h"
#include "Support/TestSupport.h"

using filestest::makeFolder;
using filestest::makeLink;

namespace {
using filestest::fm;

// root/{file.txt, .hidden, docs/{a.txt, deep/b.txt}, Tool.app/Contents/Info.plist, linked -> docs, .dot/x}
void makeSample(const std::string& root) {
    // Only the root is made explicitly; docs, deep, Contents and .dot come into being through
    // writeFile(). The tree has 12 entries below the root, and later cases depend on that number
    // and on the file lengths. A failed ASSERT leaves this helper only, not the calling test.
    ASSERT_TRUE(makeFolder(root));
    ASSERT_TRUE(zrtest::writeFile(root + "/file.txt", "12345"));
    ASSERT_TRUE(zrtest::writeFile(root + "/.hidden", "h"));
    ASSERT_TRUE(zrtest::writeFile(root + "/docs/a.txt", "a"));
    ASSERT_TRUE(zrtest::writeFile(root + "/docs/deep/b.txt", "b"));
    ASSERT_TRUE(zrtest::writeFile(root + "/Tool.app/Contents/Info.plist", "p"));
    ASSERT_TRUE(zrtest::writeFile(root + "/.dot/x", "x"));
    // The target is relative, so the link holds just the 4 bytes "docs". That length is part of
    // the size total checked later.
    ASSERT_TRUE(makeLink("docs", root + "/linked"));
}

// Cuts the root and the slash after it from each path, so with root /t/root the path
// /t/root/docs/a.txt becomes docs/a.txt. The root must be given without a closing slash. This uses
// up the enumerator.
std::set<std::string> relativeURLPaths(const NSDirectoryEnumeratorPtr& enumerator, const std::string& root) {
    std::set<std::string> seen;
    while (auto url = enumerator->nextURL()) seen.insert(url->path().substr(root.size() + 1));
    return seen;
}
}  // namespace

TEST(NSDirectoryEnumerator, DeepPathsWithoutEnteringLinks) {
    zrtest::TempDir dir;
    makeSample(dir / "root");
    auto enumerator = fm()->enumeratorAtPath(dir / "root");
    // Kept as a list too, since the set loses both the order and any repeats.
    std::vector<std::string> order = enumerator->allObjects();
    std::set<std::string> seen(order.begin(), order.end());
    // The link is listed as an entry of its own, but nothing below it, such as linked/a.txt, may
    // appear.
    std::set<std::string> expected = {"file.txt",       ".hidden", "docs",   "docs/a.txt",           "docs/deep",
                                      "docs/deep/b.txt", "Tool.app", "Tool.app/Contents", "Tool.app/Contents/Info.plist",
                                      "linked",         ".dot",    ".dot/x"};
    EXPECT_EQ(seen, expected);
    // The set would hide an entry reported twice; comparing the lengths brings it to light.
    EXPECT_EQ(order.size(), expected.size());
    // A folder comes before what it holds.
    auto at = [&](const std::string& p) { return std::find(order.begin(), order.end(), p) - order.begin(); };
    EXPECT_LT(at("docs"), at("docs/deep"));
    EXPECT_LT(at("docs/deep"), at("docs/deep/b.txt"));

    auto subpaths = fm()->subpathsOfDirectoryAtPath(dir / "root");
    ASSERT_TRUE(subpaths);
    EXPECT_EQ(std::set<std::string>(subpaths->begin(), subpaths->end()), expected);
}

TEST(NSDirectoryEnumerator, SkipDescendantsAndLevels) {
    zrtest::TempDir dir;
    makeSample(dir / "root");
    auto enumerator = fm()->enumeratorAtPath(dir / "root");
    std::set<std::string> seen;
    while (auto next = enumerator->nextObject()) {
        seen.insert(*next);
        if (*next == "docs") {
            // Direct children of the root are at level 1, so Info.plist, inside Tool.app and
            // Contents, is at level 3.
            EXPECT_EQ(enumerator->level(), 1u);
            EXPECT_EQ(*(*enumerator->fileAttributes())[NSFileType].asString(), NSFileTypeDirectory);
            // Applies to the entry just returned, so it has to be called before the next
            // nextObject(). The folder itself has already been reported and stays in the results.
            enumerator->skipDescendants();
        }
        if (*next == "Tool.app/Contents/Info.plist") {
            EXPECT_EQ(enumerator->level(), 3u);
        }
    }
    EXPECT_TRUE(seen.count("docs"));
    EXPECT_FALSE(seen.count("docs/a.txt"));
    EXPECT_FALSE(seen.count("docs/deep"));
    EXPECT_TRUE(seen.count("Tool.app/Contents/Info.plist"));
    // These attributes belong to the folder the walk started from, and are still available once
    // the walk has ended.
    EXPECT_EQ(*(*enumerator->directoryAttributes())[NSFileType].asString(), NSFileTypeDirectory);
}

TEST(NSDirectoryEnumerator, OptionsSkipHiddenPackagesAndSubfolders) {
    zrtest::TempDir dir;
    const std::string root = dir / "root";
    makeSample(root);
    auto url = NSURL::fileURLWithPath(root, true);
    // Skipping a hidden folder skips its contents too: .dot/x is gone although x itself is not
    // hidden. That leaves 9 of the 12 entries.
    EXPECT_EQ(relativeURLPaths(fm()->enumeratorAtURL(url, {}, NSDirectoryEnumerationSkipsHiddenFiles), root),
              (std::set<std::string>{"file.txt", "docs", "docs/a.txt", "docs/deep", "docs/deep/b.txt", "Tool.app",
                                     "Tool.app/Contents", "Tool.app/Contents/Info.plist", "linked"}));
    // The package is still listed, and only the two entries inside it disappear, which takes the 9
    // down to 7.
    EXPECT_EQ(relativeURLPaths(fm()->enumeratorAtURL(url, {}, NSDirectoryEnumerationSkipsPackageDescendants |
                                                                  NSDirectoryEnumerationSkipsHiddenFiles),
                               root),
              (std::set<std::string>{"file.txt", "docs", "docs/a.txt", "docs/deep", "docs/deep/b.txt", "Tool.app",
                                     "linked"}));
    // Only the top level remains. Hidden entries are back because this option does not concern
    // them.
    EXPECT_EQ(relativeURLPaths(fm()->enumeratorAtURL(url, {}, NSDirectoryEnumerationSkipsSubdirectoryDescendants), root),
              (std::set<std::string>{"file.txt", ".hidden", "docs", "Tool.app", "linked", ".dot"}));
}

TEST(NSDirectoryEnumerator, URLsCarryTheRequestedResourceValues) {
    zrtest::TempDir dir;
    const std::string root = dir / "root";
    makeSample(root);
    auto enumerator = fm()->enumeratorAtURL(NSURL::fileURLWithPath(root, true),
                                            {NSURLIsDirectoryKey, NSURLFileSizeKey, NSURLIsSymbolicLinkKey,
                                             NSURLIsPackageKey, NSURLNameKey},
                                            0);
    std::size_t total = 0;
    int count = 0;
    while (auto url = enumerator->nextURL()) {
        ++count;
        // Declared inside the loop so that they start out null each time. A size left over from
        // the previous file would otherwise spoil the null check for folders.
        Any isDirectory, size, name;
        ASSERT_TRUE(url->getResourceValue(&isDirectory, NSURLIsDirectoryKey));
        ASSERT_TRUE(url->getResourceValue(&name, NSURLNameKey));
        EXPECT_EQ(*name.asString(), url->lastPathComponent());
        EXPECT_EQ(url->hasDirectoryPath(), *isDirectory.asBool());
        // The result is not asserted here, because a folder has no size to give; the branches
        // below check the value instead.
        url->getResourceValue(&size, NSURLFileSizeKey);
        if (*isDirectory.asBool()) {
            EXPECT_TRUE(size.isNull()) << url->path();
        } else {
            ASSERT_TRUE(size.asUnsigned()) << url->path();
            total += *size.asUnsigned();
        }
        // The link is described as itself and not as the folder it points to, so it is no
        // directory and adds its own length to the total.
        if (url->lastPathComponent() == "linked") {
            Any link;
            url->getResourceValue(&link, NSURLIsSymbolicLinkKey);
            EXPECT_TRUE(*link.asBool());
        }
        if (url->lastPathComponent() == "Tool.app") {
            Any package;
            url->getResourceValue(&package, NSURLIsPackageKey);
            EXPECT_TRUE(*package.asBool());
        }
    }
    // Five folders without a size and seven entries with one.
    EXPECT_EQ(count, 12);
    // file.txt 5 + .hidden 1 + a 1 + b 1 + Info.plist 1 + x 1 + the link's own 4 bytes.
    EXPECT_EQ(total, 14u);
}

TEST(NSDirectoryEnumerator, TheHandlerHearsOfUnreadableFoldersAndDecides) {
    zrtest::TempDir dir;
    // Done before switching to the unprivileged run, which has to create its tree inside this
    // folder.
    filestest::openUp(dir.path());
    // Permission bits do not stop the superuser, so the closed folder is only closed when the body
    // runs without privileges. The body reports its outcome as text, and an empty text means
    // success.
    std::string result = filestest::runUnprivileged([&] {
        std::string root = dir / "root";
        if (!makeFolder(root) || !zrtest::writeFile(root + "/closed/secret", "s") ||
            !zrtest::writeFile(root + "/open/file", "f") || ::chmod((root + "/closed").c_str(), 0) != 0)
            return std::string("setup failed");
        auto manager = NSFileManager::create();
        std::vector<std::string> reported;
        // Returning true from the handler tells the walk to go on past the folder it could not
        // read.
        auto goOn = manager->enumeratorAtURL(NSURL::fileURLWithPath(root, true), {}, 0,
                                             [&](const NSURLPtr& url, const NSErrorPtr& error) {
                                                 reported.push_back(url->path() + " " + std::to_string(error->code()));
                                                 return true;
                                             });
        std::set<std::string> seen;
        while (auto next = goOn->nextObject()) seen.insert(*next);
        ::chmod((root + "/closed").c_str(), 0755);
        // Exactly one report is expected, written as the path, a space and the error code. The
        // folder's mode has already been put back at this point, so no early return leaves it
        // closed.
        if (reported != std::vector<std::string>{root + "/closed 257"}) return "reported " + std::to_string(reported.size());
        // The closed folder itself must be listed, as its name comes from the readable root; only
        // what it holds stays out of reach.
        if (!seen.count(root + "/open/file") || !seen.count(root + "/closed")) return std::string("entries missing");
        if (seen.count(root + "/closed/secret")) return std::string("read a closed folder");
        return std::string();
    });
    EXPECT_EQ(result, "");
}

TEST(NSDirectoryEnumerator, MissingFolderEndsAtOnceWithAnError) {
    zrtest::TempDir dir;
    NSErrorPtr reported;
    auto enumerator = fm()->enumeratorAtURL(NSURL::fileURLWithPath(dir / "missing", true), {}, 0,
                                            [&](const NSURLPtr&, const NSErrorPtr& error) {
                                                reported = error;
                                                return true;
                                            });
    // There is nothing to walk, so the first call already returns null, even though the handler
    // asked to go on.
    EXPECT_EQ(enumerator->nextURL(), nullptr);
    // Stops the test before the next line would dereference a null error.
    ASSERT_TRUE(reported);
    EXPECT_EQ(reported->code(), NSFileReadNoSuchFileError);
    NSErrorPtr error;
    EXPECT_FALSE(fm()->subpathsOfDirectoryAtPath(dir / "missing", &error));
    EXPECT_EQ(error->localizedDescription(), "The folder “missing” doesn’t exist.");
}

TEST(NSFileManagerListing, ContentsOfAFolder) {
    zrtest::TempDir dir;
    makeSample(dir / "root");
    auto names = fm()->contentsOfDirectoryAtPath(dir / "root");
    ASSERT_TRUE(names);
    // The plain listing goes one level deep, includes hidden names and gives names without the
    // folder's path.
    EXPECT_EQ(std::set<std::string>(names->begin(), names->end()),
              (std::set<std::string>{"file.txt", ".hidden", "docs", "Tool.app", "linked", ".dot"}));

    auto urls = fm()->contentsOfDirectoryAtURL(NSURL::fileURLWithPath(dir / "root", true), {NSURLIsHiddenKey},
                                               NSDirectoryEnumerationSkipsHiddenFiles);
    ASSERT_TRUE(urls);
    // The six entries of the root less .hidden and .dot.
    EXPECT_EQ(urls->size(), 4u);
    for (const auto& url : *urls) {
        Any hidden;
        ASSERT_TRUE(url->getResourceValue(&hidden, NSURLIsHiddenKey));
        EXPECT_FALSE(*hidden.asBool());
    }

    NSErrorPtr error;
    EXPECT_FALSE(fm()->contentsOfDirectoryAtPath(dir / "nothing", &error));
    EXPECT_EQ(error->code(), NSFileReadNoSuchFileError);
    EXPECT_EQ(error->localizedDescription(), "The folder “nothing” doesn’t exist.");
    // A path that leads to a file instead of a folder fails as well.
    EXPECT_FALSE(fm()->contentsOfDirectoryAtPath(dir / "root/file.txt", &error));
}
