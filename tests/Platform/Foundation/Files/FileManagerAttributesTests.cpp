/*
 * Checks how NSFileManager reads and sets attributes, answers access questions, and creates
 * folders, files and links. The tests build a small tree in a temporary folder, call the manager,
 * and compare its answer with lstat, statvfs, the user database or the bytes on disk. Refusals are
 * checked too, by error code and often by the exact message. Two lookup helpers turn a missing
 * attribute into a marker value, so that an equality check fails instead of dereferencing nothing.
 * A permission rule that root would bypass runs through runUnprivileged, and handing a file to
 * another user is tried only as root.
 */
#include <gtest/gtest.h>

#include <ctime>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/un.h>
#include <unistd.h>

#include "FilesTestSupport.h"
#include "Foundation/NSFileManager.h"
#include "Support/TestSupport.h"

using filestest::makeFolder;
using filestest::makeLink;

namespace {
using filestest::fm;

// Gives ~0ULL both for a missing key and for a value that is not an unsigned number. No size, mode
// or id expected below equals it, so an equality check on an absent attribute fails with a
// conspicuous number.
unsigned long long number(const AnyDictionary& d, const char* key) {
    auto it = d.find(key);
    if (it == d.end() || !it->second.asUnsigned()) return ~0ULL;
    return *it->second.asUnsigned();
}
// The text counterpart of number: "<missing>" stands for an absent key or a value that holds no
// string.
std::string text(const AnyDictionary& d, const char* key) {
    auto it = d.find(key);
    return it != d.end() && it->second.asString() ? *it->second.asString() : "<missing>";
}
}  // namespace

TEST(NSFileManagerAttributes, RegularFileWithOwnerPermissionsAndDates) {
    zrtest::TempDir dir;
    std::string path = dir / "data.bin";
    // Five bytes and mode 0640 are the values that the size and permission checks below expect.
    ASSERT_TRUE(zrtest::writeFile(path, "12345", 0640));
    std::time_t before = std::time(nullptr);
    struct stat info {};
    ASSERT_EQ(::lstat(path.c_str(), &info), 0);

    NSErrorPtr error;
    auto attributes = fm()->attributesOfItemAtPath(path, &error);
    // The streamed message is evaluated only when the assertion fails, so the null error of a
    // successful call is not dereferenced here.
    ASSERT_TRUE(attributes) << error->description();
    EXPECT_EQ(text(*attributes, NSFileType), NSFileTypeRegular);
    EXPECT_EQ(number(*attributes, NSFileSize), 5u);
    EXPECT_EQ(number(*attributes, NSFilePosixPermissions), 0640u);
    EXPECT_EQ(number(*attributes, NSFileOwnerAccountID), ::getuid());
    // The group comes from lstat, not from getgid(), because a set-group-ID parent folder gives
    // new files its own group.
    EXPECT_EQ(number(*attributes, NSFileGroupOwnerAccountID), info.st_gid);
    EXPECT_EQ(text(*attributes, NSFileOwnerAccountName), ::getpwuid(::getuid())->pw_name);
    EXPECT_EQ(number(*attributes, NSFileReferenceCount), 1u);
    EXPECT_EQ(number(*attributes, NSFileSystemFileNumber), info.st_ino);
    EXPECT_EQ(number(*attributes, NSFileSystemNumber), info.st_dev);
    const Any& modified = (*attributes)[NSFileModificationDate];
    // Must hold before the next check, which dereferences the date.
    ASSERT_TRUE(modified.asDate());
    // A double near 1.7e9 seconds has steps of about 2.4e-7, so the nanoseconds of st_mtim cannot
    // survive exactly. A tolerance of one microsecond is above that rounding and still shows a
    // lost fraction.
    EXPECT_NEAR(modified.asDate()->timeIntervalSince1970(),
                static_cast<double>(info.st_mtim.tv_sec) + info.st_mtim.tv_nsec / 1e9, 1e-6);
    // The birth time, where the file system keeps one, is the file's making.
    if (auto it = attributes->find(NSFileCreationDate); it != attributes->end()) {
        // The clock was read in whole seconds and after the write, hence the two seconds of slack.
        EXPECT_NEAR(it->second.asDate()->timeIntervalSince1970(), static_cast<double>(before), 2.0);
    }
}

TEST(NSFileManagerAttributes, TypesOfLinksFoldersAndSpecialFiles) {
    zrtest::TempDir dir;
    ASSERT_TRUE(makeFolder(dir / "folder"));
    ASSERT_TRUE(makeLink("folder", dir / "link"));
    ASSERT_EQ(::mkfifo((dir / "pipe").c_str(), 0600), 0);
    int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::string socketPath = dir / "sock";
    // sun_path is a short fixed array. The strict comparison leaves room for the terminating zero;
    // a longer temporary path would be cut by snprintf and the socket bound under another name.
    ASSERT_LT(socketPath.size(), sizeof address.sun_path);
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", socketPath.c_str());
    // Binding is what makes the socket's file system entry, so no listen or connection is needed.
    ASSERT_EQ(::bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);

    // Each path is paired with its expected type. The link must report itself and not the folder
    // it names, and a FIFO is expected to come out as NSFileTypeUnknown.
    struct Case {
        std::string path;
        const char* type;
    } cases[] = {{dir / "folder", NSFileTypeDirectory},
                 {dir / "link", NSFileTypeSymbolicLink},
                 {dir / "pipe", NSFileTypeUnknown},
                 {socketPath, NSFileTypeSocket},
                 {"/dev/null", NSFileTypeCharacterSpecial}};
    for (const auto& c : cases) {
        auto attributes = fm()->attributesOfItemAtPath(c.path);
        ASSERT_TRUE(attributes) << c.path;
        EXPECT_EQ(text(*attributes, NSFileType), c.type) << c.path;
    }
    // A link's own size is the length of its target text.
    EXPECT_EQ(number(*fm()->attributesOfItemAtPath(dir / "link"), NSFileSize), 6u);
    // ~0ULL is what number gives for a missing key, so this checks that a device identifier is
    // present without fixing its value.
    EXPECT_NE(number(*fm()->attributesOfItemAtPath("/dev/null"), NSFileDeviceIdentifier), ~0ULL);
    ::close(sock);
}

// A failed attribute read uses the read flavour of the code, NSFileReadNoSuchFileError, while the
// setter tested further down gives NSFileNoSuchFileError for the same condition. The POSIX cause
// stays reachable as the underlying error.
TEST(NSFileManagerAttributes, MissingItemGivesNoSuchFileError) {
    zrtest::TempDir dir;
    NSErrorPtr error;
    EXPECT_FALSE(fm()->attributesOfItemAtPath(dir / "missing", &error));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->domain(), NSCocoaErrorDomain);
    EXPECT_EQ(error->code(), NSFileReadNoSuchFileError);
    EXPECT_EQ(filestest::underlyingCode(error), ENOENT);
    EXPECT_EQ(*error->userInfo().at(NSFilePathErrorKey).asString(), dir / "missing");
    EXPECT_EQ(error->localizedDescription(), "The file “missing” couldn’t be opened because there is no such file.");
}

TEST(NSFileManagerAttributes, FileSystemSizesInFragmentUnits) {
    zrtest::TempDir dir;
    auto attributes = fm()->attributesOfFileSystemForPath(dir.path());
    ASSERT_TRUE(attributes);
    struct statvfs volume {};
    ASSERT_EQ(::statvfs(dir.path().c_str(), &volume), 0);
    // statvfs counts f_blocks in units of f_frsize, not of f_bsize. With 1000 blocks and a
    // fragment size of 4096 the expected size is 4096000 bytes. The cast comes before the
    // multiplication, so the product is computed in the wide type.
    EXPECT_EQ(number(*attributes, NSFileSystemSize), static_cast<unsigned long long>(volume.f_blocks) * volume.f_frsize);
    EXPECT_EQ(number(*attributes, NSFileSystemNodes), volume.f_files);
    // Free space can change between the two queries through other processes, so it is not compared
    // with the statvfs result.
    EXPECT_GT(number(*attributes, NSFileSystemFreeSize), 0u);
    EXPECT_FALSE(fm()->attributesOfFileSystemForPath(dir / "missing"));
}

TEST(NSFileManagerAttributes, SetAttributesChangesTheItemNeverALinksTarget) {
    zrtest::TempDir dir;
    std::string file = dir / "file";
    ASSERT_TRUE(zrtest::writeFile(file, "x", 0644));
    ASSERT_TRUE(makeLink("file", dir / "link"));

    // The fraction .25 is exact in binary, so a setter that kept whole seconds only would miss by
    // a quarter second, far outside the tolerance below.
    NSDate when = NSDate::dateWithTimeIntervalSince1970(1700000000.25);
    NSErrorPtr error;
    ASSERT_TRUE(fm()->setAttributes({{NSFilePosixPermissions, 0600}, {NSFileModificationDate, when}}, file, &error));
    EXPECT_EQ(filestest::modeOf(file), 0600);
    EXPECT_NEAR((*fm()->attributesOfItemAtPath(file))[NSFileModificationDate].asDate()->timeIntervalSince1970(),
                1700000000.25, 1e-6);

    // Permissions through a link are refused; the target stays as it was.
    EXPECT_FALSE(fm()->setAttributes({{NSFilePosixPermissions, 0777}}, dir / "link", &error));
    // Had the call followed the link, the mode would now be 0777.
    EXPECT_EQ(filestest::modeOf(file), 0600);

    EXPECT_FALSE(fm()->setAttributes({{NSFilePosixPermissions, 0600}}, dir / "missing", &error));
    EXPECT_EQ(error->code(), NSFileNoSuchFileError);
    EXPECT_EQ(error->localizedDescription(), "The file “missing” doesn’t exist.");
    // Here the file exists and is writable, so the refusal is about the creation date as an
    // attribute.
    EXPECT_FALSE(fm()->setAttributes({{NSFileCreationDate, when}}, file, &error));
}

TEST(NSFileManagerAttributes, SetAttributesChangesOwnerByIdOrName) {
    zrtest::TempDir dir;
    std::string file = dir / "file";
    ASSERT_TRUE(zrtest::writeFile(file, "x"));
    // getpwuid returns static storage that a later user lookup may overwrite. The name is read
    // from it once, while the first dictionary below is built.
    const passwd* me = ::getpwuid(::getuid());
    ASSERT_TRUE(me);
    // Giving a file to the user who already owns it needs no privilege, so the lookup by name can
    // be tested without root.
    EXPECT_TRUE(fm()->setAttributes({{NSFileOwnerAccountName, me->pw_name}}, file));
    EXPECT_FALSE(fm()->setAttributes({{NSFileOwnerAccountName, "no-such-user-zr"}}, file));
    // Only a privileged process may give a file to another user, so the change by number runs just
    // as root.
    if (::geteuid() == 0) {
        ASSERT_TRUE(fm()->setAttributes({{NSFileOwnerAccountID, 65534}, {NSFileGroupOwnerAccountID, 65534}}, file));
        auto attributes = *fm()->attributesOfItemAtPath(file);
        EXPECT_EQ(number(attributes, NSFileOwnerAccountID), 65534u);
        EXPECT_EQ(number(attributes, NSFileGroupOwnerAccountID), 65534u);
    }
}

TEST(NSFileManager, ExistenceFollowsAFinalLink) {
    zrtest::TempDir dir;
    ASSERT_TRUE(makeFolder(dir / "folder"));
    ASSERT_TRUE(makeLink("folder", dir / "link"));
    ASSERT_TRUE(makeLink("nothing", dir / "dangling"));
    bool isDirectory = false;
    EXPECT_TRUE(fm()->fileExistsAtPath(dir / "link", &isDirectory));
    EXPECT_TRUE(isDirectory);
    // The link itself is there, but the question is about its target, and "nothing" was never
    // made.
    EXPECT_FALSE(fm()->fileExistsAtPath(dir / "dangling"));
    EXPECT_FALSE(fm()->fileExistsAtPath(""));
}

TEST(NSFileManager, AccessTests) {
    zrtest::TempDir dir;
    ASSERT_TRUE(zrtest::writeFile(dir / "plain", "x", 0644));
    ASSERT_TRUE(zrtest::writeFile(dir / "tool", "x", 0755));
    EXPECT_TRUE(fm()->isReadableFileAtPath(dir / "plain"));
    EXPECT_TRUE(fm()->isWritableFileAtPath(dir / "plain"));
    // This holds for root as well: on Linux, root passes an execute check on a regular file only
    // when at least one execute bit is set, and 0644 has none.
    EXPECT_FALSE(fm()->isExecutableFileAtPath(dir / "plain"));
    EXPECT_TRUE(fm()->isExecutableFileAtPath(dir / "tool"));
    EXPECT_TRUE(fm()->isDeletableFileAtPath(dir / "plain"));
    EXPECT_FALSE(fm()->isDeletableFileAtPath(dir / "missing"));

    // A sticky shared folder: others' entries cannot be deleted.
    filestest::openUp(dir.path());
    // The leading 1 is the sticky bit: in such a folder an entry may be removed only by its owner,
    // the folder's owner or a privileged process.
    ASSERT_TRUE(makeFolder(dir / "shared", 01777));
    ASSERT_TRUE(zrtest::writeFile(dir / "shared/owned-by-someone-else", "x"));
    // Taken before the child drops its privileges, since geteuid() inside the body would no longer
    // tell how the tests were started.
    const bool asRoot = ::geteuid() == 0;
    if (asRoot) {
        // Owner 1 differs from 65534, the user the child becomes, and the folder belongs to root,
        // so the sticky rule denies the child on both counts.
        ASSERT_EQ(::chown((dir / "shared/owned-by-someone-else").c_str(), 1, 1), 0);
    }
    std::string result = filestest::runUnprivileged([&] {
        auto manager = NSFileManager::create();
        // Skipped without root, because the file then still belongs to the user running the tests
        // and may be deleted.
        if (asRoot && manager->isDeletableFileAtPath(dir / "shared/owned-by-someone-else"))
            return std::string("deletable");
        if (!zrtest::writeFile(dir / "shared/mine", "x")) return std::string("cannot write");
        if (!manager->isDeletableFileAtPath(dir / "shared/mine")) return std::string("own file not deletable");
        return std::string();
    });
    EXPECT_EQ(result, "");
}

TEST(NSFileManager, CreateDirectoryWithAndWithoutIntermediates) {
    zrtest::TempDir dir;
    NSErrorPtr error;
    // The given mode must reach the intermediate folders too, not just the last one, as the loop
    // below checks for all three.
    ASSERT_TRUE(fm()->createDirectoryAtPath(dir / "a/b/c", true, AnyDictionary{{NSFilePosixPermissions, 0700}}, &error));
    for (const char* made : {"a", "a/b", "a/b/c"}) EXPECT_EQ(filestest::modeOf(dir / made), 0700) << made;
    EXPECT_TRUE(fm()->createDirectoryAtPath(dir / "a/b/c", true, std::nullopt, &error));  // existing is fine

    // Without intermediates an existing folder is an error, unlike in the call above.
    EXPECT_FALSE(fm()->createDirectoryAtPath(dir / "a/b", false, std::nullopt, &error));
    EXPECT_EQ(error->code(), NSFileWriteFileExistsError);
    EXPECT_FALSE(fm()->createDirectoryAtPath(dir / "x/y", false, std::nullopt, &error));
    EXPECT_EQ(error->code(), NSFileNoSuchFileError);
    // The missing folder is "x", but the message names "y", the last component of the path asked
    // for.
    EXPECT_EQ(error->localizedDescription(), "The folder “y” doesn’t exist.");

    ASSERT_TRUE(zrtest::writeFile(dir / "file", "x"));
    // Cleared so that the assertion after the call proves that this call set an error, not an
    // earlier one.
    error.reset();
    EXPECT_FALSE(fm()->createDirectoryAtPath(dir / "file/sub", true, std::nullopt, &error));
    ASSERT_TRUE(error);
    EXPECT_FALSE(error->localizedDescription().empty());
    // Accepting what already exists covers folders only; a regular file at the path is a conflict
    // even with intermediates on.
    EXPECT_FALSE(fm()->createDirectoryAtPath(dir / "file", true, std::nullopt, &error));
    EXPECT_EQ(error->code(), NSFileWriteFileExistsError);

    auto url = NSURL::fileURLWithPath(dir / "from url", true);
    EXPECT_TRUE(fm()->createDirectoryAtURL(url, false, std::nullopt));
    EXPECT_FALSE(fm()->createDirectoryAtURL(NSURL::URLWithString("http://example.com/x"), true, std::nullopt, &error));
}

TEST(NSFileManager, CreateFileWritesWholeAndReplaces) {
    zrtest::TempDir dir;
    std::string path = dir / "file.txt";
    ASSERT_TRUE(fm()->createFileAtPath(path, NSData::fromString("first"), std::nullopt));
    EXPECT_EQ(zrtest::readFile(path), "first");
    // Replacing an existing file also applies the given mode.
    ASSERT_TRUE(fm()->createFileAtPath(path, NSData::fromString("second"), AnyDictionary{{NSFilePosixPermissions, 0600}}));
    EXPECT_EQ(zrtest::readFile(path), "second");
    EXPECT_EQ(filestest::modeOf(path), 0600);
    // No contents means an empty file, not a failure.
    ASSERT_TRUE(fm()->createFileAtPath(dir / "empty", std::nullopt, std::nullopt));
    EXPECT_EQ(zrtest::readFile(dir / "empty"), "");
    // Parent folders are not made on the way, so the missing folder makes the call fail.
    EXPECT_FALSE(fm()->createFileAtPath(dir / "missing/file", NSData::fromString("x"), std::nullopt));
    EXPECT_EQ(fm()->contentsAtPath(path)->string(), "second");
    EXPECT_FALSE(fm()->contentsAtPath(dir / "nothing"));
}

TEST(NSFileManager, SymbolicLinksAndDisplayNames) {
    zrtest::TempDir dir;
    NSErrorPtr error;
    ASSERT_TRUE(fm()->createSymbolicLinkAtPath(dir / "link", "../somewhere/else", &error));
    // The target is stored and returned as written, neither resolved nor checked for existence.
    EXPECT_EQ(fm()->destinationOfSymbolicLinkAtPath(dir / "link"), "../somewhere/else");
    EXPECT_FALSE(fm()->createSymbolicLinkAtPath(dir / "link", "x", &error));
    EXPECT_EQ(error->code(), NSFileWriteFileExistsError);
    ASSERT_TRUE(zrtest::writeFile(dir / "file", "x"));
    EXPECT_FALSE(fm()->destinationOfSymbolicLinkAtPath(dir / "file", &error));

    // Of the names tried here, only the .app ending is dropped; .bundle and .txt stay. In the
    // second path the .app part is a parent folder, and the last component is shown unchanged.
    EXPECT_EQ(fm()->displayNameAtPath("/Applications/Velmora Menu.app"), "Velmora Menu");
    EXPECT_EQ(fm()->displayNameAtPath("/opt/Tool.app/Contents/MacOS/Tool"), "Tool");
    EXPECT_EQ(fm()->displayNameAtPath("/x/Resources.bundle"), "Resources.bundle");
    EXPECT_EQ(fm()->displayNameAtPath("/x/report.txt"), "report.txt");
    EXPECT_EQ(fm()->displayNameAtPath("/"), "/");
}

TEST(NSFileManager, CurrentFolder) {
    zrtest::TempDir dir;
    std::string before = fm()->currentDirectoryPath();
    ASSERT_TRUE(fm()->changeCurrentDirectoryPath(dir.path()));
    char buffer[4096];
    // getcwd gives the path with links resolved, so comparing with dir.path() could fail where the
    // temporary folder lies behind a link.
    EXPECT_EQ(fm()->currentDirectoryPath(), ::getcwd(buffer, sizeof buffer));
    EXPECT_FALSE(fm()->changeCurrentDirectoryPath(dir / "missing"));
    // The current folder belongs to the whole process, so it is put back for the tests that run
    // later.
    ASSERT_TRUE(fm()->changeCurrentDirectoryPath(before));
}
