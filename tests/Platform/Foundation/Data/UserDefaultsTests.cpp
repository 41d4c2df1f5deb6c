/*
 * Runs NSUserDefaults through gtest cases and checks both what the getters return and what reaches
 * the property list files on disk. Each case creates an Environment before it asks for the
 * standard defaults, and takes the preference file paths from it. Values set on a key stay in
 * memory until synchronize() merges them with the file, while replacing a whole persistent domain
 * reaches the disk at once. readPlistFile() parses the file without going through the defaults
 * object, so it shows what was really stored. writeAsAnotherProcess() swaps the file underneath a
 * live object, which is how the merge and reread cases are set up.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

#include "DataTestSupport.h"
#include "Foundation/NSPropertyListSerialization.h"

namespace {

namespace fs = std::filesystem;
using datatest::Environment;

// Reading no bytes gives nullopt without reaching the parser. Several callers dereference the
// result directly, so they need the file to exist with contents by then.
std::optional<Any> readPlistFile(const std::string& path) {
    std::string bytes = zrtest::readFile(path);
    if (bytes.empty()) return std::nullopt;
    return NSPropertyListSerialization::propertyListWithData(NSData::fromString(bytes));
}

// Another process's write: a whole new file renamed into place.
void writeAsAnotherProcess(const std::string& path, const Any::Dictionary& contents) {
    // The data goes to a sibling file in the same folder, so rename() stays on one file system and
    // swaps it in as one step; a reader finds either the old file or the new one. The ASSERT
    // macros return only from this helper, so a failure here is recorded but the calling test runs
    // on.
    auto data = NSPropertyListSerialization::dataWithPropertyList(Any(contents), NSPropertyListXMLFormat_v1_0);
    ASSERT_TRUE(data);
    ASSERT_TRUE(zrtest::writeFile(path + ".other", data->string(), 0600));
    ASSERT_EQ(::rename((path + ".other").c_str(), path.c_str()), 0);
}

TEST(UserDefaults, StandardDomainIsTheMainBundleIdentifierOrTheProgramName) {
    {
        // The inner braces end this Environment before the next one is created, so the two setups
        // never overlap.
        Environment env;
        EXPECT_EQ(NSUserDefaults::standardUserDefaults()->domainName(), "com.example.sample");
    }
    {
        // Declared before the Environment that uses it, so it is destroyed after it and the folder
        // outlives its user.
        zrtest::TempDir bare;
        Environment env(bare.path());
        // The expected text is the name of the test program itself, so renaming that program means
        // changing this line.
        EXPECT_EQ(NSUserDefaults::standardUserDefaults()->domainName(), "FoundationDataTests");
    }
}

TEST(UserDefaults, TypedReadsBridgeNumbersAndTexts) {
    Environment env;
    auto defaults = NSUserDefaults::standardUserDefaults();
    // Each row holds a stored value and what every typed getter must make of it. Reals are cut
    // towards zero, so 2.75 reads as 2 and -2.75 as -2, not -3. Words such as "YES" are true as a
    // boolean yet 0 as a number, while " 12.5abc" gives its leading number, 12 or 12.5. Values too
    // big for the integer, such as 1e300, stop at INT64_MAX. Arrays, data and dates have no text
    // and read as zero and false.
    struct Row {
        const char* name;
        Any value;
        std::optional<std::string> text;
        std::int64_t integer;
        double real;
        bool boolean;
    } rows[] = {
        {"integer", Any(42), "42", 42, 42.0, true},
        {"zero", Any(0), "0", 0, 0.0, false},
        {"real", Any(2.75), "2.75", 2, 2.75, true},
        {"negative real", Any(-2.75), "-2.75", -2, -2.75, true},
        {"whole real", Any(3.0), "3", 3, 3.0, true},
        {"true", Any(true), "1", 1, 1.0, true},
        {"false", Any(false), "0", 0, 0.0, false},
        {"YES", Any("YES"), "YES", 0, 0.0, true},
        {"yes", Any("yes"), "yes", 0, 0.0, true},
        {"TRUE", Any("TRUE"), "TRUE", 0, 0.0, true},
        {"text 1", Any("1"), "1", 1, 1.0, true},
        {"text 0", Any("0"), "0", 0, 0.0, false},
        {"NO", Any("NO"), "NO", 0, 0.0, false},
        {"leading number", Any(" 12.5abc"), " 12.5abc", 12, 12.5, true},
        {"plain text", Any("abc"), "abc", 0, 0.0, false},
        {"huge real", Any(1e300), "1e+300", INT64_MAX, 1e300, true},
        {"huge unsigned", Any(18446744073709551615ull), "18446744073709551615", INT64_MAX, 18446744073709551615.0, true},
        {"array", Any(Any::Array{Any(1)}), std::nullopt, 0, 0.0, false},
        {"data", Any(NSData::fromString("1")), std::nullopt, 0, 0.0, false},
        {"date", Any(NSDate::dateWithTimeIntervalSinceReferenceDate(5)), std::nullopt, 0, 0.0, false},
    };
    for (const auto& row : rows) {
        // The row name serves as the key and as the failure label. Storing must succeed before the
        // reads mean anything, hence the ASSERT.
        ASSERT_TRUE(defaults->setObject(row.value, row.name)) << row.name;
        EXPECT_EQ(defaults->stringForKey(row.name), row.text) << row.name;
        EXPECT_EQ(defaults->integerForKey(row.name), row.integer) << row.name;
        EXPECT_EQ(defaults->doubleForKey(row.name), row.real) << row.name;
        EXPECT_EQ(defaults->boolForKey(row.name), row.boolean) << row.name;
        // 1e300 is far above the largest float, about 3.4e38, and casting such a double to float
        // is undefined in C++. That row therefore names infinity as the expected result, and the
        // cast runs only for the others. Wrapping one side in std::string compares the characters
        // instead of the pointers.
        EXPECT_EQ(defaults->floatForKey(row.name), row.name == std::string("huge real")
                                                       ? std::numeric_limits<float>::infinity()
                                                       : static_cast<float>(row.real))
            << row.name;
    }
    // A missing key gives the same 0 and false as a stored zero. Only a getter that returns an
    // optional can tell the two apart.
    EXPECT_EQ(defaults->stringForKey("missing"), std::nullopt);
    EXPECT_EQ(defaults->integerForKey("missing"), 0);
    EXPECT_EQ(defaults->doubleForKey("missing"), 0.0);
    EXPECT_FALSE(defaults->boolForKey("missing"));
}

TEST(UserDefaults, ContainerDataAndURLReads) {
    Environment env;
    auto defaults = NSUserDefaults::standardUserDefaults();
    defaults->setObject(Any(Any::Array{Any("a"), Any("b")}), "strings");
    defaults->setObject(Any(Any::Array{Any("a"), Any(1)}), "mixed");
    defaults->setObject(Any(Any::Dictionary{{"k", Any(1)}}), "dict");
    defaults->setObject(Any(NSData::fromString("bytes")), "data");
    EXPECT_EQ(defaults->stringArrayForKey("strings"), (std::vector<std::string>{"a", "b"}));
    // One element that is not a string makes the whole array unreadable as strings: the 1 is
    // neither converted nor dropped. arrayForKey() still returns both elements.
    EXPECT_EQ(defaults->stringArrayForKey("mixed"), std::nullopt);
    EXPECT_EQ(defaults->arrayForKey("mixed")->size(), 2u);
    EXPECT_EQ(defaults->arrayForKey("dict"), std::nullopt);
    EXPECT_EQ(Any(*defaults->dictionaryForKey("dict")), Any(Any::Dictionary{{"k", Any(1)}}));
    EXPECT_EQ(defaults->dictionaryForKey("strings"), std::nullopt);
    EXPECT_EQ(defaults->dataForKey("data"), NSData::fromString("bytes"));
    EXPECT_EQ(defaults->dataForKey("strings"), std::nullopt);

    std::string home = env.dir / "home";
    // A file URL is stored as a plain path, with the home folder shortened to ~ and the percent
    // escapes decoded, so a%20b.txt is kept as "a b.txt". URLForKey() reverses both steps and
    // returns the URL that was set.
    defaults->setURL("file://" + home + "/Documents/a%20b.txt", "file");
    EXPECT_EQ(defaults->stringForKey("file"), "~/Documents/a b.txt");
    EXPECT_EQ(defaults->URLForKey("file"), "file://" + home + "/Documents/a%20b.txt");
    defaults->setURL("https://example.com/x?y=1", "web");
    EXPECT_EQ(defaults->URLForKey("web"), "https://example.com/x?y=1");
    // A path stored as ordinary text is also readable as a URL. The ".." is resolved first, so
    // /tmp/../etc becomes /etc, and the closing slash is the URL form of a folder.
    defaults->setObject(Any("/tmp/../etc"), "path");
    EXPECT_EQ(defaults->URLForKey("path"), "file:///etc/");
    defaults->setInteger(5, "number");
    EXPECT_EQ(defaults->URLForKey("number"), std::nullopt);
    // Setting no URL removes the key instead of storing an empty value.
    defaults->setURL(std::nullopt, "web");
    EXPECT_EQ(defaults->objectForKey("web"), std::nullopt);
}

TEST(UserDefaults, SettersNullRemovalAndRefusedValues) {
    Environment env;
    auto defaults = NSUserDefaults::standardUserDefaults();
    defaults->setInteger(-3, "i");
    defaults->setDouble(0.25, "d");
    defaults->setFloat(1.5f, "f");
    defaults->setBool(true, "b");
    // The kinds are compared because the typed getters convert freely: integerForKey() would
    // return 1 for a stored true as well as for a stored 1.
    EXPECT_EQ(defaults->objectForKey("i")->kind(), Any::Kind::integer);
    EXPECT_EQ(defaults->objectForKey("d")->kind(), Any::Kind::real);
    EXPECT_EQ(defaults->objectForKey("b")->kind(), Any::Kind::boolean);
    // 1.5 has an exact binary form, so comparing without a tolerance is sound whichever width it
    // was stored in.
    EXPECT_EQ(defaults->floatForKey("f"), 1.5f);
    // A null value counts as a removal and reports success, unlike the refused values below.
    EXPECT_TRUE(defaults->setObject(Any(), "i"));
    EXPECT_EQ(defaults->objectForKey("i"), std::nullopt);
    // A null inside an array has no place in a property list, and neither has an arbitrary object.
    // Both are turned down by the return value, and the key stays absent.
    EXPECT_FALSE(defaults->setObject(Any(Any::Array{Any()}), "bad"));
    EXPECT_FALSE(defaults->setObject(Any(std::make_shared<NSObject>()), "bad"));
    EXPECT_EQ(defaults->objectForKey("bad"), std::nullopt);
    defaults->removeObjectForKey("d");
    EXPECT_EQ(defaults->objectForKey("d"), std::nullopt);
}

TEST(UserDefaults, SynchronizeWritesAPrivatePropertyListAtomically) {
    Environment env;
    auto defaults = NSUserDefaults::standardUserDefaults();
    std::string file = env.preferencesFile("com.example.sample");
    defaults->setObject(Any("first"), "key");
    EXPECT_FALSE(fs::exists(file));  // pending until synchronised
    ASSERT_TRUE(defaults->synchronize());
    struct stat st {};
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    // The mask drops the file type bits and leaves the permissions, which must allow the owner
    // alone to read and write.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(*readPlistFile(file), Any(Any::Dictionary{{"key", Any("first")}}));
    // The document type line appears only in the XML form, so this also pins the format of the
    // file.
    EXPECT_NE(zrtest::readFile(file).find("<!DOCTYPE plist"), std::string::npos);

    // The new contents arrive as a new file: a link to the old one keeps the
    // old contents, and no temporary file is left behind.
    std::string oldLink = env.dir / "old.plist";
    // A hard link shares the file's inode. Had synchronize() rewritten the file in place, the link
    // would show "second" as well.
    ASSERT_EQ(::link(file.c_str(), oldLink.c_str()), 0);
    defaults->setObject(Any("second"), "key");
    ASSERT_TRUE(defaults->synchronize());
    EXPECT_EQ(*readPlistFile(oldLink), Any(Any::Dictionary{{"key", Any("first")}}));
    EXPECT_EQ(*readPlistFile(file), Any(Any::Dictionary{{"key", Any("second")}}));
    int entries = 0;
    for (auto& entry : fs::directory_iterator(fs::path(file).parent_path())) {
        (void)entry;
        ++entries;
    }
    // The link lies outside the counted folder, so the preferences file must be the single entry.
    EXPECT_EQ(entries, 1);
}

TEST(UserDefaults, SynchronizeTakesInAnotherWritersChangesAndMergesItsOwn) {
    Environment env;
    auto defaults = NSUserDefaults::standardUserDefaults();
    std::string file = env.preferencesFile("com.example.sample");
    defaults->setObject(Any(1), "mine");
    // Synchronising first leaves nothing pending, so the next synchronize() only has the other
    // writer's changes to take in.
    ASSERT_TRUE(defaults->synchronize());

    writeAsAnotherProcess(file, {{"mine", Any(1)}, {"theirs", Any("new")}});
    EXPECT_EQ(defaults->objectForKey("theirs"), std::nullopt);  // not seen before synchronising
    ASSERT_TRUE(defaults->synchronize());
    EXPECT_EQ(defaults->stringForKey("theirs"), "new");

    // A pending change of this process and a concurrent change of another
    // both survive the merge.
    defaults->setObject(Any(2), "mine");
    // The file still says 1 for "mine" while 2 is pending here. The merge starts from the file,
    // taking "newer" and the extra key, and then lets the pending 2 replace the 1.
    writeAsAnotherProcess(file, {{"mine", Any(1)}, {"theirs", Any("newer")}, {"extra", Any(true)}});
    ASSERT_TRUE(defaults->synchronize());
    EXPECT_EQ(*readPlistFile(file),
              Any(Any::Dictionary{{"mine", Any(2)}, {"theirs", Any("newer")}, {"extra", Any(true)}}));
    EXPECT_EQ(defaults->integerForKey("mine"), 2);
    EXPECT_TRUE(defaults->boolForKey("extra"));

    // A damaged file reads as an empty domain.
    ASSERT_TRUE(zrtest::writeFile(file, "<plist><dict><key>x</key>", 0600));
    // Nothing is pending now, so the merge has no value of its own to put back: "mine" goes from 2
    // to absent. The call still reports success.
    ASSERT_TRUE(defaults->synchronize());
    EXPECT_EQ(defaults->objectForKey("mine"), std::nullopt);
}

TEST(UserDefaults, SuitesHaveTheirOwnDomain) {
    Environment env;
    auto standard = NSUserDefaults::standardUserDefaults();
    auto suite = NSUserDefaults::initWithSuiteName(std::string("group.example"));
    ASSERT_TRUE(suite);
    suite->setObject(Any("suite value"), "shared");
    ASSERT_TRUE(suite->synchronize());
    EXPECT_TRUE(fs::exists(env.preferencesFile("group.example")));
    // A value of the suite must not show up in the standard domain.
    EXPECT_EQ(standard->objectForKey("shared"), std::nullopt);
    // Two objects of one suite share its contents.
    auto again = NSUserDefaults::initWithSuiteName(std::string("group.example"));
    EXPECT_EQ(again->stringForKey("shared"), "suite value");

    // Refused are the global domain, the program's own identifier, and names that would act as a
    // path instead of a single file name. The result is a null pointer.
    for (const char* refused : {"NSGlobalDomain", "com.example.sample", "a/b", "..", "."})
        EXPECT_EQ(NSUserDefaults::initWithSuiteName(std::string(refused)), nullptr) << refused;
    // Giving no name falls back to the main domain, although asking for that same domain by name
    // is refused above.
    EXPECT_EQ(NSUserDefaults::initWithSuiteName(std::nullopt)->domainName(), "com.example.sample");
    EXPECT_EQ(NSUserDefaults::initWithSuiteName(std::string())->domainName(), "com.example.sample");
}

TEST(UserDefaults, GlobalDomainIsTheFallbackOfEveryDomain) {
    Environment env;
    auto defaults = NSUserDefaults::standardUserDefaults();
    // A domain that was never written is reported as nullopt, not as an empty dictionary.
    EXPECT_EQ(defaults->persistentDomainForName(NSGlobalDomain), std::nullopt);
    // There is no synchronize() between this call and the file check, because replacing a
    // persistent domain writes it immediately.
    defaults->setPersistentDomain({{"AppleInterfaceStyle", Any("Dark")}, {"both", Any("global")}}, NSGlobalDomain);
    EXPECT_TRUE(fs::exists(env.preferencesFile("NSGlobalDomain")));
    EXPECT_EQ(Any(*defaults->persistentDomainForName(NSGlobalDomain)),
              Any(Any::Dictionary{{"AppleInterfaceStyle", Any("Dark")}, {"both", Any("global")}}));
    EXPECT_EQ(defaults->stringForKey("AppleInterfaceStyle"), "Dark");
    // The program's own domain is searched before the global one, so "both" changes from "global"
    // to "app" here. The suite has no such key of its own and goes on reading "global".
    defaults->setObject(Any("app"), "both");
    EXPECT_EQ(defaults->stringForKey("both"), "app");
    auto suite = NSUserDefaults::initWithSuiteName(std::string("group.example"));
    EXPECT_EQ(suite->stringForKey("AppleInterfaceStyle"), "Dark");
    EXPECT_EQ(suite->stringForKey("both"), "global");

    // Another process changes the global domain: the next read of the
    // persistent domain sees it.
    writeAsAnotherProcess(env.preferencesFile("NSGlobalDomain"), {{"AppleInterfaceStyle", Any("Light")}});
    EXPECT_EQ(*(*defaults->persistentDomainForName(NSGlobalDomain))["AppleInterfaceStyle"].asString(), "Light");

    // Removal deletes the file and also ends the fallback, so the key no longer resolves through
    // the standard defaults.
    defaults->removePersistentDomainForName(NSGlobalDomain);
    EXPECT_FALSE(fs::exists(env.preferencesFile("NSGlobalDomain")));
    EXPECT_EQ(defaults->objectForKey("AppleInterfaceStyle"), std::nullopt);
    // A name that would climb out of the preferences folder yields nothing.
    EXPECT_EQ(defaults->persistentDomainForName("../escape"), std::nullopt);
}

TEST(UserDefaults, RegistrationDomainAndLanguagesSitBeneathThePersistentDomains) {
    Environment env;
    // Set before the defaults are obtained, since the language list checked below is derived from
    // it.
    zrtest::ScopedEnv language("LANGUAGE", "de_DE:fr");
    auto defaults = NSUserDefaults::standardUserDefaults();
    // Registered values are the lowest layer: the registered 1 gives way to the stored 2, while 7
    // shows through because nothing covers it.
    defaults->registerDefaults({{"test.registered", Any(7)}, {"test.overridden", Any(1)}});
    defaults->setInteger(2, "test.overridden");
    EXPECT_EQ(defaults->integerForKey("test.registered"), 7);
    EXPECT_EQ(defaults->integerForKey("test.overridden"), 2);
    EXPECT_EQ(*(*defaults->volatileDomainForName(NSRegistrationDomain))["test.registered"].asInteger(), 7);

    // The variable is split at the colon, the underscore becomes a hyphen, and en-US closes the
    // list: "de_DE:fr" gives de-DE, fr, en-US.
    EXPECT_EQ(defaults->stringArrayForKey("AppleLanguages"), (std::vector<std::string>{"de-DE", "fr", "en-US"}));
    defaults->setObject(Any(Any::Array{Any("ja")}), "AppleLanguages");
    EXPECT_EQ(defaults->stringArrayForKey("AppleLanguages"), (std::vector<std::string>{"ja"}));
    // The merged dictionary must follow the same precedence as the single reads, with stored
    // values covering registered and derived ones.
    auto all = defaults->dictionaryRepresentation();
    EXPECT_EQ(*all["test.registered"].asInteger(), 7);
    EXPECT_EQ(*all["test.overridden"].asInteger(), 2);
    EXPECT_EQ(all["AppleLanguages"], Any(Any::Array{Any("ja")}));
    // Removing the stored list uncovers the derived one again.
    defaults->removeObjectForKey("AppleLanguages");
    EXPECT_EQ(defaults->stringArrayForKey("AppleLanguages")->front(), "de-DE");
}

TEST(UserDefaults, ConcurrentUseKeepsEveryWrite) {
    Environment env;
    auto defaults = NSUserDefaults::standardUserDefaults();
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        // The thread number is captured by value because the loop variable changes while the
        // threads run.
        threads.emplace_back([t, defaults] {
            // Every thread opens its own object for the one suite, so four objects write to a
            // shared domain, whereas the standard object itself is shared.
            auto suite = NSUserDefaults::initWithSuiteName(std::string("group.example"));
            for (int i = 0; i < 100; ++i) {
                // Keys run from k0_0 to k3_99 and never repeat across threads, so 4 times 100
                // writes must leave exactly 400 entries and a lost write shows in the count.
                std::string key = "k" + std::to_string(t) + "_" + std::to_string(i);
                defaults->setInteger(i, key);
                suite->setInteger(i, key);
                EXPECT_EQ(defaults->integerForKey(key), i);
                // Synchronises at 0, 25, 50 and 75, while other threads may still be writing.
                if (i % 25 == 0) {
                    defaults->synchronize();
                    suite->synchronize();
                }
            }
        });
    }
    for (auto& thread : threads) thread.join();
    // Stores whatever was set after the last synchronize() inside the loops. It has to come after
    // the joins, or late writes could miss the files.
    ASSERT_TRUE(defaults->synchronize());
    ASSERT_TRUE(NSUserDefaults::initWithSuiteName(std::string("group.example"))->synchronize());
    for (const auto& domain : {"com.example.sample", "group.example"}) {
        auto stored = readPlistFile(env.preferencesFile(domain));
        ASSERT_TRUE(stored) << domain;
        EXPECT_EQ(stored->asDictionary()->size(), 400u) << domain;
    }
}

}  // namespace
