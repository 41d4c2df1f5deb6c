// A text field under the server's pointer and keyboard: a double click
// selects a word and the screen shows it, Shift extends a dragged
// selection, and Control with A, C, V and Z edits as this desktop's users
// expect.

#include "Platform/AppKitWindows/WindowSystemTesting.h"

#include <X11/extensions/XTest.h>

#include <map>
#include <tuple>

#include "AppKit/NSFont.h"
#include "AppKit/NSPasteboard.h"
#include "AppKit/NSStringDrawing.h"
#include "AppKit/NSTextField.h"
#include "Support/Drawing/ImageTesting.h"

namespace x11test {
namespace {

// X key codes are evdev codes plus 8.
constexpr unsigned kControl = 37, kShift = 50, kA = 38, kC = 54, kV = 55, kZ = 52;

class TextFieldOnScreen : public WindowSystemTest {
protected:
    void SetUp() override {
        WindowSystemTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        window = make({{100, 300}, {420, 80}}, NSWindowStyleMaskTitled);
        window->setAppearance(NSAppearance::appearanceNamed(NSAppearanceNameAqua));
        field = std::make_shared<NSTextField>(CGRect{{20, 24}, {380, 32}});
        field->setFont(NSFont::systemFontOfSize(20));
        field->setStringValue(kText);
        window->contentView()->addSubview(field);
        window->makeKeyAndOrderFront();
        ASSERT_TRUE(waitFor([&] { return viewable(xid(window)); }));
        settle();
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

    static inline const std::string kText = "alpha beta, gamma";
    std::shared_ptr<NSWindow> window;
    std::shared_ptr<NSTextField> field;
};

TEST_F(TextFieldOnScreen, ADoubleClickSelectsTheWordAndTheScreenShowsIt) {
    clicks(rootAfter("alpha b"), 1);
    ASSERT_TRUE(waitFor([&] { return field->currentEditor() && selected().empty(); })) << selected();
    // Far enough from the first click not to count with it.
    clicks(rootAfter("alpha bet", 2), 2);
    ASSERT_TRUE(waitFor([&] { return selected() == "beta"; })) << selected();
    ASSERT_TRUE(waitFor([&] {
        window->displayIfNeeded();
        auto screen = zrtest::captureWindow(client->display(), client->root());
        // The word lies on the selection's colour; the words around it on
        // the field's own background.
        auto word = mostCommonColour(screen, rootAfter("alpha "), rootAfter("alpha beta"));
        auto before = mostCommonColour(screen, rootAfter(""), rootAfter("alpha"));
        auto after = mostCommonColour(screen, rootAfter("alpha beta, "), rootAfter(kText));
        return word != before && before == after;
    }));
    EXPECT_TRUE(zrtest::saveWindowPNG(client->display(), xid(window), "text-field-word-selected"));
    // A triple click takes the whole line.
    clicks(rootAfter("alpha beta, gam"), 3);
    ASSERT_TRUE(waitFor([&] { return selected() == kText; })) << selected();
}

TEST_F(TextFieldOnScreen, ShiftExtendsADraggedSelectionFromWhereTheDragBegan) {
    // Focused by a click away from where the drag starts, which would
    // otherwise count as its second click.
    clicks(rootAfter(kText, 10), 1);
    ASSERT_TRUE(waitFor([&] { return field->currentEditor() && selected().empty(); }));
    auto [x0, y0] = rootAfter("al");
    auto [x1, y1] = rootAfter("alpha be");
    client->moveTo(x0, y0);
    client->press(1);
    for (int i = 1; i <= 5; ++i) client->moveTo(x0 + (x1 - x0) * i / 5, y1);
    client->release(1);
    ASSERT_TRUE(waitFor([&] { return selected() == "pha be"; })) << selected();
    client->keyDown(kShift);
    clicks(rootAfter("alpha beta, ga"), 1);
    client->keyUp(kShift);
    ASSERT_TRUE(waitFor([&] { return selected() == "pha beta, ga"; })) << selected();
}

TEST_F(TextFieldOnScreen, ControlKeysSelectCopyPasteAndUndo) {
    auto board = NSPasteboard::generalPasteboard();
    board->clearContents();
    clicks(rootAfter("alpha"), 1);
    ASSERT_TRUE(waitFor([&] { return field->currentEditor() && selected().empty(); }));
    withKey(kControl, kA);
    ASSERT_TRUE(waitFor([&] { return selected() == kText; })) << selected();
    withKey(kControl, kC);
    ASSERT_TRUE(waitFor([&] { return board->stringForType(NSPasteboardTypeString) == kText; }));
    clicks(rootAfter(kText, 10), 1);
    ASSERT_TRUE(waitFor([&] { return selected().empty(); }));
    withKey(kControl, kV);
    ASSERT_TRUE(waitFor([&] { return field->stringValue() == kText + kText; })) << field->stringValue();
    withKey(kControl, kZ);
    ASSERT_TRUE(waitFor([&] { return field->stringValue() == kText; })) << field->stringValue();
    // Nothing was typed: the Control keys did not reach the text.
    EXPECT_EQ(field->stringValue().find('\x01'), std::string::npos);
}

}  // namespace
}  // namespace x11test
