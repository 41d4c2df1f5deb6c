// The shortcut value: texts, the hot-key form, the dictionary and archive
// forms, equality and hashing.

#include <gtest/gtest.h>

#include <string>
#include <unordered_set>

#include "Sources/ZrShortcutView/ShortcutTestSupport.h"
#include "ZrShortcutView/ZrShortcut.h"

namespace {

using shortcuttest::ScopedLayout;

using namespace shortcuttest;

// Letters are upper case in the name and lower case in the key equivalent, while named keys use
// one text for both. Modifier symbols come out as control, option, shift, command, whatever the
// order of the flags. Function, caps lock and numeric pad add no symbol, and a modifier key by
// itself has an empty name.
TEST(ZrShortcut, TextsOnTheUSLayout) {
    ScopedLayout us("us");
    struct Case {
        std::uint16_t keyCode;
        NSEventModifierFlags flags;
        const char* name;
        const char* modifiers;
        const char* keyEquivalent;
    } cases[] = {
        {0, kShift | kCapsLock, "A", "\u21E7", "a"},
        {49, 0, "Space", "", "Space"},
        {36, kCommand, "\u21A9\uFE0E", "\u2318", "\u21A9\uFE0E"},
        {96, kFunction, "F5", "", "F5"},
        {80, 0, "F19", "", "F19"},
        {90, kFunction, "F20", "", "F20"},
        {123, kControl, "\u2190", "\u2303", "\u2190"},
        {82, kNumericPad | kOption, "0", "\u2325", "0"},
        {71, 0, "\u2327", "", "\u2327"},
        {76, 0, "\u23CE", "", "\u23CE"},
        {50, 0, "`", "", "`"},
        {24, 0, "=", "", "="},
        {40, 0, "K", "", "k"},
        {18, 0, "1", "", "1"},
        {55, kCommand, "", "\u2318", ""},
        {58, 0, "", "", ""},
        {63, 0, "", "", ""},
        {0, kCommand | kShift | kOption | kControl, "A", "\u2303\u2325\u21E7\u2318", "a"},
    };
    for (auto& c : cases) {
        auto s = ZrShortcut::create(c.keyCode, c.flags);
        EXPECT_EQ(s->keyCodeString(), c.name) << c.keyCode;
        EXPECT_EQ(s->modifierFlagsString(), c.modifiers) << c.keyCode;
        EXPECT_EQ(s->keyEquivalent(), c.keyEquivalent) << c.keyCode;
    }
}

// Key codes stand for positions, so one code can give different letters: code 6 reads Y under the
// German layout. With no layout that types ASCII letters both texts are empty.
TEST(ZrShortcut, LayoutNamedKeysFollowTheLayout) {
    struct Case {
        const char* layout;
        std::uint16_t keyCode;
        const char* name;
        const char* keyEquivalent;
    } cases[] = {
        {"de", 6, "Y", "y"},     // the key beside left shift on US is Z
        {"de", 16, "Z", "z"},
        {"de", 41, "Ö", "ö"},    // the US semicolon key
        {"de", 50, "^", "^"},    // a dead key names its spacing form
        {"fr", 0, "Q", "q"},
        {"fr", 18, "&", "&"},
        {"ru", 0, "", ""},       // no layout that types ASCII letters
        {"us,ru", 0, "A", "a"},  // the first layout that does
    };
    for (auto& c : cases) {
        // The layout is set before the shortcut is made and lasts until both texts are read, so
        // the result does not depend on when the lookup happens.
        ScopedLayout layout(c.layout);
        auto s = ZrShortcut::create(c.keyCode, kCommand);
        EXPECT_EQ(s->keyCodeString(), c.name) << c.layout << " " << c.keyCode;
        EXPECT_EQ(s->keyEquivalent(), c.keyEquivalent) << c.layout << " " << c.keyCode;
    }
}

TEST(ZrShortcut, OnlyShortcutFlagsAreKept) {
    // The event carries option together with numeric pad, caps lock and low bits; option alone
    // survives the mask.
    auto fromEvent = ZrShortcut::create(*NSEvent::keyEvent(NSEventType::keyDown, {}, kOption | kNumericPad | kCapsLock | 0x120,
                                                           0, nullptr, "1", "1", false, 83));
    EXPECT_EQ(fromEvent->keyCode(), 83);
    EXPECT_EQ(fromEvent->modifierFlags(), kOption);
    // With all bits set, what remains is the whole mask: function 0x800000, command 0x100000,
    // option 0x80000, control 0x40000 and shift 0x20000, together 0x9E0000.
    EXPECT_EQ(ZrShortcut::create(0, 0xFFFFFFFF)->modifierFlags(), 0x9E0000u);
    auto raw = ZrShortcut::create(1, 0);
    raw->setModifierFlags(0x10000);  // a plain write stores as given
    EXPECT_EQ(raw->modifierFlags(), 0x10000u);
    EXPECT_EQ(raw->copy()->modifierFlags(), 0u);  // a copy masks again
}

// Each modifier maps to its own Carbon bit and the bits add up: command 0x100 and shift 0x200 give
// 0x300, option 0x800 and control 0x1000 give 0x1800. Function has no Carbon counterpart here and
// contributes nothing.
TEST(ZrShortcut, CarbonForm) {
    struct Case {
        NSEventModifierFlags flags;
        std::uint32_t carbon;
    } cases[] = {{kCommand | kShift, 0x300}, {kOption | kControl, 0x1800}, {kFunction, 0},
                 {kCommand | kShift | kOption | kControl | kFunction, 0x1B00}, {0, 0}};
    for (auto& c : cases) EXPECT_EQ(ZrShortcut::create(5, c.flags)->carbonModifiers(), c.carbon) << c.flags;
    // The largest 16-bit code must widen to 65535 and not turn negative through sign extension.
    EXPECT_EQ(ZrShortcut::create(0xFFFF, 0)->carbonKeyCode(), 0xFFFFu);
}

TEST(ZrShortcut, DictionaryForm) {
    ScopedLayout us("us");
    auto s = ZrShortcut::create(40, kControl | kOption);
    auto d = s->dictionary();
    EXPECT_EQ(*d["keyCodeString"].asString(), "K");
    EXPECT_EQ(*d["modifierFlagsString"].asString(), "\u2303\u2325");
    // The round trip must end in an equal shortcut. The texts in the dictionary are extra: the
    // cases below are read from the key code and flags alone.
    auto back = ZrShortcut::create(std::optional<Any::Dictionary>(d));
    ASSERT_TRUE(back);
    EXPECT_TRUE(back->isEqual(s.get()));

    // Both numbers are required. The key code must be a whole number from 0 to 65535, whatever
    // numeric type holds it, so 65535.0 is taken and 1.5 is not. Refusing 70000 matters because
    // cutting it to 16 bits would yield 4464, a different key. Flags are masked: 0x1F0000 loses
    // the caps lock bit and becomes 0x1E0000.
    struct Case {
        const char* what;
        std::optional<Any::Dictionary> dictionary;
        bool made;
        std::uint16_t keyCode;
        NSEventModifierFlags flags;
    } cases[] = {
        {"absent", std::nullopt, false, 0, 0},
        {"key code too large", Any::Dictionary{{"keyCode", Any(70000)}, {"modifierFlags", Any(0)}}, false, 0, 0},
        {"negative key code", Any::Dictionary{{"keyCode", Any(-1)}, {"modifierFlags", Any(0)}}, false, 0, 0},
        {"fractional key code", Any::Dictionary{{"keyCode", Any(1.5)}, {"modifierFlags", Any(0)}}, false, 0, 0},
        {"text key code", Any::Dictionary{{"keyCode", Any("1")}, {"modifierFlags", Any(0)}}, false, 0, 0},
        {"flags missing", Any::Dictionary{{"keyCode", Any(1)}}, false, 0, 0},
        {"negative flags", Any::Dictionary{{"keyCode", Any(1)}, {"modifierFlags", Any(-5)}}, false, 0, 0},
        {"flags masked", Any::Dictionary{{"keyCode", Any(7)}, {"modifierFlags", Any(0x1F0000)}}, true, 7, 0x1E0000},
        {"whole real", Any::Dictionary{{"keyCode", Any(65535.0)}, {"modifierFlags", Any(0x100000u)}}, true, 65535,
         0x100000},
    };
    for (auto& c : cases) {
        auto made = ZrShortcut::create(c.dictionary);
        ASSERT_EQ(static_cast<bool>(made), c.made) << c.what;
        // A refused dictionary gives a null shortcut, so there is nothing further to read.
        if (!made) continue;
        EXPECT_EQ(made->keyCode(), c.keyCode) << c.what;
        EXPECT_EQ(made->modifierFlags(), c.flags) << c.what;
    }
}

// Builds a keyed archive with chosen values under a chosen class name, which lets the tests
// produce archives that encoding a real shortcut would not, such as a negative key code.
NSData archive(const Any::Dictionary& values, const char* className = "ZrShortcut") {
    struct Raw : NSCoding {
        Any::Dictionary values;
        std::string name;
        // The name written into the archive comes from here, so a local type can pass for
        // ZrShortcut, or for another class when the decoder should refuse it.
        std::string codingClassName() const override { return name; }
        void encodeWithCoder(NSCoder& coder) const override {
            for (auto& [k, v] : values) coder.encodeObject(v, k);
        }
    } raw;
    raw.values = values;
    raw.name = className;
    return *NSKeyedArchiver::archivedDataWithRootObject(raw, true);
}

TEST(ZrShortcut, KeyedArchive) {
    EXPECT_TRUE(ZrShortcut::supportsSecureCoding());
    auto s = ZrShortcut::create(12, kCommand | kShift);
    auto data = NSKeyedArchiver::archivedDataWithRootObject(*s, true);
    ASSERT_TRUE(data);
    // Decoding names the expected class, and the result must equal the shortcut that was encoded.
    auto back = NSKeyedUnarchiver::unarchivedObjectOfClass<ZrShortcut>(*data);
    ASSERT_TRUE(back);
    EXPECT_TRUE(back->isEqual(s.get()));

    // Range checks match the dictionary form, with 65536 the first key code too large, but the
    // flags are not masked: caps lock, 0x10000, comes back as stored. A wrong class or unreadable
    // data gives an empty result.
    struct Case {
        const char* what;
        NSData data;
        bool made;
        NSEventModifierFlags flags;
    } cases[] = {
        {"caps lock kept", archive({{"keyCode", Any(3u)}, {"modifierFlags", Any(0x10000u)}}), true, 0x10000},
        {"key code too large", archive({{"keyCode", Any(65536)}, {"modifierFlags", Any(0)}}), false, 0},
        {"negative key code", archive({{"keyCode", Any(-2)}, {"modifierFlags", Any(0)}}), false, 0},
        {"negative flags", archive({{"keyCode", Any(3)}, {"modifierFlags", Any(-1)}}), false, 0},
        {"other class", archive({{"keyCode", Any(3)}, {"modifierFlags", Any(0)}}, "NSObject"), false, 0},
        {"no archive", NSData::fromString("not an archive"), false, 0},
    };
    for (auto& c : cases) {
        auto made = NSKeyedUnarchiver::unarchivedObjectOfClass<ZrShortcut>(c.data);
        ASSERT_EQ(static_cast<bool>(made), c.made) << c.what;
        if (made) {
            EXPECT_EQ(made->modifierFlags(), c.flags) << c.what;
        }
    }
}

// Equality and hash both rest on the key code and the kept flags. Caps lock is masked away when b
// is made, so a and b count as the same shortcut.
TEST(ZrShortcut, EqualityAndHash) {
    auto a = ZrShortcut::create(1, kCommand), b = ZrShortcut::create(1, kCommand | kCapsLock);
    auto c = ZrShortcut::create(2, kCommand), d = ZrShortcut::create(1, kOption);
    EXPECT_TRUE(a->isEqual(b.get()));
    EXPECT_EQ(a->hash(), b->hash());
    // The hash is the flags plus the key code, here 0x100000 + 1. Changing the flags of a shortcut
    // held in a hashed set would therefore leave it in the wrong bucket.
    EXPECT_EQ(a->hash(), static_cast<std::size_t>(kCommand + 1));
    EXPECT_FALSE(a->isEqual(c.get()));
    EXPECT_FALSE(a->isEqual(d.get()));
    EXPECT_FALSE(a->isEqual(nullptr));
    // An object of another type compares unequal.
    NSObject other;
    EXPECT_FALSE(a->isEqual(&other));
    // The custom hash and equality look at the shortcuts behind the pointers. The default ones
    // compare addresses and would keep all four; here a and b collapse into one.
    std::unordered_set<ZrShortcutPtr, ZrShortcutHash, ZrShortcutEqual> set{a, b, c, d};
    EXPECT_EQ(set.size(), 3u);
}

}  // namespace
