// Typing into a text field follows the keyboard layout the user picks
// while the program runs: a new layout (setxkbmap) and a switch between
// the layouts of one keyboard map (a group toggled with Caps Lock) change
// the characters that the same physical keys type, on the field and on
// the screen.

#include "Platform/AppKitWindows/TextFieldOnScreen.h"

#include <ostream>
#include <string>
#include <vector>

#include "AppKit/NSFont.h"
#include "AppKit/NSStringDrawing.h"
#include "AppKit/NSTextField.h"
#include "Support/Drawing/ImageTesting.h"

namespace x11test {
namespace {

// X key codes are evdev codes plus 8: the keys that type Q, W and E on a
// US keyboard, and Caps Lock.
constexpr unsigned kQ = 24, kW = 25, kE = 26, kCapsLock = 66;

struct LayoutCase {
    const char* name;
    // The keyboard map when the program starts, and the one the user
    // switches to while it runs (none: the same).
    const char* startLayouts;
    const char* startOptions;
    const char* newLayouts;
    const char* newOptions;
    // Keys pressed before the typing (a group switch).
    std::vector<unsigned> switchKeys;
    std::string typed;
};

// Named in the test's parameters as in its name.
void PrintTo(const LayoutCase& c, std::ostream* os) { *os << c.name; }

const LayoutCase kCases[] = {
    {"NewLayout", "us", "", "ru", "", {}, "йцу"},
    {"NewLayoutsWithAGroupSwitch", "us", "", "us,ru", "grp:caps_toggle", {kCapsLock}, "йцу"},
    {"GroupSwitchAlone", "us,ru", "grp:caps_toggle", nullptr, nullptr, {kCapsLock}, "йцу"},
    {"GroupSwitchAndBack", "us,ru", "grp:caps_toggle", nullptr, nullptr, {kCapsLock, kCapsLock}, "qwe"},
    {"BackToUS", "ru", "", "us", "", {}, "qwe"},
};

class LayoutChangeWhileTyping : public FieldWindowTest, public testing::WithParamInterface<LayoutCase> {
protected:
    void SetUp() override {
        if (!zrtest::XvfbServer::available()) GTEST_SKIP() << "Xvfb is not installed; the window-system tests need it";
        if (!zrtest::keyboardLayoutsAvailable())
            GTEST_SKIP() << "setxkbmap is not installed (scripts/setup.sh installs x11-xkb-utils)";
        std::string why;
        ASSERT_NE(zrtest::XvfbServer::shared(&why), nullptr) << why;
        // The layouts the program finds when it connects.
        ASSERT_TRUE(zrtest::setKeyboardLayout(GetParam().startLayouts, GetParam().startOptions));
        changed_ = true;
        WindowSystemTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        ASSERT_NO_FATAL_FAILURE(showField(""));
        auto [x, y] = rootCentre(field);
        client->moveTo(x, y);
        client->click(1);
        ASSERT_TRUE(waitFor([&] { return field->currentEditor() != nullptr; }));
    }
    void TearDown() override {
        if (client) WindowSystemTest::TearDown();
        // The next test on this server starts from the server's own map.
        if (changed_) {
            EXPECT_TRUE(zrtest::setKeyboardLayout("us"));
        }
    }
    void type(unsigned key) {
        client->keyDown(key);
        client->keyUp(key);
    }
    // The field's text as the screen shows it: its pixels match those of a
    // field that was given the text.
    bool screenShowsText(const std::string& text) {
        auto shown = std::make_shared<NSTextField>(CGRect{{20, 24}, {380, 32}});
        shown->setFont(NSFont::systemFontOfSize(20));
        shown->setStringValue(text);
        auto probe = make({{100, 150}, {420, 80}}, NSWindowStyleMaskTitled);
        probe->setAppearance(NSAppearance::appearanceNamed(NSAppearanceNameAqua));
        probe->contentView()->addSubview(shown);
        probe->orderFront();
        if (!waitFor([&] { return viewable(xid(probe)); })) return false;
        settle();
        // The text's own extent, short of where the caret blinks.
        int width = static_cast<int>(x().scale() * (NSTextField::kHorizontalPadding +
                                                    sizeWithAttributes(text, {field->font(), nullptr, nullptr}).width));
        auto glyphs = [&](const std::shared_ptr<NSTextField>& f) {
            X11Rect r = x().geometry().pixelsFromPoints(
                f->window()->convertRectToScreen(f->convertRectToView(f->bounds(), nullptr)));
            int cy = static_cast<int>(r.y + r.height / 2);
            std::vector<zrtest::Pixel> out;
            auto screen = zrtest::captureWindow(client->display(), client->root());
            for (int py = cy - 9; py <= cy + 9; ++py)
                for (int px = static_cast<int>(r.x) + 2; px < static_cast<int>(r.x) + width - 2; ++px)
                    out.push_back(zrtest::pixelAt(screen, px, py));
            return out;
        };
        bool same = waitFor([&] {
            window->displayIfNeeded();
            probe->displayIfNeeded();
            auto a = glyphs(field), b = glyphs(shown);
            if (a.size() != b.size()) return false;
            int inked = 0;
            for (std::size_t i = 0; i < a.size(); ++i) {
                if (std::abs(a[i].r - b[i].r) > 24 || std::abs(a[i].g - b[i].g) > 24 || std::abs(a[i].b - b[i].b) > 24)
                    return false;
                if (a[i].r < 128) ++inked;
            }
            return inked > 20;
        });
        probe->orderOut();
        return same;
    }

    bool changed_ = false;
};

TEST_P(LayoutChangeWhileTyping, TheSameKeysTypeTheNewLayoutsCharacters) {
    const LayoutCase& c = GetParam();
    if (c.newLayouts) {
        ASSERT_TRUE(zrtest::setKeyboardLayout(c.newLayouts, c.newOptions));
        settle();
    }
    for (unsigned key : c.switchKeys) type(key);
    for (unsigned key : {kQ, kW, kE}) type(key);
    EXPECT_TRUE(waitFor([&] { return field->stringValue() == c.typed; }))
        << "typed \"" << field->stringValue() << "\", not \"" << c.typed << "\"";
    EXPECT_TRUE(zrtest::saveWindowPNG(client->display(), xid(window), std::string("layout-") + c.name));
    EXPECT_TRUE(screenShowsText(c.typed));
}

INSTANTIATE_TEST_SUITE_P(Layouts, LayoutChangeWhileTyping, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<LayoutCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace x11test
