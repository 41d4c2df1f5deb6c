/*
 * Tests the grants themselves, without panels: how they are saved, found again, renewed and
 * dropped. A grant is bookmark data in a dictionary in the user defaults, under the item's URL
 * text. Starting access looks for the nearest stored ancestor and resolves its data; a stale
 * record is replaced and a broken one removed, so a lookup can change what is stored. Some later
 * tests call the bookmark functions directly to check the records, and the last one covers the
 * versions that offer the root option.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "AppKit/NSButton.h"
#include "Dispatch/Clock.h"
#include "FileAccessTestSupport.h"
#include "Foundation/NSRunLoop.h"
#include "Foundation/NSURLBookmarks.h"
#include "Platform/DBus/support/MainLoopWait.h"
#include "ZrFileAccess/ZrFileAccess.h"

namespace {

namespace fs = std::filesystem;
using zrtest::FileAccessTest;

std::string folderKey(const std::string& path) { return NSURL::fileURLWithPath(path, true)->absoluteString(); }

class Grants : public FileAccessTest {
protected:
    Grants() {
        fs::create_directories(documents + "/Reports");
        zrtest::writeFile(documents + "/Reports/2024.txt", "x");
    }
    // Grants `path` as a request with the panel answering it would.
    void grant(const std::string& path) { ASSERT_TRUE(access->saveBookmark(NSURL::fileURLWithPath(path), false)); }
    // Keys come in the dictionary's own order, and the test for restoring compares two of them in
    // that order.
    std::vector<std::string> storedKeys() const {
        std::vector<std::string> keys;
        for (const auto& [key, value] : access->storedBookmarks()) keys.push_back(key);
        return keys;
    }
    std::string documents = dir / "home/name/Documents";
    std::shared_ptr<ZrFileAccess> access = std::make_shared<ZrFileAccess>();
};

// A grant reaches downwards only: the folder itself and what lies below it are covered, but not
// its parent or an unrelated path.
TEST_F(Grants, AStoredFolderCoversEverythingBelowIt) {
    grant(documents);
    EXPECT_EQ(storedKeys(), std::vector<std::string>{folderKey(documents)});
    EXPECT_EQ(folderKey(documents).back(), '/');
    EXPECT_TRUE(access->startAccessing(documents + "/Reports/2024.txt"));
    EXPECT_TRUE(access->startAccessing(documents));
    EXPECT_FALSE(access->startAccessing(dir / "home/name"));
    EXPECT_FALSE(access->startAccessing(dir / "elsewhere"));
}

TEST_F(Grants, TheNearestStoredAncestorAnswers) {
    grant(documents);
    grant(documents + "/Reports");
    auto nearest = access->bookmarkData(NSURL::fileURLWithPath(documents + "/Reports/2024.txt"));
    // The pointer taken next points into this dictionary, so the dictionary is kept in a local for
    // as long as the pointer is used.
    const AnyDictionary stored = access->storedBookmarks();
    const NSData* reports = stored.at(folderKey(documents + "/Reports")).asData();
    ASSERT_TRUE(nearest && reports);
    EXPECT_EQ(nearest->vector(), reports->vector());
}

// First the whole entry has the wrong type, then a single value under a correct key. Both must
// read as no grant instead of failing.
TEST_F(Grants, StoredValuesOfOtherTypesCountAsNothing) {
    auto defaults = NSUserDefaults::standardUserDefaults();
    defaults->setObject(Any("not a dictionary"), kZrBookmarkDatasKey);
    EXPECT_TRUE(access->storedBookmarks().empty());
    EXPECT_FALSE(access->startAccessing(documents));
    defaults->setObject(Any(AnyDictionary{{folderKey(documents), Any("text, not data")}}), kZrBookmarkDatasKey);
    EXPECT_FALSE(access->bookmarkData(NSURL::fileURLWithPath(documents)));
    EXPECT_FALSE(access->startAccessing(documents + "/Reports"));
}

// The key is right but the data was not made by the bookmark function. The request is for a file
// two levels further down, so the entry to remove is the ancestor's, not one for the requested
// path.
TEST_F(Grants, AForgedGrantIsRemovedEvenWhenItSitsAboveTheRequestedItem) {
    auto defaults = NSUserDefaults::standardUserDefaults();
    defaults->setObject(Any(AnyDictionary{{folderKey(documents), Any(NSData::fromString("forged\nabc"))}}),
                        kZrBookmarkDatasKey);
    EXPECT_FALSE(access->startAccessing(documents + "/Reports/2024.txt"));
    EXPECT_TRUE(storedKeys().empty());
    // Searching backwards from position 0 can match only at the start, so this checks that the
    // output begins with the message.
    EXPECT_EQ(output().rfind("Error resolving bookmark data: ", 0), 0u) << output();
}

// The path still exists but now leads to a different folder. That makes the record stale, not
// broken: access is given, and new data is stored under the same key.
TEST_F(Grants, AReplacedFolderIsStaleAndItsGrantRenewed) {
    grant(documents);
    // Copies the data, since the lookup below replaces the stored entry.
    auto before = *access->storedBookmarks()[folderKey(documents)].asData();
    fs::rename(documents, dir / "old");
    fs::create_directories(documents);
    EXPECT_TRUE(access->startAccessing(documents + "/new.txt"));
    EXPECT_EQ(storedKeys(), std::vector<std::string>{folderKey(documents)});
    EXPECT_NE(access->storedBookmarks()[folderKey(documents)].asData()->vector(), before.vector());
    NSErrorPtr error;
    auto resolved = NSURLResolveBookmarkData(*access->storedBookmarks()[folderKey(documents)].asData(), 1280, &error);
    ASSERT_TRUE(resolved);
    EXPECT_FALSE(resolved->isStale);
}

// Unlike a replaced folder, a missing one leaves nothing to make a new record from, so the grant
// is dropped and access refused.
TEST_F(Grants, AMissingFolderBreaksItsGrant) {
    grant(documents + "/Reports");
    fs::remove_all(documents + "/Reports");
    EXPECT_FALSE(access->startAccessing(documents + "/Reports/2024.txt"));
    EXPECT_TRUE(storedKeys().empty());
    EXPECT_NE(output().find("Error resolving bookmark data: "), std::string::npos);
}

// The only key is that of the real folder. "link/Reports/2024.txt" can match it only once the link
// has been followed.
TEST_F(Grants, ALinkedPathFindsTheGrantOfItsTarget) {
    grant(documents);
    fs::create_directory_symlink(documents, dir / "link");
    EXPECT_TRUE(access->startAccessing(dir / "link/Reports/2024.txt"));
}

TEST_F(Grants, SavingAMissingItemReportsAndStoresNothing) {
    EXPECT_FALSE(access->saveBookmark(NSURL::fileURLWithPath(dir / "missing"), false));
    EXPECT_TRUE(storedKeys().empty());
    EXPECT_EQ(output().rfind("Error saving bookmark data: ", 0), 0u);
}

// Sets up one grant of each kind: Documents is unchanged, Reports has been replaced by a new
// folder and "gone" is deleted. Restoring keeps the first, renews the second and removes the
// third. Replacing Reports does not make its parent's grant stale.
TEST_F(Grants, RestoringRenewsStaleGrantsAndDropsBrokenOnes) {
    grant(documents);
    grant(documents + "/Reports");
    fs::create_directories(dir / "gone");
    grant(dir / "gone");
    fs::remove_all(dir / "gone");
    fs::rename(documents + "/Reports", dir / "moved");
    fs::create_directories(documents + "/Reports");
    auto before = *access->storedBookmarks()[folderKey(documents + "/Reports")].asData();
    access->restoreAccess();
    EXPECT_EQ(storedKeys(), (std::vector<std::string>{folderKey(documents), folderKey(documents + "/Reports")}));
    EXPECT_NE(access->storedBookmarks()[folderKey(documents + "/Reports")].asData()->vector(), before.vector());
    EXPECT_NE(output().find("Error resolving bookmark data: "), std::string::npos);
}

TEST_F(Grants, RevokingRemovesOnlyTheExactEntryAndRevokingAllRemovesTheKey) {
    grant(documents);
    grant(documents + "/Reports");
    // Starting access would find the grant for Reports from this path, but revoking does not look
    // upwards, so both entries stay.
    access->revokeAccess(documents + "/Reports/2024.txt");
    EXPECT_EQ(storedKeys().size(), 2u);
    access->revokeAccess(documents);
    EXPECT_EQ(storedKeys(), std::vector<std::string>{folderKey(documents + "/Reports")});
    access->revokeAllAccess();
    // Makes the check read the defaults afresh, so it sees what was stored and not the object just
    // changed.
    NSUserDefaults::resetStandardUserDefaults();
    EXPECT_FALSE(NSUserDefaults::standardUserDefaults()->objectForKey(kZrBookmarkDatasKey));
}

// The first grant creates the key file. The mask leaves out the file type bits, and 0600 lets only
// the owner read or write it.
TEST_F(Grants, TheKeyFileIsPrivate) {
    grant(documents);
    struct stat st {};
    ASSERT_EQ(stat((dir / "data/velmora/bookmark-key").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(st.st_size, 32);
}

// The record is made with the key below "data"; pointing XDG_DATA_HOME elsewhere then brings in
// another key. The folder itself is unchanged, so the key alone makes resolving fail.
TEST_F(Grants, AGrantMadeUnderAnotherKeyFailsItsCheck) {
    auto data = NSURLBookmarkData(NSURL::fileURLWithPath(documents), NSURLBookmarkCreationWithSecurityScope, nullptr);
    ASSERT_TRUE(data);
    zrtest::ScopedEnv otherUser("XDG_DATA_HOME", (dir / "other").c_str());
    NSErrorPtr error;
    EXPECT_FALSE(NSURLResolveBookmarkData(*data, 1280, &error));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code(), 259);
}

TEST_F(Grants, TamperedOrOversizedRecordsAreRefused) {
    auto data = NSURLBookmarkData(NSURL::fileURLWithPath(documents), NSURLBookmarkCreationWithSecurityScope, nullptr);
    ASSERT_TRUE(data);
    std::string text = data->string();
    std::string other = text;
    // Needs the path to stand in the record as plain text; if it were not found, replace would
    // throw. The new path exists too, so a missing folder cannot be the reason for the refusal.
    other.replace(other.find(documents), documents.size(), dir / "home");
    std::string flipped = text;
    // Picks a digit that differs from the present last character, so the record is changed in
    // every case.
    flipped.back() = flipped.back() == '0' ? '1' : '0';
    for (const std::string& bad : {other, flipped, std::string(), std::string("{}"), std::string(9000, 'a')}) {
        NSErrorPtr error;
        EXPECT_FALSE(NSURLResolveBookmarkData(NSData::fromString(bad), 1280, &error)) << bad.substr(0, 60);
        EXPECT_TRUE(error);
    }
}

// One cut-off would not do: 14.8 is without the option while the later 15.0 has it. Version 14 has
// it up to 14.7 and version 15 up to 15.6, and the patch number does not matter, as 14.7.9 and
// 15.6.9 show.
TEST(RootFolderOption, AvailableByVersion) {
    struct Case {
        OperatingSystemVersion version;
        bool available;
    } cases[] = {{{10, 14, 0}, true},  {{14, 7, 0}, true},  {{14, 8, 0}, false}, {{15, 0, 0}, true},
                 {{15, 2, 0}, true},   {{15, 3, 0}, true},  {{15, 6, 0}, true},  {{15, 7, 0}, false},
                 {{26, 0, 0}, false},  {{14, 7, 9}, true},  {{15, 6, 9}, true}};
    for (const auto& c : cases)
        EXPECT_EQ(ZrFileAccess::rootPathAuthIsAvailableOn(c.version), c.available)
            << OperatingSystemVersionDescription(c.version);
    // The method without an argument goes by the current system version, which this override sets.
    zrtest::ScopedMacOSVersion older("15.2");
    EXPECT_TRUE(std::make_shared<ZrFileAccess>()->rootPathAuthIsAvailable());
}

}  // namespace
