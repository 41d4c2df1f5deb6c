/*
 * Checks the wrapper around the platform's user defaults, which writes to the standard store, to
 * one current suite and to suites kept in a cache by name. Each write through it is expected to
 * reach the disk at once, so the tests compare both what it reads back and the property list file
 * itself. UserDefaultsEnvironment must be created before the wrapper, because it moves the
 * preferences folder and discards the old standard object. A large part of the tests concerns
 * which object is current and which is only cached, since the two are set and removed separately.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "Foundation/NSPropertyListSerialization.h"
#include "Support/TestSupport.h"
#include "ZrUserDefaults/ZrUserDefaults.h"

namespace {

namespace fs = std::filesystem;

// Preferences under a temporary configuration folder, and a standard
// defaults object made afresh for it.
class UserDefaultsEnvironment {
public:
    // The folder variables are changed in the initialiser list, before the reset in the body, so
    // the next standard object is made with the temporary paths.
    UserDefaultsEnvironment()
        : config_("XDG_CONFIG_HOME", (dir / "config").c_str()), home_("HOME", (dir / "home").c_str()) {
        NSUserDefaults::resetStandardUserDefaults();
    }
    // The body runs before the members are destroyed, so the object bound to the temporary folder
    // is dropped first and the old variables return afterwards.
    ~UserDefaultsEnvironment() { NSUserDefaults::resetStandardUserDefaults(); }

    std::string folder() const { return dir / "config/velmora/preferences"; }
    std::string file(const std::string& domain) const { return folder() + "/" + domain + ".plist"; }
    // What the domain's file holds now (empty when there is no file).
    AnyDictionary stored(const std::string& domain) const {
        std::string bytes = zrtest::readFile(file(domain));
        if (bytes.empty()) return {};
        auto plist = NSPropertyListSerialization::propertyListWithData(NSData::fromString(bytes));
        // A file that cannot be parsed, or whose root is not a dictionary, also counts as empty.
        return plist && plist->asDictionary() ? *plist->asDictionary() : AnyDictionary{};
    }
    // The folder is tested for existence first, because is_empty reports an error for a missing
    // one. The error_code forms keep either call from throwing.
    bool hasFiles() const {
        std::error_code ec;
        return fs::exists(folder(), ec) && !fs::is_empty(folder(), ec);
    }

    // Declared before the variables that are built from it: members are constructed in this order
    // and destroyed in reverse, so the folder outlasts the settings that point to it.
    zrtest::TempDir dir;

private:
    zrtest::ScopedEnv config_, home_;
};

// The name is asked of the object, so the tests depend on no fixed name for the process's own
// domain.
std::string standardDomain() { return NSUserDefaults::standardUserDefaults()->domainName(); }

// The shared instance is compared by address, since two separate wrappers would otherwise look
// alike. A new wrapper starts without a current suite.
TEST(ZrUserDefaults, SharedInstanceIsOneObjectWithNoSuite) {
    auto& first = ZrUserDefaults::shared();
    ASSERT_TRUE(first);
    EXPECT_EQ(first.get(), ZrUserDefaults::shared().get());
    EXPECT_EQ(ZrUserDefaults().groupDefaults(), nullptr);
}

// The wrapper hands out the process-wide object itself, so changes made on either side are seen by
// the other.
TEST(ZrUserDefaults, UserDefaultsIsTheStandardObject) {
    UserDefaultsEnvironment env;
    EXPECT_EQ(ZrUserDefaults().userDefaults(), NSUserDefaults::standardUserDefaults());
}

// The fractions used here, such as 1.5 and 2.25, are exact in binary, so plain equality is enough
// after the round trip.
TEST(ZrUserDefaults, StandardFormsRoundTripAndReachTheFileAtOnce) {
    UserDefaultsEnvironment env;
    ZrUserDefaults defaults;
    defaults.setInteger(-7, "int");
    defaults.setFloat(1.5f, "float");
    defaults.setDouble(2.25, "double");
    defaults.setBool(true, "bool");
    defaults.setObject(Any("text"), "string");
    defaults.setObject(Any(AnyArray{Any(1), Any("a")}), "array");
    defaults.setObject(Any(AnyDictionary{{"k", Any(3)}}), "dict");
    defaults.setObject(Any(NSData::fromString("xyz")), "data");
    defaults.setURL(std::string("https://example.com/a"), "url");

    EXPECT_EQ(defaults.integerForKey("int"), -7);
    EXPECT_EQ(defaults.floatForKey("float"), 1.5f);
    EXPECT_EQ(defaults.doubleForKey("double"), 2.25);
    EXPECT_TRUE(defaults.boolForKey("bool"));
    EXPECT_EQ(defaults.stringForKey("string"), "text");
    EXPECT_EQ(defaults.objectForKey("string"), Any("text"));
    EXPECT_EQ(defaults.arrayForKey("array"), (AnyArray{Any(1), Any("a")}));
    EXPECT_EQ(defaults.dictionaryForKey("dict"), (AnyDictionary{{"k", Any(3)}}));
    EXPECT_EQ(defaults.dataForKey("data"), NSData::fromString("xyz"));
    EXPECT_EQ(defaults.urlForKey("url"), "https://example.com/a");

    // Every write was synchronised: the file holds all of them already.
    auto stored = env.stored(standardDomain());
    EXPECT_EQ(stored["int"], Any(-7));
    EXPECT_EQ(stored["double"], Any(2.25));
    EXPECT_EQ(stored["bool"], Any(true));
    EXPECT_EQ(stored["string"], Any("text"));
    EXPECT_EQ(stored["url"], Any("https://example.com/a"));
}

// A real number of 3.75 reads as the integer 3, cut off and not rounded, and as the text 3.75, but
// not as an array. A missing key gives zero or false from the number and flag readers and no value
// from the object reader.
TEST(ZrUserDefaults, TypedReadsAreThePlatformsConversions) {
    UserDefaultsEnvironment env;
    ZrUserDefaults defaults;
    defaults.setObject(Any(3.75), "real");
    EXPECT_EQ(defaults.integerForKey("real"), 3);
    EXPECT_EQ(defaults.stringForKey("real"), "3.75");
    EXPECT_EQ(defaults.arrayForKey("real"), std::nullopt);
    EXPECT_EQ(defaults.integerForKey("missing"), 0);
    EXPECT_FALSE(defaults.boolForKey("missing"));
    EXPECT_EQ(defaults.objectForKey("missing"), std::nullopt);
}

// Storing no object, storing no address and removing the key have the same result: the key is gone
// from memory and from the file.
TEST(ZrUserDefaults, AbsentValueAndRemovalDeleteTheKey) {
    UserDefaultsEnvironment env;
    ZrUserDefaults defaults;
    defaults.setObject(Any(1), "a");
    defaults.setObject(Any(2), "b");
    defaults.setURL(std::string("https://example.com"), "u");
    defaults.setObject(std::nullopt, "a");
    defaults.removeObjectForKey("b");
    defaults.setURL(std::nullopt, "u");
    EXPECT_EQ(defaults.objectForKey("a"), std::nullopt);
    EXPECT_EQ(defaults.objectForKey("b"), std::nullopt);
    EXPECT_EQ(defaults.urlForKey("u"), std::nullopt);
    EXPECT_TRUE(env.stored(standardDomain()).empty());
}

TEST(ZrUserDefaults, SetObjectsWritesEveryEntryAndSynchronisesEvenWhenEmpty) {
    UserDefaultsEnvironment env;
    ZrUserDefaults defaults;
    defaults.setObjectsWithKeys({{"x", Any(1)}, {"y", Any("two")}});
    EXPECT_EQ(env.stored(standardDomain()), (AnyDictionary{{"x", Any(1)}, {"y", Any("two")}}));

    // A change made straight on the store waits for a synchronize; the empty
    // batch still sends one.
    NSUserDefaults::standardUserDefaults()->setObject(Any(true), "pending");
    // The change is still only in memory, so the key is absent from the file and the lookup yields
    // an empty value.
    EXPECT_EQ(env.stored(standardDomain())["pending"], Any());
    defaults.setObjectsWithKeys({});
    EXPECT_EQ(env.stored(standardDomain())["pending"], Any(true));
}

// With no current suite a group write must not fall back to the standard store, and it must not
// synchronise anything either.
TEST(ZrUserDefaults, WithoutCurrentSuiteReadsAreEmptyAndWritesDoNothing) {
    UserDefaultsEnvironment env;
    ZrUserDefaults defaults;
    // A pending change of the standard store shows whether anything synchronised.
    NSUserDefaults::standardUserDefaults()->setObject(Any(1), "pending");

    defaults.setBoolForGroupKey(true, "flag");
    defaults.setIntegerForGroupKey(5, "n");
    defaults.setObjectForGroupKey(Any("v"), "s");
    defaults.setObjectsWithGroupKeys({{"k", Any(1)}});
    defaults.removeObjectForGroupKey("s");
    defaults.setURLForGroupKey(std::string("https://example.com"), "u");

    EXPECT_EQ(defaults.integerForGroupKey("n"), 0);
    EXPECT_FALSE(defaults.boolForGroupKey("flag"));
    EXPECT_EQ(defaults.stringForGroupKey("s"), std::nullopt);
    EXPECT_EQ(defaults.objectForGroupKey("s"), std::nullopt);
    EXPECT_EQ(defaults.floatForGroupKey("f"), 0.0f);
    EXPECT_EQ(defaults.doubleForGroupKey("d"), 0.0);
    EXPECT_EQ(defaults.arrayForGroupKey("a"), std::nullopt);
    EXPECT_EQ(defaults.dictionaryForGroupKey("d"), std::nullopt);
    EXPECT_EQ(defaults.dataForGroupKey("d"), std::nullopt);
    EXPECT_EQ(defaults.urlForGroupKey("u"), std::nullopt);
    // Had one of the calls above synchronised the standard store, the pending value would have
    // created a file here.
    EXPECT_FALSE(env.hasFiles());
    // The flag written for the group has not ended up under the same key in the standard store.
    EXPECT_EQ(defaults.integerForKey("flag"), 0);
}

// Setting a group name makes the suite, caches it under that name and makes it current, so the
// lookup by name and the one without return the same object.
TEST(ZrUserDefaults, CurrentSuiteWritesItsOwnDomain) {
    UserDefaultsEnvironment env;
    ZrUserDefaults defaults;
    defaults.setGroupName("group.example.shared");
    ASSERT_TRUE(defaults.groupDefaults());
    EXPECT_EQ(defaults.groupDefaults()->domainName(), "group.example.shared");
    EXPECT_EQ(defaults.groupDefaults("group.example.shared"), defaults.groupDefaults());

    defaults.setIntegerForGroupKey(42, "answer");
    defaults.setObjectsWithGroupKeys({{"a", Any("b")}});
    EXPECT_EQ(defaults.integerForGroupKey("answer"), 42);
    EXPECT_EQ(defaults.stringForGroupKey("a"), "b");
    // The two domains are separate: the 42 stored for the group is not visible through the
    // standard reader.
    EXPECT_EQ(defaults.integerForKey("answer"), 0);
    EXPECT_EQ(env.stored("group.example.shared"), (AnyDictionary{{"answer", Any(42)}, {"a", Any("b")}}));

    // As in the standard store, an absent value removes the key; the other entry stays in the
    // file.
    defaults.setObjectForGroupKey(std::nullopt, "answer");
    EXPECT_EQ(env.stored("group.example.shared"), (AnyDictionary{{"a", Any("b")}}));
}

// A suite handed in directly becomes current but does not enter the cache, so asking for it by
// name finds nothing. Passing null unsets it, and reads go back to the empty results.
TEST(ZrUserDefaults, CurrentSuiteCanBeSetFromOutside) {
    UserDefaultsEnvironment env;
    ZrUserDefaults defaults;
    auto suite = NSUserDefaults::initWithSuiteName(std::string("outside.suite"));
    defaults.setGroupDefaults(suite);
    defaults.setBoolForGroupKey(true, "on");
    EXPECT_TRUE(suite->boolForKey("on"));
    EXPECT_EQ(defaults.groupDefaults("outside.suite"), nullptr);
    defaults.setGroupDefaults(nullptr);
    EXPECT_FALSE(defaults.boolForGroupKey("on"));
}

// Removing a cached name affects the current suite only when both are the same object. Another
// cached name, or one that was never added, leaves the current suite alone.
TEST(ZrUserDefaults, RemovingTheCurrentSuitesNameUnsetsItOthersLeaveIt) {
    UserDefaultsEnvironment env;
    ZrUserDefaults defaults;
    defaults.addGroup("other.suite");
    defaults.setGroupName("current.suite");
    auto current = defaults.groupDefaults();
    ASSERT_TRUE(current);

    defaults.removeGroup("other.suite");
    EXPECT_EQ(defaults.groupDefaults(), current);
    EXPECT_EQ(defaults.groupDefaults("other.suite"), nullptr);
    defaults.removeGroup("never.added");
    EXPECT_EQ(defaults.groupDefaults(), current);

    // This name's cached object is the current one, so the removal clears both places.
    defaults.removeGroup("current.suite");
    EXPECT_EQ(defaults.groupDefaults(), nullptr);
    EXPECT_EQ(defaults.groupDefaults("current.suite"), nullptr);
}

// The current suite was set from outside and addGroup then made its own object for the same
// domain. Removing the name drops the cached object only; a comparison by domain name would unset
// the current suite as well.
TEST(ZrUserDefaults, RemovingANameWhoseObjectIsNotCurrentKeepsTheCurrentSuite) {
    UserDefaultsEnvironment env;
    ZrUserDefaults defaults;
    // Same domain, different object: only the same object counts.
    defaults.setGroupDefaults(NSUserDefaults::initWithSuiteName(std::string("same.suite")));
    defaults.addGroup("same.suite");
    defaults.removeGroup("same.suite");
    EXPECT_NE(defaults.groupDefaults(), nullptr);
}

// addGroup returns the cached object when there is one and never changes the current suite.
// setGroupName makes a new object each time, puts it in the cache in place of the old one and
// makes it current.
TEST(ZrUserDefaults, AddGroupCachesOneObjectAndSetGroupNameReplacesIt) {
    UserDefaultsEnvironment env;
    ZrUserDefaults defaults;
    auto first = defaults.addGroup("cached.suite");
    ASSERT_TRUE(first);
    EXPECT_EQ(defaults.addGroup("cached.suite"), first);
    EXPECT_EQ(defaults.groupDefaults(), nullptr);

    defaults.setGroupName("cached.suite");
    auto replaced = defaults.groupDefaults("cached.suite");
    ASSERT_TRUE(replaced);
    // The old object is still held by first, so its memory cannot be reused and different
    // addresses really mean different objects.
    EXPECT_NE(replaced, first);
    EXPECT_EQ(defaults.groupDefaults(), replaced);

    // A second call makes yet another object.
    defaults.setGroupName("cached.suite");
    EXPECT_NE(defaults.groupDefaults(), replaced);
    EXPECT_EQ(defaults.groupDefaults("cached.suite"), defaults.groupDefaults());
}

// An empty name is ignored and keeps the current suite, unlike a name for which no suite can be
// made, which unsets it.
TEST(ZrUserDefaults, EmptyNamesAreIgnored) {
    UserDefaultsEnvironment env;
    ZrUserDefaults defaults;
    defaults.setGroupName("kept.suite");
    auto current = defaults.groupDefaults();
    defaults.setGroupName("");
    EXPECT_EQ(defaults.groupDefaults(), current);
    EXPECT_EQ(defaults.addGroup(""), nullptr);
    EXPECT_EQ(defaults.groupDefaults(""), nullptr);
}

// A failed addGroup leaves the current suite as it was, while a failed setGroupName unsets it. In
// neither case is the failed name cached, and suites cached earlier can still be found by name.
TEST(ZrUserDefaults, SuiteThatCannotBeMadeUnsetsTheCurrentOneAndLeavesTheCache) {
    UserDefaultsEnvironment env;
    ZrUserDefaults defaults;
    defaults.setGroupName("good.suite");
    ASSERT_TRUE(defaults.groupDefaults());

    // The global domain cannot be a suite.
    EXPECT_EQ(defaults.addGroup(NSGlobalDomain), nullptr);
    EXPECT_NE(defaults.groupDefaults(), nullptr);
    defaults.setGroupName(NSGlobalDomain);
    EXPECT_EQ(defaults.groupDefaults(), nullptr);
    EXPECT_EQ(defaults.groupDefaults(NSGlobalDomain), nullptr);
    EXPECT_NE(defaults.groupDefaults("good.suite"), nullptr);

    // Nor a name that cannot name a file.
    defaults.setGroupName("a/b");
    EXPECT_EQ(defaults.groupDefaults(), nullptr);
}

// The forms that take a group name look only in the cache. Until addGroup is called, reads give no
// value and writes are dropped, even though the domain has a file on disk.
TEST(ZrUserDefaults, NamedFormsUseOnlyCachedSuites) {
    UserDefaultsEnvironment env;
    // A suite of that name exists on disk, written by someone else.
    NSUserDefaults::initWithSuiteName(std::string("disk.suite"))->setObject(Any("there"), "k");
    NSUserDefaults::initWithSuiteName(std::string("disk.suite"))->synchronize();
    // The value was set through one object and synchronised through another; this makes sure it
    // reached the file before the real test begins.
    ASSERT_EQ(env.stored("disk.suite")["k"], Any("there"));

    ZrUserDefaults defaults;
    EXPECT_EQ(defaults.stringForGroup("disk.suite", "k"), std::nullopt);
    defaults.setObjectForGroup(Any("new"), "disk.suite", "k");
    defaults.setObjectsWithKeys({{"m", Any(1)}}, "disk.suite");
    // Neither write above changed the file: the old value is intact and no new key was added.
    EXPECT_EQ(env.stored("disk.suite"), (AnyDictionary{{"k", Any("there")}}));
    EXPECT_EQ(defaults.groupDefaults("disk.suite"), nullptr);

    // Once cached, the suite shows what was already on disk, and the same calls that did nothing
    // before now take effect.
    ASSERT_TRUE(defaults.addGroup("disk.suite"));
    EXPECT_EQ(defaults.stringForGroup("disk.suite", "k"), "there");
    defaults.setDoubleForGroup(0.5, "disk.suite", "half");
    defaults.setBoolForGroup(true, "disk.suite", "yes");
    defaults.setFloatForGroup(2.5f, "disk.suite", "f");
    defaults.setIntegerForGroup(9, "disk.suite", "nine");
    defaults.setURLForGroup(std::string("https://example.com/x"), "disk.suite", "url");
    defaults.setObjectsWithKeys({{"m", Any(AnyArray{Any(1)})}, {"d", Any(AnyDictionary{{"z", Any(0)}})}},
                                "disk.suite");
    defaults.setObjectForGroup(Any(NSData::fromString("b")), "disk.suite", "bytes");
    defaults.removeObjectForGroup("disk.suite", "k");

    EXPECT_EQ(defaults.doubleForGroup("disk.suite", "half"), 0.5);
    EXPECT_TRUE(defaults.boolForGroup("disk.suite", "yes"));
    EXPECT_EQ(defaults.floatForGroup("disk.suite", "f"), 2.5f);
    EXPECT_EQ(defaults.integerForGroup("disk.suite", "nine"), 9);
    EXPECT_EQ(defaults.urlForGroup("disk.suite", "url"), "https://example.com/x");
    EXPECT_EQ(defaults.arrayForGroup("disk.suite", "m"), AnyArray{Any(1)});
    EXPECT_EQ(defaults.dictionaryForGroup("disk.suite", "d"), (AnyDictionary{{"z", Any(0)}}));
    EXPECT_EQ(defaults.dataForGroup("disk.suite", "bytes"), NSData::fromString("b"));
    EXPECT_EQ(defaults.objectForGroup("disk.suite", "k"), std::nullopt);

    auto stored = env.stored("disk.suite");
    EXPECT_EQ(stored["nine"], Any(9));
    // Uses count because indexing would insert the missing key.
    EXPECT_EQ(stored.count("k"), 0u);

    // Once the name has left the cache, its readers return zero and false again, although the
    // values were present just before.
    defaults.removeGroup("disk.suite");
    EXPECT_EQ(defaults.integerForGroup("disk.suite", "nine"), 0);
    EXPECT_FALSE(defaults.boolForGroup("disk.suite", "yes"));
}

}  // namespace
