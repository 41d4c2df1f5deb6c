/*
 * Runs the path and URL helpers against a small tree in a temporary folder. One group tells
 * folders, packages and plain files apart by what is on disk; another judges a file's type by its
 * extension, with an older lookup as the fallback or, under an emulated earlier system, as the
 * sole judge. The last group climbs from given items to an existing or common folder. Where a
 * helper has a path form and a URL form, the same rows often go through both.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "Sources/ZrKit/KitTestSupport.h"
#include "Support/TestSupport.h"
#include "ZrKit/FileHelpers.h"

namespace {

namespace fs = std::filesystem;

// A small tree: an application bundle, a plain folder with files of a few
// kinds, and a regular file that only looks like a bundle by its name.
class FileHelpersTest : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(dir / "Tool.app/Contents/MacOS");
        fs::create_directories(dir / "plain/sub");
        // The files hold just "x", so a photo is recognised by its extension and not by its
        // content.
        for (const char* name : {"plain/photo.JPG", "plain/notes.txt", "plain/data.xyz", "plain/README",
                                 "plain/fake.app", "plain/sub/page.html"})
            ASSERT_TRUE(zrtest::writeFile(dir / name, "x"));
    }
    std::string path(const std::string& relative) const { return dir / relative; }
    NSURLPtr url(const std::string& relative) const { return NSURL::fileURLWithPath(dir / relative); }

    zrtest::TempDir dir;
};

TEST_F(FileHelpersTest, SharedFileManagerIsTheDefaultOne) {
    EXPECT_EQ(fm(), NSFileManager::defaultManager());
    // Comparing addresses shows that a reference to one kept pointer is handed out.
    EXPECT_EQ(&fm(), &fm());
}

// A name ending in .app is not enough: the regular file fake.app is neither folder nor package.
// Tool.app is a folder and a package, which rules it out as a plain folder.
TEST_F(FileHelpersTest, FolderAndPackageTests) {
    struct Row {
        const char* item;
        bool directory, package, plainFolder;
    } rows[] = {
        {"Tool.app", true, true, false},   {"plain", true, false, true},       {"plain/notes.txt", false, false, false},
        {"missing", false, false, false}, {"plain/fake.app", false, false, false},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(IsDirectory(path(row.item)), row.directory) << row.item;
        EXPECT_EQ(IsPackage(path(row.item)), row.package) << row.item;
        EXPECT_EQ(IsDirectoryNotPackage(path(row.item)), row.plainFolder) << row.item;
        EXPECT_EQ(IsDirectory(url(row.item)), row.directory) << row.item;
        EXPECT_EQ(IsPackage(url(row.item)), row.package) << row.item;
        EXPECT_EQ(IsDirectoryNotPackage(url(row.item)), row.plainFolder) << row.item;
    }
}

// One matching entry suffices, unknown identifiers are passed over and an empty list matches
// nothing. Folders, missing files and files without an extension are refused whatever is asked,
// even README for public.data.
TEST_F(FileHelpersTest, ConformanceByIdentifierTexts) {
    struct Row {
        const char* item;
        std::vector<std::string> types;
        bool expected;
    } rows[] = {
        {"plain/photo.JPG", {"public.image"}, true},  // the extension is lower-cased first
        {"plain/photo.JPG", {"public.jpeg"}, true},
        {"plain/photo.JPG", {"public.data", "public.png"}, true},
        {"plain/photo.JPG", {"public.png", "public.text"}, false},
        {"plain/photo.JPG", {"no.such.type", "public.image"}, true},
        {"plain/photo.JPG", {"no.such.type", "neither.this"}, false},
        {"plain/photo.JPG", {}, false},
        {"plain/notes.txt", {"public.text"}, true},
        // The file's type must conform to the entry, not the entry to it.
        {"plain/notes.txt", {"public.utf8-plain-text"}, false},
        {"plain/data.xyz", {"public.data"}, true},
        {"plain/data.xyz", {"public.image"}, false},
        {"plain/sub/page.html", {"public.text"}, true},
        {"plain/README", {"public.data"}, false},
        {"plain", {"public.folder", "public.item"}, false},
        {"Tool.app", {"com.apple.application-bundle"}, false},
        {"missing.jpg", {"public.image"}, false},
        // No data type has the extension "app": the older lookup decides.
        {"plain/fake.app", {"com.apple.package"}, true},
        {"plain/fake.app", {"public.data"}, false},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(FileIsAnyOfTypes(path(row.item), row.types), row.expected) << row.item;
        // The form for a single type can only be compared on rows with exactly one entry.
        if (row.types.size() == 1) {
            EXPECT_EQ(FileIsType(path(row.item), row.types[0]), row.expected) << row.item;
            EXPECT_EQ(FileIsType(url(row.item), row.types[0]), row.expected) << row.item;
        }
    }
}

TEST_F(FileHelpersTest, BeforeMacOS11TheOlderLookupDecidesAlone) {
    // Any version below 11 would do; the scope puts the real setting back at the end of the test.
    zrtest::ScopedMacOSVersion version("10.15");
    EXPECT_TRUE(FileIsType(path("plain/photo.JPG"), std::string("public.image")));
    EXPECT_FALSE(FileIsType(path("plain/photo.JPG"), std::string("public.text")));
    EXPECT_TRUE(FileIsType(path("plain/data.xyz"), std::string("public.data")));
    // The answer is the same as on newer systems, where this file reaches the older lookup as a
    // fallback.
    EXPECT_TRUE(FileIsType(path("plain/fake.app"), std::string("com.apple.package")));
}

TEST_F(FileHelpersTest, ConformanceByTypeValues) {
    EXPECT_TRUE(FileIsType(path("plain/photo.JPG"), UTType::image()));
    EXPECT_TRUE(FileIsType(url("plain/photo.JPG"), UTType::jpeg()));
    EXPECT_FALSE(FileIsType(path("plain/photo.JPG"), UTType::png()));
    // The image type fails and the text type matches, so the search goes on after a miss.
    EXPECT_TRUE(FileIsAnyOfTypes(path("plain/notes.txt"), std::vector<UTType>{UTType::image(), UTType::text()}));
    EXPECT_FALSE(FileIsAnyOfTypes(path("plain/notes.txt"), std::vector<UTType>{}));
    EXPECT_FALSE(FileIsType(path("plain"), UTType::folder()));
    EXPECT_FALSE(FileIsType(path("plain/README"), UTType::data()));
    // Without a data type for the extension there is no second lookup.
    EXPECT_FALSE(FileIsType(path("plain/fake.app"), UTType::package()));
}

TEST_F(FileHelpersTest, ExistingFolderClimbsToWhatExists) {
    EXPECT_EQ(ExistingFolder(url("plain"))->path(), path("plain"));
    // An existing file leads to the folder that holds it, not to itself.
    EXPECT_EQ(ExistingFolder(url("plain/notes.txt"))->path(), path("plain"));
    // file.txt, deeper and gone are all missing, so the climb takes three steps before it reaches
    // plain.
    EXPECT_EQ(ExistingFolder(url("plain/gone/deeper/file.txt"))->path(), path("plain"));
    // The ".." is resolved, giving plain and not plain/sub/.. as the result.
    EXPECT_EQ(ExistingFolder(url("plain/sub/../notes.txt"))->path(), path("plain"));
    // The root has no parent to climb to and is returned as it is.
    EXPECT_EQ(ExistingFolder(NSURL::fileURLWithPath("/"))->path(), "/");
}

TEST_F(FileHelpersTest, TopUrlIsTheCommonFolder) {
    // With nothing to compare, the root is the answer.
    EXPECT_EQ(TopUrl({})->path(), "/");
    EXPECT_EQ(TopUrl({url("plain/notes.txt")})->path(), path("plain"));
    // A missing file is treated like an existing one: the result is the folder it would be in.
    EXPECT_EQ(TopUrl({url("plain/missing.txt")})->path(), path("plain"));
    EXPECT_EQ(TopUrl({url("plain/sub/page.html"), url("plain/photo.JPG")})->path(), path("plain"));
    // The two items share nothing below the temporary folder, so that folder is the result.
    EXPECT_EQ(TopUrl({url("plain/sub"), url("Tool.app/Contents/MacOS")})->path(), dir.path());
    EXPECT_EQ(TopUrl({url("plain"), NSURL::fileURLWithPath("/usr/bin")})->path(), "/");
    // One folder lies inside the other, so the outer one is itself the common folder.
    auto top = TopUrl({url("plain/sub"), url("plain")});
    EXPECT_EQ(top->path(), path("plain"));
    EXPECT_TRUE(top->hasDirectoryPath());
}

TEST_F(FileHelpersTest, TopPathTakesTexts) {
    // Empty and "." texts lead to no folder of their own, and the result is the root, as for an
    // empty list.
    EXPECT_EQ(TopPath({"", "."}), "/");
    EXPECT_EQ(TopPath({path("plain/notes.txt"), path("plain/sub/page.html")}), path("plain"));
    EXPECT_EQ(TopPath({}), "/");
}

TEST_F(FileHelpersTest, ParentFormsStartFromTheParents) {
    EXPECT_EQ(ParentPath({path("plain")})->path(), dir.path());
    // The parents are plain and the temporary folder, whose common folder is the latter. TopUrl
    // gives plain for the same two items, which is the difference between the forms.
    EXPECT_EQ(ParentUrl({url("plain/sub"), url("plain")})->path(), dir.path());
    // The parents are plain/sub and plain, so the result is plain.
    EXPECT_EQ(ParentUrl({url("plain/sub/page.html"), url("plain/sub")})->path(), path("plain"));
    EXPECT_EQ(ParentPath({"", "."})->path(), "/");
}

}  // namespace
