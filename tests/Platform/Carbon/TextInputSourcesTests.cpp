// Keyboard layouts from XKB names: translation of key codes by level, dead
// keys, and the keyboard's kind.

#include <gtest/gtest.h>

#include <string>

#include "Carbon/TextInputSources.h"

namespace {

struct Layout {
    explicit Layout(const char* name) { TISSetKeyboardLayoutNamesForTesting(std::string(name)); }
    ~Layout() { TISSetKeyboardLayoutNamesForTesting(std::nullopt); }
};

std::u16string translate(UInt16 key, UInt32 modifiers, OptionBits options, UInt32* dead, UInt16 action = kUCKeyActionDown) {
    auto source = TISCopyCurrentASCIICapableKeyboardLayoutInputSource();
    if (!source) return u"<none>";
    UniChar out[4];
    UniCharCount n = 0;
    if (UCKeyTranslate(TISGetInputSourceProperty(source, kTISPropertyUnicodeKeyLayoutData), key, action, modifiers, 40,
                       options, dead, 4, &n, out) != noErr)
        return u"<error>";
    return std::u16string(out, n);
}

TEST(TextInputSources, LevelsAndDeadKeys) {
    Layout de("de");
    UInt32 dead = 0;
    EXPECT_EQ(translate(0, 0, 0, &dead), u"a");
    EXPECT_EQ(translate(0, shiftKey >> 8, 0, &dead), u"A");
    EXPECT_EQ(translate(12, optionKey >> 8, 0, &dead), u"@");  // AltGr-Q on the German layout
    EXPECT_EQ(translate(0, 0, 0, &dead, kUCKeyActionUp), u"");
    // The circumflex key is dead: without the option it waits for the next key.
    EXPECT_EQ(translate(50, 0, 0, &dead), u"");
    EXPECT_NE(dead, 0u);
    EXPECT_EQ(translate(0, 0, 0, &dead), u"^a");
    EXPECT_EQ(dead, 0u);
    EXPECT_EQ(translate(50, 0, kUCKeyTranslateNoDeadKeysMask, &dead), u"^");
    EXPECT_EQ(translate(0x7F, 0, 0, &dead), u"");  // no key here
    EXPECT_EQ(translate(0, 0, 0, nullptr), u"<error>");
}

TEST(TextInputSources, ASCIICapableLayoutsAndKinds) {
    {
        Layout ru("ru");
        EXPECT_FALSE(TISCopyCurrentASCIICapableKeyboardLayoutInputSource());
    }
    {
        Layout both("ru,us");
        auto source = TISCopyCurrentASCIICapableKeyboardLayoutInputSource();
        ASSERT_TRUE(source);
        EXPECT_NE(TISInputSourceName(source).find("English"), std::string::npos) << TISInputSourceName(source);
        EXPECT_EQ(TISVirtualKeyCodeForKeysymName(source, "Tab"), 48);
        EXPECT_EQ(TISVirtualKeyCodeForKeysymName(source, "F4"), 118);
        EXPECT_FALSE(TISVirtualKeyCodeForKeysymName(source, "NoSuchSymbol"));
        EXPECT_FALSE(TISGetInputSourceProperty(source, "OtherProperty"));
    }
    {
        Layout us("us");
        EXPECT_EQ(LMGetKbdType(), 41);  // the standard model has the key beside left shift
    }
    {
        Layout jp("jp");
        EXPECT_EQ(LMGetKbdType(), 42);
    }
}

}  // namespace
