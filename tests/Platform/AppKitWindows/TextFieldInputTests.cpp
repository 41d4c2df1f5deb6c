// A text field under the server's pointer and keyboard: a double click
// selects a word and the screen shows it, Shift extends a dragged
// selection, and Control with A, C, V and Z edits as this desktop's users
// expect.

#include "Platform/AppKitWindows/TextFieldOnScreen.h"

#include "AppKit/NSPasteboard.h"

namespace x11test {
namespace {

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
