#include <gtest/gtest.h>

#include <sys/stat.h>

#include "FilesTestSupport.h"
#include "Foundation/NSURL.h"
#include "Support/TestSupport.h"

namespace {
Any value(const NSURLPtr& url, const char* key) {
    Any result;
    EXPECT_TRUE(url->getResourceValue(&result, key)) << url->path() << " " << key;
    return result;
}
}  // namespace

TEST(NSURLResourceValues, KindsOfItems) {
    zrtest::TempDir dir;
    ASSERT_TRUE(zrtest::writeFile(dir / "Tool.app/Contents/Info.plist", "p"));
    ASSERT_TRUE(zrtest::writeFile(dir / "plain/file.txt", "12345"));
    ASSERT_TRUE(zrtest::writeFile(dir / ".secret", "s"));
    ASSERT_TRUE(filestest::makeLink("plain", dir / "link"));

    auto app = NSURL::fileURLWithPath(dir / "Tool.app");
    EXPECT_EQ(value(app, NSURLIsPackageKey), Any(true));
    EXPECT_EQ(value(app, NSURLIsApplicationKey), Any(true));
    EXPECT_EQ(value(app, NSURLLocalizedNameKey), Any("Tool"));
    EXPECT_TRUE(value(app, NSURLFileSizeKey).isNull());

    auto plain = NSURL::fileURLWithPath(dir / "plain");
    EXPECT_EQ(value(plain, NSURLIsPackageKey), Any(false));
    EXPECT_EQ(value(plain, NSURLIsDirectoryKey), Any(true));

    auto file = NSURL::fileURLWithPath(dir / "plain/file.txt");
    EXPECT_EQ(value(file, NSURLFileSizeKey), Any(5u));
    EXPECT_EQ(value(file, NSURLIsRegularFileKey), Any(true));
    EXPECT_EQ(value(file, NSURLFileResourceTypeKey), Any(NSURLFileResourceTypeRegular));
    EXPECT_EQ(value(file, NSURLParentDirectoryURLKey).asObject<NSURL>()->path(), dir / "plain");
    EXPECT_TRUE(value(file, NSURLTotalFileAllocatedSizeKey).asUnsigned());
    EXPECT_TRUE(value(file, NSURLVolumeTotalCapacityKey).asUnsigned());

    EXPECT_EQ(value(NSURL::fileURLWithPath(dir / ".secret"), NSURLIsHiddenKey), Any(true));
    EXPECT_EQ(value(file, NSURLIsHiddenKey), Any(false));

    auto link = NSURL::fileURLWithPath(dir / "link", false);
    EXPECT_EQ(value(link, NSURLIsSymbolicLinkKey), Any(true));
    EXPECT_EQ(value(link, NSURLIsDirectoryKey), Any(false));
}

TEST(NSURLResourceValues, CachedUntilRemoved) {
    zrtest::TempDir dir;
    ASSERT_TRUE(zrtest::writeFile(dir / "f", "12"));
    auto url = NSURL::fileURLWithPath(dir / "f", false);
    EXPECT_EQ(value(url, NSURLFileSizeKey), Any(2u));
    ASSERT_TRUE(zrtest::writeFile(dir / "f", "12345"));
    EXPECT_EQ(value(url, NSURLFileSizeKey), Any(2u));
    url->removeAllCachedResourceValues();
    EXPECT_EQ(value(url, NSURLFileSizeKey), Any(5u));
}

TEST(NSURLResourceValues, FailuresForMissingItemsAndOtherSchemes) {
    zrtest::TempDir dir;
    NSErrorPtr error;
    auto missing = NSURL::fileURLWithPath(dir / "missing", false);
    EXPECT_FALSE(missing->resourceValuesForKeys({NSURLIsDirectoryKey}, &error));
    EXPECT_EQ(error->code(), NSFileReadNoSuchFileError);
    EXPECT_FALSE(missing->checkResourceIsReachableAndReturnError(&error));
    EXPECT_FALSE(NSURL::URLWithString("https://example.com/")->resourceValuesForKeys({NSURLNameKey}, &error));
    EXPECT_EQ(error->code(), NSFileReadUnsupportedSchemeError);
    // Unknown keys give no value and no failure.
    auto values = NSURL::fileURLWithPath(dir.path())->resourceValuesForKeys({"NSURLNoSuchKey"});
    ASSERT_TRUE(values);
    EXPECT_TRUE(values->empty());
}
