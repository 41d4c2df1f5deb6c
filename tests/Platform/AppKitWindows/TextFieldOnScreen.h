#pragma once
// A text field in a window on the test server, with the means to work it as
// the user does (clicks and keys through XTest, text typed whatever the
// keymap) and to look at it on the screen.

#include "Platform/AppKitWindows/WindowSystemTesting.h"

#include <X11/extensions/XTest.h>
#include <glib.h>

#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "AppKit/NSFont.h"
#include "AppKit/NSStringDrawing.h"
#include "AppKit/NSTextField.h"
#include "Support/Drawing/ImageTesting.h"

namespace x11test {

// X key codes are evdev codes plus 8.
constexpr unsigned kControl = 37, kShift = 50, kA = 38, kC = 54, kV = 55, kZ = 52;

// Keys of the keyboard's top rows (the digits, then Q to P) given one
// character each (capitals take Shift), as a layout for that text would,
// through a connection of its own; their symbols come back when this goes.
// Made before the application connects, they are part of the keymap it
// starts with.
class TypingKeys {
public:
    explicit TypingKeys(const std::string& characters) : dpy_(XOpenDisplay(nullptr)) {
        if (!dpy_) return;
        // X key codes: 1 to 0 are 10 to 19, Q to P 24 to 33.
        std::vector<int> keys;
        for (int k = 10; k <= 19; ++k) keys.push_back(k);
        for (int k = 24; k <= 33; ++k) keys.push_back(k);
        std::size_t next = 0;
        for (const char* p = characters.c_str(); *p; p = g_utf8_next_char(p)) {
            gunichar c = g_unichar_tolower(g_utf8_get_char(p));
            if (codes_.count(c)) continue;
            if (next == keys.size()) break;
            int code = keys[next++];
            int perCode = 0;
            KeySym* old = XGetKeyboardMapping(dpy_, static_cast<KeyCode>(code), 1, &perCode);
            if (!old) continue;
            saved_.push_back({code, std::vector<KeySym>(old, old + perCode)});
            XFree(old);
            char name[16];
            std::snprintf(name, sizeof name, "U%04X", c);
            KeySym sym = XStringToKeysym(name);
            XChangeKeyboardMapping(dpy_, code, 1, &sym, 1);
            codes_[c] = static_cast<unsigned>(code);
        }
        XSync(dpy_, False);
    }
    ~TypingKeys() {
        if (!dpy_) return;
        for (auto& [code, syms] : saved_)
            XChangeKeyboardMapping(dpy_, code, static_cast<int>(syms.size()), syms.data(), 1);
        XCloseDisplay(dpy_);
    }
    TypingKeys(const TypingKeys&) = delete;
    TypingKeys& operator=(const TypingKeys&) = delete;
    // The key that types `c` (with Shift for a capital); 0 when none.
    unsigned keyCodeFor(gunichar c) const {
        auto it = codes_.find(g_unichar_tolower(c));
        return it == codes_.end() ? 0 : it->second;
    }

private:
    Display* dpy_;
    std::map<gunichar, unsigned> codes_;
    std::vector<std::pair<int, std::vector<KeySym>>> saved_;
};

// A titled window holding one text field in a 20-point font, shown on the
// screen in the light look.
class FieldWindowTest : public WindowSystemTest {
protected:
    void showField(const std::string& text) {
        window = make({{100, 300}, {420, 80}}, NSWindowStyleMaskTitled);
        window->setAppearance(NSAppearance::appearanceNamed(NSAppearanceNameAqua));
        field = std::make_shared<NSTextField>(CGRect{{20, 24}, {380, 32}});
        field->setFont(NSFont::systemFontOfSize(20));
        field->setStringValue(text);
        window->contentView()->addSubview(field);
        window->makeKeyAndOrderFront();
        ASSERT_TRUE(waitFor([&] { return viewable(xid(window)); }));
        settle();
    }

    std::shared_ptr<NSWindow> window;
    std::shared_ptr<NSTextField> field;
};

class TextFieldOnScreen : public FieldWindowTest {
protected:
    void SetUp() override {
        std::string why;
        if (!typable.empty() && zrtest::XvfbServer::available() && zrtest::XvfbServer::shared(&why))
            typingKeys = std::make_unique<TypingKeys>(typable);
        WindowSystemTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        ASSERT_NO_FATAL_FAILURE(showField(kText));
    }

    // The root pixel in the middle of the field's line, `dx` points right
    // of where `before` (the start of the text) ends.
    std::pair<int, int> rootAfter(const std::string& before, CGFloat dx = 0) const {
        CGFloat x = NSTextField::kHorizontalPadding + sizeWithAttributes(before, {field->font(), nullptr, nullptr}).width + dx;
        CGRect inField{{x, field->bounds().size.height / 2}, {0, 0}};
        CGRect onScreen = window->convertRectToScreen(field->convertRectToView(inField, nullptr));
        X11Rect px = X11Display::current()->geometry().pixelsFromPoints(onScreen);
        return {static_cast<int>(px.x), static_cast<int>(px.y)};
    }
    // `count` clicks at one place, sent in one go so that the server counts
    // them as one multiple click however busy the machine is.
    void clicks(std::pair<int, int> at, int count) {
        Display* d = client->display();
        XTestFakeMotionEvent(d, -1, at.first, at.second, CurrentTime);
        for (int i = 0; i < count; ++i) {
            XTestFakeButtonEvent(d, 1, True, CurrentTime);
            XTestFakeButtonEvent(d, 1, False, CurrentTime);
        }
        client->sync();
    }
    void withKey(unsigned modifier, unsigned key) {
        client->keyDown(modifier);
        client->keyDown(key);
        client->keyUp(key);
        client->keyUp(modifier);
    }
    std::string selected() const { return field->currentEditor() ? field->currentEditor()->selectedText() : "<none>"; }
    // The colour that most pixels have in the screen's box from root
    // pixel `a` to `b` (a line's height).
    static std::tuple<int, int, int> mostCommonColour(const CGImageRef& screen, std::pair<int, int> a,
                                                      std::pair<int, int> b) {
        std::map<std::tuple<int, int, int>, int> counts;
        for (int x = a.first + 1; x < b.first - 1; ++x)
            for (int y = a.second - 8; y <= a.second + 8; ++y) {
                auto p = zrtest::pixelAt(screen, x, y);
                ++counts[{p.r, p.g, p.b}];
            }
        auto best = counts.begin();
        for (auto it = counts.begin(); it != counts.end(); ++it)
            if (it->second > best->second) best = it;
        return best == counts.end() ? std::tuple<int, int, int>{-1, -1, -1} : best->first;
    }

    // Types `text` (of the characters in `typable`) as the user would.
    void typeText(const std::string& text) {
        ASSERT_TRUE(typingKeys);
        for (const char* p = text.c_str(); *p; p = g_utf8_next_char(p)) {
            gunichar c = g_utf8_get_char(p);
            unsigned code = typingKeys->keyCodeFor(c);
            ASSERT_NE(code, 0u) << "no key for U+" << std::hex << c;
            bool capital = g_unichar_isupper(c);
            if (capital) client->keyDown(kShift);
            client->keyDown(code);
            client->keyUp(code);
            if (capital) client->keyUp(kShift);
        }
    }
    // The first and last columns of the screen's box from root pixel `a`
    // to `b` (a line's height) with ink of the text's colour on them;
    // {-1, -1} when none has.
    static std::pair<int, int> inkColumns(const CGImageRef& screen, std::pair<int, int> a, std::pair<int, int> b) {
        std::pair<int, int> found{-1, -1};
        for (int x = a.first; x < b.first; ++x)
            for (int y = a.second - 8; y <= a.second + 8; ++y) {
                auto p = zrtest::pixelAt(screen, x, y);
                if (p.r + p.g + p.b >= 3 * 100) continue;
                if (found.first < 0) found.first = x;
                found.second = x;
            }
        return found;
    }

    void TearDown() override {
        WindowSystemTest::TearDown();
        typingKeys.reset();
    }

    static inline const std::string kText = "alpha beta, gamma";
    // The characters a test types with typeText, set before SetUp.
    std::string typable;
    std::unique_ptr<TypingKeys> typingKeys;
};

}  // namespace x11test
