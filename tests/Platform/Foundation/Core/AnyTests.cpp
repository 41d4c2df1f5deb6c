/*
 * Checks how Any sorts C++ values into kinds, compares them and looks up keys, and how NSObject
 * keeps values attached under a key. Attachments are keyed by the address of a static variable and
 * live until they are replaced, emptied or released with their owner. Two tests use several
 * threads on one object, to show that a reader gets a whole value and that updates in place do not
 * overwrite each other.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

#include "Foundation/Any.h"

TEST(Any, KeepsEachKindApart) {
    struct Case {
        Any value;
        Any::Kind kind;
    };
    // The C++ type decides the kind, not the value: -3 is an integer while 3u is unsigned. An
    // empty object pointer is the exception and becomes null.
    const Case cases[] = {
        {Any(), Any::Kind::null},
        {Any(true), Any::Kind::boolean},
        {Any(-3), Any::Kind::integer},
        {Any(3u), Any::Kind::unsignedInteger},
        {Any(1.5), Any::Kind::real},
        {Any("text"), Any::Kind::string},
        {Any(NSData::fromString("ab")), Any::Kind::data},
        {Any(NSDate::dateWithTimeIntervalSince1970(0)), Any::Kind::date},
        {Any(AnyArray{1, 2}), Any::Kind::array},
        {Any(AnyDictionary{{"k", 1}}), Any::Kind::dictionary},
        {Any(std::make_shared<NSObject>()), Any::Kind::object},
        {Any(std::shared_ptr<NSObject>()), Any::Kind::null},
    };
    for (const auto& c : cases) EXPECT_EQ(c.value.kind(), c.kind);
}

TEST(Any, NumbersCompareAcrossKindsButBooleansDoNot) {
    EXPECT_EQ(Any(1), Any(1.0));
    EXPECT_EQ(Any(7), Any(7u));
    // The cast gives 18446744073709551615. Comparing both sides as unsigned would wrongly make
    // them equal, so the sign has to be looked at first.
    EXPECT_NE(Any(-1), Any(static_cast<unsigned long long>(-1)));
    EXPECT_NE(Any(true), Any(1));
    EXPECT_NE(Any("1"), Any(1));
    // Number equality also holds inside containers, at any depth tried here: the 1 and the 1.0 sit
    // in an array within a dictionary.
    EXPECT_EQ(Any(AnyDictionary{{"a", AnyArray{1, "x"}}}), Any(AnyDictionary{{"a", AnyArray{1.0, "x"}}}));
}

// Raw pointers would otherwise turn into the boolean true.
static_assert(!std::is_constructible_v<Any, const NSObject*>);
static_assert(!std::is_constructible_v<Any, NSObject*>);
// In C++20 a u8 literal consists of char8_t, not char, so it would miss the text constructor and
// decay to a pointer that converts to bool.
static_assert(!std::is_constructible_v<Any, decltype(u8"text")>);
static_assert(!std::is_constructible_v<Any, const int*>);
static_assert(std::is_constructible_v<Any, const char*>);
static_assert(std::is_constructible_v<Any, char*>);
static_assert(std::is_constructible_v<Any, std::shared_ptr<NSObject>>);

TEST(Any, TextPointersAreTexts) {
    char buffer[] = "mutable";
    EXPECT_EQ(Any(buffer), Any("mutable"));
    // A null pointer of type const char* is still text, the empty one; only a bare nullptr gives
    // the null kind.
    EXPECT_EQ(Any(static_cast<const char*>(nullptr)), Any(""));
    EXPECT_EQ(Any("literal").kind(), Any::Kind::string);
    EXPECT_TRUE(Any(nullptr).isNull());
}

TEST(Any, DictionaryLookupOfMissingKeyIsNull) {
    Any dict(AnyDictionary{{"name", "cpu"}});
    EXPECT_EQ(*dict["name"].asString(), "cpu");
    EXPECT_TRUE(dict["missing"].isNull());
    EXPECT_TRUE(Any(3)["name"].isNull());
}

TEST(NSObject, AttachmentsAreReleasedWithTheObjectAndDetachOnEmpty) {
    static const char key = 0;
    auto attached = std::make_shared<NSObject>();
    std::weak_ptr<NSObject> weakAttached = attached;
    {
        auto owner = std::make_shared<NSObject>();
        owner->setAttachment(&key, attached);
        // From here the owner holds the only strong reference, so the weak pointer shows exactly
        // when the attachment goes.
        attached.reset();
        EXPECT_FALSE(weakAttached.expired());  // retained by the owner
        owner->setAttachment(&key, std::any{});
        EXPECT_TRUE(weakAttached.expired());  // storing none detaches
        EXPECT_FALSE(owner->hasAttachment(&key));

        auto second = std::make_shared<NSObject>();
        weakAttached = second;
        // At the closing brace `second` is destroyed before `owner`, which leaves the attachment
        // as the last reference.
        owner->setAttachment(&key, second);
    }
    EXPECT_TRUE(weakAttached.expired());  // released with the owner
}

TEST(NSObject, AttachmentsReadWhileAnotherThreadReplacesThem) {
    // Readers get their own copy; a concurrent replacement must not free
    // what a reader still uses.
    static const char key = 0;
    auto owner = std::make_shared<NSObject>();
    owner->setAttachment(&key, std::string(64, 'a'));
    std::atomic<bool> done{false};
    std::thread writer([&] {
        // Each value is one letter 64 times over, so a half-replaced string would show up as a
        // wrong length or mixed letters.
        for (int i = 0; i < 20000; ++i) owner->setAttachment(&key, std::string(64, static_cast<char>('a' + i % 26)));
        done = true;
    });
    bool wellFormed = true;
    // Tested at the end, so at least one read takes place even if the writer finishes first.
    do {
        auto text = owner->attachmentAs<std::string>(&key);
        bool whole = text && text->size() == 64 && text->find_first_not_of(text->front()) == std::string::npos;
        wellFormed = wellFormed && whole;
    } while (!done);
    writer.join();
    EXPECT_TRUE(wellFormed);
    EXPECT_FALSE(owner->attachmentAs<int>(&key));  // another type: none
}

TEST(NSObject, ConcurrentUpdatesOfOneAttachmentAreNotLost) {
    static const char key = 0;
    auto owner = std::make_shared<NSObject>();
    constexpr int kThreads = 4;
    constexpr int kEach = 2000;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < kEach; ++i) {
                // Reading, adding and storing happen within one update; with a separate read and
                // store two threads could both turn 5 into 6. The first update finds no value and
                // counts from 0, and the total must reach 4 * 2000 = 8000.
                owner->updateAttachment(&key, [](std::any& value) {
                    value = (value.has_value() ? std::any_cast<int>(value) : 0) + 1;
                });
            }
        });
    }
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(owner->attachmentAs<int>(&key), kThreads * kEach);
    owner->updateAttachment(&key, [](std::any& value) { value.reset(); });
    EXPECT_FALSE(owner->hasAttachment(&key));  // left empty: detached
}

TEST(NSObject, EqualityIsIdentityAndDescriptionNamesTheClass) {
    auto a = std::make_shared<NSObject>();
    auto b = std::make_shared<NSObject>();
    EXPECT_TRUE(a->isEqual(a.get()));
    EXPECT_FALSE(a->isEqual(b.get()));
    EXPECT_TRUE(NSObjectsEqual(nullptr, nullptr));
    EXPECT_FALSE(NSObjectsEqual(a.get(), nullptr));
    // rfind with start 0 matches only at the beginning, so this tests the prefix and leaves the
    // varying address open.
    EXPECT_EQ(a->description().rfind("<NSObject: 0x", 0), 0u);
    EXPECT_EQ(a->self(), a);
}
