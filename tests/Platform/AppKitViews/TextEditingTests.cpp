/*
 * Checks text editing in single-line fields and in the NSText editor beneath them. Most field
 * tests build a small window holding one field, focus it, send key or mouse events through the
 * window, and compare the field's text, the editor's selection and a log of delegate notices.
 * Giving a field the focus creates its editor, and resigning takes the editor away again, so
 * selections can be read only in between. Drawing is checked by comparing window snapshots. The
 * NSText tests drive the editor directly, without a window. Tests that use the shared general
 * pasteboard fill it themselves first.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "AppKit/NSButton.h"
#include "AppKit/NSPasteboard.h"
#include "AppKit/NSSecureTextField.h"
#include "AppKit/NSText.h"
#include "AppKit/NSTextField.h"
#include "Support/Drawing/ImageTesting.h"
#include "ViewTesting.h"

using viewtest::pump;

namespace {

// Key events as the window system delivers them.
std::shared_ptr<NSEvent> key(const std::shared_ptr<NSWindow>& w, std::uint16_t code, std::string chars = "",
                             NSEventModifierFlags flags = 0) {
    // The same characters are passed with and without modifiers, which suits plain and Command
    // keys. Control keys differ in the two, so the tests for those build their events by hand.
    return NSEvent::keyEvent(NSEventType::keyDown, {0, 0}, flags, 0, w, chars, chars, false, code);
}
// Key code 0 goes with whatever characters are given, so the field must go by the characters here.
// A longer string travels as one event: "a1b2" is one insertion and gives one change notice.
std::shared_ptr<NSEvent> typed(const std::shared_ptr<NSWindow>& w, std::string chars) { return key(w, 0, chars); }
std::shared_ptr<NSEvent> command(const std::shared_ptr<NSWindow>& w, std::string letter) {
    return key(w, 0, letter, NSEventModifierFlagCommand);
}

class Recorder : public NSObject, public NSTextFieldDelegate {
public:
    // Entries look like "change:ok" or "end:ok". The text is read from the field while the notice
    // is being handled, so the log shows what a delegate would see at that moment and not the
    // final state.
    void controlTextDidChange(const std::shared_ptr<NSNotification>& n) override { note("change", n); }
    void controlTextDidEndEditing(const std::shared_ptr<NSNotification>& n) override { note("end", n); }
    std::vector<std::string> log;

private:
    void note(const std::string& what, const std::shared_ptr<NSNotification>& n) {
        auto field = n->object().asObject<NSTextField>();
        // A notice whose object is not a text field is logged with a question mark instead of
        // being dropped, so it still breaks the comparison with the expected log.
        log.push_back(what + ":" + (field ? field->stringValue() : "?"));
    }
};

// The field covers x 10 to 190 and y 20 to 42 in window coordinates, which is where the mouse
// positions and sampled pixels in the tests come from. A caller may pass in another kind of field,
// such as a secure one.
struct Editing {
    std::shared_ptr<NSWindow> window = NSWindow::create({{0, 0}, {200, 60}});
    std::shared_ptr<NSTextField> field;
    std::shared_ptr<Recorder> recorder = std::make_shared<Recorder>();

    explicit Editing(std::string text = "", std::shared_ptr<NSTextField> f = std::make_shared<NSTextField>()) {
        // A named appearance keeps the colours that the pixel tests look for from depending on the
        // system setting.
        window->setAppearance(NSAppearance::appearanceNamed(NSAppearanceNameAqua));
        field = std::move(f);
        field->setFrame({{10, 20}, {180, 22}});
        field->setStringValue(std::move(text));
        field->setDelegate(recorder);
        window->contentView()->addSubview(field);
    }
    bool focus() { return window->makeFirstResponder(field); }
    void send(const std::shared_ptr<NSEvent>& e) { window->deliverEvent(e); }
    // Needs a focused field: without an editor, currentEditor is null and this would dereference
    // it. Positions count UTF-16 units, not bytes or visible characters.
    NSRange selection() const { return field->currentEditor()->selectedRange(); }
};

TEST(NSTextEditing, BecomingFirstResponderSelectsAllAndResigningEnds) {
    Editing t("hello");
    EXPECT_EQ(t.field->currentEditor(), nullptr);
    ASSERT_TRUE(t.focus());
    ASSERT_NE(t.field->currentEditor(), nullptr);
    // Focus alone selects the whole text, so tests that need a caret somewhere set the selection
    // again afterwards. Gaining focus reports nothing to the delegate; losing it reports the end.
    EXPECT_EQ(t.selection(), NSMakeRange(0, 5));
    EXPECT_TRUE(t.recorder->log.empty());
    t.window->makeFirstResponder(nullptr);
    EXPECT_EQ(t.field->currentEditor(), nullptr);
    EXPECT_EQ(t.recorder->log, std::vector<std::string>{"end:hello"});
}

TEST(NSTextEditing, LabelsAndUnselectableFieldsRefuseFocus) {
    Editing t("x", NSTextField::labelWithString("x"));
    EXPECT_FALSE(t.focus());
    EXPECT_EQ(t.field->currentEditor(), nullptr);
}

// Each case: starting text, selection, keys, resulting text and selection.
struct KeyCase {
    const char* name;
    std::string text;
    // Start and resulting selection are in UTF-16 units, so in "a", emoji, "b" the caret after the
    // emoji is at 3 while the character before it starts at 1.
    NSRange start;
    // Key code, characters and modifiers of each key in order. A code of 0 leaves the characters
    // to decide what the key does.
    std::vector<std::tuple<std::uint16_t, std::string, NSEventModifierFlags>> keys;
    std::string result;
    NSRange selection;
};

TEST(NSTextEditing, KeysEditAndMoveTheCaret) {
    const NSEventModifierFlags shift = NSEventModifierFlagShift, cmd = NSEventModifierFlagCommand;
    const std::vector<KeyCase> cases = {
        {"typing at the caret", "ac", {1, 0}, {{0, "b", 0}}, "abc", {2, 0}},
        {"typing replaces the selection", "hello", {0, 5}, {{0, "y", 0}, {0, "o", 0}}, "yo", {2, 0}},
        {"backspace", "abc", {3, 0}, {{NSTextField::kKeyDelete, "\x7f", 0}}, "ab", {2, 0}},
        {"backspace at the start", "abc", {0, 0}, {{NSTextField::kKeyDelete, "\x7f", 0}}, "abc", {0, 0}},
        {"backspace deletes the selection", "abcd", {1, 2}, {{NSTextField::kKeyDelete, "\x7f", 0}}, "ad", {1, 0}},
        {"forward delete", "abc", {1, 0}, {{NSTextField::kKeyForwardDelete, "", 0}}, "ac", {1, 0}},
        {"forward delete at the end", "abc", {3, 0}, {{NSTextField::kKeyForwardDelete, "", 0}}, "abc", {3, 0}},
        {"left", "abc", {2, 0}, {{NSTextField::kKeyLeft, "", 0}}, "abc", {1, 0}},
        {"left collapses a selection to its start", "abcd", {1, 2}, {{NSTextField::kKeyLeft, "", 0}}, "abcd", {1, 0}},
        {"right collapses a selection to its end", "abcd", {1, 2}, {{NSTextField::kKeyRight, "", 0}}, "abcd", {3, 0}},
        {"shift-left extends", "abcd", {3, 0}, {{NSTextField::kKeyLeft, "", shift}, {NSTextField::kKeyLeft, "", shift}},
         "abcd", {1, 2}},
        {"home and end", "abcd", {2, 0}, {{NSTextField::kKeyHome, "", 0}, {0, "x", 0}, {NSTextField::kKeyEnd, "", 0},
         {0, "y", 0}}, "xabcdy", {6, 0}},
        {"command-left and shift-command-right", "abcd", {2, 0}, {{NSTextField::kKeyLeft, "", cmd},
         {NSTextField::kKeyRight, "", shift | cmd}}, "abcd", {0, 4}},
        {"up and down", "abcd", {2, 0}, {{NSTextField::kKeyUp, "", 0}}, "abcd", {0, 0}},
        {"an emoji is one character", "a\xF0\x9F\x98\x80" "b", {3, 0}, {{NSTextField::kKeyLeft, "", 0}}, "a\xF0\x9F\x98\x80" "b",
         {1, 0}},
        {"backspace removes a whole emoji", "a\xF0\x9F\x98\x80", {3, 0}, {{NSTextField::kKeyDelete, "\x7f", 0}}, "a", {1, 0}},
        {"a combining mark goes with its letter", "e\xCC\x81x", {2, 0}, {{NSTextField::kKeyDelete, "\x7f", 0}}, "x", {0, 0}},
        {"control characters are not typed", "ab", {2, 0}, {{0, "\t", 0}, {0, "\x1b", 0}}, "ab", {2, 0}},
        {"function-key characters are not typed", "ab", {2, 0}, {{99, "\xEF\x9C\x87", 0}}, "ab", {2, 0}},
        {"command-a selects all", "abc", {1, 0}, {{0, "a", cmd}}, "abc", {0, 3}},
        // Keys known by their characters alone, as key bindings know them.
        {"arrow characters", "abcd", {2, 0}, {{0, "\xEF\x9C\x82", 0}, {0, "\xEF\x9C\x82", 0}, {0, "\xEF\x9C\x83", shift}},
         "abcd", {0, 1}},
        {"home and end characters", "abcd", {2, 0}, {{0, "\xEF\x9C\xA9", 0}, {0, "x", 0}, {0, "\xEF\x9C\xAB", 0}},
         "xabcd", {5, 0}},
        {"delete characters", "abcd", {2, 0}, {{0, "\x7f", 0}, {0, "\xEF\x9C\xA8", 0}}, "ad", {1, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Editing t(c.text);
        ASSERT_TRUE(t.focus());
        // Focusing has just selected everything, so the starting selection must be set after it.
        // In the case with delete characters, the caret at 2 in "abcd" first removes "b"
        // backwards, moving to 1, and then "c" forwards, leaving "ad" with the caret still at 1.
        t.field->currentEditor()->setSelectedRange(c.start);
        for (const auto& [code, chars, flags] : c.keys) t.send(key(t.window, code, chars, flags));
        EXPECT_EQ(t.field->stringValue(), c.result);
        EXPECT_EQ(t.selection(), c.selection);
    }
}

TEST(NSTextEditing, EveryChangeAndTheEndReachTheDelegateInOrder) {
    Editing t("");
    bool acted = false;
    auto target = std::make_shared<NSObject>();
    t.field->setTarget(target);
    t.field->setAction([&](NSObject&, const std::shared_ptr<NSControl>& sender) {
        acted = true;
        EXPECT_EQ(sender, t.field);
        // The action writes to the delegate's log so that one list proves the order: end of
        // editing first, then the action.
        t.recorder->log.push_back("action");
    });
    ASSERT_TRUE(t.focus());
    t.send(typed(t.window, "o"));
    t.send(typed(t.window, "k"));
    t.send(key(t.window, NSTextField::kKeyLeft));  // a caret move is no change
    // Return ends the edit and sends the action but does not give up the focus. A new edit begins
    // at once with both characters selected.
    t.send(key(t.window, 0, "\r"));
    EXPECT_TRUE(acted);
    EXPECT_EQ(t.recorder->log, (std::vector<std::string>{"change:o", "change:ok", "end:ok", "action"}));
    // The field stays first responder and edits on with everything selected.
    EXPECT_EQ(t.window->firstResponder(), t.field);
    ASSERT_NE(t.field->currentEditor(), nullptr);
    EXPECT_EQ(t.selection(), NSMakeRange(0, 2));
}

TEST(NSTextEditing, TheDelegateMayRewriteTheTextWhileEditing) {
    // Filters the field to digits from inside the change notice, then lets the base log it, so the
    // log holds the filtered text. Setting the text here must not raise another notice, or the
    // handler would call itself again.
    class Digits : public Recorder {
    public:
        void controlTextDidChange(const std::shared_ptr<NSNotification>& n) override {
            auto field = n->object().asObject<NSTextField>();
            std::string kept;
            for (char c : field->stringValue())
                if (c >= '0' && c <= '9') kept += c;
            field->setStringValue(kept);
            Recorder::controlTextDidChange(n);
        }
    };
    Editing t("");
    auto digits = std::make_shared<Digits>();
    t.field->setDelegate(digits);
    ASSERT_TRUE(t.focus());
    t.send(typed(t.window, "a1b2"));
    EXPECT_EQ(t.field->stringValue(), "12");
    EXPECT_EQ(t.field->currentEditor()->string(), "12");
    // The rewrite shortens the text from four characters to two, and the caret has to end up
    // inside it, after the "2". The next key then appends and gives "123".
    EXPECT_EQ(t.selection(), NSMakeRange(2, 0));
    t.send(typed(t.window, "3"));
    EXPECT_EQ(digits->log, (std::vector<std::string>{"change:12", "change:123"}));
}

TEST(NSTextEditing, CutCopyAndPasteGoThroughTheGeneralPasteboard) {
    auto board = NSPasteboard::generalPasteboard();
    // Each field lives in its own window, so focusing the second does not end editing in the
    // first.
    Editing from("copy me"), to("x");
    ASSERT_TRUE(from.focus());
    from.field->currentEditor()->setSelectedRange({0, 4});
    long before = board->changeCount();
    from.send(command(from.window, "c"));
    // The change count shows that the copy wrote to the pasteboard exactly once. The selection
    // survives the copy, so the cut that follows takes the same four characters.
    EXPECT_EQ(board->changeCount(), before + 1);
    EXPECT_EQ(board->stringForType(NSPasteboardTypeString), "copy");
    EXPECT_EQ(from.field->stringValue(), "copy me");
    from.send(command(from.window, "x"));
    EXPECT_EQ(from.field->stringValue(), " me");
    ASSERT_TRUE(to.focus());
    to.send(command(to.window, "v"));
    // The focus selected the "x", so the paste replaces it instead of adding to it.
    EXPECT_EQ(to.field->stringValue(), "copy");
    EXPECT_EQ(to.recorder->log, std::vector<std::string>{"change:copy"});
}

TEST(NSTextEditing, ACutWithNothingSelectedChangesNeitherTheTextNorThePasteboard) {
    // The same cut in two forms. With Control the event's characters hold the control code for x,
    // 0x18, while the characters without modifiers stay "x", so the field has to recognise either
    // one.
    const struct {
        const char* name;
        NSEventModifierFlags flags;
        std::string characters;
    } cuts[] = {
        {"Command", NSEventModifierFlagCommand, "x"},
        {"Control", NSEventModifierFlagControl, "\x18"},
    };
    auto board = NSPasteboard::generalPasteboard();
    for (const auto& cut : cuts) {
        SCOPED_TRACE(cut.name);
        board->clearContents();
        board->setString("earlier", NSPasteboardTypeString);
        // Read after the test's own write, so any later difference comes from the field. An empty
        // cut must not even clear the pasteboard, which would lose "earlier".
        long count = board->changeCount();
        Editing t("alpha");
        ASSERT_TRUE(t.focus());
        t.field->currentEditor()->setSelectedRange({3, 0});
        t.send(NSEvent::keyEvent(NSEventType::keyDown, {0, 0}, cut.flags, 0, t.window, cut.characters, "x", false, 7));
        EXPECT_EQ(t.field->stringValue(), "alpha");
        EXPECT_EQ(t.selection(), NSMakeRange(3, 0));
        EXPECT_EQ(board->stringForType(NSPasteboardTypeString), "earlier");
        EXPECT_EQ(board->changeCount(), count);
        EXPECT_TRUE(t.recorder->log.empty());
        // With a selection it cuts.
        t.field->currentEditor()->setSelectedRange({1, 2});
        t.send(NSEvent::keyEvent(NSEventType::keyDown, {0, 0}, cut.flags, 0, t.window, cut.characters, "x", false, 7));
        // Taking two characters from position 1 of "alpha" puts "lp" on the pasteboard and leaves
        // "aha".
        EXPECT_EQ(t.field->stringValue(), "aha");
        EXPECT_EQ(board->stringForType(NSPasteboardTypeString), "lp");
    }
}

TEST(NSTextEditing, ASecureFieldKeepsTypedTextButRefusesToCopyIt) {
    auto board = NSPasteboard::generalPasteboard();
    board->clearContents();
    board->setString("public", NSPasteboardTypeString);
    Editing t("", std::make_shared<NSSecureTextField>());
    ASSERT_TRUE(t.focus());
    t.send(typed(t.window, "s3cr"));
    t.send(typed(t.window, "\xE5\xAF\x86"));
    EXPECT_EQ(t.field->stringValue(), "s3cr\xE5\xAF\x86");
    // Selecting everything first gives the copy and the cut something to take, so the unchanged
    // pasteboard shows a refusal and not an empty selection.
    t.send(command(t.window, "a"));
    t.send(command(t.window, "c"));
    t.send(command(t.window, "x"));
    EXPECT_EQ(board->stringForType(NSPasteboardTypeString), "public");
    // The cut is refused as a whole: text that cannot be copied is not deleted either. The
    // selection also stays, which is why the paste below replaces all of the text.
    EXPECT_EQ(t.field->stringValue(), "s3cr\xE5\xAF\x86");
    t.send(command(t.window, "v"));  // pasting in is fine
    EXPECT_EQ(t.field->stringValue(), "public");
}

TEST(NSTextEditing, ASecureFieldDrawsTheSamePixelsForAnyTextOfTheSameLength) {
    // Builds a new window for each picture, so nothing carries over between them. In the editing
    // case the selection is the same part of each text, leaving the characters themselves as the
    // only difference.
    auto draw = [](const std::string& text, bool editing) {
        Editing t(text, std::make_shared<NSSecureTextField>());
        if (editing) {
            t.focus();
            t.field->currentEditor()->setSelectedRange({1, 2});
        }
        pump();
        return t.window->snapshot();
    };
    for (bool editing : {false, true}) {
        // Both texts have seven characters, with letters of very different widths, so any trace of
        // the real glyphs in the drawing would change pixels.
        auto a = draw("hunter2", editing), b = draw("PASSWD!", editing);
        zrtest::savePNG(a, editing ? "secure-editing" : "secure");
        EXPECT_TRUE(zrtest::imagesMatch(a, b, 0));
        // The counter-check: a text of two characters must look different, or two blank pictures
        // would pass the comparison above.
        EXPECT_FALSE(zrtest::imagesMatch(a, draw("pw", editing), 0));
    }
}

TEST(NSTextEditing, ClicksPlaceTheCaretAndDragsSelect) {
    Editing t("abcdefgh");
    auto w = t.window;
    // Measures with the field's own font, so the positions hold whatever font the system supplies.
    auto width = [&](const char* s) { return sizeWithAttributes(s, {t.field->font(), nullptr, nullptr}).width; };
    CGFloat x0 = 10 + NSTextField::kHorizontalPadding;
    // One point right of the edge between "b" and "c" is nearest to that edge, so the caret lands
    // at 2. The click also gives the field its focus, and here the caret replaces the usual
    // selection of everything.
    t.send(viewtest::mouse(NSEventType::leftMouseDown, {x0 + width("ab") + 1, 30}, w));
    EXPECT_EQ(w->firstResponder(), t.field);
    ASSERT_NE(t.field->currentEditor(), nullptr);
    EXPECT_EQ(t.selection(), NSMakeRange(2, 0));
    // One point short of the end of "abcde" rounds to 5, so the drag from 2 selects three
    // characters.
    t.send(viewtest::mouse(NSEventType::leftMouseDragged, {x0 + width("abcde") - 1, 30}, w));
    t.send(viewtest::mouse(NSEventType::leftMouseUp, {x0 + width("abcde") - 1, 30}, w));
    EXPECT_EQ(t.selection(), NSMakeRange(2, 3));
}

TEST(NSTextEditing, CaretSelectionAndPlaceholderAreDrawn) {
    // Counts the sample points, one point apart, at which the test on the pixel holds. The
    // thresholds below are loose on purpose, since glyphs cover part of the highlight and
    // smoothing changes edge pixels.
    auto inkIn = [](const CGImageRef& image, CGRect r, auto pred) {
        int n = 0;
        for (double x = r.origin.x; x < CGRectGetMaxX(r); x += 1)
            for (double y = r.origin.y; y < CGRectGetMaxY(r); y += 1) n += pred(zrtest::pixelAtPoint(image, x, y));
        return n;
    };
    auto selectionBlue = [](zrtest::Pixel p) { return p.a > 0 && p.b > 200 && p.r < 210 && p.r > 150; };
    auto dark = [](zrtest::Pixel p) { return p.a > 200 && p.r < 90 && p.g < 90 && p.b < 90; };
    Editing t("select");
    t.field->setBezeled(false);
    t.focus();
    pump();
    auto selected = t.window->snapshot();
    zrtest::savePNG(selected, "text-field-selection");
    // The area gives 30 by 14, or 420, samples, and more than 50 of them must show the highlight.
    EXPECT_GT(inkIn(selected, {{12, 22}, {30, 14}}, selectionBlue), 50) << "selection highlight";
    t.field->currentEditor()->setSelectedRange({0, 0});
    // The selection was changed on the editor directly, so the field is marked for redrawing
    // before the next snapshot.
    t.field->setNeedsDisplay(true);
    pump();
    auto caret = t.window->snapshot();
    zrtest::savePNG(caret, "text-field-caret");
    EXPECT_EQ(inkIn(caret, {{12, 22}, {30, 14}}, selectionBlue), 0);
    // A strip 1.5 points wide is sampled at x 11.5 and 12.5 over 14 rows, 28 samples in all. At
    // least eight dark ones are needed, which allows the caret to be thin or to fall between two
    // samples.
    EXPECT_GE(inkIn(caret, {{11.5, 22}, {1.5, 14}}, dark), 8) << "caret at the start";

    Editing empty("");
    empty.field->setPlaceholderString("Password");
    pump();
    auto placeholder = empty.window->snapshot();
    zrtest::savePNG(placeholder, "text-field-placeholder");
    auto grey = [](zrtest::Pixel p) { return p.a > 0; };
    EXPECT_GT(inkIn(placeholder, {{14, 22}, {60, 16}}, grey), 30);
}

TEST(NSTextEditing, ALongTextScrollsToKeepTheCaretInView) {
    // Eighty wide letters are far longer than the 180 point field, so the end of the text can be
    // shown only by scrolling.
    Editing t(std::string(80, 'w'));
    t.field->cell()->setScrollable(true);
    t.focus();
    t.send(key(t.window, NSTextField::kKeyEnd));
    // End must move the text as well as the caret, and Home must bring the offset back to exactly
    // 0 and not merely closer to it.
    EXPECT_GT(t.field->currentEditor()->scrollOffset(), 0);
    t.send(key(t.window, NSTextField::kKeyHome));
    EXPECT_EQ(t.field->currentEditor()->scrollOffset(), 0);
    pump();
    zrtest::savePNG(t.window->snapshot(), "text-field-scrolled");
}

TEST(NSTextEditing, ASelectedWrappingLabelKeepsItsLines) {
    auto window = NSWindow::create({{0, 0}, {120, 80}});
    window->setAppearance(NSAppearance::appearanceNamed(NSAppearanceNameAqua));
    auto label = NSTextField::wrappingLabelWithString("one two three four five six seven eight");
    label->setFrame({{0, 0}, {120, 80}});
    window->contentView()->addSubview(label);
    viewtest::pump();
    auto before = window->snapshot();
    ASSERT_TRUE(window->makeFirstResponder(label));
    ASSERT_NE(label->currentEditor(), nullptr);
    // The label gets an editor because its text can be selected, but the editor does not accept
    // changes.
    EXPECT_FALSE(label->currentEditor()->isEditable());
    label->setNeedsDisplay(true);
    viewtest::pump();
    // No pixel may differ, so switching from the cell's drawing to the editor's must keep the same
    // line breaks and glyph positions.
    EXPECT_TRUE(zrtest::imagesMatch(before, window->snapshot(), 0));
}

TEST(NSTextEditing, RemovingTheFieldFromItsWindowEndsEditing) {
    Editing t("bye");
    t.focus();
    t.field->removeFromSuperview();
    // Removal has to end the edit properly: the editor goes, the window lets go of its first
    // responder, and the delegate still hears the end with the final text.
    EXPECT_EQ(t.field->currentEditor(), nullptr);
    EXPECT_NE(t.window->firstResponder(), t.field);
    EXPECT_EQ(t.recorder->log, std::vector<std::string>{"end:bye"});
}

// A cell that moves its text down by a fixed amount, as centring cells do.
class LoweredCell : public NSTextFieldCell {
public:
    CGRect drawingRectForBounds(CGRect b) const override { return {{b.origin.x, b.origin.y + 8}, {b.size.width, 16}}; }
    // Hands the base the lowered rectangle instead of the full frame, so the editor is placed
    // where the cell draws its text. Without this step the text would jump upwards when editing
    // starts.
    void selectWithFrame(CGRect frame, NSView& v, NSText& e, long s, long l) override {
        NSTextFieldCell::selectWithFrame(drawingRectForBounds(frame), v, e, s, l);
    }
    // Answers the same for every point, so a press anywhere in the field counts as one on editable
    // text.
    NSCellHitResult hitTestForEvent(const std::shared_ptr<NSEvent>&, CGRect, NSView&) override {
        return NSCellHitResult::editableTextArea;
    }
};

TEST(NSTextEditing, TheCellDecidesWhereTheEditorWorks) {
    Editing t("abc");
    t.field->setCell(std::make_shared<LoweredCell>());
    // Setting a cell must also point it back at its field.
    EXPECT_EQ(t.field->cell()->controlView(), t.field);
    t.focus();
    // The frame is in the field's own coordinates, where y grows downwards: bounds of 180 by 22
    // become a strip that starts 8 points down and is 16 high.
    EXPECT_EQ(t.field->currentEditor()->frame(), (CGRect{{0, 8}, {180, 16}}));
    pump();
    auto image = t.window->snapshot();
    zrtest::savePNG(image, "text-field-lowered-cell");
    // The selection lies 8 points below the field's top, which is 42 in the window.
    auto selected = [&](double y) { return zrtest::pixelAtPoint(image, 14, y).b > 200 && zrtest::pixelAtPoint(image, 14, y).r < 220; };
    EXPECT_TRUE(selected(42 - 8 - 4));
    EXPECT_FALSE(selected(42 - 4));
    // The cell answers an editable hit even outside the text.
    t.window->makeFirstResponder(nullptr);
    // This point is one point above the field's bottom edge and two from its right edge, far from
    // the short text. The press starts editing only because the cell says that it may.
    t.send(viewtest::mouse(NSEventType::leftMouseDown, {188, 21}, t.window));
    EXPECT_EQ(t.window->firstResponder(), t.field);
}

TEST(NSTextEditing, ScrollingAndWrappingExcludeEachOther) {
    auto cell = std::make_shared<NSTextFieldCell>();
    cell->setWraps(true);
    cell->setScrollable(true);
    // Each setter clears the other property, so the last call wins whichever way round they come.
    EXPECT_FALSE(cell->wraps());
    cell->setWraps(true);
    EXPECT_FALSE(cell->isScrollable());
    EXPECT_EQ(std::make_shared<NSSecureTextField>()->cell()->className(), "NSSecureTextFieldCell");
}

TEST(NSText, RangesCountUTF16AndSnapToCharacters) {
    NSText text;
    text.setString("a\xF0\x9F\x98\x80" "b");  // a, one emoji (two UTF-16 units), b
    // Four UTF-16 units but six bytes in UTF-8, so lengths taken from the string itself must not
    // be used as ranges.
    EXPECT_EQ(NSText::utf16Length(text.string()), 4u);
    text.setSelectedRange({1, 1});  // half the emoji takes all of it
    EXPECT_EQ(text.selectedRange(), NSMakeRange(1, 2));
    text.setSelectedRange({2, 0});
    // An empty range inside a pair moves back to the start of the character. It does not grow to
    // cover it, so a caret stays a caret.
    EXPECT_EQ(text.selectedRange(), NSMakeRange(1, 0));
    text.setSelectedRange({3, 100});
    // A length that runs past the end is cut to what is there: one unit, the "b".
    EXPECT_EQ(text.selectedRange(), NSMakeRange(3, 1));
    text.setString(std::string("ok\xFF", 3));
    // A byte that is not valid UTF-8 is replaced by U+FFFD, three bytes long, so the stored text
    // is well formed but can be longer than what was passed in.
    EXPECT_EQ(text.string(), "ok\xEF\xBF\xBD");
    text.setEditable(false);
    // The methods that change text report failure by returning false when the text is not
    // editable.
    EXPECT_FALSE(text.insertText("x"));
    EXPECT_FALSE(text.deleteBackward());
}

// Each case: text, the byte clicked, the word around it.
struct WordCase {
    const char* name;
    std::string text;
    // A byte offset into the UTF-8 text, unlike the UTF-16 positions of selections. It may equal
    // the length of the text, or point into the middle of a character, as 4 does in the accented
    // case, where the letter takes bytes 3 and 4.
    std::size_t at;
    std::string word;
};

TEST(NSText, WordsAreFoundAsTheirLanguageBreaksThem) {
    const std::vector<WordCase> cases = {
        {"a word", "hello, world", 2, "hello"},
        {"the start of the text", "hello, world", 0, "hello"},
        {"the last character of a word", "hello, world", 4, "hello"},
        {"a punctuation mark alone", "hello, world", 5, ","},
        {"a run of spaces", "one   two", 4, "   "},
        {"the end of the text takes the last word", "hello, world", 12, "world"},
        {"an apostrophe inside a word", "don't stop", 1, "don't"},
        {"a number with its point", "pi is 3.14!", 7, "3.14"},
        {"a trailing mark", "wait!", 5, "!"},
        {"Chinese by its dictionary", "\xE4\xBD\xA0\xE5\xA5\xBD\xE4\xB8\x96\xE7\x95\x8C", 3,
         "\xE4\xBD\xA0\xE5\xA5\xBD"},
        {"Chinese after Latin", "abc\xE4\xB8\x96\xE7\x95\x8C", 1, "abc"},
        {"Japanese kana", "\xE3\x81\x8B\xE3\x81\xAA x", 0, "\xE3\x81\x8B\xE3\x81\xAA"},
        {"an emoji is a word of its own", "a\xF0\x9F\x98\x80" "b", 1, "\xF0\x9F\x98\x80"},
        {"an accented word", "caf\xC3\xA9 noir", 3, "caf\xC3\xA9"},
        {"a byte inside a character", "caf\xC3\xA9 noir", 4, "caf\xC3\xA9"},
        {"empty text", "", 0, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The result is a half-open pair of byte offsets: position 2 in "hello, world" gives 0 and
        // 5. Empty text gives an empty pair.
        auto [first, second] = NSText::wordBoundaries(c.text, c.at);
        // Both bounds are checked before substr uses them, because an unsigned length would wrap
        // round if the pair were reversed, and a start past the end would throw.
        ASSERT_LE(first, second);
        ASSERT_LE(second, c.text.size());
        EXPECT_EQ(c.text.substr(first, second - first), c.word);
    }
}

TEST(NSText, ASelectionGrowsFromItsAnchorByTheUnitItWasMadeWith) {
    NSText text;
    text.setString("one two three four");
    // The word at 4 to 7 becomes the anchor, and later extensions always cover it whole. Extending
    // to 10 reaches the end of "three" at 13, and extending to 1 reaches back to 0 while keeping
    // "two".
    text.selectAt(5, NSSelectionGranularity::selectByWord);  // in "two"
    EXPECT_EQ(text.selectedText(), "two");
    text.extendSelectionTo(10);  // in "three"
    EXPECT_EQ(text.selectedText(), "two three");
    text.extendSelectionTo(1);  // back over the anchor word: it stays
    EXPECT_EQ(text.selectedText(), "one two");
    // The caret is at the end that moves, here the start of the selection, since the last
    // extension went backwards.
    EXPECT_EQ(text.caret(), 0u);
    text.selectAt(5, NSSelectionGranularity::selectByCharacter);
    text.extendSelectionTo(9);
    // By character the anchor is the bare position 5, so 9 gives the four characters from 5 to 9,
    // and 2 gives the three from 2 to 5.
    EXPECT_EQ(text.selectedText(), "wo t");
    text.extendSelectionTo(2);
    EXPECT_EQ(text.selectedText(), "e t");
    text.selectAt(3, NSSelectionGranularity::selectByParagraph);
    EXPECT_EQ(text.selectedText(), "one two three four");
    // A caret moved by a key drops the word unit.
    text.selectAt(5, NSSelectionGranularity::selectByWord);
    text.moveRight(true);
    // The caret at 7 moves one character to 8 and takes in the space. Had the word unit stayed, a
    // later extension would snap to whole words again.
    EXPECT_EQ(text.selectionGranularity(), NSSelectionGranularity::selectByCharacter);
    EXPECT_EQ(text.selectedText(), "two ");
}

TEST(NSText, UndoTakesBackRunsOfTypingAndRedoBringsThemBack) {
    NSText text;
    text.setString("ab");
    EXPECT_FALSE(text.undo());  // text set from outside is not a step
    // Insertions that follow one another join into one undo step, and so do the two deletions
    // after them. Changing from typing to deleting starts a new step, as does moving the caret, so
    // "X" stands alone.
    for (const char* c : {"c", "d", "e"}) text.insertText(c);
    text.deleteBackward();
    text.deleteBackward();
    text.moveLeft(false);
    text.insertText("X");
    EXPECT_EQ(text.string(), "abXc");
    ASSERT_TRUE(text.undo());
    EXPECT_EQ(text.string(), "abc");
    // Undo restores the selection along with the text: the caret returns to 2, where "X" was
    // typed.
    EXPECT_EQ(text.selectedRange(), NSMakeRange(2, 0));
    ASSERT_TRUE(text.undo());  // both deletions at once
    EXPECT_EQ(text.string(), "abcde");
    ASSERT_TRUE(text.undo());  // the typing at once
    EXPECT_EQ(text.string(), "ab");
    EXPECT_FALSE(text.undo());
    ASSERT_TRUE(text.redo());
    EXPECT_EQ(text.string(), "abcde");
    // A new change drops what could be redone.
    text.insertText("!");
    // The insertion changed the text that a redo would have built on, so the undone steps are gone
    // for good.
    EXPECT_FALSE(text.redo());
    // Typing over a selection is a step of its own.
    text.setString("hello");
    text.insertText(" you");
    text.setSelectedRange({0, 5});
    text.insertText("H");
    text.insertText("i");
    // The "H" replaces the selected word and the "i" joins its step, so one undo brings back
    // "hello" and selects it again.
    EXPECT_EQ(text.string(), "Hi you");
    ASSERT_TRUE(text.undo());
    EXPECT_EQ(text.string(), "hello you");
    EXPECT_EQ(text.selectedRange(), NSMakeRange(0, 5));
    text.setEditable(false);
    // A step is still waiting, the typing of " you", but undo changes text as well and is refused
    // while the text is not editable.
    EXPECT_FALSE(text.undo());
}

// A press with a click count and modifiers, as the window system makes it.
std::shared_ptr<NSEvent> press(NSEventType type, CGPoint p, const std::shared_ptr<NSWindow>& w, long clicks,
                               NSEventModifierFlags flags = 0) {
    return NSEvent::mouseEvent(type, p, flags, 0, w, clicks);
}

TEST(NSTextEditing, DoubleClicksSelectWordsTripleClicksAllAndShiftClicksExtend) {
    Editing t("alpha beta, gamma");
    auto w = t.window;
    // Gives the window position of the right edge of a leading part of the text. Adding or
    // subtracting one point then picks the character on either side of that edge.
    auto x = [&](const char* before) {
        return 10 + NSTextField::kHorizontalPadding + sizeWithAttributes(before, {t.field->font(), nullptr, nullptr}).width;
    };
    auto click = [&](CGFloat at, long clicks, NSEventModifierFlags flags = 0) {
        t.send(press(NSEventType::leftMouseDown, {at, 30}, w, clicks, flags));
        t.send(press(NSEventType::leftMouseUp, {at, 30}, w, clicks, flags));
    };
    auto selected = [&] { return t.field->currentEditor()->selectedText(); };
    click(x("alpha be") - 1, 1);
    ASSERT_NE(t.field->currentEditor(), nullptr);
    // The right half of a word's last letter is still the word.
    click(x("alpha beta") - 1, 2);
    EXPECT_EQ(selected(), "beta");
    // Two points further right than the click before, and past the edge of the word, so the comma
    // is chosen as a word of its own.
    click(x("alpha beta") + 1, 2);
    EXPECT_EQ(selected(), ",");
    click(x("a"), 3);
    EXPECT_EQ(selected(), "alpha beta, gamma");

    // Shift extends a dragged selection from where the drag began.
    click(x("al"), 1);
    // The drag runs from position 7 to 9. The anchor stays at 7 through both Shift clicks, so 14
    // gives "eta, ga", and 2 turns the selection round to give "pha b".
    t.send(press(NSEventType::leftMouseDown, {x("alpha b"), 30}, w, 1));
    t.send(press(NSEventType::leftMouseDragged, {x("alpha bet"), 30}, w, 1));
    t.send(press(NSEventType::leftMouseUp, {x("alpha bet"), 30}, w, 1));
    EXPECT_EQ(selected(), "et");
    click(x("alpha beta, ga"), 1, NSEventModifierFlagShift);
    EXPECT_EQ(selected(), "eta, ga");
    click(x("al"), 1, NSEventModifierFlagShift);
    EXPECT_EQ(selected(), "pha b");

    // After a double click, Shift and a drag grow by whole words.
    click(x("alpha be"), 2);
    click(x("alpha beta, ga"), 1, NSEventModifierFlagShift);
    EXPECT_EQ(selected(), "beta, gamma");
    // The press selects "beta" as the anchor word and the drag ends inside "alpha", so the
    // selection grows backwards by a whole word without losing "beta".
    t.send(press(NSEventType::leftMouseDown, {x("alpha be"), 30}, w, 2));
    t.send(press(NSEventType::leftMouseDragged, {x("a"), 30}, w, 2));
    t.send(press(NSEventType::leftMouseUp, {x("a"), 30}, w, 2));
    EXPECT_EQ(selected(), "alpha beta");
}

TEST(NSTextEditing, ADoubleClickInASecureFieldSelectsAllOfIt) {
    Editing t("two words", std::make_shared<NSSecureTextField>());
    ASSERT_TRUE(t.focus());
    CGPoint p{10 + NSTextField::kHorizontalPadding + 3, 30};
    t.send(press(NSEventType::leftMouseDown, p, t.window, 1));
    t.send(press(NSEventType::leftMouseUp, p, t.window, 1));
    // The press falls 3 points into the text, nearer to its start than to the far side of the
    // first drawn character, so the caret goes to 0.
    EXPECT_EQ(t.selection(), NSMakeRange(0, 0));
    t.send(press(NSEventType::leftMouseDown, p, t.window, 2));
    t.send(press(NSEventType::leftMouseUp, p, t.window, 2));
    // All nine characters are taken, the space included. Stopping at the first word would show
    // where the hidden text has its spaces.
    EXPECT_EQ(t.selection(), NSMakeRange(0, 9));
}

TEST(NSTextEditing, ControlKeysEditAsCommandKeysWhileTheFieldEdits) {
    // What reaches the view behind the field.
    struct Behind : NSView {
        using NSView::NSView;
        bool acceptsFirstResponder() override { return true; }
        std::vector<std::string> keys;
        // Records the characters without modifiers, so a Control key shows up as its plain letter
        // and not as a control code.
        void keyDown(const std::shared_ptr<NSEvent>& e) override { keys.push_back(e->charactersIgnoringModifiers()); }
    };
    auto board = NSPasteboard::generalPasteboard();
    board->clearContents();
    board->setString("pasted", NSPasteboardTypeString);
    Editing t("copy me");
    auto behind = std::make_shared<Behind>(CGRect{{0, 0}, {200, 60}});
    // The view takes the place of the content view and the field moves into it, so keys that the
    // field leaves alone travel on to the view behind.
    t.window->setContentView(behind);
    behind->addSubview(t.field);
    const NSEventModifierFlags ctrl = NSEventModifierFlagControl, shift = NSEventModifierFlagShift;
    // Builds the event as the window system would: masking a letter with 0x1F gives its control
    // code, so "c", 0x63, becomes 0x03 and "Z", 0x5A, becomes 0x1A. The plain letter and the key
    // code go along beside it.
    auto control = [&](std::string chars, std::uint16_t code, NSEventModifierFlags more = 0) {
        t.send(NSEvent::keyEvent(NSEventType::keyDown, {0, 0}, ctrl | more, 0, t.window,
                                 std::string(1, static_cast<char>(chars[0] & 0x1F)), chars, false, code));
    };
    // Not editing: the keys are the program's.
    ASSERT_TRUE(t.window->makeFirstResponder(behind));
    control("c", 8);
    EXPECT_EQ(behind->keys, std::vector<std::string>{"c"});
    ASSERT_TRUE(t.focus());
    t.field->currentEditor()->setSelectedRange({0, 4});
    control("c", 8);
    EXPECT_EQ(board->stringForType(NSPasteboardTypeString), "copy");
    control("a", 0);
    EXPECT_EQ(t.selection(), NSMakeRange(0, 7));
    control("x", 7);
    EXPECT_EQ(t.field->stringValue(), "");
    EXPECT_EQ(board->stringForType(NSPasteboardTypeString), "copy me");
    control("v", 9);
    control("v", 9);
    // The first paste fills the emptied field and leaves the caret behind the text, so the second
    // one is added after it.
    EXPECT_EQ(t.field->stringValue(), "copy mecopy me");
    control("z", 6);
    EXPECT_EQ(t.field->stringValue(), "copy me");
    // Each paste is a step of its own. The first undo took back the second paste; these two take
    // back the first paste and then the cut, whose undo selects the restored text again.
    control("z", 6);
    control("z", 6);
    EXPECT_EQ(t.field->stringValue(), "copy me");
    EXPECT_EQ(t.selection(), NSMakeRange(0, 7));
    // Shift turns undo into redo, which here repeats the cut and empties the field.
    control("Z", 6, shift);
    EXPECT_EQ(t.field->stringValue(), "");
    // Command does the same; a layout without Latin letters goes by the key.
    t.send(command(t.window, "z"));
    EXPECT_EQ(t.field->stringValue(), "copy me");
    // The character without modifiers is not a Latin letter, so the field falls back on the key
    // code to find the matching command.
    t.send(NSEvent::keyEvent(NSEventType::keyDown, {0, 0}, ctrl, 0, t.window, "\x01",
                             "\xD1\x84", false, 0));  // the A key on a Russian layout
    EXPECT_EQ(t.selection(), NSMakeRange(0, 7));
    // Other Control keys, and these with Option, stay the program's.
    control("q", 12);
    control("c", 8, NSEventModifierFlagOption);
    // The first "c" came before the field was focused. During editing only "q" and the "c" with
    // Option got through, so the keys that the field acted on were not passed on as well.
    EXPECT_EQ(behind->keys, (std::vector<std::string>{"c", "q", "c"}));
    EXPECT_EQ(t.field->stringValue(), "copy me");
    // Undo and redo are reported as changes just like typing and pasting. The copy, the selecting
    // and the keys passed on leave no entry.
    EXPECT_EQ(t.recorder->log, (std::vector<std::string>{"change:", "change:copy me", "change:copy mecopy me",
                                                         "change:copy me", "change:", "change:copy me", "change:",
                                                         "change:copy me"}));
}

TEST(NSTextField, OnlyALabelThatPassesPressesOnLetsThemMoveTheWindow) {
    auto backdrop = std::make_shared<NSView>(CGRect{{0, 0}, {200, 100}});
    auto button = std::make_shared<NSButton>(CGRect{{0, 0}, {100, 30}});
    backdrop->addSubview(button);
    auto onBackdrop = NSTextField::labelWithString("on the backdrop");
    auto onButton = NSTextField::labelWithString("on the button");
    auto selectable = NSTextField::wrappingLabelWithString("selectable");
    auto editable = std::make_shared<NSTextField>();
    auto acting = NSTextField::labelWithString("acts");
    // The action does nothing, but having one is enough: the label now wants the press for itself.
    acting->setAction([](NSObject&, const std::shared_ptr<NSControl>&) {});
    for (const auto& f : {onBackdrop, selectable, editable, acting}) backdrop->addSubview(f);
    button->addSubview(onButton);
    EXPECT_TRUE(backdrop->mouseDownCanMoveWindow());
    EXPECT_TRUE(onBackdrop->mouseDownCanMoveWindow());
    // With no view behind it there is nothing to refuse the press, so the label alone still allows
    // the move.
    EXPECT_TRUE(NSTextField::labelWithString("alone")->mouseDownCanMoveWindow());
    // The same kind of label as on the backdrop, but the answer comes from the view that would get
    // the press, and the button keeps its presses.
    EXPECT_FALSE(onButton->mouseDownCanMoveWindow());
    EXPECT_FALSE(button->mouseDownCanMoveWindow());
    EXPECT_FALSE(selectable->mouseDownCanMoveWindow());
    EXPECT_FALSE(editable->mouseDownCanMoveWindow());
    EXPECT_FALSE(acting->mouseDownCanMoveWindow());
}

}  // namespace
