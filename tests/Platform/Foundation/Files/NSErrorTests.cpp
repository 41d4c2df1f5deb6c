#include <gtest/gtest.h>

#include <cerrno>

#include "Foundation/NSError.h"
#include "Foundation/NSURL.h"

TEST(NSError, POSIXErrorsSpeakWithTheSystemsText) {
    auto error = NSError::errorWithDomain(NSPOSIXErrorDomain, ENOENT);
    EXPECT_EQ(error->localizedDescription(), "The operation couldn’t be completed. No such file or directory");
    EXPECT_EQ(error->localizedFailureReason(), "No such file or directory");
    EXPECT_EQ(error->description(), "Error Domain=NSPOSIXErrorDomain Code=2 \"No such file or directory\"");
    EXPECT_EQ(NSError::errorWithDomain(NSPOSIXErrorDomain, EACCES)->localizedDescription(),
              "The operation couldn’t be completed. Permission denied");
}

TEST(NSError, CocoaFileErrorsNameTheFile) {
    struct Case {
        long code;
        const char* variant;
        const char* path;
        const char* destination;
        const char* expected;
    } cases[] = {
        {NSFileReadNoSuchFileError, nullptr, "/tmp/x.txt", nullptr,
         "The file “x.txt” couldn’t be opened because there is no such file."},
        {NSFileReadNoSuchFileError, "Folder", "/tmp/dir", nullptr, "The folder “dir” doesn’t exist."},
        {NSFileNoSuchFileError, nullptr, "/tmp/x.txt", nullptr, "The file “x.txt” doesn’t exist."},
        {NSFileNoSuchFileError, "Remove", "/tmp/x.txt", nullptr, "“x.txt” couldn’t be removed."},
        {NSFileNoSuchFileError, "Move", "/a/x.txt", "/b/y/x.txt",
         "“x.txt” couldn’t be moved to “y” because either the former doesn’t exist, or the folder containing the "
         "latter doesn’t exist."},
        {NSFileReadNoPermissionError, nullptr, "/etc/shadow", nullptr,
         "The file “shadow” couldn’t be opened because you don’t have permission to view it."},
        {NSFileWriteNoPermissionError, nullptr, "/etc/x", nullptr,
         "You don’t have permission to save the file “x” in the folder “etc”."},
        {NSFileWriteNoPermissionError, "Remove", "/etc/x", nullptr,
         "“x” couldn’t be removed because you don’t have permission to access it."},
        {NSFileWriteFileExistsError, "Copy", "/a/x", "/b/x",
         "“x” couldn’t be copied to “b” because an item with the same name already exists."},
        {NSFileWriteFileExistsError, nullptr, "/a/x", nullptr,
         "The file “x” couldn’t be saved because a file with the same name already exists."},
        {NSFileWriteOutOfSpaceError, nullptr, "/a/x", nullptr,
         "The file “x” couldn’t be saved because there isn’t enough space."},
        {NSFileReadCorruptFileError, nullptr, "/a/x.json", nullptr,
         "The file “x.json” couldn’t be opened because it isn’t in the correct format."},
        {NSFileWriteUnknownError, nullptr, "/a/x", nullptr, "The file “x” couldn’t be saved in the folder “a”."},
        {NSFileReadUnknownError, nullptr, "x", nullptr, "The file “x” couldn’t be opened."},
        {NSFileWriteInvalidFileNameError, nullptr, "/a/x", nullptr,
         "The file “x” couldn’t be saved because the file name is invalid."},
        {NSFileReadNoSuchFileError, nullptr, nullptr, nullptr,
         "The file couldn’t be opened because there is no such file."},
        {NSFileWriteFileExistsError, "Move", "/a/x", nullptr,
         "The file “x” couldn’t be saved because a file with the same name already exists."},
    };
    for (const auto& c : cases) {
        AnyDictionary info;
        if (c.path) info[NSFilePathErrorKey] = c.path;
        if (c.destination) info[NSDestinationFilePathErrorKey] = c.destination;
        if (c.variant) info[NSUserStringVariantErrorKey] = AnyArray{c.variant};
        EXPECT_EQ(NSError::errorWithDomain(NSCocoaErrorDomain, c.code, info)->localizedDescription(), c.expected)
            << c.code;
    }
}

TEST(NSError, FileURLNamesTheFileWhenThereIsNoPath) {
    AnyDictionary info{{NSURLErrorKey, Any(NSURL::fileURLWithPath("/tmp/data.bin", false))}};
    EXPECT_EQ(NSError::errorWithDomain(NSCocoaErrorDomain, NSFileReadNoSuchFileError, info)->localizedDescription(),
              "The file “data.bin” couldn’t be opened because there is no such file.");
}

TEST(NSError, DescriptionKeyOverridesAndUnknownCodesSayWhatTheyAre) {
    auto custom = NSError::errorWithDomain("Json Error", -1, {{NSLocalizedDescriptionKey, "bad json"}});
    EXPECT_EQ(custom->localizedDescription(), "bad json");
    EXPECT_EQ(NSError::errorWithDomain("Json Error", -2)->localizedDescription(),
              "The operation couldn’t be completed. (Json Error error -2.)");
    EXPECT_EQ(NSError::errorWithDomain(NSCocoaErrorDomain, 3840)->localizedDescription(),
              "The operation couldn’t be completed. (NSCocoaErrorDomain error 3840.)");
    EXPECT_EQ(NSError::errorWithDomain("X", 1, {{NSLocalizedFailureReasonErrorKey, "it broke"}})->localizedDescription(),
              "The operation couldn’t be completed. it broke");
}

TEST(NSError, DescriptionShowsUserInfoAndTheUnderlyingError) {
    AnyDictionary info;
    info[NSFilePathErrorKey] = "/tmp/x";
    info[NSUnderlyingErrorKey] = NSError::errorWithDomain(NSPOSIXErrorDomain, ENOENT);
    info[NSUserStringVariantErrorKey] = AnyArray{"Remove"};
    auto error = NSError::errorWithDomain(NSCocoaErrorDomain, NSFileNoSuchFileError, info);
    EXPECT_EQ(error->description(),
              "Error Domain=NSCocoaErrorDomain Code=4 \"“x” couldn’t be removed.\" UserInfo={NSFilePath=/tmp/x, "
              "NSUnderlyingError={Error Domain=NSPOSIXErrorDomain Code=2 \"No such file or directory\"}, "
              "NSUserStringVariant=(\n    Remove\n)}");
    ASSERT_TRUE(error->underlyingError());
    EXPECT_EQ(error->underlyingError()->code(), ENOENT);
    EXPECT_TRUE(error->isEqual(NSError::errorWithDomain(NSCocoaErrorDomain, NSFileNoSuchFileError, info).get()));
    EXPECT_FALSE(error->isEqual(NSError::errorWithDomain(NSCocoaErrorDomain, NSFileNoSuchFileError).get()));
}
