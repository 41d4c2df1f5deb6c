/*
 * Checks small application helpers: sending key presses, matching event flags, telling a dark
 * theme and fetching the folder icon. Key presses are caught by a post observer while DISPLAY is
 * unset, and then compared as a pair of down and up events. The other tests call a helper directly
 * and compare its result with flags, an appearance or an icon prepared on the spot.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "AppKit/NSApplication.h"
#include "AppKit/NSImage.h"
#include "AppKit/NSWorkspace.h"
#include "ZrKit/AppInfo.h"
#include "ZrKit/FileHelpers.h"
#include "ZrKit/KeyPress.h"
#include "ZrKit/ModifierFlags.h"

namespace {

class KeyPresses : public testing::Test {
protected:
    void SetUp() override {
        // Seen, not delivered: no display of a desktop gets these keys.
        if (const char* d = std::getenv("DISPLAY")) display_ = d;
        ::unsetenv("DISPLAY");
        // Captures this, so TearDown has to remove it while the fixture still exists.
        CGEventSetPostObserver([this](CGEventTapLocation tap, const CGEvent& e) { posted.push_back({tap, e}); });
    }
    void TearDown() override {
        CGEventSetPostObserver(nullptr);
        if (display_) ::setenv("DISPLAY", display_->c_str(), 1);
    }
    // Empty when DISPLAY was not set, in which case TearDown leaves it unset.
    std::optional<std::string> display_;
    struct Posted {
        CGEventTapLocation tap;
        CGEvent event;
    };
    std::vector<Posted> posted;
};

// The arrow keys 123 to 126 gain the numeric pad flag even when an explicit 0 is passed, and keep
// other flags: 123 with shift gives shift | pad. The neighbours 122 and 127 mark the edges of that
// range and gain nothing.
TEST_F(KeyPresses, DownThenUpAtTheSessionWithArrowsOnTheNumericPad) {
    const CGEventFlags pad = kCGEventFlagMaskNumericPad, shift = kCGEventFlagMaskShift;
    struct Case {
        std::uint16_t key;
        std::optional<CGEventFlags> flags;
        CGEventFlags expected;
    } cases[] = {
        {126, std::nullopt, pad},       {0, std::nullopt, 0},           {123, shift, shift | pad},
        {124, shift | pad, shift | pad}, {125, 0, pad},                   {122, std::nullopt, 0},
        {127, std::nullopt, 0},         {0, kCGEventFlagMaskCommand, kCGEventFlagMaskCommand},
    };
    for (auto c : cases) {
        posted.clear();
        Press(c.key, c.flags);
        ASSERT_EQ(posted.size(), 2u) << c.key;
        EXPECT_EQ(posted[0].event.type, CGEventType::keyDown);
        EXPECT_EQ(posted[1].event.type, CGEventType::keyUp);
        for (auto& p : posted) {
            EXPECT_EQ(p.tap, kCGSessionEventTap);
            EXPECT_EQ(p.event.keyCode, c.key);
            EXPECT_EQ(p.event.flags, c.expected) << c.key;
        }
    }
}

// Numeric pad and caps lock flags of the event are ignored, but an extra command key is not. The
// wanted modifiers are not reduced in the same way, so asking for caps lock as well gives no
// match.
TEST(EventTapFlags, AnEventMatchesOnlyItsFourModifiers) {
    const auto S = NSEventModifierFlagShift, C = NSEventModifierFlagCommand;
    struct Case {
        CGEventFlags flags;
        NSEventModifierFlags modifiers;
        bool expected;
    } cases[] = {
        {kCGEventFlagMaskShift, S, true},
        {kCGEventFlagMaskShift | kCGEventFlagMaskNumericPad | kCGEventFlagMaskAlphaShift, S, true},
        {kCGEventFlagMaskShift | kCGEventFlagMaskCommand, S, false},
        {kCGEventFlagMaskCommand, C | NSEventModifierFlagCapsLock, false},
        {0, 0, true},
    };
    for (auto c : cases) {
        auto event = CGEventCreateKeyboardEvent(nullptr, 0, true);
        CGEventSetFlags(event, c.flags);
        EXPECT_EQ(CGEventMatchesModifierFlags(event, c.modifiers), c.expected) << c.flags;
    }
}

TEST(AppTheme, FollowsTheApplicationsEffectiveAppearance) {
    auto app = NSApp();
    // The application object is shared with other tests of the process, so its appearance is put
    // back at the end.
    auto before = app->appearance();
    struct Case {
        const NSAppearanceName* name;
        bool dark;
    } cases[] = {{&NSAppearanceNameDarkAqua, true}, {&NSAppearanceNameAqua, false}};
    for (auto c : cases) {
        app->setAppearance(NSAppearance::appearanceNamed(*c.name));
        EXPECT_EQ(AppIsDarkTheme(), c.dark) << *c.name;
    }
    app->setAppearance(before);
}

TEST(FolderIcon, IsTheWorkspacesFolderIcon) {
    auto icon = folderIcon();
    ASSERT_TRUE(icon);
    EXPECT_GT(icon->size().width, 0);
    auto file = NSWorkspace::sharedWorkspace()->iconForFileType("txt");
    ASSERT_TRUE(file);
    // Comparing the image data shows that the folder does not just get the icon of a text file.
    EXPECT_NE(icon->TIFFRepresentation(), file->TIFFRepresentation());
}

}  // namespace
